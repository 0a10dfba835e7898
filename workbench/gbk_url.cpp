/*
 * Percent-escapes the GBK bytes of non-ASCII characters, such as byte 0xC4 becoming "%C4".
 */
#include "workbench/gbk_url.h"

#include "core/text.h"

namespace jc {

std::string gbkEscaped(std::string_view url) {
  static const char* hex = "0123456789ABCDEF";
  const std::string bytes = utf8ToGbkBytes(url);
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace jc
