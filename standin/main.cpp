// standin: runs the stand-in game service on 127.0.0.1 until interrupted.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "standin/commands.h"
#include "standin/standin.h"

using namespace jc::standin;

namespace {

// Printed by -h or --help, which ends the program with status 0 before any service starts. The
// parsing loop in main decides which options exist, so this text and that loop have to be kept in
// step by hand.
const char* const kHelp = R"(Usage: standin [options]

Runs the stand-in game service on 127.0.0.1 only: the TCP gateway/zone server and the HTTP
services (game web, second web, resources, handheld, QQ web login, maker's site). Prints the
chosen ports and a deployment INI for the client, then serves until SIGINT/SIGTERM, the
"quit" command on standard input, or --exit-after.

Listeners (0 = pick a free port; default 0):
  --game-port N        game gateway and zone server (TCP)
  --web-port N         game web server: /iframe.html, /cgi-bin/...
  --web2-port N        second game web server: /fcgi-bin/login2
  --res-port N         resource server: /res/combat/icons/, /res/item/, /res/avatar/
  --mobile-port N      handheld service: /cgi-bin/mobile_phone
  --qq-port N          QQ web-login service: /cgi-bin/login
  --site-port N        maker's site: announcement, /jcgj/gx.txt, /jctj/gx.txt, /fb/k.txt

Output:
  --ini FILE           also write the deployment INI to FILE
  --record FILE        write one line per received frame, connection event and request
  --quiet              print only the INI

Player:
  --uin N              QQ number (default 12345678)
  --name TEXT          character name, UTF-8, at most 14 GBK bytes (default 霁川测试)
  --vip 0|1            VIP digit of the log-in reply (default 1)
  --server N           server number in the log-in reply (default: the one asked for)
  --map N              map after log-in (default 144)
  --bei N              岚朵贝 balance (default 8888)
  --coins N            岚朵币 balance (default 66666)
  --diamonds N         岚朵钻 balance of check_diamond (default 520)
  --online-seconds N   added to the online time (default 0)
  --skey TEXT          skey cookie and login2 skey (default @StdIn001)
  --angel-key TEXT     64-character game session key (default: derived from the uin)

Log-in:
  --refuse MODE        full | frequent | noserver: answer the log-in with a refusal
  --wrap-login         carry the log-in reply inside a 0x00010002 frame
  --battle-layout-changed  answer battle frames under commands 0x000B100x, as a game
                       update might (the client's protocol guard should stop its loops)
  --no-key-check       accept any uin and key in the log-in frame

Battle:
  --battle RESULT      victory | defeat (default victory); an escape action always escapes
  --battle-turns N     skill actions before the result (default 1)
  --exp-gained N       experience gained on victory (default 1234)
  --level N            level in the result (default 30)
  --exp-needed N       experience still needed (default 5678)
  --short-victory      end a victory's body after its outcome word, without the numbers

Teleport and backpack:
  --refuse-map N       answer a teleport to map N with FFFF (repeatable; 0 is always refused)
  --bag-fail           answer the backpack request with the failure text

Delivery of reply frames:
  --delivery MODE      normal | split | merged | bytes (default normal)
  --frame-gap-ms N     least time between two writes (default 30)
  --split-gap-ms N     pause between the halves of a split frame (default 30)
  --merge-window-ms N  frames queued within this window go out in one write (default 150)
  --close-after-ms N   close each connection N ms after its successful log-in (default never)

Web services:
  --web-fault MODE     slow | silent | malformed (not the QQ login service)
  --web-delay-ms N     delay of slow replies (default 3000); silent holds max(N, 60000)
  --web-fault-path P   only paths starting with P (default: every path)
  --auto-login         the QQ login page logs in at once and redirects to the game's page
  --share-fail         the share index /fb/k.txt answers with an empty body
  --newest-version V   version on the announcement page (default 1.0.4.0)
  --announcement TEXT  announcement text

CGI programs:
  --cgi-reply KEY=TEXT answer the CGI program KEY ("program" or "program?cmd=N", the second
                       wins) with TEXT in the CDATA section (repeatable; before built-ins);
                       given again for a key, queues the next answer (the last one repeats)
  --cgi-extra KEY=XML  XML placed before the message of KEY's latest canned answer (repeatable)
  --potions N          potion stock that reclaim_goods reports and sells from (default 0)
  --potion-price N     岚朵贝 paid per potion sold (default 2)
  --refuse-potion-sale every sale answers with a refusal and the stock stays

Quizzes:
  --island             ask the twenty built-in island questions on each arrival on map 5000
  --island-signup-ms N push the island sign-up announcement N ms after each log-in
  --contest            offer the built-in contest questions to joined players
  --contest-announce-ms N push the contest announcement N ms after each log-in
  --contest-refuse     refuse every contest join

Other:
  --exit-after SEC     stop after SEC seconds (default: run until stopped)
  -h, --help           this text

Standard input commands, one a line:
  close                closes every game connection
  push HEX             sends the frame HEX (whole bytes) to every logged-in connection
  scene [MAP]          sends the scene list of MAP (default: each connection's map) and a
                       following frame that holds "9527F07"
  island-signup        pushes the island sign-up announcement (0x00030024)
  contest-announce     pushes the contest announcement (0x000320E9)
  quit                 stops

Pets: the moves swap (0x000B000C), to storage (0x000B0014), take (0x000B0013), release
(0x000B0015), train (0x000B0052: level + 1, up to 100) and skill replace (0x000B000E) change
the backpack and storage pages requested afterwards; refused moves change nothing.
Island: with --island, arrival on map 5000 starts twenty questions (0x00030041); each result
(0x00030043) judges the last answer frame (0x00030042) sent for its question.
Contest: with --contest, a join (0x000320EA) is answered, refresh and skip give the current or
next question, an answer is judged; every contest reply carries the next serial.
Scenes: a teleport to 144 or 26 is followed by that map's scene list (0x000F0004).
Avatar: /res/avatar/<layer>/<id>_big.png answers a layer picture for the character's ids.
)";

// Reports a bad command line on standard error and exits with status 2. main returns 1 when a
// service or file fails, so scripts can tell the two cases apart. Because it never returns,
// callers need no error path after it.
[[noreturn]] void usage(const std::string& problem) {
  std::fprintf(stderr, "standin: %s (see --help)\n", problem.c_str());
  std::exit(2);
}

// Accepts only a whole base-10 number within [min, max], and otherwise ends the program through
// usage. It rejects overflow (errno set), empty text (end == text), trailing characters such as
// "30ms" (*end not the terminator), and values out of range. For example, number("--vip", "2", 0,
// 1) exits with "--vip wants a number from 0 to 1".
long number(const std::string& option, const char* text, long min, long max) {
  char* end = nullptr;
  // strtol sets errno only on failure, so a value left over from an earlier call would otherwise
  // reject a good number.
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || !end || *end || end == text || v < min || v > max)
    usage(option + " wants a number from " + std::to_string(min) + " to " + std::to_string(max));
  return v;
}

}  // namespace

// Parses every option into the scenario and the wanted ports, then blocks SIGINT and SIGTERM so
// they are read from a descriptor. It starts the services, prints the ports and the INI (and
// writes the INI file if asked), then polls the signal descriptor and standard input. It stops on
// a signal, the quit command, the deadline or a poll failure, and always finishes with
// standIn.stop().
int main(int argc, char** argv) {
  Scenario s;
  Ports wanted;
  std::string iniFile, recordFile;
  bool quiet = false;
  long exitAfter = 0;

  // Valueless flags are matched first and skip to the next argument. Every other option takes the
  // next argument as its value, so a misspelled flag followed by an argument swallows that
  // argument and then ends in "unknown option".
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt == "-h" || opt == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (opt == "--wrap-login") { s.wrapLogin = true; continue; }
    if (opt == "--battle-layout-changed") { s.battleLayoutChanged = true; continue; }
    if (opt == "--short-victory") { s.shortVictory = true; continue; }
    if (opt == "--no-key-check") { s.checkKey = false; continue; }
    if (opt == "--bag-fail") { s.bagFailure = true; continue; }
    if (opt == "--share-fail") { s.shareIndexFailure = true; continue; }
    if (opt == "--auto-login") { s.autoLogin = true; continue; }
    if (opt == "--quiet") { quiet = true; continue; }
    if (opt == "--refuse-potion-sale") { s.refusePotionSale = true; continue; }
    if (opt == "--island") { s.island.questions = quiz::defaultIslandQuestions(); continue; }
    if (opt == "--contest") { s.contest.questions = quiz::defaultContestQuestions(); continue; }
    if (opt == "--contest-refuse") { s.contest.refuseJoin = true; continue; }
    // Reached by every option not matched as a flag. When it is the last argument there is no
    // value left, so an unknown trailing option and a valued option missing its value give the
    // same message.
    if (i + 1 >= argc) usage("unknown option or missing value: " + opt);
    const char* v = argv[++i];
    // The lambdas parse only when called, so v is validated only by the branch that matches opt.
    // port allows 0, which the help text gives as "pick a free port". ms caps durations at
    // 3600000, one hour.
    auto port = [&] { return static_cast<std::uint16_t>(number(opt, v, 0, 65535)); };
    auto ms = [&] { return static_cast<int>(number(opt, v, 0, 3600000)); };
    if (opt == "--game-port") wanted.game = port();
    else if (opt == "--web-port") wanted.web = port();
    else if (opt == "--web2-port") wanted.web2 = port();
    else if (opt == "--res-port") wanted.res = port();
    else if (opt == "--mobile-port") wanted.mobile = port();
    else if (opt == "--qq-port") wanted.qq = port();
    else if (opt == "--site-port") wanted.site = port();
    else if (opt == "--island-signup-ms") s.island.signUpAfterLoginMs = ms();
    else if (opt == "--contest-announce-ms") s.contest.announceAfterLoginMs = ms();
    else if (opt == "--ini") iniFile = v;
    else if (opt == "--record") recordFile = v;
    else if (opt == "--uin") s.uin = static_cast<std::uint32_t>(number(opt, v, 1, 4294967295L));
    else if (opt == "--name") s.name = v;
    else if (opt == "--vip") s.vip = number(opt, v, 0, 1) == 1;
    else if (opt == "--server") s.server = static_cast<int>(number(opt, v, 0, 65535));
    else if (opt == "--map") s.map = static_cast<std::uint16_t>(number(opt, v, 0, 65535));
    else if (opt == "--bei") s.bei = static_cast<std::uint32_t>(number(opt, v, 0, 0x0FFFFFFF));
    else if (opt == "--coins") s.coins = static_cast<std::uint32_t>(number(opt, v, 0, 4294967295L));
    else if (opt == "--diamonds") s.diamonds = static_cast<std::uint32_t>(number(opt, v, 0, 4294967295L));
    else if (opt == "--online-seconds") s.onlineSecondsBase = static_cast<std::uint16_t>(number(opt, v, 0, 65535));
    else if (opt == "--skey") s.skey = v;
    else if (opt == "--angel-key") {
      // Only the length is checked; the 64 characters themselves are passed on as given.
      s.angelKey = v;
      if (s.angelKey.size() != 64) usage("--angel-key wants 64 characters");
    } else if (opt == "--refuse") {
      std::string m = v;
      if (m == "full") s.refusal = Refusal::Full;
      else if (m == "frequent") s.refusal = Refusal::TooFrequent;
      else if (m == "noserver") s.refusal = Refusal::NoServer;
      else usage("--refuse wants full, frequent or noserver");
    } else if (opt == "--battle") {
      std::string m = v;
      if (m == "victory") s.outcome = BattleOutcome::Victory;
      else if (m == "defeat") s.outcome = BattleOutcome::Defeat;
      else usage("--battle wants victory or defeat");
    } else if (opt == "--battle-turns") s.battleTurns = static_cast<int>(number(opt, v, 1, 1000));
    else if (opt == "--exp-gained") s.expGained = static_cast<std::uint32_t>(number(opt, v, 0, 4294967295L));
    else if (opt == "--level") s.level = static_cast<std::uint8_t>(number(opt, v, 0, 255));
    else if (opt == "--exp-needed") s.expNeeded = static_cast<std::uint32_t>(number(opt, v, 0, 4294967295L));
    else if (opt == "--refuse-map") s.refusedMaps.push_back(static_cast<std::uint16_t>(number(opt, v, 0, 65535)));
    else if (opt == "--delivery") {
      std::string m = v;
      if (m == "normal") s.delivery = Delivery::Normal;
      else if (m == "split") s.delivery = Delivery::Split;
      else if (m == "merged") s.delivery = Delivery::Merged;
      else if (m == "bytes") s.delivery = Delivery::Bytes;
      else usage("--delivery wants normal, split, merged or bytes");
    } else if (opt == "--frame-gap-ms") s.frameGapMs = ms();
    else if (opt == "--split-gap-ms") s.splitGapMs = ms();
    else if (opt == "--merge-window-ms") s.mergeWindowMs = ms();
    else if (opt == "--close-after-ms") s.closeAfterMs = ms();
    else if (opt == "--web-fault") {
      std::string m = v;
      if (m == "slow") s.webFault = WebFault::Slow;
      else if (m == "silent") s.webFault = WebFault::Silent;
      else if (m == "malformed") s.webFault = WebFault::Malformed;
      else usage("--web-fault wants slow, silent or malformed");
    } else if (opt == "--web-delay-ms") s.webDelayMs = ms();
    else if (opt == "--web-fault-path") s.webFaultPrefix = v;
    else if (opt == "--newest-version") s.newestVersion = v;
    else if (opt == "--announcement") s.announcement = v;
    else if (opt == "--cgi-reply" || opt == "--cgi-extra") {
      // One call serves both options: the third argument selects extra XML instead of a reply. A
      // false result means v did not have the KEY=VALUE form, and the program exits.
      if (!addCannedReply(s, v, opt == "--cgi-extra")) usage(opt + " wants KEY=VALUE");
    } else if (opt == "--potions") s.potions = static_cast<std::uint32_t>(number(opt, v, 0, 999999999));
    else if (opt == "--potion-price") s.potionPrice = static_cast<std::uint32_t>(number(opt, v, 0, 1000000));
    else if (opt == "--exit-after") exitAfter = number(opt, v, 1, 7 * 24 * 3600);
    else usage("unknown option: " + opt);
  }

  // Signals are taken through a descriptor; every thread started below inherits the mask.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  // Blocking has to happen before StandIn starts its threads and before signals are read. Without
  // it, SIGINT or SIGTERM would take its default action and end the process without
  // standIn.stop(). Blocked signals stay pending and become readable on sigFd.
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);
  int sigFd = signalfd(-1, &mask, SFD_CLOEXEC);
  // Started in the background of a terminal, reading the terminal fails instead of stopping us.
  signal(SIGTTIN, SIG_IGN);

  // recordTo runs before start. If either fails, the error goes to standard error and main returns
  // 1 before anything reaches standard output.
  StandIn standIn(s);
  std::string error;
  if (!recordFile.empty() && !standIn.recordTo(recordFile, &error)) {
    std::fprintf(stderr, "standin: %s\n", error.c_str());
    return 1;
  }
  if (!standIn.start(wanted, &error)) {
    std::fprintf(stderr, "standin: %s\n", error.c_str());
    return 1;
  }
  // Read back after start, so options given as 0 show the port numbers actually chosen.
  Ports p = standIn.ports();
  std::string ini = standIn.deploymentIni();
  if (!iniFile.empty()) {
    // Written whole under another name and renamed, so a script waiting for the file never
    // reads half of it.
    std::string partial = iniFile + ".part";
    std::ofstream f(partial, std::ios::binary | std::ios::trunc);
    f << ini;
    f.close();
    // f is tested after close, so a failed write or flush counts as failure. On POSIX, rename
    // replaces an existing iniFile in one step. Any failure removes the partial file and exits
    // with status 1.
    if (!f || std::rename(partial.c_str(), iniFile.c_str()) != 0) {
      std::fprintf(stderr, "standin: cannot write %s\n", iniFile.c_str());
      std::remove(partial.c_str());
      return 1;
    }
  }
  // quiet hides only these banner lines. The INI below is always printed, so a script can take
  // standard output as the INI alone.
  if (!quiet) {
    std::printf("standin ready on 127.0.0.1: game=%u web=%u web2=%u res=%u mobile=%u qq=%u site=%u\n",
                p.game, p.web, p.web2, p.res, p.mobile, p.qq, p.site);
    std::printf("QQ login page: %s/cgi-bin/login (appid=37000201)\n", standIn.baseUrl(p.qq).c_str());
    std::printf("--- deployment INI%s ---\n", iniFile.empty() ? "" : (" (written to " + iniFile + ")").c_str());
  }
  std::fputs(ini.c_str(), stdout);
  // Standard output is usually fully buffered when it is a pipe. Without this flush, a reader
  // waiting for the INI would see nothing until the buffer filled or the program ended.
  std::fflush(stdout);

  // With exitAfter 0 this deadline is computed but never consulted, because the check below is
  // skipped.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(exitAfter);
  bool stdinOpen = true;
  std::string pending;
  for (;;) {
    // A descriptor of -1 makes poll ignore standard input after it has ended. Otherwise poll would
    // report end of input at once on every pass.
    pollfd fds[2] = {{sigFd, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
    // Even without a deadline, the loop wakes at least once a second.
    int timeout = 1000;
    if (exitAfter > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      // The wait is the smaller of the time left and one second. For example, 2500 ms left gives
      // waits of 1000, 1000 and 500; the next pass finds left <= 0 and breaks.
      timeout = static_cast<int>(std::min<long long>(left, 1000));
    }
    // An interrupted poll simply loops again. Any other poll failure leaves the loop and still
    // stops the services.
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
    // The pending signal is not read out of sigFd because the program then stops.
    if (fds[0].revents & POLLIN) break;
    // POLLHUP is included so that a hung-up pipe leads to a read of 0 and marks standard input
    // closed.
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buf[256];
      ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) {
        stdinOpen = false;  // end of input, or a terminal we do not own: keep serving
        continue;
      }
      // Input is buffered and split on newlines, so a command spread over several reads, or
      // several commands in one read, each run once and in order. A partial line waits for more
      // input. A last line with no newline before end of input never runs.
      pending.append(buf, static_cast<std::size_t>(n));
      bool quit = false;
      for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        CommandResult result = runCommand(standIn, pending.substr(0, nl));
        pending.erase(0, nl + 1);
        if (!result.reply.empty()) std::printf("%s\n", result.reply.c_str());
        // quit is only remembered at this point. The remaining complete lines of the same read
        // still run before the loop breaks.
        quit = quit || result.quit;
        std::fflush(stdout);
      }
      // Caps the buffer when no newline arrives. Clearing it discards the partial line.
      if (pending.size() > 1024 * 1024) pending.clear();  // no line that long is a command
      if (quit) break;
    }
  }
  // Every way out of the loop (signal, quit, deadline, poll failure) reaches stop and returns
  // status 0.
  standIn.stop();
  if (!quiet) std::printf("standin stopped\n");
  return 0;
}
