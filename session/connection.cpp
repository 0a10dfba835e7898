#include "session/connection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "session/login.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kAutoReconnect = "自动_连接";

// One connection. The descriptor stays valid while anyone holds the Link, so a reader never
// meets a reused number; closing shuts the socket down and senders see `open` false.
struct Link {
  explicit Link(int socket) : fd(socket) {}
  ~Link() { ::close(fd); }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  const int fd;
  std::mutex writeMutex;  // one frame at a time
  std::atomic<bool> open{true};
  QSocketNotifier* notifier = nullptr;  // GUI thread only
};

struct ConnectionState {
  std::mutex mutex;  // guards `link`, `receiver`, `observer`
  std::shared_ptr<Link> link;
  std::function<void(const std::string&)> receiver;
  std::function<void(std::string_view)> observer;
  std::atomic<int> connectTimeoutMs{5000};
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

void handleDisconnect() {
  setStatus("与服务器断开连接！");
  Form& main = mainForm();
  if (!main.has(kAutoReconnect) || !main.checked(kAutoReconnect)) return;
  setStatus("正在重新连接中...");
  fetchSessionKeys();
  connectGameServer(leadingInt(sessionState().session.read([](const Session& s) { return s.serverNo; })));
}

// GUI thread: the socket has data, or the peer has gone.
void onReadable(const std::shared_ptr<Link>& link) {
  if (!link->open) return;
  char buf[65536];
  ssize_t n = ::recv(link->fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n > 0) {
    std::function<void(const std::string&)> receiver;
    {
      std::lock_guard lock(state().mutex);
      receiver = state().receiver;
    }
    if (receiver) receiver(std::string(buf, std::size_t(n)));
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // Closed by the server or the network.
  dropNotifier(*link);
  closeLink(*link);
  if (!detachLink(link)) return;  // already replaced or closed on purpose
  // Outside the notifier's signal: the handling pauses and may reconnect.
  runOnGui([] { handleDisconnect(); });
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
  };
  if (onGuiThread())
    install();
  else
    runOnGuiAndSettle(install);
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
        if (gui) QCoreApplication::processEvents(QEventLoop::AllEvents);
      }
    }
    if (!ok) {
      ::close(fd);
      continue;
    }
    // Blocking from here on: each frame is one locked write loop.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{10, 0};  // a stalled peer cannot hold a sender for ever
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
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
    return;
  }
  std::lock_guard lock(link->writeMutex);
  if (observer) observer(hex);  // in wire order
  std::size_t sent = 0;
  while (link->open && sent < bytes.size()) {
    ssize_t n = ::send(link->fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += std::size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // lost; the reader reports the close
    }
  }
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

void setReceiver(std::function<void(const std::string& bytes)> receiver) {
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
