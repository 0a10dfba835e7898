// Text conversion and the readers built on it: GBK / GB18030 / UTF-8 round trips, the text
// between two markers, replacement pairs, and the GBK names and fields read from frames.
#include <vector>

#include "core/codec.h"
#include "core/frames.h"
#include "core/text.h"
#include "support.h"

namespace {

using jc::fuzz::Input;
using jc::fuzz::validUtf8;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameAt(std::string_view hay, std::size_t at, std::string_view needle, bool caseSensitive) {
  if (at + needle.size() > hay.size()) return false;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const char a = hay[at + k], b = needle[k];
    if (caseSensitive ? a != b : lowerAscii(a) != lowerAscii(b)) return false;
  }
  return true;
}

std::size_t naiveFind(std::string_view hay, std::string_view needle, std::size_t from, bool cs) {
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
    if (sameAt(hay, i, needle, cs)) return i;
  return std::string_view::npos;
}

std::string expandQuote(std::string_view marker) {
  std::string out;
  constexpr std::string_view kQuote = "#引号";
  for (std::size_t i = 0; i < marker.size();) {
    if (marker.substr(i, kQuote.size()) == kQuote) {
      out += '"';
      i += kQuote.size();
    } else {
      out += marker[i++];
    }
  }
  return out;
}

std::string referenceBetween(std::string_view text, std::string_view left, std::string_view right,
                             std::size_t from, bool cs) {
  const std::size_t start = from == 0 ? 0 : from - 1;
  if (start > text.size()) return {};
  const std::string l = expandQuote(left), r = expandQuote(right);
  const std::size_t p = naiveFind(text, l, start, cs);
  if (p == std::string_view::npos) return {};
  const std::size_t q = naiveFind(text, r, p + l.size(), cs);
  if (q == std::string_view::npos) return {};
  return std::string(text.substr(p + l.size(), q - p - l.size()));
}

std::string referenceReplace(std::string text, const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (const auto& [search, replacement] : pairs) {
    if (search.empty()) continue;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      if (text.compare(i, search.size(), search) == 0) {
        out += replacement;
        i += search.size();
      } else {
        out += text[i++];
      }
    }
    text = out;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t mode = in.byte();
  const std::string_view left = in.until('\x01');
  const std::string_view right = in.until('\x01');
  const std::string_view text = in.rest();

  // Decoders give valid UTF-8 for any bytes; the sanitiser keeps valid text as it is.
  const std::string fromGbk = jc::gbkToUtf8(text);
  FUZZ_CHECK(validUtf8(fromGbk));
  FUZZ_CHECK(validUtf8(jc::gb18030ToUtf8(text)));
  const std::string clean = jc::sanitizeUtf8(text);
  FUZZ_CHECK(validUtf8(clean));
  FUZZ_CHECK(jc::sanitizeUtf8(clean) == clean);
  if (validUtf8(text)) FUZZ_CHECK(clean == text);

  // GB18030 holds every character: UTF-8 -> GB18030 -> UTF-8 gives the text back.
  FUZZ_CHECK(jc::gb18030ToUtf8(jc::utf8ToGb18030(clean)) == clean);
  // GBK bytes that decode without a replacement come back the same through UTF-8.
  if (fromGbk.find("\xEF\xBF\xBD") == std::string::npos) {
    const std::string back = jc::utf8ToGbkBytes(fromGbk);
    FUZZ_CHECK(jc::gbkToUtf8(back) == fromGbk);
  }
  // Text GBK can hold survives UTF-8 -> GBK -> UTF-8.
  const std::string gbk = jc::utf8ToGbkBytes(clean);
  if (gbk.find('?') == std::string::npos) FUZZ_CHECK(jc::gbkToUtf8(gbk) == clean);

  // Markers: the same as a naive search, and what is found sits between them.
  const std::size_t from = mode & 0x0F;
  const bool cs = mode & 0x10;
  const std::string between = jc::textBetween(text, left, right, from, cs);
  FUZZ_CHECK(between == referenceBetween(text, left, right, from, cs));

  const std::vector<std::pair<std::string, std::string>> pairs{
      {std::string(left), std::string(right)}, {std::string(right), "#"}, {"", "x"}};
  FUZZ_CHECK(jc::replacePairs(std::string(text), pairs) == referenceReplace(std::string(text), pairs));

  // Frame readers: a field is a cut of the text, a GBK name is valid UTF-8 and reads back.
  const std::size_t pos = (mode >> 5) * 7;
  const std::string fieldText = jc::hexField(text, pos, from * 3);
  FUZZ_CHECK(fieldText.size() <= from * 3);
  if (!fieldText.empty()) FUZZ_CHECK(text.substr(pos - 1, fieldText.size()) == fieldText);
  const std::string name = jc::readGbkName(text);
  FUZZ_CHECK(validUtf8(name));
  FUZZ_CHECK(jc::fuzz::upperHex(jc::gbkHex(clean)));
  if (gbk.find('\0') == std::string::npos && gbk.find('?') == std::string::npos)
    FUZZ_CHECK(jc::readGbkName(jc::gbkHex(clean)) == clean);
  return 0;
}
