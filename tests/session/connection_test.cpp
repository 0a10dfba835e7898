// The game connection against the stand-in's gateway: server table, what goes on the wire,
// frames from several threads, reading on the GUI thread, failures and disconnects.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/codec.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "standin/standin.h"
#include "support/fresh_program.h"
#include "support/pump.h"
#include "support/loopback.h"

namespace jc {
namespace {

using namespace std::chrono;
using standin::Event;

// A loopback port with nothing listening on it.
int closedPort() {
  // The socket is bound only to obtain a port number and is closed at once, so a connect to that
  // port is refused.
  int port = 0;
  ::close(bindLoopback(-1, &port));
  return port;
}

// Servers 1–100 go to gatewayA and 101–2500 to gatewayB. Every zone listed fits ceil(n / 50) + 1,
// e.g. 79 → 2 + 1 = 3 and 2451 → 50 + 1 = 51. Numbers outside 1–2500 give an empty address and
// zone 0.
TEST(ServerTable, RowsAndZones) {
  resetRuntime();
  runtime().config.gatewayA = "10.0.0.1";
  runtime().config.gatewayB = "10.0.0.2";
  struct Row {
    int n;
    const char* address;
    int zone;
  };
  const Row rows[] = {{1, "10.0.0.1", 2},    {50, "10.0.0.1", 2},   {51, "10.0.0.1", 3},
                      {79, "10.0.0.1", 3},   {100, "10.0.0.1", 3},  {101, "10.0.0.2", 4},
                      {150, "10.0.0.2", 4},  {151, "10.0.0.2", 5},  {2450, "10.0.0.2", 50},
                      {2451, "10.0.0.2", 51}, {2500, "10.0.0.2", 51}, {0, "", 0},
                      {-3, "", 0},           {2501, "", 0}};
  for (const Row& r : rows) {
    ServerRoute route = routeForServer(r.n);
    EXPECT_EQ(route.address, r.address) << r.n;
    EXPECT_EQ(route.zone, r.zone) << r.n;
  }
}

TEST(ServerTable, GatewayHeaderBytes) {
  resetRuntime();
  // %1 in zoneHostPattern takes the zone number, and the host is followed by :443 and a blank
  // line.
  runtime().config.zoneHostPattern = "z%1";
  // "tgw_l7_forward\r\nHost: z4:443\r\n\r\n"
  EXPECT_EQ(gatewayHeaderHex(4), "7467775F6C375F666F72776172640D0A486F73743A207A343A3434330D0A0D0A");
  runtime().config.zoneHostPattern = "s%1.app.example.com";
  EXPECT_EQ(hexToBytes(gatewayHeaderHex(51)), "tgw_l7_forward\r\nHost: s51.app.example.com:443\r\n\r\n");
}

// Each test talks to standIn over real loopback sockets. runtime().exit only records its code, so
// failures that would end the program can be checked. statuses keeps each new text of status pane
// 1, skipping a repeat of the last one. The receiver gathers every byte read and counts chunks
// that arrived off the GUI thread. mutex guards these, since the hooks may run on other threads.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desk = freshProgram().desk;
    // Real time, so socket timeouts, pauses and the send stall run as written.
    clock().setReal();
    installConnection(runtime());
    runtime().exit = [this](int code) {
      std::lock_guard lock(mutex);
      exits.push_back(code);
    };
    ASSERT_TRUE(standIn.start());
    DeploymentConfig& c = runtime().config;
    // Both gateways point at loopback, so whichever address a server number picks reaches
    // standIn's game port.
    c.gatewayA = c.gatewayB = "127.0.0.1";
    c.port = standIn.ports().game;
    c.zoneHostPattern = standin::StandIn::zoneHostPattern();
    c.gameWeb2 = standIn.baseUrl(standIn.ports().web2);
    // The log-in frame carries this key, so frames are compared against the key standIn expects.
    key = standIn.scenario().effectiveAngelKey();
    keyHex = bytesToHex(key);
    sessionState().session.update([&](Session& s) {
      s.uin = "12345678";
      s.uinHex = "00BC614E";
      s.angelKey = key;
      s.angelKeyHex = keyHex;
    });
    listener = mainForm().subscribe([this](const std::string&, const std::string& control) {
      if (control != "状态条1") return;
      auto items = mainForm().get("状态条1").items;
      std::lock_guard lock(mutex);
      if (items.size() > 1 && (statuses.empty() || statuses.back() != items[1]))
        statuses.push_back(items[1]);
    });
    setReceiver([this](std::vector<std::string> pieces) {
      std::lock_guard lock(mutex);
      for (const auto& p : pieces) received += p;
      if (!onGuiThread()) ++offGuiChunks;
    });
  }

  void TearDown() override {
    // The connection is closed and the hooks, which capture this fixture, are cleared before
    // standIn stops. The last step deletes objects queued with deleteLater.
    closeGameConnection();
    setReceiver(nullptr);
    setSendObserver(nullptr);
    clock().setPauseObserver(nullptr);
    setConnectTimeoutMs(0);
    mainForm().unsubscribe(listener);
    standIn.stop();
    pumpFor(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The log-in frame the stand-in must see for server 79.
  std::string loginFrame79() const {
    // The head's last four bytes give the body length, 0x42 = 66 bytes: 004F (79) in two bytes
    // followed by the 64-byte key.
    return "9527000000030001" "00BC614E" "0000000000000042" "004F" + keyHex;
  }
  std::vector<Event> tcpEvents(Event::Kind kind) const {
    std::vector<Event> out;
    for (const Event& e : standIn.events())
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  std::string receivedHex() {
    std::lock_guard lock(mutex);
    return bytesToHex(received);
  }
  bool sawStatus(const std::string& text) {
    std::lock_guard lock(mutex);
    return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
  }
  // Connects to server 79 and waits for the log-in reply.
  void logIn() {
    // Waits for a received stream that begins with the same eight bytes as the log-in frame: the
    // server's reply.
    connectGameServer(79);
    ASSERT_TRUE(gameConnected());
    ASSERT_TRUE(pumpUntil([&] { return receivedHex().find("9527000000030001") == 0; }))
        << receivedHex();
  }

  standin::StandIn standIn;
  std::shared_ptr<RecordingDesktop> desk;
  std::string key, keyHex;
  std::mutex mutex;
  std::vector<int> exits;
  std::vector<std::string> statuses;
  std::string received;
  int offGuiChunks = 0;
  int listener = 0;
};

TEST_F(ConnectionTest, Server79SendsHeaderThenLoginAndReadsOnTheGuiThread) {
  std::vector<int64_t> pauses;
  clock().setPauseObserver([&](int64_t ms) { pauses.push_back(ms); });
  std::vector<std::string> observed;
  setSendObserver([&](std::string_view hex) { observed.emplace_back(hex); });

  logIn();
  // Connecting pauses twice, for 100 ms each time.
  EXPECT_EQ(pauses, (std::vector<int64_t>{100, 100}));
  // 128 hex digits are the 64 key bytes of the log-in body.
  ASSERT_EQ(keyHex.size(), 128u);
  EXPECT_EQ(standIn.framesReceived(), std::vector<std::string>{loginFrame79()});
  // The send observer sees the zone-3 gateway header as well, though standIn lists it as a Gateway
  // event and not as a frame.
  EXPECT_EQ(observed, (std::vector<std::string>{gatewayHeaderHex(3), loginFrame79()}));

  // Open, then the header (first data on the connection), then the log-in frame.
  std::vector<Event> events = standIn.events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Event::Kind::Open);
  EXPECT_EQ(events[1].kind, Event::Kind::Gateway);
  EXPECT_EQ(events[1].data, "zone3.standin.invalid:443");
  EXPECT_EQ(events[2].kind, Event::Kind::Frame);
  EXPECT_TRUE(tcpEvents(Event::Kind::Partial).empty());

  // A frame the server pushes reaches the receiver too, on the GUI thread.
  const std::string pushed = "9527000000030099" "00BC614E" "00000000" "00000002" "ABCD";
  standIn.pushFrame(pushed);
  EXPECT_TRUE(pumpUntil([&] { return receivedHex().find(pushed) != std::string::npos; }));
  EXPECT_EQ(offGuiChunks, 0);
}

TEST_F(ConnectionTest, ServerAbove2500MakesNoAttempt) {
  // 2501 has no route, so nothing is attempted: no box, no exit and no socket reaches standIn.
  connectGameServer(2501);
  pumpFor(200);
  EXPECT_FALSE(gameConnected());
  EXPECT_TRUE(desk->boxes().empty());
  EXPECT_TRUE(exits.empty());
  EXPECT_TRUE(standIn.events().empty());
  sendFrame("9527000000030033" "00BC614E" "00000000" "00000000");  // lost, silently
  pumpFor(100);
  EXPECT_TRUE(standIn.events().empty());
}

TEST_F(ConnectionTest, ConnectFailureShowsBoxAndEndsWithZero) {
  struct Case {
    const char* what;
    int server;
    int port;
  };
  // Server 0 has no address, and the second case reaches a port nobody listens on; both end in the
  // same box and exit(0).
  const Case cases[] = {{"server 0: no address", 0, standIn.ports().game},
                        {"refused", 79, closedPort()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new desktop per case, so boxes() counts only this case's box.
    desk = std::make_shared<RecordingDesktop>();
    runtime().desktop = desk;
    exits.clear();
    runtime().config.port = c.port;
    connectGameServer(c.server);
    ASSERT_EQ(desk->boxes().size(), 1u);
    EXPECT_EQ(desk->boxes()[0].text, "与服务器连接失败");
    EXPECT_EQ(desk->boxes()[0].title, "提示");
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_FALSE(gameConnected());
  }
  pumpFor(50);
  EXPECT_TRUE(tcpEvents(Event::Kind::Open).empty());
}

TEST_F(ConnectionTest, HangingConnectIsBoundedAndTheGuiKeepsRunning) {
  // A listener whose queue is full: further connects get no answer at all.
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(lfd, 0), 0);
  socklen_t len = sizeof a;
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<int> fillers;
  bool full = false;
  for (int i = 0; i < 8 && !full; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(fd);
    pollfd p{fd, POLLOUT, 0};
    full = ::poll(&p, 1, 300) == 0;
  }
  ASSERT_TRUE(full) << "the queue never filled";

  runtime().config.port = ntohs(a.sin_port);
  // With a 400 ms limit the connect must give up after between 350 ms and 3 s.
  setConnectTimeoutMs(400);
  int ticks = 0;
  // A 20 ms timer on this thread: at least 8 ticks during the connect show the GUI event loop kept
  // running while it waited.
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  const auto start = steady_clock::now();
  connectGameServer(79);
  const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
  timer.stop();
  EXPECT_GE(took, 350);
  EXPECT_LT(took, 3000);
  EXPECT_GE(ticks, 8);
  ASSERT_EQ(desk->boxes().size(), 1u);
  EXPECT_EQ(desk->boxes()[0].text, "与服务器连接失败");
  EXPECT_EQ(exits, std::vector<int>{0});
  for (int fd : fillers) ::close(fd);
  ::close(lfd);
}

// A gateway that reads late and slowly, so the client's send buffer stays full and senders
// block half-way through their frames; it keeps every byte it gets.
class SlowGateway {
 public:
  // Accepts one connection within 5 s, then waits 400 ms before reading anything so the client's
  // send buffer fills. It then reads in 8 KB pieces with 300 µs between them until expectBytes
  // have come or 20 s pass.
  explicit SlowGateway(std::size_t expectBytes) : expect_(expectBytes) {
    listen_ = bindLoopback(4, &port);
    thread_ = std::thread([this] {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      int fd = ::accept(listen_, nullptr, nullptr);
      std::this_thread::sleep_for(milliseconds(400));
      const auto end = steady_clock::now() + seconds(20);
      char buf[8192];
      while (bytes_.size() < expect_ && steady_clock::now() < end) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 100) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        bytes_.append(buf, std::size_t(n));
        std::this_thread::sleep_for(microseconds(300));  // stays behind the senders
      }
      ::close(fd);
    });
  }
  // Joins when take was never called, so the thread never outlives the buffer it fills.
  ~SlowGateway() {
    if (thread_.joinable()) thread_.join();
    ::close(listen_);
  }
  // bytes_ is read only after the join, which orders the thread's writes before this read. A
  // second call would join an already joined thread, which throws.
  std::string take() {
    thread_.join();
    return bytes_;
  }
  int port = 0;

 private:
  const std::size_t expect_;
  int listen_ = -1;
  std::string bytes_;
  std::thread thread_;
};

TEST_F(ConnectionTest, FramesFromFourThreadsArriveWhole) {
  constexpr int kThreads = 4;
  constexpr int kFrames = 40;
  constexpr std::size_t kBodyBytes = 60000;  // "0000EA60"
  const std::string header = hexToBytes(gatewayHeaderHex(3));
  // The log-in frame is a 20-byte head and a 66-byte body.
  const std::size_t loginBytes = 20 + 66;
  // The gateway stops reading once it has the header, the log-in frame and all 4 × 40 frames of 20
  // + 60000 bytes.
  SlowGateway gateway(header.size() + loginBytes + kThreads * kFrames * (20 + kBodyBytes));
  runtime().config.port = gateway.port;
  connectGameServer(79);
  ASSERT_TRUE(gameConnected());

  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each body byte is written as 0 and the digit 1 + t, so thread t's body is 60000 bytes of
      // value t + 1.
      std::string body;
      for (std::size_t i = 0; i < kBodyBytes; ++i) body += {'0', char('1' + t)};
      while (!go) std::this_thread::yield();
      // All threads start together once go is set, so their frames compete for the socket; the
      // third head field carries i, the frame's index within its thread.
      for (int i = 0; i < kFrames; ++i)
        sendFrame("9527000000099990" "00BC614E" + padZeros(convertRadix(std::to_string(i), 10, 16), 8) +
                  "0000EA60" + body);
    });
  }
  go = true;
  for (auto& th : threads) th.join();
  const std::string stream = gateway.take();

  // Header, log-in frame, then whole frames: each body one thread's byte only, in its order.
  ASSERT_EQ(stream.substr(0, header.size()), header);
  std::size_t at = header.size() + loginBytes;
  ASSERT_EQ(stream.size(), at + kThreads * kFrames * (20 + kBodyBytes));
  std::vector<int> next(kThreads, 0);
  // Frames of different threads may arrive in any order. The checks need only that each body is
  // one thread's byte throughout and that each thread's indices rise 0, 1, 2 and so on.
  for (int k = 0; k < kThreads * kFrames; ++k) {
    const std::string head = bytesToHex(stream.substr(at, 20));
    ASSERT_EQ(head.substr(0, 24), "9527000000099990" "00BC614E") << "frame " << k;
    ASSERT_EQ(head.substr(32), "0000EA60") << "frame " << k;
    const std::string body = stream.substr(at + 20, kBodyBytes);
    // The first body byte names the thread: value t + 1.
    const int t = int(std::uint8_t(body[0])) - 1;
    ASSERT_TRUE(t >= 0 && t < kThreads) << "frame " << k;
    ASSERT_EQ(body, std::string(kBodyBytes, char(t + 1))) << "frame " << k << " mixes threads";
    EXPECT_EQ(head.substr(24, 8), padZeros(convertRadix(std::to_string(next[t]++), 10, 16), 8));
    at += 20 + kBodyBytes;
  }
}

TEST_F(ConnectionTest, APeerThatStopsReadingLosesTheConnectionNotAFrame) {
  int port = 0;
  const int lfd = bindLoopback(4, &port);
  // A 4096-byte receive buffer on the listening socket, which the accepted socket takes over,
  // keeps the peer's side small.
  const int small = 4096;
  ::setsockopt(lfd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  runtime().config.port = port;
  // A send stalled for 3 s makes the connection be given up.
  setSendStallMs(3000);
  connectGameServer(79);
  ASSERT_TRUE(gameConnected());
  // The peer is accepted but not read until the connection has been dropped.
  const int peer = ::accept(lfd, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  // The peer reads nothing: senders on the GUI thread still return at once.
  // More than the kernel's buffers on both sides hold.
  constexpr std::size_t kBody = 1000000;
  // The head plus 1,000,000 body bytes, 000F4240 in the length field; the body is written as 2 ×
  // kBody hex digits.
  const std::string frame = "9527000000099990" "00BC614E" "00000000" "000F4240" + std::string(2 * kBody, 'A');
  // The slowest single sendFrame call on this (GUI) thread.
  long long worstMs = 0;
  for (int i = 0; i < 20; ++i) {
    const auto t0 = steady_clock::now();
    sendFrame(frame);
    worstMs = std::max<long long>(worstMs, duration_cast<milliseconds>(steady_clock::now() - t0).count());
  }
  EXPECT_LT(worstMs, 500);  // well below the stall time
  // After the stall time the connection is given up and reported.
  ASSERT_TRUE(pumpUntil([&] { return sawStatus("与服务器断开连接！"); }, 10000));
  EXPECT_FALSE(gameConnected());
  sendFrame(frame);  // lost, not half-written

  // The peer got the header, the log-in frame, whole frames, at most one cut short, then the end.
  std::string stream;
  char buf[65536];
  for (;;) {
    pollfd p{peer, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
    if (n <= 0) break;
    stream.append(buf, std::size_t(n));
  }
  // Skips the gateway header and the 86-byte log-in frame.
  std::size_t at = hexToBytes(gatewayHeaderHex(3)).size() + 20 + 66;
  ASSERT_GE(stream.size(), at);
  const std::string whole = hexToBytes(frame);
  int wholeFrames = 0;
  // Counts whole copies of frame; whatever remains must be a prefix of one more frame, never bytes
  // from elsewhere.
  while (stream.size() - at >= whole.size()) {
    ASSERT_EQ(stream.compare(at, whole.size(), whole), 0) << "frame " << wholeFrames;
    at += whole.size();
    ++wholeFrames;
  }
  // Fewer than 20 whole frames shows the stall cut the sending short.
  EXPECT_LT(wholeFrames, 20);
  EXPECT_EQ(stream.compare(at, std::string::npos, whole, 0, stream.size() - at), 0);
  ::close(peer);
  ::close(lfd);
  // Reset so later tests run without this test's 3 s stall limit.
  setSendStallMs(0);
}

// A drop noticed while a handler waits is taken up once the wait is over, not inside it.
TEST_F(ConnectionTest, ReconnectWaitsUntilNoHandlerIsWaiting) {
  addCookie("127.0.0.1", "uin", "o0012345678");
  addCookie("127.0.0.1", "skey", "@StdIn001");
  logIn();
  mainForm().setChecked("自动_连接", true);
  // serverNo is set as a handled log-in reply would set it; the reconnect picks its server from
  // it.
  sessionState().session.update([](Session& s) { s.serverNo = "79"; });
  {
    NestedWait waiting;  // as a handler inside delayMs or a web call
    standIn.closeConnections();
    ASSERT_TRUE(pumpUntil([&] { return sawStatus("与服务器断开连接！"); }));
    // 300 ms more: a reconnect started inside the wait would have shown its status or a second
    // Open by now.
    pumpFor(300);
    EXPECT_FALSE(sawStatus("正在重新连接中..."));
    EXPECT_EQ(tcpEvents(Event::Kind::Open).size(), 1u);
  }
  // Once the wait's scope closes, the reconnect goes ahead and a second log-in frame arrives.
  ASSERT_TRUE(pumpUntil([&] { return standIn.framesReceived().size() >= 2; }, 5000));
  EXPECT_TRUE(sawStatus("正在重新连接中..."));
  EXPECT_TRUE(gameConnected());
}

// A server that drops every connection at once is asked again later each time.
TEST_F(ConnectionTest, QuickDropsInARowBackOff) {
  addCookie("127.0.0.1", "uin", "o0012345678");
  addCookie("127.0.0.1", "skey", "@StdIn001");
  clock().setScaled(0.05);  // 1 s of back-off is 50 ms
  logIn();
  mainForm().setChecked("自动_连接", true);
  sessionState().session.update([](Session& s) { s.serverNo = "79"; });
  std::vector<steady_clock::time_point> opened;
  // Each round drops the connection and waits until standIn has one more log-in frame; opened
  // keeps when each new log-in arrived.
  for (int drop = 0; drop < 5; ++drop) {
    const std::size_t logins = standIn.framesReceived().size();
    standIn.closeConnections();
    ASSERT_TRUE(pumpUntil([&] { return standIn.framesReceived().size() > logins; }, 8000)) << drop;
    opened.push_back(steady_clock::now());
  }
  // Waits of 0, 1, 2, 4, 8 s on the clock: the later gaps grow.
  auto gap = [&](int i) { return duration_cast<milliseconds>(opened[i] - opened[i - 1]).count(); };
  // gap(4) includes the 8 s wait, which is 400 ms here; gap(2) only the 2 s wait, which is 100 ms.
  EXPECT_GE(gap(4), 300);
  EXPECT_GT(gap(4), gap(2));
}

TEST_F(ConnectionTest, DisconnectWithoutAutoReconnectReportsAndStaysClosed) {
  logIn();
  EXPECT_FALSE(mainForm().checked("自动_连接"));
  EXPECT_EQ(mainForm().get("自动_连接").text, "自动连接");
  standIn.closeConnections();
  ASSERT_TRUE(pumpUntil([&] { return sawStatus("与服务器断开连接！"); }));
  EXPECT_FALSE(gameConnected());
  // Sent after the drop with no connection, this frame is lost, so standIn still holds only the
  // first log-in frame.
  sendFrame("9527000000030033" "00BC614E" "00000000" "00000000");
  pumpFor(300);
  EXPECT_FALSE(sawStatus("正在重新连接中..."));
  EXPECT_EQ(tcpEvents(Event::Kind::Open).size(), 1u);
  EXPECT_EQ(standIn.framesReceived().size(), 1u);
  EXPECT_TRUE(desk->boxes().empty());
  EXPECT_TRUE(exits.empty());
}

TEST_F(ConnectionTest, DisconnectWithAutoReconnectFetchesFreshKeysAndLogsInAgain) {
  addCookie("127.0.0.1", "uin", "o0012345678");
  addCookie("127.0.0.1", "skey", "@StdIn001");
  logIn();
  mainForm().setChecked("自动_连接", true);
  // The log-in reply's server number, and keys that are stale by now.
  sessionState().session.update([](Session& s) {
    s.serverNo = "79";
    // A key of zeros: a second log-in frame equal to loginFrame79() shows the keys were fetched
    // again.
    s.angelKeyHex = std::string(128, '0');
  });
  standIn.closeConnections();
  // The handling runs on this (the GUI) thread: keep its events going while waiting.
  ASSERT_TRUE(pumpUntil([&] { return standIn.framesReceived().size() >= 2; }, 5000));
  EXPECT_TRUE(sawStatus("与服务器断开连接！"));
  EXPECT_TRUE(sawStatus("正在重新连接中..."));
  EXPECT_EQ(standIn.framesReceived()[1], loginFrame79());
  EXPECT_TRUE(gameConnected());

  // Closed, keys fetched, opened again with the header first.
  std::vector<Event> events = standIn.events();
  // Index of the first event matching pred, or events.size() if none does.
  auto at = [&](auto pred) {
    return std::find_if(events.begin(), events.end(), pred) - events.begin();
  };
  auto closed = at([](const Event& e) { return e.kind == Event::Kind::Close; });
  auto keys = at([](const Event& e) {
    return e.kind == Event::Kind::Http && e.target.find("/fcgi-bin/login2") == 0;
  });
  // connection == 2 picks the second connection standIn saw.
  auto reopened = at([](const Event& e) { return e.kind == Event::Kind::Open && e.connection == 2; });
  auto header2 = at([](const Event& e) { return e.kind == Event::Kind::Gateway && e.connection == 2; });
  ASSERT_LT(reopened, std::ptrdiff_t(events.size()));
  // The order asserted is close, then the key fetch, then the new connection, then its header
  // first.
  EXPECT_LT(closed, keys);
  EXPECT_LT(keys, reopened);
  EXPECT_LT(reopened, header2);
  EXPECT_TRUE(desk->boxes().empty());
}

TEST_F(ConnectionTest, AutoReconnectBeforeAnyLoginReplyUsesServerZeroAndEnds) {
  addCookie("127.0.0.1", "uin", "o0012345678");
  addCookie("127.0.0.1", "skey", "@StdIn001");
  logIn();
  mainForm().setChecked("自动_连接", true);
  // serverNo stays empty: nothing has handled the log-in reply.
  standIn.closeConnections();
  // With serverNo empty the reconnect uses server 0, which has no route, so the connect-failure
  // box and exit(0) follow and no second socket opens.
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard lock(mutex);
    return !exits.empty();
  }));
  EXPECT_EQ(exits, std::vector<int>{0});
  ASSERT_EQ(desk->boxes().size(), 1u);
  EXPECT_EQ(desk->boxes()[0].text, "与服务器连接失败");
  EXPECT_TRUE(sawStatus("正在重新连接中..."));
  EXPECT_EQ(tcpEvents(Event::Kind::Open).size(), 1u);
}

TEST_F(ConnectionTest, ShutdownClosesTheConnectionWithoutDisconnectHandling) {
  logIn();
  mainForm().setChecked("自动_连接", true);
  // The client closes the socket itself, and standIn records a Close with data peer. Neither the
  // disconnect status nor a reconnect follows, even though 自动_连接 is checked.
  shutdown(0);
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_FALSE(gameConnected());
  EXPECT_TRUE(standIn.waitFor(
      [](const std::vector<Event>& ev) {
        return std::any_of(ev.begin(), ev.end(), [](const Event& e) {
          return e.kind == Event::Kind::Close && e.data == "peer";
        });
      },
      seconds(3)));
  pumpFor(200);
  EXPECT_FALSE(sawStatus("与服务器断开连接！"));
  EXPECT_EQ(tcpEvents(Event::Kind::Open).size(), 1u);
}

}  // namespace
}  // namespace jc
