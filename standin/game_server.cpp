#include "standin/game_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <optional>

#include "core/codec.h"
#include "standin/pet_pages.h"
#include "standin/quiz.h"
#include "standin/record.h"
#include "standin/replies.h"

namespace jc::standin {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxGatewayHeader = 1024;
constexpr std::size_t kMaxInput = 1024 * 1024;
// A client that keeps asking without reading is cut off rather than buffered without end.
constexpr std::size_t kMaxScheduled = 4096;
constexpr std::size_t kMaxOutput = 4 * 1024 * 1024;

std::uint32_t be32(std::string_view b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

// A hex field of a received frame as a number, through the project's codec.
std::uint32_t hexField(std::string_view hex, std::size_t at, std::size_t digits) {
  if (at + digits > hex.size()) return 0;
  std::string dec = jc::convertRadix(hex.substr(at, digits), 16, 10);
  return dec.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(dec));
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

struct GameServer::Conn {
  int id = 0;
  int fd = -1;
  std::string peer;
  std::string in;
  bool gatewayDone = false;
  std::string out;  // due now, not yet accepted by the socket
  struct Pending {
    Clock::time_point due;
    std::string bytes;
  };
  std::deque<Pending> scheduled;
  Clock::time_point lastWrite{};
  std::string mergeBuf;
  std::optional<Clock::time_point> mergeAt;
  std::optional<Clock::time_point> closeAt;
  std::string closeReason;  // set: close at the end of this round

  bool loggedIn = false;
  std::uint32_t uin = 0;
  std::uint16_t map = 0;
  Clock::time_point loginAt{};
  enum class Battle { None, Entered, Started } battle = Battle::None;
  int turns = 0;
  // Island quiz: the next step (question i at 2i, its result at 2i + 1) and when it is due.
  std::optional<Clock::time_point> islandDue;
  int islandStep = 0;
  int islandAnswer = 0;
  std::optional<Clock::time_point> signUpAt, announceAt;
  // Contest: joined, the question on offer and the serial of the last contest reply.
  bool contestJoined = false;
  std::size_t contestIndex = 0;
  std::uint8_t contestSerial = 0;
};

GameServer::GameServer(Record& record, ScenarioSource scenario, ScenarioChange change)
    : record_(record), scenario_(std::move(scenario)), change_(std::move(change)) {}

GameServer::~GameServer() { stop(); }

bool GameServer::start(std::uint16_t port, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string("game listener: ") + what + ": " + std::strerror(errno);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail("socket");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) return fail("bind");
  if (::listen(listenFd_, 64) < 0) return fail("listen");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  setNonBlocking(listenFd_);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) < 0) return fail("pipe");
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void GameServer::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  wake();
  thread_.join();
  ::close(listenFd_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
  listenFd_ = wakeRead_ = wakeWrite_ = -1;
}

void GameServer::wake() {
  if (wakeWrite_ >= 0) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(wakeWrite_, &c, 1);
  }
}

void GameServer::closeAll() {
  {
    std::lock_guard lock(commandMutex_);
    closeAllRequested_ = true;
  }
  wake();
}

void GameServer::push(const std::string& hex) {
  {
    std::lock_guard lock(commandMutex_);
    pushes_.push_back({hex});
  }
  wake();
}

void GameServer::pushScene(std::uint16_t map) {
  {
    std::lock_guard lock(commandMutex_);
    pushes_.push_back({{}, map});
  }
  wake();
}

void GameServer::run() {
  std::list<Conn> conns;
  int nextId = 1;

  auto recordTcp = [&](Conn& c, Event::Kind kind, std::string data) {
    Event e;
    e.kind = kind;
    e.connection = c.id;
    e.source = "tcp#" + std::to_string(c.id);
    e.data = std::move(data);
    record_.add(std::move(e));
  };
  auto requestClose = [&](Conn& c, const char* reason) {
    if (c.closeReason.empty()) c.closeReason = reason;
  };

  // Puts reply frames on the connection's schedule as the scenario's delivery mode says.
  auto queue = [&](Conn& c, const Scenario& s, std::vector<std::string> frames) {
    // A changed protocol: battle replies come under commands the client does not know.
    if (s.battleLayoutChanged)
      for (std::string& hex : frames)
        if (hex.size() >= 16 && hex.compare(8, 7, "000B000") == 0) hex[12] = '1';
    auto now = Clock::now();
    auto gap = std::chrono::milliseconds(std::max(0, s.frameGapMs));
    for (const std::string& hex : frames) {
      std::string bytes = jc::hexToBytes(hex);
      if (s.delivery == Delivery::Merged) {
        c.mergeBuf += bytes;
        if (!c.mergeAt) c.mergeAt = now + std::chrono::milliseconds(std::max(0, s.mergeWindowMs));
        continue;
      }
      auto due = std::max(now, c.lastWrite + gap);
      if (s.delivery == Delivery::Split && bytes.size() > 1) {
        std::size_t cut = bytes.size() / 2;
        c.scheduled.push_back({due, bytes.substr(0, cut)});
        due += std::chrono::milliseconds(std::max(1, s.splitGapMs));
        c.scheduled.push_back({due, bytes.substr(cut)});
      } else if (s.delivery == Delivery::Bytes) {
        for (char b : bytes) {
          c.scheduled.push_back({due, std::string(1, b)});
          due += std::chrono::microseconds(300);
        }
      } else {
        c.scheduled.push_back({due, std::move(bytes)});
      }
      c.lastWrite = due;
    }
    // Byte-by-byte delivery schedules every byte on its own.
    const std::size_t most = s.delivery == Delivery::Bytes ? kMaxScheduled * 256 : kMaxScheduled;
    if (c.scheduled.size() > most || c.out.size() + c.mergeBuf.size() > kMaxOutput)
      requestClose(c, "overflow");
  };

  auto handleFrame = [&](Conn& c, const std::string& bytes) {
    const Scenario s = scenario_();
    const std::uint32_t command = be32(bytes, 4);
    const std::uint32_t uinField = be32(bytes, 8);
    const std::string bodyHex = jc::bytesToHex(std::string_view(bytes).substr(20));
    auto now = Clock::now();

    if (command == 0x00030001) {
      // server number(4) + the 64 key characters as hex
      std::uint16_t server = static_cast<std::uint16_t>(hexField(bodyHex, 0, 4));
      std::string key = jc::hexToBytes(bodyHex.substr(std::min<std::size_t>(4, bodyHex.size())));
      if (s.checkKey && (uinField != s.uin || key != s.effectiveAngelKey())) {
        requestClose(c, "bad-key");
        return;
      }
      Refusal refusal = s.refusal;
      if (refusal == Refusal::None && (server == 0 || server > 2500)) refusal = Refusal::NoServer;
      std::string reply;
      if (refusal != Refusal::None) {
        reply = replies::loginRefusal(uinField, refusal);
      } else {
        c.loggedIn = true;
        c.uin = uinField;
        c.map = s.map;
        c.loginAt = now;
        c.battle = Conn::Battle::None;
        reply = replies::login(s, uinField, s.server > 0 ? s.server : server, c.map);
        if (s.island.signUpAfterLoginMs > 0) c.signUpAt = now + std::chrono::milliseconds(s.island.signUpAfterLoginMs);
        if (s.contest.announceAfterLoginMs > 0)
          c.announceAt = now + std::chrono::milliseconds(s.contest.announceAfterLoginMs);
        c.contestSerial = s.contest.firstSerial;
        c.contestJoined = false;
        c.contestIndex = 0;
        if (s.closeAfterMs > 0) c.closeAt = now + std::chrono::milliseconds(s.closeAfterMs);
      }
      queue(c, s, {s.wrapLogin ? replies::wrap(uinField, reply) : reply});
      return;
    }
    if (!c.loggedIn) return;  // a zone server answers nothing before the log-in

    switch (command) {
      case 0x00030015:
        queue(c, s, {replies::character(s, c.uin)});
        break;
      case 0x00030033: {
        auto online = std::chrono::duration_cast<std::chrono::seconds>(now - c.loginAt).count() +
                      s.onlineSecondsBase;
        queue(c, s, {replies::onlineTime(c.uin, static_cast<std::uint16_t>(
                                                    std::min<long long>(online, 0xFFFF)))});
        break;
      }
      case 0x00030004: {
        // current map(4) target(4) zeros(11) variant(1)
        auto target = static_cast<std::uint16_t>(hexField(bodyHex, 4, 4));
        bool refused = target == 0 || target == 0xFFFF ||
                       std::find(s.refusedMaps.begin(), s.refusedMaps.end(), target) !=
                           s.refusedMaps.end();
        std::vector<std::string> out{replies::mapChange(s, c.uin, target, c.map, refused)};
        if (!refused) {
          c.map = target;
          // Arrival on the island starts its quiz; leaving ends it.
          c.islandDue.reset();
          if (target == 5000 && !s.island.questions.empty()) {
            c.islandStep = 0;
            c.islandDue = now + std::chrono::milliseconds(std::max(0, s.island.firstDelayMs));
          }
          // Arrival on a map with a scene: its monsters follow the map change.
          if (s.sceneMonsters.count(target)) out.push_back(petpages::sceneFrame(s, c.uin, target));
        }
        queue(c, s, out);
        break;
      }
      case 0x000B0001:
        c.battle = Conn::Battle::Entered;
        c.turns = 0;
        queue(c, s, {replies::battleEnter(c.uin, bodyHex)});
        break;
      case 0x000B0002:
        if (c.battle != Conn::Battle::Entered) break;
        c.battle = Conn::Battle::Started;
        queue(c, s, {replies::battleStart(c.uin)});
        break;
      case 0x000B0003: {
        // action(2): 01 skill, 02 bring in a pet, 04 escape; position(2); argument(8)
        if (c.battle != Conn::Battle::Started) break;
        std::string action = bodyHex.substr(0, 2);
        if (action == "04") {
          c.battle = Conn::Battle::None;
          queue(c, s, {replies::battleResult(s, c.uin, true)});
        } else if (action == "01") {
          ++c.turns;
          std::vector<std::string> out{replies::battleTurn(c.uin, c.turns, bodyHex)};
          if (c.turns >= std::max(1, s.battleTurns)) {
            c.battle = Conn::Battle::None;
            out.push_back(replies::battleResult(s, c.uin, false));
          }
          queue(c, s, out);
        } else {
          queue(c, s, {replies::battleTurn(c.uin, c.turns, bodyHex)});
        }
        break;
      }
      case 0x000B0069:
        queue(c, s, {replies::backpack(s, c.uin)});
        break;
      case 0x00030042:
        if (int option = quiz::islandAnswerOf(bodyHex)) c.islandAnswer = option;
        break;
      case 0x000320EA:
        c.contestJoined = !s.contest.refuseJoin;
        queue(c, s, {quiz::contestJoinFrame(c.uin, ++c.contestSerial, s.contest.refuseJoin)});
        break;
      case 0x000320EB:
      case 0x000320EC: {
        if (!c.contestJoined) break;
        const bool skip = command == 0x000320EC;
        if (skip) ++c.contestIndex;
        if (c.contestIndex < s.contest.questions.size())
          queue(c, s, {quiz::contestQuestionFrame(c.uin, ++c.contestSerial, s.contest.questions[c.contestIndex], skip)});
        break;
      }
      case 0x000320ED: {
        if (!c.contestJoined || c.contestIndex >= s.contest.questions.size()) break;
        const bool right = quiz::contestAnswerOf(bodyHex) == s.contest.questions[c.contestIndex].answer;
        if (right) ++c.contestIndex;  // the next refresh offers the next question
        queue(c, s, {quiz::contestResultFrame(c.uin, ++c.contestSerial, right)});
        break;
      }
      default:
        if (change_ && petpages::isMove(command)) {
          change_([&](Scenario& shared) { petpages::applyMove(shared, command, bodyHex); });
          break;
        }
        if (auto pets = petpages::reply(s, c.uin, command, bodyHex); !pets.empty()) queue(c, s, pets);
        break;  // other frames are fire-and-forget: recorded only
    }
  };

  // Takes the gateway header, then whole frames, off the connection's input.
  auto consume = [&](Conn& c) {
    if (!c.gatewayDone) {
      if (c.in.size() >= 2 && std::uint8_t(c.in[0]) == 0x95 && std::uint8_t(c.in[1]) == 0x27) {
        c.gatewayDone = true;  // no header: frames straight away
      } else {
        std::size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos) {
          if (c.in.size() > kMaxGatewayHeader) {
            recordTcp(c, Event::Kind::Partial, jc::bytesToHex(c.in));
            c.in.clear();
            requestClose(c, "bad-gateway-header");
          }
          return;
        }
        std::string header = c.in.substr(0, end + 4);
        c.in.erase(0, end + 4);
        c.gatewayDone = true;
        // tgw_l7_forward CR LF Host: <zone host>:443 CR LF CR LF
        if (header.rfind("tgw_l7_forward\r\n", 0) != 0) {
          recordTcp(c, Event::Kind::Partial, jc::bytesToHex(header));
          requestClose(c, "bad-gateway-header");
          return;
        }
        std::string host;
        std::size_t h = header.find("\r\nHost: ");
        if (h != std::string::npos) {
          std::size_t from = h + 8;
          host = header.substr(from, header.find("\r\n", from) - from);
        }
        recordTcp(c, Event::Kind::Gateway, host);
      }
    }
    while (c.closeReason.empty() && c.in.size() >= 20) {
      if (std::uint8_t(c.in[0]) != 0x95 || std::uint8_t(c.in[1]) != 0x27) {
        recordTcp(c, Event::Kind::Partial, jc::bytesToHex(c.in));
        c.in.clear();
        requestClose(c, "bad-magic");
        return;
      }
      std::uint32_t len = be32(c.in, 16);
      if (len > kMaxBody) {
        recordTcp(c, Event::Kind::Partial, jc::bytesToHex(c.in));
        c.in.clear();
        requestClose(c, "too-long");
        return;
      }
      if (c.in.size() < 20 + len) return;
      std::string bytes = c.in.substr(0, 20 + len);
      c.in.erase(0, 20 + len);
      recordTcp(c, Event::Kind::Frame, jc::bytesToHex(bytes));
      handleFrame(c, bytes);
    }
  };

  auto closeConn = [&](Conn& c) {
    if (!c.in.empty()) recordTcp(c, Event::Kind::Partial, jc::bytesToHex(c.in));
    ::shutdown(c.fd, SHUT_RDWR);
    ::close(c.fd);
    c.fd = -1;
    recordTcp(c, Event::Kind::Close, c.closeReason);
  };

  while (!stopping_) {
    // Commands from other threads.
    {
      std::lock_guard lock(commandMutex_);
      if (closeAllRequested_) {
        for (Conn& c : conns) requestClose(c, "command");
        closeAllRequested_ = false;
      }
      if (!pushes_.empty()) {
        const Scenario s = scenario_();
        for (Conn& c : conns) {
          if (!c.loggedIn) continue;
          std::vector<std::string> frames;
          for (const Push& p : pushes_) {
            if (p.sceneMap < 0) {
              frames.push_back(p.hex);
              continue;
            }
            const auto map = static_cast<std::uint16_t>(p.sceneMap ? p.sceneMap : c.map);
            frames.push_back(petpages::sceneFrame(s, c.uin, map));
            frames.push_back(petpages::sceneEndFrame(c.uin));
          }
          queue(c, s, frames);
        }
        pushes_.clear();
      }
    }

    // Due writes and timers.
    auto now = Clock::now();
    std::optional<Clock::time_point> next;
    auto consider = [&](Clock::time_point t) {
      if (!next || t < *next) next = t;
    };
    for (Conn& c : conns) {
      while (!c.scheduled.empty() && c.scheduled.front().due <= now) {
        c.out += c.scheduled.front().bytes;
        c.scheduled.pop_front();
      }
      if (c.mergeAt && *c.mergeAt <= now) {
        c.out += c.mergeBuf;
        c.mergeBuf.clear();
        c.mergeAt.reset();
      }
      if (c.closeAt && *c.closeAt <= now) requestClose(c, "scenario");
      const auto due = [now](const std::optional<Clock::time_point>& t) { return t && *t <= now; };
      if (c.loggedIn && (due(c.signUpAt) || due(c.announceAt) || due(c.islandDue))) {
        const Scenario s = scenario_();
        if (c.signUpAt && *c.signUpAt <= now) {
          c.signUpAt.reset();
          queue(c, s, {quiz::islandSignUpFrame(c.uin)});
        }
        if (c.announceAt && *c.announceAt <= now) {
          c.announceAt.reset();
          queue(c, s, {quiz::contestAnnounceFrame(c.uin)});
        }
        if (c.islandDue && *c.islandDue <= now) {
          const std::size_t i = std::size_t(c.islandStep / 2);
          if (c.map != 5000 || i >= s.island.questions.size()) {
            c.islandDue.reset();
          } else if (c.islandStep % 2 == 0) {
            c.islandAnswer = 0;
            queue(c, s, {quiz::islandQuestionFrame(c.uin, int(i) + 1, s.island.questions[i])});
            c.islandDue = now + std::chrono::milliseconds(std::max(0, s.island.answerWindowMs));
            ++c.islandStep;
          } else {
            const int right = s.island.questions[i].answer;
            queue(c, s, {quiz::islandResultFrame(c.uin, int(i) + 1, right, c.islandAnswer == right)});
            c.islandDue = now + std::chrono::milliseconds(std::max(0, s.island.gapMs));
            ++c.islandStep;
          }
        }
      }
      if (!c.out.empty() && c.closeReason.empty()) {
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) c.out.erase(0, static_cast<std::size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) requestClose(c, "send-error");
      }
      if (!c.scheduled.empty()) consider(c.scheduled.front().due);
      if (c.mergeAt) consider(*c.mergeAt);
      if (c.closeAt) consider(*c.closeAt);
      for (const auto& due : {c.islandDue, c.signUpAt, c.announceAt})
        if (due) consider(*due);
    }
    for (auto it = conns.begin(); it != conns.end();) {
      if (!it->closeReason.empty()) {
        closeConn(*it);
        it = conns.erase(it);
      } else {
        ++it;
      }
    }
    connections_ = conns.size();

    std::vector<pollfd> fds;
    fds.push_back({wakeRead_, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (Conn& c : conns)
      fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
    int timeout = 1000;
    if (next) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(wait + 1, 0, 1000));
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

    if (fds[0].revents & POLLIN) {
      char buf[64];
      while (::read(wakeRead_, buf, sizeof buf) > 0) {
      }
    }
    if (fds[1].revents & POLLIN) {
      for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Conn& c = conns.emplace_back();
        c.id = nextId++;
        c.fd = fd;
        char ip[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
        c.peer = std::string(ip) + ":" + std::to_string(ntohs(peer.sin_port));
        recordTcp(c, Event::Kind::Open, c.peer);
        if (conns.size() > kMaxConnections) requestClose(c, "limit");
      }
    }
    std::size_t i = 2;
    for (Conn& c : conns) {
      if (i >= fds.size() || fds[i].fd != c.fd) break;  // accepted this round: next round
      short ev = fds[i++].revents;
      if (!c.closeReason.empty()) continue;
      if (ev & (POLLIN | POLLHUP | POLLERR)) {
        char buf[16384];
        bool ended = false;
        for (;;) {
          ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
          if (n > 0) {
            c.in.append(buf, static_cast<std::size_t>(n));
            if (c.in.size() > kMaxInput) break;
            continue;
          }
          ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
          break;
        }
        consume(c);
        if (ended) requestClose(c, "peer");
      }
    }
  }

  for (Conn& c : conns) {
    requestClose(c, "stop");
    closeConn(c);
  }
  connections_ = 0;
}

}  // namespace jc::standin
