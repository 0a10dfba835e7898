#include "session/web.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/session.h"
#include "core/text.h"
#include "session/traffic.h"
#include "shell/events.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr int kDefaultTimeoutSeconds = 90;
constexpr long kMaxRedirects = 10;

// The process-wide cookie store: a share handle whose cookie data every easy handle uses.
struct CookieShare {
  CURLSH* handle = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

void shareLock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<CookieShare*>(user)->locks[data].lock();
}
void shareUnlock(CURL*, curl_lock_data data, void* user) {
  static_cast<CookieShare*>(user)->locks[data].unlock();
}

CookieShare& cookieShare() {
  // Never freed: abandoned workers may still be using it when the process ends.
  static CookieShare* share = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* s = new CookieShare;
    s->handle = curl_share_init();
    curl_share_setopt(s->handle, CURLSHOPT_LOCKFUNC, shareLock);
    curl_share_setopt(s->handle, CURLSHOPT_UNLOCKFUNC, shareUnlock);
    curl_share_setopt(s->handle, CURLSHOPT_USERDATA, s);
    curl_share_setopt(s->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return s;
  }();
  return *share;
}

// An easy handle on the shared cookie store with the cookie engine on.
CURL* newHandle() {
  CURL* h = curl_easy_init();
  if (!h) return nullptr;
  curl_easy_setopt(h, CURLOPT_SHARE, cookieShare().handle);
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  return h;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

bool containsNoCase(const std::string& text, const std::string& what) {
  return lower(text).find(lower(what)) != std::string::npos;
}

// Bytes curl refuses in a URL (spaces, controls, non-ASCII) as %XX.
std::string escapeForCurl(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

struct Job {
  std::string url;  // as curl gets it
  std::string referer;
  bool post = false;
  std::string headers;
  std::string body;
  long safetyTimeoutMs = 0;
  std::size_t maxBytes = kDefaultMaxReplyBytes;
};

struct Shared {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;   // guarded by mutex
  bool ok = false;     // a response arrived
  std::string headers, body, finalUrl;
  long status = 0;     // HTTP status of the last response; 0 without one
  std::atomic<bool> abandoned{false};
  bool guiWaiter = false;      // set before the worker starts
  QEventLoop* loop = nullptr;  // GUI thread only: the waiting loop to wake
};

struct Transfer {
  std::string headers;
  std::string body;
  bool gotStatus = false;
  bool tooLong = false;  // the reply passed maxBytes: the transfer was cut
  std::size_t maxBytes = kDefaultMaxReplyBytes;
  const std::atomic<bool>* abandoned = nullptr;
};

// A short count makes curl abort the transfer.
size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (size * n > t->maxBytes - t->body.size()) {
    t->tooLong = true;
    return 0;
  }
  t->body.append(data, size * n);
  return size * n;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (size * n > t->maxBytes - t->headers.size()) {
    t->tooLong = true;
    return 0;
  }
  std::string line(data, size * n);
  // A new status line (after a redirect or "100 Continue") starts a new block.
  if (line.rfind("HTTP/", 0) == 0) {
    t->headers.clear();
    t->gotStatus = true;
  }
  t->headers += line;
  return size * n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->abandoned->load() ? 1 : 0;
}

// Header lines of the caller's text, one per CR LF (a bare LF is taken too).
curl_slist* headerList(const std::string& text, curl_slist* list) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) list = curl_slist_append(list, line.c_str());
    start = end + 1;
  }
  return list;
}

void runJob(const Job& job, const std::shared_ptr<Shared>& shared) {
  Transfer t;
  t.abandoned = &shared->abandoned;
  t.maxBytes = job.maxBytes;
  CURL* h = newHandle();
  if (!h) return;
  curl_slist* list = headerList(job.headers, nullptr);
  if (job.post && job.body.empty()) {
    // Neither of curl's own defaults goes out with an empty POST.
    if (!containsNoCase(job.headers, "Content-Type:")) list = curl_slist_append(list, "Content-Type:");
    if (!containsNoCase(job.headers, "Content-Length:"))
      list = curl_slist_append(list, "Content-Length:");
  }
  list = curl_slist_append(list, "Expect:");

  curl_easy_setopt(h, CURLOPT_URL, job.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // never a proxy, not even from the environment
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  // Backstop only; the caller's time-out aborts through the progress callback.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, job.safetyTimeoutMs);
  // A declared length over the cap is refused before the body comes.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(job.maxBytes));
  if (job.post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(job.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, job.body.data());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  // The HTTP status is never examined; a reply is a reply.
  if (curl_easy_perform(h) == CURLE_FILESIZE_EXCEEDED) t.tooLong = true;
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  std::string finalUrl = effective ? effective : job.url;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(h);
  curl_slist_free_all(list);

  if (shared->abandoned) return;  // nobody waits; drop it
  {
    std::lock_guard lock(shared->mutex);
    shared->done = true;
    shared->ok = t.gotStatus && !t.tooLong;
    shared->headers = std::move(t.headers);
    shared->body = std::move(t.body);
    shared->finalUrl = std::move(finalUrl);
    shared->status = status;
  }
  shared->cv.notify_all();
  if (auto* app = shared->guiWaiter ? QCoreApplication::instance() : nullptr) {
    QMetaObject::invokeMethod(
        app,
        [shared] {
          if (shared->loop) shared->loop->quit();
        },
        Qt::QueuedConnection);
  }
}

// Waits on the GUI thread with events running, until the worker is done or the deadline.
void waitPumping(const std::shared_ptr<Shared>& shared,
                 std::chrono::steady_clock::time_point deadline) {
  NestedWait nested;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  shared->loop = &loop;
  for (;;) {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->done) break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    timer.start(int(std::min<long long>(left, 1 << 30)));
    loop.exec(QEventLoop::AllEvents);
  }
  shared->loop = nullptr;
}

std::string netscapeLine(const BrowserCookie& c) {
  // domain  subdomains  path  secure  expires(0 = session)  name  value
  // A leading dot (".example.com") makes a domain cookie; otherwise it is for that host only.
  const bool domain = !c.domain.empty() && c.domain[0] == '.';
  return std::string(c.httpOnly ? "#HttpOnly_" : "") + lower(c.domain) +
         (domain ? "\tTRUE\t" : "\tFALSE\t") + (c.path.empty() ? "/" : c.path) +
         (c.secure ? "\tTRUE\t" : "\tFALSE\t") + std::to_string(std::max(0LL, c.expires)) +
         "\t" + c.name + "\t" + c.value;
}

}  // namespace

UrlParts splitUrl(const std::string& url) {
  UrlParts parts;
  std::size_t from = lower(url.substr(0, 7)) == "http://" ? 7 : 0;
  std::size_t slash = url.find('/', from);
  std::string hostText = url.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
  std::size_t colon = hostText.find(':');
  if (colon != std::string::npos) {
    const std::string digits = hostText.substr(colon + 1);
    int port = 0;
    std::size_t i = 0;
    for (; i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])) && port < 100000; ++i)
      port = port * 10 + (digits[i] - '0');
    if (i > 0) parts.port = port;
    hostText.resize(colon);
  }
  parts.host = lower(hostText);
  parts.path = slash == std::string::npos ? "/" : url.substr(slash);
  return parts;
}

namespace {
std::mutex g_observerMutex;
std::function<void(const std::string&, const std::string&, const std::string&)> g_webObserver;
WebReplier g_webReplier;
}  // namespace

void setWebReplier(WebReplier replier) {
  std::lock_guard lock(g_observerMutex);
  g_webReplier = std::move(replier);
}

void setWebObserver(std::function<void(const std::string& method, const std::string& url,
                                       const std::string& body)> observer) {
  std::lock_guard lock(g_observerMutex);
  g_webObserver = std::move(observer);
}

namespace {

// CR, LF or NUL in an address or a header value would end its line early and add lines of
// its own (a header, a second request): outside data is never allowed to do that.
bool breaksALine(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// Header lines end in CR LF; anything else of the three inside a line is a value that does.
bool headerBlockBreaksALine(std::string_view block) {
  for (std::size_t at = 0; at < block.size();) {
    std::size_t end = block.find("\r\n", at);
    if (end == std::string_view::npos) end = block.size();
    if (breaksALine(block.substr(at, end - at))) return true;
    at = end + 2;
  }
  return false;
}

}  // namespace

std::string webRequest(const std::string& url, const WebOptions& options) {
  const std::string method = lower(options.method);
  if (!method.empty() && method != "get" && method != "post") return {};
  if (breaksALine(url) || headerBlockBreaksALine(options.headers)) {
    setStatus(kRefusedLineBreakText);
    return {};
  }
  const std::string shownMethod = method == "post" ? "POST" : "GET";
  const std::string sentBody = method == "post" ? options.body : "";
  WebReplier replier;
  {
    std::function<void(const std::string&, const std::string&, const std::string&)> observer;
    {
      std::lock_guard lock(g_observerMutex);
      observer = g_webObserver;
      replier = g_webReplier;
    }
    if (observer) observer(shownMethod, url, sentBody);
  }
  if (replier) {
    std::optional<std::string> reply = replier(shownMethod, url, sentBody);
    const bool ok = reply && reply->size() <= options.maxBytes;
    tapWeb(shownMethod, url, ok ? 200 : 0);
    if (options.responseHeaders) *options.responseHeaders = ok ? "HTTP/1.1 200 OK\r\n\r\n" : "";
    if (options.finalUrl) *options.finalUrl = ok ? url : "";
    return ok ? std::move(*reply) : std::string();
  }

  Job job;
  const UrlParts parts = splitUrl(url);
  job.url = "http://" + parts.host + ":" + std::to_string(parts.port) + escapeForCurl(parts.path);
  job.post = method == "post";
  job.headers = options.headers;
  if (!containsNoCase(job.headers, "Accept: ")) job.headers += std::string(kAccept) + "\r\n";
  if (!containsNoCase(job.headers, "Referer: ")) job.headers += "Referer: " + url + "\r\n";
  if (!containsNoCase(job.headers, "Accept-Language: ")) job.headers += "Accept-Language: zh-cn\r\n";
  if (job.post && !options.body.empty()) {
    if (!containsNoCase(job.headers, "Content-Type: "))
      job.headers += "Content-Type: application/x-www-form-urlencoded\r\n";
    job.headers += "Content-Length: " + std::to_string(options.body.size()) + "\r\n";
    job.body = options.body;
  }

  // The default time-out is a wait like any pause: a scaled run (--time-scale) scales it.
  const long timeoutMs =
      options.timeoutMs > 0        ? options.timeoutMs
      : options.timeoutSeconds > 0 ? 1000L * options.timeoutSeconds
      : clock().mode() == Clock::Mode::Scaled
          ? std::max<long>(200, long(clock().realMs(1000L * kDefaultTimeoutSeconds)))
          : 1000L * kDefaultTimeoutSeconds;
  job.safetyTimeoutMs = timeoutMs + 30'000;
  job.maxBytes = options.maxBytes;
  // Counted from the start of the call: events arriving meanwhile do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);

  cookieShare();  // initialise curl before the first worker starts
  auto shared = std::make_shared<Shared>();
  shared->guiWaiter = onGuiThread();
  std::thread([job = std::move(job), shared] { runJob(job, shared); }).detach();

  if (shared->guiWaiter) {
    waitPumping(shared, deadline);
  } else {
    std::unique_lock lock(shared->mutex);
    shared->cv.wait_until(lock, deadline, [&] { return shared->done; });
  }

  std::lock_guard lock(shared->mutex);
  tapWeb(method == "post" ? "POST" : "GET", url, shared->done ? int(shared->status) : 0);
  if (!shared->done) {
    shared->abandoned = true;  // the transfer aborts at its next progress call
    if (options.responseHeaders) options.responseHeaders->clear();
    return {};
  }
  if (options.responseHeaders) *options.responseHeaders = shared->ok ? shared->headers : "";
  if (options.finalUrl) *options.finalUrl = shared->ok ? shared->finalUrl : "";
  return shared->ok ? std::move(shared->body) : std::string();
}

void showWebResult(const std::string& url) {
  setStatus(textBetween(utf8ToGbk(webRequest(url)), "<![CDATA[", "]]>"));
}

std::string utf8ToGbk(const std::string& bytes) { return sanitizeUtf8(bytes); }

void addCookie(const std::string& host, const std::string& name, const std::string& value,
               const std::string& path) {
  addCookie(BrowserCookie{host, name, value, path});
}

void addCookie(const BrowserCookie& cookie) {
  CURL* h = newHandle();
  if (!h) return;
  const std::string line = netscapeLine(cookie);
  curl_easy_setopt(h, CURLOPT_COOKIELIST, line.c_str());
  curl_easy_cleanup(h);
}

std::vector<std::string> cookiesFor(const std::string& host) {
  std::vector<std::string> out;
  CURL* h = newHandle();
  if (!h) return out;
  curl_slist* list = nullptr;
  curl_easy_getinfo(h, CURLINFO_COOKIELIST, &list);
  const std::string want = lower(host);
  for (curl_slist* it = list; it; it = it->next) {
    // domain \t subdomains \t path \t secure \t expires \t name \t value
    std::vector<std::string> f;
    std::string line = it->data;
    std::size_t start = 0;
    for (;;) {
      std::size_t tab = line.find('\t', start);
      f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (f.size() < 7) continue;
    std::string domain = lower(f[0]);
    if (domain.rfind("#httponly_", 0) == 0) domain.erase(0, 10);
    const bool subdomains = f[1] == "TRUE";
    if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    const bool match = want == domain ||
                       (subdomains && want.size() > domain.size() &&
                        want.compare(want.size() - domain.size(), domain.size(), domain) == 0 &&
                        want[want.size() - domain.size() - 1] == '.');
    if (match) out.push_back(f[5] + "=" + f[6]);
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(h);
  return out;
}

std::string uinTail() {
  return sessionState().session.read([](const Session& s) { return s.angelUinTail; });
}

std::string skeyTail() {
  return sessionState().session.read(
      [](const Session& s) { return s.skey + "&skey=" + s.angelUinTail; });
}

std::string skeyPlatformTail() {
  return sessionState().session.read(
      [](const Session& s) { return s.skey + "&skey=&platfrom=2" + s.angelUinTail; });
}

std::string skeyTwicePlatformTail() {
  return sessionState().session.read(
      [](const Session& s) { return s.skey + "&skey=" + s.skey + "&platfrom=2" + s.angelUinTail; });
}

}  // namespace jc
