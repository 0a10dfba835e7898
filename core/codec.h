#pragma once
// Packet frames are upper-case hex text everywhere except at the socket.
#include <cstddef>
#include <string>
#include <string_view>

namespace jc {

// Pairs of digits to bytes; a non-hex character counts as 0, an odd last digit is dropped.
std::string hexToBytes(std::string_view hex);
// Each byte as two upper-case digits.
std::string bytesToHex(std::string_view bytes);
// Number text from one base (2..36) to another; empty text on a bad base or digit.
// Full-width digits and letters are accepted (converted to half width first).
std::string convertRadix(std::string_view text, int from, int to);
// Left-pads with '0' to at least `width` characters; never cuts.
std::string padZeros(std::string_view text, std::size_t width);
// Integer value of a text as an edit box's number: leading blanks, an optional sign, then the
// leading digits; 0 when there are none.
int leadingInt(std::string_view text);
// Full-width ASCII forms (U+FF01..U+FF5E) and the ideographic space to ASCII; other text unchanged.
std::string toHalfWidth(std::string_view utf8);

}  // namespace jc
