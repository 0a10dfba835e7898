#pragma once
// HTTP exchanges with the game's web services and the maker's site, on libcurl. One cookie
// store for the whole process holds the browser's login cookies and every Set-Cookie seen.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/runtime.h"

namespace jc {

// Far above the largest page the program reads; an endless reply must not eat the memory.
inline constexpr std::size_t kDefaultMaxReplyBytes = 16u << 20;

struct WebOptions {
  std::string method = "GET";   // "GET", "POST" or empty (GET); any other: empty result
  std::string headers;          // extra header lines, each ending in CR LF
  std::string body;             // POST only
  int timeoutSeconds = 0;       // 0 = 90
  int timeoutMs = 0;            // overrides timeoutSeconds when set (tests)
  std::string* responseHeaders = nullptr;  // raw header block, when wanted
  std::string* finalUrl = nullptr;         // the address after redirects, when wanted
  std::size_t maxBytes = kDefaultMaxReplyBytes;  // a longer body (or header block) fails
};

// How a URL is read: "http://" optional; host lower-cased without its port; port 80 when
// none; path from the first "/" after the host, "/" when none.
struct UrlParts {
  std::string host;
  int port = 80;
  std::string path = "/";
};
UrlParts splitUrl(const std::string& url);

// Blocks the caller (pumping events on the GUI thread) until the reply or the time-out;
// empty bytes on any failure, a reply over maxBytes included. The time-out counts from the start of the call; a late transfer
// is aborted and its result dropped. Redirects are followed (at most 10).
// An address or header value holding CR, LF or NUL is refused: nothing is sent and the status
// line says so.
inline constexpr const char* kRefusedLineBreakText = "请求地址含有换行或空字符,已拒绝发送";
std::string webRequest(const std::string& url, const WebOptions& options = {});

// Observes every request as it starts (method, address, POST body), on the caller's thread,
// so tests see requests, frames and pauses in one order. It must not call webRequest.
void setWebObserver(std::function<void(const std::string& method, const std::string& url,
                                       const std::string& body)> observer);

// Answers every request inside the process instead of the network while set (the fuzz
// targets: no thread, socket or wait per request). It sees what the observer sees; its reply
// is the body, nullopt a failed request. A reply over maxBytes fails as a real one would.
using WebReplier = std::function<std::optional<std::string>(const std::string& method, const std::string& url,
                                                            const std::string& body)>;
void setWebReplier(WebReplier replier);

// GET, decode, and show the CDATA text of the reply on the status line.
void showWebResult(const std::string& url);

// The reply decoded to internal text, invalid bytes replaced.
std::string utf8ToGbk(const std::string& bytes);

// Cookie store shared by every request; the login browser hands its cookies over here. A host
// with a leading dot (".example.com") sets a cookie for that domain and its subdomains.
void addCookie(const std::string& host, const std::string& name, const std::string& value,
               const std::string& path = "/");
// The same with every attribute the browser keeps: a Secure cookie goes out only over HTTPS,
// an expired one not at all.
void addCookie(const BrowserCookie& cookie);
std::vector<std::string> cookiesFor(const std::string& host);  // "name=value" entries

// The four credential tails of the game's CGI URLs, from the session record.
std::string uinTail();
std::string skeyTail();
std::string skeyPlatformTail();
std::string skeyTwicePlatformTail();

}  // namespace jc
