#pragma once

#include <string>

namespace jc {

struct Runtime;

// Without windows there is no web engine: browser controls load their address over HTTP,
// following redirects and keeping cookies in the shared store, and report the page loaded.
void installHeadlessBrowser(Runtime& rt);

// Follows redirects from `url` (at most 10); returns the final address.
std::string loadFollowingRedirects(const std::string& url);

}  // namespace jc
