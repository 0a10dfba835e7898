// The program against a hostile or broken server: floods of replies while handlers wait,
// connections dropped over and over. Stack, descriptors and threads must stay flat.
// JC_FLOOD_SECONDS sets how long each flood runs (default 60).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fstream>
#include <thread>

#include "core/codec.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/login.h"
#include "session/player_status.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "standin/replies.h"
#include "standin/standin.h"
#include "support/fresh_program.h"
#include "support/memory.h"
#include "support/pump.h"

namespace jc {
namespace {

using namespace std::chrono;
namespace rp = standin::replies;

constexpr std::uint32_t kUin = 12345678;

int entries(const char* dir) {
  int n = 0;
  if (DIR* d = ::opendir(dir)) {
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}
int descriptors() { return entries("/proc/self/fd"); }
int threads() { return entries("/proc/self/task"); }
std::string threadNames() {
  std::string out;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      out += name + " ";
    }
    ::closedir(d);
  }
  return out;
}

// The diamond balance, asked for after each character reply, answers 2 s late.
standin::Scenario slowDiamond() {
  standin::Scenario s;
  s.webFault = standin::WebFault::Slow;
  s.webFaultPrefix = "/cgi-bin/check_diamond";
  s.webDelayMs = 2000;
  return s;
}

int floodSeconds() {
  const char* env = std::getenv("JC_FLOOD_SECONDS");
  const int s = env ? std::atoi(env) : 60;
  return s > 0 ? s : 60;
}

// Threads once the in-process stand-in has started all of its own (its listeners start their
// worker pools a moment after start() returns).
int settledThreads() {
  int last = threads();
  for (int stable = 0; stable < 30;) {
    pumpUntil([] { return false; }, 20);
    const int now = threads();
    stable = now == last ? stable + 1 : 0;
    last = now;
  }
  return last;
}

// How deep below the test's own frame the handlers have run.
struct StackProbe {
  std::uintptr_t top = 0;
  std::atomic<std::uintptr_t> lowest{UINTPTR_MAX};
  void mark() {
    char here;
    const auto at = reinterpret_cast<std::uintptr_t>(&here);
    std::uintptr_t seen = lowest;
    while (at < seen && !lowest.compare_exchange_weak(seen, at)) {
    }
  }
  std::size_t depth() const { return lowest == UINTPTR_MAX ? 0 : top - lowest; }
};

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = freshProgram();
    clock().setReal();
    installConnection(runtime());
    installDispatcher(runtime());
    installPlayerStatus(runtime());
    char here;
    probe.top = reinterpret_cast<std::uintptr_t>(&here);
  }
  void TearDown() override {
    stopFlood();
    closeGameConnection();
    if (server) server->stop();
    leaveProgram();
    setReceiver(nullptr);
    pumpUntil([] { return false; }, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void start(standin::Scenario s) {
    s.checkKey = false;
    s.frameGapMs = 0;
    server = std::make_unique<standin::StandIn>(s);
    ASSERT_TRUE(server->start());
    DeploymentConfig& c = runtime().config;
    c.gatewayA = c.gatewayB = "127.0.0.1";
    c.port = server->ports().game;
    c.gameWeb = server->baseUrl(server->ports().web);
    c.gameWeb2 = server->baseUrl(server->ports().web2);
    addCookie("127.0.0.1", "uin", "o0012345678");
    addCookie("127.0.0.1", "skey", s.skey);
    sessionState().session.update([&](Session& x) {
      x.uin = "12345678";
      x.uinHex = "00BC614E";
      x.angelKey = s.effectiveAngelKey();
      x.angelKeyHex = bytesToHex(x.angelKey);
      x.angelUinTail = "&angel_uin=12345678&angel_key=" + x.angelKey;
    });
    // Probe the stack in the handlers the floods drive.
    setReceiveHandler(ReceiveSlot::LoginResult, [this](const std::string& h) {
      probe.mark();
      handleLoginResult(h);
    });
    setReceiveHandler(ReceiveSlot::CharacterInfo, [this](const std::string& h) {
      probe.mark();
      handleCharacterInfo(h);
    });
  }

  // Pushes `frame` every `everyMs` from a thread for the flood's time (calling `alongside`
  // each time too), while the test thread runs the program's events: a flood keeps the GUI
  // thread busy inside its handlers, so the clock runs on the pusher. Then checks the stack.
  void ride(std::string frame, int everyMs, const std::function<void()>& alongside = {}) {
    flooding = true;
    std::size_t depthAtHalf = 0;
    pusher = std::thread([&, frame = std::move(frame), everyMs] {
      const auto begin = steady_clock::now();
      const auto length = seconds(floodSeconds());
      while (flooding && steady_clock::now() - begin < length) {
        server->pushFrame(frame);
        if (alongside) alongside();
        if (!depthAtHalf && steady_clock::now() - begin > length / 2)
          depthAtHalf = std::max<std::size_t>(1, probe.depth());
        std::this_thread::sleep_for(milliseconds(everyMs));
      }
      // The fault ends with the flood: the waits still queued come back quickly.
      server->updateScenario([](standin::Scenario& x) { x.webFault = standin::WebFault::None; });
      flooding = false;
    });
    while (flooding) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(milliseconds(1));
    }
    stopFlood();
    EXPECT_LT(probe.depth(), 512u * 1024) << "handlers ran nested too deep";
    EXPECT_LE(probe.depth(), depthAtHalf + 16 * 1024) << "the stack kept growing";
  }
  void stopFlood() {
    flooding = false;
    if (pusher.joinable()) pusher.join();
  }

  // Lets the last waits end, then checks descriptors and threads are back where they were
  // (give or take the in-process stand-in's own workers).
  void settle(int fds, int tasks) {
    stopFlood();
    server->updateScenario([](standin::Scenario& s) { s.webFault = standin::WebFault::None; });
    setReceiveHandler(ReceiveSlot::CharacterInfo, {});
    setReceiveHandler(ReceiveSlot::LoginResult, {});
    closeGameConnection();
    EXPECT_TRUE(pumpUntil([] { return receiveBacklog() == 0 && nestedWaits() == 0; }, 30000));
    EXPECT_TRUE(pumpUntil([&] { return descriptors() <= fds + 2 && threads() <= tasks + 4; }, 15000))
        << "descriptors " << fds << " -> " << descriptors() << ", threads " << tasks << " -> "
        << threads() << ": " << threadNames();
  }

  FreshProgram program;
  std::unique_ptr<standin::StandIn> server;
  StackProbe probe;
  std::atomic<bool> flooding{false};
  std::thread pusher;
};

TEST_F(FaultTest, LogInRepliesEveryFewMilliseconds) {
  start({});
  const int fds = descriptors(), tasks = settledThreads();
  connectGameServer(79);
  ASSERT_TRUE(pumpUntil([] { return mainForm().text("人物b") == "8888"; }, 10000));
  standin::Scenario s;
  s.checkKey = false;
  ride(rp::login(s, kUin, 79, 144), 10);
  EXPECT_TRUE(program.exits->empty()) << "the program ended";
  settle(fds, tasks);
}

TEST_F(FaultTest, CharacterFramesWhileTheDiamondRequestIsSlow) {
  const standin::Scenario s = slowDiamond();
  start(s);
  const int fds = descriptors(), tasks = settledThreads();
  connectGameServer(79);
  ASSERT_TRUE(pumpUntil([] { return mainForm().text("人物b") == "8888"; }, 10000));
  ride(rp::character(s, kUin), 10);
  EXPECT_TRUE(program.exits->empty()) << "the program ended";
  settle(fds, tasks);
}

TEST_F(FaultTest, DropsOverAndOverWhileAWebRequestWaits) {
  const standin::Scenario s = slowDiamond();
  start(s);
  clock().setScaled(0.001);  // the reconnect back-off in milliseconds
  mainForm().setChecked("自动_连接", true);
  sessionState().session.update([](Session& x) { x.serverNo = "79"; });
  const int fds = descriptors(), tasks = settledThreads();
  connectGameServer(79);
  ASSERT_TRUE(pumpUntil([] { return mainForm().text("人物b") == "8888"; }, 10000));
  auto lastDrop = steady_clock::now();
  ride(rp::character(s, kUin), 50, [&] {
    if (steady_clock::now() - lastDrop > milliseconds(100)) {
      server->closeConnections();
      lastDrop = steady_clock::now();
    }
  });
  int logins = 0;
  for (const auto& f : server->framesReceived()) logins += f.rfind("9527000000030001", 0) == 0;
  EXPECT_GE(logins, 3) << "the program stopped reconnecting";
  EXPECT_TRUE(program.exits->empty()) << "the program ended";
  settle(fds, tasks);
}

// Log-in while the game's web servers take requests and never answer: each call comes back
// empty at its time-out, the window keeps being served meanwhile, and the log-in goes on.
TEST_F(FaultTest, SilentWebServersDuringTheLogIn) {
  standin::Scenario s;
  s.webFault = standin::WebFault::Silent;
  s.webDelayMs = 60000;
  start(s);
  installLogin(runtime());
  clock().setScaled(0.02);  // the 90 s default time-out is 1.8 s
  sessionState().session.update([](Session& x) { x = Session{}; });
  int ticks = 0;
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, [&] { ++ticks; });
  repaint.start(20);
  loginForm().setExists(true);
  const auto t0 = steady_clock::now();
  runtime().events.dispatch({kLoginForm, "超文本浏览框1", EventKind::PageLoaded, -1,
                             runtime().config.gameWeb + "/iframe.html"});
  const auto took = duration_cast<milliseconds>(steady_clock::now() - t0).count();
  // The key request timed out empty; the connection was still made and the window destroyed.
  EXPECT_GE(took, 1500);
  EXPECT_GE(ticks, 40) << "the window was not served while waiting";
  EXPECT_EQ(mainForm().get("状态条1").items.at(1), "获取key失败,请重新打开再试。");
  EXPECT_FALSE(loginForm().state().exists);
  EXPECT_TRUE(gameConnected());
  // The connection was opened through the gateway all the same.
  EXPECT_TRUE(server->waitFor(
      [](const std::vector<standin::Event>& ev) {
        return std::any_of(ev.begin(), ev.end(),
                           [](const standin::Event& e) { return e.kind == standin::Event::Kind::Gateway; });
      },
      seconds(5)));
  EXPECT_TRUE(program.exits->empty());
}

using jc::test::residentKb;

// A hostile server sends small frames of an unknown command as fast as the socket takes them
// (150 MB, or the flood's time): memory stays bounded and the GUI thread keeps running.
TEST_F(FaultTest, AFloodOfSmallFramesKeepsMemoryBounded) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof at;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);

  std::string batch;
  const std::string frame = "9527000000FFFF0100BC614E000000000000000401020304";
  while (batch.size() < 64 * 1024) batch += hexToBytes(frame);
  constexpr std::size_t kFlood = 150u << 20;
  std::atomic<bool> done{false};
  std::atomic<std::size_t> sent{0};
  std::atomic<long> peakKb{0};
  const long startKb = residentKb();
  std::thread hostile([&] {
    const int peer = ::accept(listener, nullptr, nullptr);
    const auto begin = steady_clock::now();
    while (peer >= 0 && sent < kFlood && steady_clock::now() - begin < seconds(floodSeconds())) {
      const ssize_t n = ::send(peer, batch.data(), batch.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += std::size_t(n);
      peakKb = std::max(peakKb.load(), residentKb());
    }
    if (peer >= 0) ::close(peer);
    done = true;
  });
  DeploymentConfig& c = runtime().config;
  c.gatewayA = c.gatewayB = "127.0.0.1";
  c.port = ntohs(at.sin_port);
  sessionState().session.update([](Session& x) {
    x.uin = "12345678";
    x.uinHex = "00BC614E";
    x.angelKey = "key";
    x.angelKeyHex = bytesToHex(x.angelKey);
  });
  // The longest the GUI thread went without serving its timer.
  auto lastTick = steady_clock::now();
  long longestGapMs = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const auto now = steady_clock::now();
    longestGapMs = std::max<long>(longestGapMs, long(duration_cast<milliseconds>(now - lastTick).count()));
    lastTick = now;
  });
  tick.start(20);
  connectGameServer(79);
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  hostile.join();
  ::close(listener);
  closeGameConnection();
  RecordProperty("sent_mb", int(sent / (1u << 20)));
  RecordProperty("peak_growth_mb", int((peakKb - startKb) / 1024));
  RecordProperty("longest_gap_ms", int(longestGapMs));
  EXPECT_GT(sent.load(), 8u << 20) << "the flood did not get going";
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer keeps freed memory in quarantine: no measure there
  EXPECT_LT(peakKb - startKb, 120L * 1024) << "resident memory grew with the flood: " << sent / (1u << 20) << " MB sent";
  constexpr long kLongestGapMs = 1000;
#else
  constexpr long kLongestGapMs = 5000;  // everything runs several times slower
#endif
  EXPECT_LT(longestGapMs, kLongestGapMs) << "the GUI thread stopped answering during the flood";
}

TEST_F(FaultTest, AHundredForcedDisconnectsReconnectAHundredTimes) {
  start({});
  clock().setScaled(0.001);
  mainForm().setChecked("自动_连接", true);
  sessionState().session.update([](Session& x) { x.serverNo = "79"; });
  connectGameServer(79);
  auto logins = [&] {
    int n = 0;
    for (const auto& f : server->framesReceived()) n += f.rfind("9527000000030001", 0) == 0;
    return n;
  };
  ASSERT_TRUE(pumpUntil([&] { return logins() == 1 && gameConnected(); }, 10000));
  const int fds = descriptors(), tasks = settledThreads();
  for (int i = 1; i <= 100; ++i) {
    server->closeConnections();
    ASSERT_TRUE(pumpUntil([&] { return logins() == i + 1 && gameConnected(); }, 20000)) << i;
  }
  EXPECT_TRUE(pumpUntil([&] { return descriptors() <= fds + 1 && threads() <= tasks + 4; }, 15000))
      << "descriptors " << fds << " -> " << descriptors() << ", threads " << tasks << " -> "
      << threads();
}

}  // namespace
}  // namespace jc
