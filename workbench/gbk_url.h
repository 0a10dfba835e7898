#pragma once
#include <string>
#include <string_view>

namespace jc {

// The address with every non-ASCII character sent as its GBK bytes, percent-escaped; ASCII
// stays as it stands. The game's CGI programs read their queries as GBK.
std::string gbkEscaped(std::string_view url);

}  // namespace jc
