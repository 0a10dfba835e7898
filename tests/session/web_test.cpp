// Web requests against small servers on 127.0.0.1: what the server receives, cookies, time-outs
// on the GUI thread and on workers, abandoned transfers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/session.h"
#include "session/traffic.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "support/fresh_program.h"
#include "support/pump.h"
#include "support/loopback.h"

namespace jc {
namespace {

using namespace std::chrono;

// The Accept value the server should receive whenever the caller's own headers carry no Accept
// line.
constexpr const char* kAcceptAll =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

// One request as the httplib server parsed it, copied out so a test can inspect it after the
// server thread has moved on.
struct Seen {
  std::string method, target, body;
  httplib::Headers headers;  // names compared without regard to case

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string("<none>") : it->second;
  }
  // Lets a test prove a header went out exactly once, not once from the caller and again from the
  // defaults.
  std::size_t count(const std::string& name) const { return headers.count(name); }
};

// Records every request; answers from a per-path reply, "ok" otherwise.
class Site {
 public:
  using Reply = std::function<void(const httplib::Request&, httplib::Response&)>;

  Site() {
    // The request is recorded and its reply copied out under the lock, but the reply runs after
    // the lock is released, so a slow reply such as the 400 ms sleep on /late never holds up
    // recording of requests arriving meanwhile.
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      Reply reply;
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.target, req.body, req.headers});
        // Looked up by path without its query, so a reply set for "/c" also answers "/c?t=1&i=2".
        auto it = replies_.find(req.path);
        if (it != replies_.end()) reply = it->second;
      }
      if (reply)
        reply(req, res);
      else
        res.set_content("ok", "text/plain");
    };
    // The ".*" pattern sends every path, for both GET and POST, to the same recording handler.
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    // The chosen port is kept for url(); each test fixture builds its own Site and so its own
    // port.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(milliseconds(1));
  }
  // stop() makes listen_after_bind return, which is what lets the join finish.
  ~Site() {
    server_.stop();
    thread_.join();
  }
  // Replaces any earlier reply for that path; it may be called while the server runs, and later
  // requests use the new one.
  void on(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Gives an empty Seen when nothing has arrived yet, rather than failing.
  Seen last() {
    std::lock_guard lock(mutex_);
    return seen_.empty() ? Seen{} : seen_.back();
  }
  int port() const { return port_; }
  // The host can be swapped, for example to "localhost" or a name under .localhost, while the port
  // stays the same, so cookie scoping by host can be tested against one server.
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::map<std::string, Reply> replies_;
  int port_ = 0;
  std::thread thread_;
};

// Values of the header lines called `name` (any case) in a raw request's head.
std::vector<std::string> headerValues(const std::string& raw, const std::string& name) {
  // The head ends at the first blank line; without one the whole string is taken as head.
  std::vector<std::string> out;
  const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
  // Scanning starts at the first CRLF, so the request or status line itself is never matched as a
  // header.
  std::size_t at = head.find("\r\n");
  while (at != std::string::npos) {
    std::size_t next = head.find("\r\n", at + 2);
    // The last line has no CRLF after it and runs to the end of the head.
    std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    std::size_t colon = line.find(':');
    // The name must fill everything before the colon, so "Content-Length" matches "content-length:
    // 3" (colon at 14, name size 14) but not "X-Content-Length: 3".
    if (colon != std::string::npos && colon == name.size() &&
        std::equal(name.begin(), name.end(), line.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      // Spaces after the colon are dropped; a line with nothing after them yields an empty value.
      std::size_t v = line.find_first_not_of(' ', colon + 1);
      out.push_back(v == std::string::npos ? "" : line.substr(v));
    }
    at = next;
  }
  return out;
}

// HTTP on a bare socket: records each request exactly as it arrived (head and body) and
// answers "ok", or, when silent, never answers. Counts connections the client closed.
class RawServer {
 public:
  // The listening socket and its port come from bindLoopback; the poll loop starts at once on its
  // own thread.
  explicit RawServer(bool answer) : answer_(answer) {
    listen_ = bindLoopback(16, &port_);
    thread_ = std::thread([this] { run(); });
  }
  // The thread is joined before any socket closes, because run() owns conns_ and polls the
  // listener; every 20 ms it rechecks stop_.
  ~RawServer() {
    stop_ = true;
    thread_.join();
    for (auto& c : conns_) ::close(c.fd);
    ::close(listen_);
  }
  std::string url(const std::string& path = "/cgi-bin/hang") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Tests compare this before and after a call to prove that a refused request never even opened a
  // connection.
  int accepted() const { return accepted_; }
  // Counts connections whose recv returned zero or an error, that is, ones the client ended before
  // the server answered.
  int closedByClient() const { return closed_; }

 private:
  struct Conn {
    int fd;
    std::string in;
  };

  // The whole request once its head and Content-Length body are in.
  static bool complete(const std::string& in) {
    // Until the blank line has arrived the request cannot be complete.
    std::size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::size_t length = 0;
    // Without Content-Length the body counts as empty; with several, the last one wins.
    for (const std::string& v : headerValues(in, "Content-Length")) length = std::stoul(v);
    // For example a head ending at offset 100 with length 3 needs 100 + 4 + 3 = 107 bytes before
    // the request counts as whole.
    return in.size() >= end + 4 + length;
  }

  void run() {
    while (!stop_) {
      // The set is rebuilt each round; slot 0 is the listener, so connection i sits at fds[i + 1].
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      for (auto& c : conns_) fds.push_back({c.fd, POLLIN, 0});
      // The 20 ms poll limit is what lets the loop see stop_ even when no traffic comes.
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      std::vector<int> gone;
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Conn& c = conns_[i - 1];
        char buf[4096];
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        // Zero or an error from recv means the peer closed; the count behind closedByClient grows
        // here.
        if (n <= 0) {
          ++closed_;
          gone.push_back(c.fd);
          continue;
        }
        c.in.append(buf, std::size_t(n));
        // A silent server keeps reading but never records or answers, so its requests() stays
        // empty.
        if (answer_ && complete(c.in)) {
          {
            std::lock_guard lock(mutex_);
            requests_.push_back(c.in);
          }
          // A fixed two-byte body with Connection: close, so the client knows the reply is whole.
          const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
          ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
          // The server closes its own side after answering, so that connection is never counted as
          // closed by the client.
          gone.push_back(c.fd);
        }
      }
      // Closing and erasing wait until the scan is done, so the index mapping from fds to conns_
      // stays valid during the scan.
      for (int fd : gone) {
        ::close(fd);
        std::erase_if(conns_, [fd](const Conn& c) { return c.fd == fd; });
      }
      // A new connection is accepted after the scan and is first polled on the next round.
      if (fds[0].revents & POLLIN) {
        int fd = ::accept(listen_, nullptr, nullptr);
        if (fd >= 0) {
          conns_.push_back({fd, {}});
          ++accepted_;
        }
      }
    }
  }

  const bool answer_;
  int listen_ = -1;
  int port_ = 0;
  std::vector<Conn> conns_;  // server thread only
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::atomic<int> accepted_{0}, closed_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Answers one request with a header and then a body with no end in sight: it sends until the
// client hangs up or `limit` bytes are out (then it goes silent, so a client without a cap
// waits for its time-out instead of eating the test machine's memory).
class EndlessServer {
 public:
  // Serves a single connection only; limit is the number of body bytes after which it stops
  // sending.
  explicit EndlessServer(long long limit) : limit_(limit) {
    listen_ = bindLoopback(4, &port_);
    thread_ = std::thread([this] { run(); });
  }
  // run() closes the accepted socket itself; setting stop_ ends both its wait for a client and its
  // send loop within 20 ms.
  ~EndlessServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/res/endless"; }
  long long sent() const { return sent_; }
  bool hungUp() const { return hungUp_; }

 private:
  void run() {
    pollfd p{listen_, POLLIN, 0};
    // Waits in 20 ms steps for the one client, so a test that never connects can still be torn
    // down.
    while (!stop_ && ::poll(&p, 1, 20) <= 0) {
    }
    if (stop_) return;
    const int fd = ::accept(listen_, nullptr, nullptr);
    std::string in;
    char buf[4096];
    // Reads only until the end of the head; any request body is ignored.
    while (!stop_ && in.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, std::size_t(n));
    }
    // No Content-Length and no chunking, so the body only ends when the connection closes.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string chunk(64 * 1024, 'x');
    while (!stop_) {
      // Under the limit it waits to write; past it, it waits to read only to learn when the client
      // hangs up.
      pollfd w{fd, short(sent_ < limit_ ? POLLOUT : POLLIN), 0};
      if (::poll(&w, 1, 20) <= 0) continue;
      ssize_t n = sent_ < limit_ ? ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL)
                                 : ::recv(fd, buf, sizeof buf, 0);
      // A failed send or a zero or failed recv both mean the client is gone.
      if (n <= 0) {
        hungUp_ = true;
        break;
      }
      // Counts bytes the kernel accepted; the last send may carry sent_ past limit_ by less than
      // one 64 KiB chunk.
      if (sent_ < limit_) sent_ += n;
    }
    ::close(fd);
  }

  const long long limit_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<long long> sent_{0};
  std::atomic<bool> hungUp_{false}, stop_{false};
  std::thread thread_;
};

bool contains(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Each test gets a fresh fixture, so its Site is a new server on a new port with an empty record,
// and freshProgram runs first.
class WebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freshProgram();
  }
  Site site;
};

// The cases show that a missing scheme or port means port 80, that the host is lowercased while
// the path keeps its case, that an empty path becomes "/", that the scheme matches in any case,
// and that a ":9" after the first "/" belongs to the query, not the port.
TEST(UrlSplit, HostPortAndPath) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"game.example.com/cgi-bin/x?cmd=1", "game.example.com", 80, "/cgi-bin/x?cmd=1"},
      {"http://Game.Example.COM:8080/a/B?x=Y", "game.example.com", 8080, "/a/B?x=Y"},
      {"http://host.example", "host.example", 80, "/"},
      {"HTTP://Host:81", "host", 81, "/"},
      {"host/a?u=http://x:9/y", "host", 80, "/a?u=http://x:9/y"},
  };
  for (const Case& c : cases) {
    UrlParts p = splitUrl(c.url);
    EXPECT_EQ(p.host, c.host) << c.url;
    EXPECT_EQ(p.port, c.port) << c.url;
    EXPECT_EQ(p.path, c.path) << c.url;
  }
}

TEST_F(WebTest, UrlWithoutSchemeReachesHostPortAndPath) {
  const std::string url = "127.0.0.1:" + std::to_string(site.port()) + "/cgi-bin/x?cmd=1";
  EXPECT_EQ(webRequest(url), "ok");
  Seen s = site.last();
  EXPECT_EQ(s.method, "GET");
  EXPECT_EQ(s.target, "/cgi-bin/x?cmd=1");
  // The Host header carries the port, because it is not 80.
  EXPECT_EQ(s.header("Host"), "127.0.0.1:" + std::to_string(site.port()));
  EXPECT_EQ(s.header("Referer"), url);  // the URL exactly as given
}

// Default Referer, Accept and Accept-Language are added only when the caller's headers lack them,
// matched in any case, and each case checks that every one goes out exactly once.
TEST_F(WebTest, HeaderCompletionAddsOnlyWhatIsMissing) {
  struct Case {
    const char* headers;
    const char* referer;  // empty: the request's own URL
    const char* accept;
    const char* language;
  };
  const Case cases[] = {
      {"", "", kAcceptAll, "zh-cn"},
      {"referer: http://elsewhere/\r\nX-Extra: 1\r\n", "http://elsewhere/", kAcceptAll, "zh-cn"},
      {"REFERER: http://up/\r\nACCEPT: text/plain\r\nAccept-Language: en\r\n", "http://up/",
       "text/plain", "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    const std::string url = site.url("/cgi-bin/h?n=1");
    WebOptions o;
    o.headers = c.headers;
    EXPECT_EQ(webRequest(url, o), "ok");
    Seen s = site.last();
    EXPECT_EQ(s.count("Referer"), 1u);
    // An empty referer in a case means the default, which is the request's own URL.
    EXPECT_EQ(s.header("Referer"), *c.referer ? std::string(c.referer) : url);
    EXPECT_EQ(s.count("Accept"), 1u);
    EXPECT_EQ(s.header("Accept"), c.accept);
    EXPECT_EQ(s.count("Accept-Language"), 1u);
    EXPECT_EQ(s.header("Accept-Language"), c.language);
    EXPECT_EQ(s.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  }
  // Each case makes exactly one request to a fresh Site, so entry 1 is the second case, the one
  // that passed X-Extra.
  EXPECT_EQ(site.seen()[1].header("X-Extra"), "1");
}

// An address or header value from outside that holds CR, LF or NUL would add header lines of
// its own (through the Referer, which is the address): refused, nothing sent, the player told.
TEST_F(WebTest, LineBreaksInAddressesAndHeaderValuesAreRefused) {
  const std::string good = site.url("/cgi-bin/x?cmd=1");
  struct Case {
    std::string url, headers;
  };
  const Case cases[] = {
      {good + "\r\nX-Injected: yes\r\nCookie: evil=1", ""},
      {good + "\nX-Injected: yes", ""},
      {good + std::string("\0x", 2), ""},
      {good, "X-Extra: a\rX-Injected: yes\r\n"},
      {good, std::string("X-Extra: a\0b\r\n", 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " | " + c.headers);
    // Cleared first, so the check below sees this case's message rather than one left by an
    // earlier case.
    setStatus("");
    WebOptions o;
    o.headers = c.headers;
    EXPECT_EQ(webRequest(c.url, o), "");
    EXPECT_EQ(mainForm().get("状态条1").items.at(1), kRefusedLineBreakText);
  }
  // Not one refused request reached the server.
  EXPECT_TRUE(site.seen().empty());
  // Ordinary CRLF between whole header lines still passes; only CR, LF or NUL inside a single line
  // or the address is refused.
  WebOptions fine;
  fine.headers = "X-Extra: 1\r\nX-More: 2\r\n";
  EXPECT_EQ(webRequest(good, fine), "ok");
  EXPECT_EQ(site.last().header("X-More"), "2");
}

// A bare socket server is used so the test sees the bytes exactly as sent. The cases show that the
// method matches in any case, that an empty method means GET, that GET drops its body, that a POST
// gets the form Content-Type unless one is given, and that PUT and DELETE are refused without
// connecting.
TEST_F(WebTest, MethodsAndPostBodies) {
  RawServer raw(true);
  struct Case {
    const char* method;
    std::string body;
    const char* headers;
    const char* requestLine;  // nullptr: nothing may be sent
    std::vector<std::string> contentType;
    std::vector<std::string> contentLength;
  };
  // Each of the two Chinese characters takes three bytes, so the expected Content-Length is the
  // byte size, not the character count.
  const std::string chinese = "name=岚朵&n=1";  // UTF-8: the length counts bytes
  const Case cases[] = {
      {"POST", chinese, "", "POST /cgi-bin/m HTTP/1.1", {"application/x-www-form-urlencoded"},
       {std::to_string(chinese.size())}},
      {"post", "x=1", "Content-Type: text/plain\r\n", "POST /cgi-bin/m HTTP/1.1", {"text/plain"}, {"3"}},
      {"POST", "", "", "POST /cgi-bin/m HTTP/1.1", {}, {}},
      {"", "", "", "GET /cgi-bin/m HTTP/1.1", {}, {}},
      {"get", "ignored=1", "", "GET /cgi-bin/m HTTP/1.1", {}, {}},
      {"PUT", "x=1", "", nullptr, {}, {}},
      {"DELETE", "", "", nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " [" + c.body + "]");
    const int before = raw.accepted();
    WebOptions o;
    o.method = c.method;
    o.body = c.body;
    o.headers = c.headers;
    std::string reply = webRequest(raw.url("/cgi-bin/m"), o);
    if (!c.requestLine) {
      EXPECT_EQ(reply, "");
      // Gives the server thread time to accept a connection if one had been opened, before
      // checking that none was.
      std::this_thread::sleep_for(milliseconds(50));
      EXPECT_EQ(raw.accepted(), before);
      continue;
    }
    EXPECT_EQ(reply, "ok");
    ASSERT_FALSE(raw.requests().empty());
    const std::string r = raw.requests().back();
    EXPECT_EQ(r.substr(0, r.find("\r\n")), c.requestLine);
    EXPECT_EQ(headerValues(r, "Content-Type"), c.contentType) << r;
    EXPECT_EQ(headerValues(r, "Content-Length"), c.contentLength) << r;
    EXPECT_TRUE(headerValues(r, "Expect").empty()) << r;
    // Whatever follows the head is the body, and only the POST cases expect one.
    const std::string body = r.substr(r.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, c.requestLine[0] == 'P' ? c.body : "");
  }
}

TEST_F(WebTest, SetCookieLinesAreStoredAndSentBackFromAnyThread) {
  site.on("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "wa=1; Path=/");
    res.set_header("Set-Cookie", "wb=two; Path=/");
    res.set_content("set", "text/plain");
  });
  std::string headers, body;
  // Set on a worker thread, sent back from the GUI thread: one store for the process.
  std::thread([&] {
    WebOptions o;
    o.responseHeaders = &headers;
    body = webRequest(site.url("/set"), o);
  }).join();
  EXPECT_EQ(body, "set");
  // The captured response headers start with the status line.
  EXPECT_EQ(headers.rfind("HTTP/1.1 200", 0), 0u) << headers;
  EXPECT_NE(headers.find("Set-Cookie: wa=1; Path=/\r\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("Set-Cookie: wb=two; Path=/\r\n"), std::string::npos) << headers;

  auto stored = cookiesFor("127.0.0.1");
  EXPECT_TRUE(contains(stored, "wa=1"));
  EXPECT_TRUE(contains(stored, "wb=two"));
  webRequest(site.url("/echo"));
  const std::string sent = site.last().header("Cookie");
  EXPECT_NE(sent.find("wa=1"), std::string::npos) << sent;
  EXPECT_NE(sent.find("wb=two"), std::string::npos) << sent;
}

TEST_F(WebTest, AddedCookieGoesToItsHostAndPathOnly) {
  // Without a path the cookie applies to the whole host; "deep" is limited to paths under /only/.
  addCookie("localhost", "onlyhere", "v1");
  addCookie("localhost", "deep", "v2", "/only/");
  EXPECT_TRUE(contains(cookiesFor("LOCALHOST"), "onlyhere=v1"));
  EXPECT_FALSE(contains(cookiesFor("127.0.0.1"), "onlyhere=v1"));

  webRequest(site.url("/echo", "localhost"));
  std::string sent = site.last().header("Cookie");
  EXPECT_NE(sent.find("onlyhere=v1"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("deep="), std::string::npos) << sent;

  webRequest(site.url("/only/x", "localhost"));
  sent = site.last().header("Cookie");
  EXPECT_NE(sent.find("deep=v2"), std::string::npos) << sent;

  webRequest(site.url("/echo"));  // 127.0.0.1: another host
  sent = site.last().header("Cookie");
  EXPECT_EQ(sent.find("onlyhere"), std::string::npos) << sent;

  // A leading dot: the domain and its subdomains.
  addCookie(".example.test", "dom", "1");
  EXPECT_TRUE(contains(cookiesFor("www.example.test"), "dom=1"));
  EXPECT_TRUE(contains(cookiesFor("example.test"), "dom=1"));
  EXPECT_FALSE(contains(cookiesFor("badexample.test"), "dom=1"));
}

// The login browser's cookies keep their scope: a domain cookie reaches every host under it
// (login2 may live on a sibling of the login page's host), a Secure one never goes over plain
// HTTP, an expired one never goes. Names under .localhost resolve to 127.0.0.1 without DNS,
// and unlike "localhost" itself curl does not count them as secure.
TEST_F(WebTest, BrowserCookiesKeepTheirDomainScopeAndFlags) {
  // One day ahead of now in seconds since the epoch; the 1000 given to "old" lies long in the past
  // on the same scale.
  const long long tomorrow = duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + 86400;
  addCookie(BrowserCookie{".example.localhost", "dom", "d1"});
  addCookie(BrowserCookie{".example.localhost", "sec", "s1", "/", true});
  addCookie(BrowserCookie{".example.localhost", "ho", "h1", "/", false, true, tomorrow});
  addCookie(BrowserCookie{".example.localhost", "old", "o1", "/", false, false, 1000});
  addCookie(BrowserCookie{"www.example.localhost", "hostonly", "w1"});
  struct Case {
    const char* host;
    std::vector<std::string> sent, notSent;
  };
  // login2 is a sibling of www under .example.localhost, so it gets the domain cookies but not
  // www's host-only one; badexample.localhost only shares a suffix and gets nothing.
  const Case cases[] = {
      {"www.example.localhost", {"dom=d1", "ho=h1", "hostonly=w1"}, {"sec=", "old="}},
      {"login2.example.localhost", {"dom=d1", "ho=h1"}, {"sec=", "old=", "hostonly="}},
      {"example.localhost", {"dom=d1"}, {"sec=", "hostonly="}},
      {"badexample.localhost", {}, {"dom=", "ho=", "hostonly="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    ASSERT_EQ(webRequest(site.url("/echo", c.host)), "ok");
    const std::string sent = site.last().header("Cookie");
    for (const auto& want : c.sent) EXPECT_NE(sent.find(want), std::string::npos) << sent;
    for (const auto& not_ : c.notSent) EXPECT_EQ(sent.find(not_), std::string::npos) << sent;
  }
}

TEST_F(WebTest, ConcurrentRequestsShareOneCookieStore) {
  site.on("/c", [](const httplib::Request& req, httplib::Response& res) {
    // Each thread t sets cookie cc<t>, and its four requests give it the values 0 to 3 in turn.
    res.set_header("Set-Cookie", "cc" + req.get_param_value("t") + "=" + req.get_param_value("i") + "; Path=/");
    res.set_content("c", "text/plain");
  });
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i)
        if (webRequest(site.url("/c?t=" + std::to_string(t) + "&i=" + std::to_string(i))) == "c") ++good;
    });
  }
  for (auto& th : threads) th.join();
  // 6 threads times 4 requests; any lost or mixed-up reply makes this fall short of 24.
  EXPECT_EQ(good, 24);
  webRequest(site.url("/echo"));
  const std::string sent = site.last().header("Cookie");
  // Each thread's requests run in order, so every cookie must end at its last value, 3; a write
  // lost between threads would show an older value or no value.
  for (int t = 0; t < 6; ++t) EXPECT_NE(sent.find("cc" + std::to_string(t) + "=3"), std::string::npos) << sent;
}

TEST_F(WebTest, RedirectIsFollowed) {
  // The reply gives a relative Location; the body returned must be the target's body, not the
  // redirect's.
  site.on("/r", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final"); });
  site.on("/final", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("final body", "text/plain");
  });
  EXPECT_EQ(webRequest(site.url("/r")), "final body");
}

TEST_F(WebTest, SilentServerTimesOutOnTheGuiThreadWhileEventsRun) {
  RawServer silent(false);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  // Over 300 ms the timer fires about 15 times; requiring 8 proves the event loop ran while the
  // call waited.
  timer.start(20);  // a message every 20 ms must not push the time-out back
  WebOptions o;
  o.timeoutMs = 300;
  const auto start = steady_clock::now();
  std::string reply = webRequest(silent.url(), o);
  const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
  timer.stop();
  EXPECT_EQ(reply, "");
  // The lower bound leaves 10 ms of slack; the upper bound shows the ticks did not keep restarting
  // the time-out.
  EXPECT_GE(took, 290);
  EXPECT_LT(took, 2000);
  EXPECT_GE(ticks, 8);
  // Exactly one connection was opened and nothing retried it.
  EXPECT_EQ(silent.accepted(), 1);
  // The abandoned transfer is aborted, not left to run out on its own.
  EXPECT_TRUE(pumpUntil([&] { return silent.closedByClient() == 1; }, 3000));
}

TEST_F(WebTest, SilentServerTimesOutOnAWorkerThread) {
  // Same as the GUI case, but on a thread with no event loop.
  RawServer silent(false);
  std::string reply = "unset";
  long long took = 0;
  std::thread([&] {
    WebOptions o;
    o.timeoutMs = 250;
    const auto start = steady_clock::now();
    reply = webRequest(silent.url(), o);
    took = duration_cast<milliseconds>(steady_clock::now() - start).count();
  }).join();
  EXPECT_EQ(reply, "");
  EXPECT_GE(took, 240);
  EXPECT_LT(took, 2000);
  EXPECT_TRUE(pumpUntil([&] { return silent.closedByClient() == 1; }, 3000));
}

// Three requests to /late (two on workers, one on the GUI thread) give up after 100 ms while the
// handler sleeps 400 ms.
TEST_F(WebTest, AbandonedRequestsAnsweredLaterDoNotDisturbLaterOnes) {
  site.on("/late", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(milliseconds(400));
    res.set_header("Set-Cookie", "late=1; Path=/");
    res.set_content("late", "text/plain");
  });
  std::vector<std::thread> threads;
  std::atomic<int> empty{0};
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      WebOptions o;
      o.timeoutMs = 100;
      if (webRequest(site.url("/late"), o).empty()) ++empty;
    });
  }
  WebOptions o;
  o.timeoutMs = 100;
  std::string headers = "unset";
  o.responseHeaders = &headers;
  EXPECT_EQ(webRequest(site.url("/late"), o), "");
  // A failed call clears the headers it was given, here set beforehand to "unset".
  EXPECT_EQ(headers, "");
  for (auto& th : threads) th.join();
  EXPECT_EQ(empty, 2);
  // Let the server answer the requests nobody waits for any more.
  pumpUntil([] { return false; }, 700);
  EXPECT_EQ(webRequest(site.url("/echo")), "ok");
  // Three late requests plus the echo: none of the abandoned requests was sent again.
  EXPECT_EQ(site.seen().size(), 4u);
}

// A reply longer than the cap fails like any other failure: whether its length is declared,
// sent chunked, or the body never ends.
TEST_F(WebTest, ReplyOverTheCapComesBackEmpty) {
  constexpr std::size_t cap = 100'000;
  site.on("/sized", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.get_param_value("n")), 'a'), "text/plain");
  });
  site.on("/chunked", [](const httplib::Request& req, httplib::Response& res) {
    const std::size_t n = std::stoul(req.get_param_value("n"));
    // The provider writes at most 7000 bytes per call and finishes when the total reaches n; n =
    // 100000 takes 14 parts of 7000 and then one of 2000.
    res.set_chunked_content_provider("text/plain", [n](std::size_t offset, httplib::DataSink& sink) {
      const std::string part(std::min<std::size_t>(n - offset, 7'000), 'c');
      sink.write(part.data(), part.size());
      if (offset + part.size() == n) sink.done();
      return true;
    });
  });
  struct Case {
    const char* path;
    std::size_t n;
    bool whole;
  };
  const Case cases[] = {
      {"/sized", cap, true},       {"/sized", cap + 1, false},
      {"/chunked", cap, true},     {"/chunked", cap + 1, false},
      {"/chunked", 3 * cap, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.n));
    WebOptions o;
    o.maxBytes = cap;
    std::string headers = "unset";
    o.responseHeaders = &headers;
    const std::string reply = webRequest(site.url(std::string(c.path) + "?n=" + std::to_string(c.n)), o);
    EXPECT_EQ(reply.size(), c.whole ? c.n : 0u);
    if (!c.whole) {
      // On failure the response headers are cleared as well.
      EXPECT_EQ(headers, "");
    }
  }

  // The default cap holds too: an endless body ends the call long before its time-out.
  for (const bool onGui : {true, false}) {
    SCOPED_TRACE(onGui ? "GUI thread" : "worker");
    // The server will send four times the default cap before it goes silent, so a client that
    // stops at the cap is what ends the transfer.
    EndlessServer endless(4LL * kDefaultMaxReplyBytes);
    std::string reply = "unset";
    long long took = 0;
    auto call = [&] {
      WebOptions o;
      o.timeoutMs = 20'000;
      const auto start = steady_clock::now();
      reply = webRequest(endless.url(), o);
      took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    };
    if (onGui)
      call();
    else
      std::thread(call).join();
    EXPECT_EQ(reply, "");
    // Far below the 20 s time-out, so the call ended because it reached the cap.
    EXPECT_LT(took, 10'000);
    EXPECT_TRUE(pumpUntil([&] { return endless.hungUp(); }, 10'000));
    // Past the cap only what was already in flight on the socket.
    EXPECT_GE(endless.sent(), (long long)kDefaultMaxReplyBytes);
    // 16 << 20 is 16 MiB of headroom for bytes already in socket buffers when the client stopped.
    EXPECT_LT(endless.sent(), (long long)kDefaultMaxReplyBytes + (16 << 20));
  }
}

// The text of the first CDATA section goes to the status bar; with no CDATA it stays empty, and an
// invalid byte turns into U+FFFD.
TEST_F(WebTest, ShowWebResultWritesTheCdataText) {
  struct Case {
    std::string reply;
    std::string status;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?><root><![CDATA[领取成功，获得岚朵币x100]]></root>",
       "领取成功，获得岚朵币x100"},
      {"<root><msg><![CDATA[first]]></msg><msg><![CDATA[second]]></msg></root>", "first"},
      {"<root>no marker</root>", ""},
      {"<root><![CDATA[ab\xFF" "cd]]></root>", "ab\xEF\xBF\xBD" "cd"},  // bad byte → U+FFFD
  };
  for (const Case& c : cases) {
    // Each case replaces the reply for that path; the lambda holds c by reference, which is still
    // alive while showWebResult runs.
    site.on("/cgi-bin/gift", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(c.reply, "text/xml");
    });
    setStatus("before");
    showWebResult(site.url("/cgi-bin/gift?cmd=1"));
    EXPECT_EQ(mainForm().get("状态条1").items[1], c.status) << c.reply;
  }
}

// In-process replies (the fuzz targets): the observer and the traffic tap still see each
// request, nothing reaches the server, and the cap and failures behave as over the network.
TEST_F(WebTest, ReplierAnswersInsteadOfTheNetwork) {
  std::vector<std::string> asked, tapped;
  setWebObserver([&](const std::string& method, const std::string& url, const std::string& body) {
    asked.push_back(method + " " + url + " " + body);
  });
  setWebTap([&](std::string_view method, std::string_view url, int status) {
    tapped.push_back(std::string(method) + " " + std::string(url) + " " + std::to_string(status));
  });
  // A replier's nullopt stands for a failed request; any other value becomes the reply.
  setWebReplier([](const std::string& method, const std::string& url,
                   const std::string& body) -> std::optional<std::string> {
    if (url.ends_with("/fail")) return std::nullopt;
    return method + ":" + body + ":" + url.substr(url.rfind('/'));
  });
  WebOptions post;
  post.method = "POST";
  post.body = "a=1";
  EXPECT_EQ(webRequest(site.url("/x"), post), "POST:a=1:/x");
  std::string headers = "unset", finalUrl = "unset";
  WebOptions small;
  small.maxBytes = 5;
  small.responseHeaders = &headers;
  small.finalUrl = &finalUrl;
  // The reply "GET::/long" is 10 bytes, over the cap of 5, so it fails, and headers and finalUrl
  // are cleared as on any failure.
  EXPECT_EQ(webRequest(site.url("/long"), small), "");
  EXPECT_EQ(headers, "");
  EXPECT_EQ(finalUrl, "");
  EXPECT_EQ(webRequest(site.url("/fail")), "");
  // The hooks capture local vectors by reference, so they are removed before those vectors leave
  // scope.
  setWebReplier(nullptr);
  setWebObserver(nullptr);
  setWebTap(nullptr);

  EXPECT_TRUE(site.seen().empty());
  EXPECT_EQ(asked, (std::vector<std::string>{"POST " + site.url("/x") + " a=1", "GET " + site.url("/long") + " ",
                                             "GET " + site.url("/fail") + " "}));
  // The tap sees status 200 for a reply and 0 for both the over-cap and the failed request.
  EXPECT_EQ(tapped, (std::vector<std::string>{"POST " + site.url("/x") + " 200", "GET " + site.url("/long") + " 0",
                                              "GET " + site.url("/fail") + " 0"}));
  EXPECT_EQ(webRequest(site.url("/back")), "ok");  // unset: the network again
}

TEST(CredentialTails, FourForms) {
  // Starts from a reset session so only the two fields set here affect the tails.
  sessionState().reset();
  sessionState().session.update([](Session& s) {
    s.skey = "@K1";
    s.angelUinTail = "&angel_uin=12345678&angel_key=KEY";
  });
  EXPECT_EQ(uinTail(), "&angel_uin=12345678&angel_key=KEY");
  // The skey comes first and the angel tail last; skeyTail leaves the value after "&skey=" empty.
  EXPECT_EQ(skeyTail(), "@K1&skey=&angel_uin=12345678&angel_key=KEY");
  EXPECT_EQ(skeyPlatformTail(), "@K1&skey=&platfrom=2&angel_uin=12345678&angel_key=KEY");
  // This form repeats the skey after "&skey=" and keeps "&platfrom=2" between them.
  EXPECT_EQ(skeyTwicePlatformTail(), "@K1&skey=@K1&platfrom=2&angel_uin=12345678&angel_key=KEY");
}

}  // namespace
}  // namespace jc
