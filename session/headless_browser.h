#pragma once

#include <string>

namespace jc {

struct Runtime;

// Without windows there is no web engine: browser controls load their address over HTTP,
// following redirects and keeping cookies in the shared store, and report the page loaded.
void installHeadlessBrowser(Runtime& rt);

// Loads `url` (redirects followed, cookies kept); returns the address it ended at. `answered`
// says whether any reply came (false: the server was silent or unreachable).
std::string loadPage(const std::string& url, bool* answered = nullptr);

inline constexpr const char* kLoginPageSilentText = "登录页面没有响应,与服务器连接失败";

}  // namespace jc
