#include "session/connection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/codec.h"
#include "core/frame_stream.h"
#include "core/frames.h"
#include "core/session.h"
#include "session/login.h"
#include "session/protocol_guard.h"
#include "session/traffic.h"
#include "shell/after_delay.h"
#include "shell/runtime.h"
#include "shell/stats_hook.h"

namespace jc {

namespace {

constexpr const char* kAutoReconnect = "自动_连接";
// Bytes of whole frames waiting for a slow peer. Past the first mark a worker's send waits
// for room (the GUI thread never does); past the second the peer is taken as stalled.
constexpr std::size_t kWorkerWaitBytes = 1u << 20;
constexpr std::size_t kMaxPendingBytes = 64u << 20;
constexpr std::size_t kReadBlock = 64 * 1024;
// Bytes one pass reads before handing them over: a peer that sends faster than the program
// handles is read in steps, the dispatcher's bound checked between them, not after the
// socket was drained into memory. The notifier fires again for the rest.
constexpr std::size_t kMaxReadPass = 4 * kReadBlock;

// One connection. The descriptor stays valid while anyone holds the Link, so a reader never
// meets a reused number; closing shuts the socket down and senders see `open` false.
struct Link {
  explicit Link(int socket) : fd(socket), opened(std::chrono::steady_clock::now()) {}
  ~Link() { ::close(fd); }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  const int fd;
  const std::chrono::steady_clock::time_point opened;
  std::atomic<bool> open{true};

  // Sending. A frame is written at once when the socket takes it; otherwise its rest waits in
  // `pending` (whole frames in call order) for the link's writer thread.
  std::mutex writeMutex;
  std::condition_variable writeCv;  // the writer made room, or the link closed
  std::string pending;
  bool writerRunning = false;

  // Receiving, GUI thread only.
  QSocketNotifier* notifier = nullptr;
  FrameStream stream;
};

struct ConnectionState {
  std::mutex mutex;  // guards `link`, `receiver`, `observer`
  std::shared_ptr<Link> link;
  Receiver receiver;
  std::function<void(std::string_view)> observer;
  std::atomic<int> connectTimeoutMs{5000};
  std::atomic<int> sendStallMs{10000};
  std::atomic<bool> readingPaused{false};
  // Reconnect pacing (GUI thread): quick drops in a row wait longer each time.
  int quickDrops = 0;
  bool disconnectRunning = false;
};

ConnectionState& state() {
  static ConnectionState* s = new ConnectionState;  // outlives stray worker threads
  return *s;
}

std::shared_ptr<Link> currentLink() {
  std::lock_guard lock(state().mutex);
  return state().link;
}

// No lock: a sender stuck on a stalled peer is released by the shutdown.
void closeLink(Link& link) {
  if (link.open.exchange(false)) ::shutdown(link.fd, SHUT_RDWR);
  link.writeCv.notify_all();
}

// GUI thread: stop reading; the notifier may be in the middle of its own signal.
void dropNotifier(Link& link) {
  if (link.notifier) {
    link.notifier->setEnabled(false);
    link.notifier->deleteLater();
    link.notifier = nullptr;
  }
}

// Detaches `link` if it is still the current one; true when it was.
bool detachLink(const std::shared_ptr<Link>& link) {
  std::lock_guard lock(state().mutex);
  if (state().link != link) return false;
  state().link.reset();
  return true;
}

bool atTopLevel() {
  return !state().disconnectRunning && nestedWaits() == 0;
}

// The reconnect runs from the top of the event loop only: nested inside a waiting handler each
// drop would go one level deeper.
void reconnectWhenFree();

void reconnect() {
  state().disconnectRunning = true;
  setStatus("正在重新连接中...");
  statrec::sessionEvent("重连");
  fetchSessionKeys();
  connectGameServer(leadingInt(sessionState().session.read([](const Session& s) { return s.serverNo; })));
  state().disconnectRunning = false;
}

void reconnectWhenFree() {
  if (!atTopLevel()) {
    QTimer::singleShot(20, [] { reconnectWhenFree(); });
    return;
  }
  reconnect();
}

// A server that drops every connection is not hammered: after quick drops in a row the
// reconnect waits 1, 2, 4 … 30 s on the program's clock.
int64_t reconnectDelayMs(const Link& link) {
  using namespace std::chrono;
  const auto lived = steady_clock::now() - link.opened;
  if (lived >= seconds(30)) {
    state().quickDrops = 0;
    return 0;
  }
  const int n = state().quickDrops++;
  return n == 0 ? 0 : std::min<int64_t>(30000, int64_t(1000) << std::min(n - 1, 5));
}

void handleDisconnect(int64_t waitMs) {
  setStatus("与服务器断开连接！");
  statrec::sessionEvent("断开");
  Form& main = mainForm();
  if (!main.has(kAutoReconnect) || !main.checked(kAutoReconnect)) return;
  afterDelay(waitMs, [] { reconnectWhenFree(); });
}

// The link has failed (closed by the peer, a stalled write, a protocol error): close it and,
// when it was the current one, report it on the GUI thread.
void loseLink(const std::shared_ptr<Link>& link, const std::string& why = {}) {
  closeLink(*link);
  if (!detachLink(link)) return;  // already replaced or closed on purpose
  runOnGui([link, why] {
    dropNotifier(*link);
    if (!why.empty()) setStatus(why);
    handleDisconnect(reconnectDelayMs(*link));
  });
}

void setNotifierEnabled(Link& link) {
  if (link.notifier) link.notifier->setEnabled(link.open && !state().readingPaused);
}

// GUI thread: the socket has data, or the peer has gone. Reads up to kMaxReadPass (or until
// the socket is empty) and hands the whole frames over.
void onReadable(const std::shared_ptr<Link>& link) {
  static std::string* block = new std::string(kReadBlock, '\0');  // off the stack: reads nest
  std::vector<std::string> pieces;
  bool closed = false;
  bool tooLong = false;
  std::size_t taken = 0;
  while (link->open && !state().readingPaused && taken < kMaxReadPass) {
    const ssize_t n = ::recv(link->fd, block->data(), block->size(), MSG_DONTWAIT);
    if (n > 0) {
      taken += std::size_t(n);
      if (link->stream.feed(std::string_view(block->data(), std::size_t(n)), &pieces) ==
          FrameStream::Result::TooLong) {
        tooLong = true;
        break;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    closed = true;  // closed by the server or the network
    break;
  }
  if (!pieces.empty()) {
    Receiver receiver;
    {
      std::lock_guard lock(state().mutex);
      receiver = state().receiver;
    }
    if (receiver) receiver(std::move(pieces));
  }
  if (tooLong) {
    loseLink(link, "服务器数据异常(数据包过长),已断开连接");
  } else if (closed) {
    loseLink(link);
  }
}

void watch(const std::shared_ptr<Link>& link) {
  if (!QCoreApplication::instance()) return;  // nothing reads without an event loop
  auto install = [link] {
    if (!link->open) return;
    auto* n = new QSocketNotifier(link->fd, QSocketNotifier::Read);
    std::weak_ptr<Link> weak = link;
    QObject::connect(n, &QSocketNotifier::activated, n, [weak] {
      if (auto l = weak.lock()) onReadable(l);
    });
    link->notifier = n;
    setNotifierEnabled(*link);
  };
  if (onGuiThread())
    install();
  else
    runOnGuiAndSettle(install);
}

// The link's writer: drains `pending` while the peer reads; a peer that takes nothing for the
// stall time loses the connection (a frame goes out whole or the stream ends).
void runWriter(std::shared_ptr<Link> link) {
  using namespace std::chrono;
  std::unique_lock lock(link->writeMutex);
  auto deadline = steady_clock::now() + milliseconds(state().sendStallMs.load());
  bool stalled = false;
  while (link->open && !link->pending.empty()) {
    const ssize_t n =
        ::send(link->fd, link->pending.data(), link->pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      link->pending.erase(0, std::size_t(n));
      deadline = steady_clock::now() + milliseconds(state().sendStallMs.load());
      link->writeCv.notify_all();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;  // the reader sees the close
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) {
      stalled = true;
      break;
    }
    lock.unlock();
    pollfd p{link->fd, POLLOUT, 0};
    ::poll(&p, 1, int(std::min<long long>(left, 200)));
    lock.lock();
  }
  link->pending.clear();
  link->writerRunning = false;
  lock.unlock();
  link->writeCv.notify_all();
  if (stalled) loseLink(link);
}

// Non-blocking connect bounded by the time-out; the GUI thread keeps handling events.
int openSocket(const std::string& address, int port, int timeoutMs) {
  if (address.empty() || port <= 0 || port > 65535) return -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res)
    return -1;
  const bool gui = onGuiThread();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int result = -1;
  for (addrinfo* ai = res; ai && result < 0; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    bool ok = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
    if (!ok && errno == EINPROGRESS) {
      for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, int(std::min<long long>(left, gui ? 20 : left)));
        if (r > 0) {
          int err = 0;
          socklen_t len = sizeof err;
          ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
          break;
        }
        if (r < 0 && errno != EINTR) break;
        if (gui) {
          NestedWait nested;
          QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
      }
    }
    if (!ok) {
      ::close(fd);
      continue;
    }
    // Stays non-blocking: no sender ever waits on the peer.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    result = fd;
  }
  ::freeaddrinfo(res);
  return result;
}

std::string zoneHost(int zone) {
  std::string host = runtime().config.zoneHostPattern;
  const std::string z = std::to_string(zone);
  for (std::size_t at = host.find("%1"); at != std::string::npos; at = host.find("%1", at + z.size()))
    host.replace(at, 2, z);
  return host;
}

}  // namespace

ServerRoute routeForServer(int n) {
  const DeploymentConfig& c = runtime().config;
  if (n < 1 || n > 2500) return {};
  if (n <= 50) return {c.gatewayA, 2};
  if (n <= 100) return {c.gatewayA, 3};
  return {c.gatewayB, 2 + (n - 1) / 50};
}

std::string gatewayHeaderHex(int zone) {
  return bytesToHex("tgw_l7_forward\r\nHost: " + zoneHost(zone) + ":443\r\n\r\n");
}

void setConnectTimeoutMs(int ms) { state().connectTimeoutMs = ms > 0 ? ms : 5000; }

void setSendStallMs(int ms) { state().sendStallMs = ms > 0 ? ms : 10000; }

void resetReconnectPacing() { state().quickDrops = 0; }

void setReadingPaused(bool paused) {
  if (state().readingPaused.exchange(paused) == paused) return;
  // The notifier is level-triggered: data that came while paused is announced again.
  auto apply = [] {
    if (auto link = currentLink()) setNotifierEnabled(*link);
  };
  if (onGuiThread())
    apply();
  else
    runOnGui(apply);
}

void connectGameServer(int serverNo) {
  if (serverNo > 2500) return;
  const ServerRoute route = routeForServer(serverNo);
  closeGameConnection();
  int fd = openSocket(route.address, runtime().config.port, state().connectTimeoutMs);
  if (fd < 0) {
    messageBox("与服务器连接失败", "提示");
    shutdown(0);
    return;
  }
  auto link = std::make_shared<Link>(fd);
  {
    std::lock_guard lock(state().mutex);
    state().link = link;
  }
  watch(link);

  delayMs(100);
  sendFrame(gatewayHeaderHex(route.zone));
  delayMs(100);
  // Server number as 4 hex digits, then the key: "...0000000000000042" "004F" <128 digits>.
  const Session s = sessionState().session.get();
  sendFrame(loginFrame(s.uinHex, serverNo, s.angelKeyHex));
}

void sendFrame(std::string_view hex) {
  if (hex.starts_with(rx::kBattleEnter)) ++battleEntriesSent;
  std::shared_ptr<Link> link;
  std::function<void(std::string_view)> observer;
  {
    std::lock_guard lock(state().mutex);
    link = state().link;
    observer = state().observer;
  }
  const std::string bytes = hexToBytes(hex);
  if (!link) {
    if (observer) observer(hex);
    tapFrame(Direction::Sent, hex);
    return;
  }
  bool stalled = false;
  {
    std::unique_lock lock(link->writeMutex);
    if (!onGuiThread() && link->pending.size() > kWorkerWaitBytes) {
      // Wait for room before taking a place in the order; the writer's stall time bounds it.
      link->writeCv.wait(lock, [&] { return !link->open || link->pending.size() <= kWorkerWaitBytes; });
    }
    if (observer) observer(hex);  // in wire order
    tapFrame(Direction::Sent, hex);
    if (!link->open) return;
    std::size_t sent = 0;
    if (link->pending.empty()) {
      while (sent < bytes.size()) {
        const ssize_t n = ::send(link->fd, bytes.data() + sent, bytes.size() - sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          sent += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          break;
        } else {
          return;  // lost; the reader reports the close
        }
      }
      if (sent == bytes.size()) return;
    }
    if (link->pending.size() + bytes.size() - sent > kMaxPendingBytes) {
      stalled = true;
    } else {
      link->pending.append(bytes, sent);
      if (!link->writerRunning) {
        link->writerRunning = true;
        std::thread(runWriter, link).detach();
      }
    }
  }
  if (stalled) loseLink(link);
}

void closeGameConnection() {
  std::shared_ptr<Link> link;
  {
    std::lock_guard lock(state().mutex);
    link.swap(state().link);
  }
  if (!link) return;
  closeLink(*link);
  // The capture keeps the descriptor open until its notifier is switched off.
  if (onGuiThread() || !QCoreApplication::instance()) {
    dropNotifier(*link);
  } else {
    runOnGui([link] { dropNotifier(*link); });
  }
}

bool gameConnected() {
  auto link = currentLink();
  return link && link->open;
}

void setReceiver(Receiver receiver) {
  std::lock_guard lock(state().mutex);
  state().receiver = std::move(receiver);
}

void setSendObserver(std::function<void(std::string_view hex)> observer) {
  std::lock_guard lock(state().mutex);
  state().observer = std::move(observer);
}

void installConnection(Runtime& rt) {
  if (rt.model.hasForm(kMainForm)) {
    Form& main = rt.model.form(kMainForm);
    if (!main.has(kAutoReconnect))
      main.declare(ControlDecl{kAutoReconnect, Kind::CheckBox, "设置", "自动连接"});
  }
  rt.hooks.atShutdown.push_back([] { closeGameConnection(); });
}

}  // namespace jc
