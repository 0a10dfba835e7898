#pragma once

#include <string>

namespace jc {

struct Runtime;

// Without windows there is no web engine: browser controls load their address over HTTP,
// following redirects and keeping cookies in the shared store, and report the page loaded.
void installHeadlessBrowser(Runtime& rt);

// Loads `url` (redirects followed, cookies kept); returns the address it ended at.
std::string loadPage(const std::string& url);

}  // namespace jc
