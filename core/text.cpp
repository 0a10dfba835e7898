/*
 * Converts text between UTF-8 and GBK or GB18030 through iconv without ever failing: undecodable
 * input becomes U+FFFD and unencodable characters become '?'. Encoding first sanitizes its UTF-8,
 * so the only failure iconv can report is a character the target lacks, and utf8SequenceAt then
 * tells how many bytes to skip. The same utf8SequenceAt drives sanitizeUtf8's maximal-subpart
 * replacement. The file also extracts text between two markers, with optional ASCII case folding,
 * and applies search-and-replace pairs one after another.
 */
#include "core/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace jc {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at s[i], or the length of its longest valid prefix
// negated (at least -1) when the sequence is broken. Follows the Unicode "maximal subpart"
// rule so that a truncated character turns into a single U+FFFD.
int utf8SequenceAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  int len = 0;
  // Only the second byte gets a narrowed range (for E0, ED, F0 and F4); every later byte must lie
  // in 0x80..0xBF.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 == 0xE0) {
    len = 3, lo = 0xA0;
  } else if (b0 >= 0xE1 && b0 <= 0xEC) {
    len = 3;
  } else if (b0 == 0xED) {
    len = 3, hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xEE && b0 <= 0xEF) {
    len = 3;
  } else if (b0 == 0xF0) {
    len = 4, lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    len = 4;
  } else if (b0 == 0xF4) {
    len = 4, hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // C0, C1, F5..FF and stray continuation bytes 80..BF start no sequence and count as one broken
    // byte.
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    // A sequence cut off by the end of input counts as broken at the missing byte: E4 B8 at the
    // end gives -2, so both bytes become one U+FFFD.
    if (i + k >= s.size()) return -k;
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = (k == 1) ? lo : 0x80;
    const unsigned char h = (k == 1) ? hi : 0xBF;
    if (b < l || b > h) return -k;
  }
  return len;
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  // iconv_open signals failure with (iconv_t)-1, and only a descriptor that opened is closed.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Runs the whole input through iconv. At a byte sequence it cannot convert, appends
// `substitute` and skips `skip(position)` input bytes, so the conversion never fails.
template <class Skip>
std::string convert(const char* to, const char* from, std::string_view input,
                    std::string_view substitute, Skip skip) {
  std::string out;
  Iconv cd(to, from);
  // An encoding iconv does not know yields an empty string.
  if (!cd.ok()) return out;
  // The first output size is only a guess; E2BIG doubles it as often as needed.
  out.resize(input.size() * 2 + 16);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  std::size_t used = 0;
  while (inLeft > 0) {
    char* dst = out.data() + used;
    std::size_t outLeft = out.size() - used;
    const std::size_t rc = iconv(cd.get(), &in, &inLeft, &dst, &outLeft);
    // After each call, used is recomputed from outLeft, so output written before an error is kept.
    used = out.size() - outLeft;
    // A return other than -1 means the remaining input was all converted.
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL (truncated at the end): substitute and move on.
    if (out.size() - used < substitute.size()) out.resize(out.size() * 2 + substitute.size());
    std::memcpy(out.data() + used, substitute.data(), substitute.size());
    used += substitute.size();
    // The skip is measured from the failing byte's offset in input; min keeps it from running past
    // the end.
    const std::size_t n = std::min(inLeft, skip(static_cast<std::size_t>(in - input.data())));
    in += n;
    inLeft -= n;
  }
  out.resize(used);
  return out;
}

std::string decodeToUtf8(const char* from, std::string_view bytes) {
  // Decoding skips one byte per failure, so each undecodable byte gets its own U+FFFD.
  return convert("UTF-8", from, bytes, kReplacement, [](std::size_t) { return std::size_t{1}; });
}

std::string encodeFromUtf8(const char* to, std::string_view utf8) {
  const std::string clean = sanitizeUtf8(utf8);
  // Input is valid UTF-8 here, so a failure means a character the target lacks: skip it whole.
  return convert(to, "UTF-8", clean, "?", [&clean](std::size_t pos) {
    const int len = utf8SequenceAt(clean, pos);
    return static_cast<std::size_t>(len > 0 ? len : 1);
  });
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

std::string expandQuoteToken(std::string_view marker) {
  return replacePairs(std::string(marker), {{"#引号", "\""}});
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) { return decodeToUtf8("GBK", gbk); }
std::string utf8ToGbkBytes(std::string_view utf8) { return encodeFromUtf8("GBK", utf8); }
std::string gb18030ToUtf8(std::string_view bytes) { return decodeToUtf8("GB18030", bytes); }
std::string utf8ToGb18030(std::string_view utf8) { return encodeFromUtf8("GB18030", utf8); }

// Each broken run is replaced per maximal subpart: bytes 41 FF 42 give "A", U+FFFD, "B".
std::string sanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int len = utf8SequenceAt(bytes, i);
    if (len > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(len)));
      i += static_cast<std::size_t>(len);
    } else {
      out.append(kReplacement);
      i += static_cast<std::size_t>(-len);
    }
  }
  return out;
}

std::string textBetween(std::string_view text, std::string_view left, std::string_view right,
                        std::size_t from, bool caseSensitive) {
  // A from of 0 is treated like 1. A start equal to the text size is still searched, and a start
  // beyond it returns empty.
  const std::size_t start = from == 0 ? 0 : from - 1;
  if (start > text.size()) return {};
  std::string l = expandQuoteToken(left);
  std::string r = expandQuoteToken(right);
  std::string folded;
  std::string_view hay = text;
  // Folding touches only ASCII letters and keeps byte lengths, so positions found in the folded
  // copy index the original text.
  if (!caseSensitive) {
    folded = lowerAscii(text);
    hay = folded;
    l = lowerAscii(l);
    r = lowerAscii(r);
  }
  const std::size_t p = hay.find(l, start);
  if (p == std::string_view::npos) return {};
  // The right marker is searched only after the end of the left one, so the two never overlap.
  const std::size_t begin = p + l.size();
  const std::size_t q = hay.find(r, begin);
  if (q == std::string_view::npos) return {};
  return std::string(text.substr(begin, q - begin));
}

std::string replacePairs(std::string text,
                         const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (const auto& [search, replacement] : pairs) {
    if (search.empty()) continue;
    std::string out;
    std::size_t pos = 0;
    // Matches are found left to right without overlap, and a replacement is never searched again
    // by the same pair.
    for (std::size_t hit; (hit = text.find(search, pos)) != std::string::npos;
         pos = hit + search.size()) {
      out.append(text, pos, hit - pos);
      out.append(replacement);
    }
    // When a pair finds nothing, text is kept as it is and the empty out is dropped.
    if (pos == 0) continue;  // nothing found
    out.append(text, pos, std::string::npos);
    text = std::move(out);
  }
  return text;
}

}  // namespace jc
