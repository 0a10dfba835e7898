/*
 * Converts packet hex text to bytes and back, with an SSE2 path that handles 16 bytes per step and
 * a table-driven scalar loop for the remainder or for builds without SSE2. Both lookup tables are
 * built at compile time, and both paths treat non-hex characters as 0. convertRadix first runs the
 * text through toHalfWidth and upper-cases it, then checks every digit before it accumulates a
 * 64-bit value. padZeros and leadingInt are small, independent text helpers.
 */
#include "core/codec.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jc {

namespace {

// Nibble value of every byte; anything that is not a hex digit counts as 0.
constexpr std::array<std::uint8_t, 256> makeNibbleTable() {
  // Zero-initialised, so any byte that is not set below, including each byte of 0x80 and above,
  // reads as nibble 0.
  std::array<std::uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return t;
}
constexpr auto kNibble = makeNibbleTable();

// Two upper-case digits per byte value, stored as the two characters in memory order.
constexpr std::array<std::array<char, 2>, 256> makeByteDigits() {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> t{};
  // For example, b = 0xAB gives the pair {'A', 'B'}.
  for (int b = 0; b < 256; ++b) t[b] = {digits[b >> 4], digits[b & 15]};
  return t;
}
constexpr auto kByteDigits = makeByteDigits();

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Only upper-case letters count, which is why convertRadix upper-cases the text before calling
// this; anything else returns -1.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

#if defined(__SSE2__)
// Nibble value of 16 characters at once, 0 for anything that is not a hex digit.
inline __m128i nibbles16(__m128i c) {
  // The signed compares make bytes of 0x80 and above negative, so they fail both range tests and
  // end up as 0.
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
  // OR-ing in 0x20 folds 'A'..'F' onto 'a'..'f'; for example, 'c' (0x63) minus ('a' - 10) gives
  // 0x0C.
  const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
  const __m128i letter = _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10));
  const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
  return _mm_or_si128(_mm_and_si128(isDigit, digit), _mm_and_si128(isLetter, letter));
}

// 16 nibbles (high, low, high, low, ...) to 8 bytes in the low half of each 16-bit lane.
inline __m128i joinNibbles(__m128i v) {
  // Each lane holds the high nibble in its low byte, in memory order. "A5" loads as 0x050A;
  // shifting left by 4 gives 0x50A0, shifting right by 8 gives 0x0005, OR-ing gives 0x50A5, and
  // the mask leaves 0xA5.
  const __m128i joined = _mm_or_si128(_mm_slli_epi16(v, 4), _mm_srli_epi16(v, 8));
  return _mm_and_si128(joined, _mm_set1_epi16(0x00FF));
}

// 16 bytes to their 16 high and 16 low digits.
inline __m128i digits16(__m128i nib) {
  // Values above 9 get 7 more added on top of '0'; for example, 11 becomes ';' + 7 = 'B'.
  const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nib, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
  return _mm_add_epi8(_mm_add_epi8(nib, _mm_set1_epi8('0')), letters);
}
#endif

}  // namespace

std::string hexToBytes(std::string_view hex) {
  // Integer halving drops an odd last digit.
  const std::size_t n = hex.size() / 2;
  std::string out(n, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(hex.data());
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  std::size_t i = 0;
#if defined(__SSE2__)
  // Each step reads 32 hex characters. Packing saturates words to bytes, but every lane is already
  // at most 0xFF, so the pack is exact.
  for (; i + 16 <= n; i += 16) {
    const __m128i a = nibbles16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)));
    const __m128i b = nibbles16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(joinNibbles(a), joinNibbles(b)));
  }
#endif
  // This loop finishes the fewer than 16 remaining bytes, or does the whole input when SSE2 is
  // absent.
  for (; i < n; ++i) {
    dst[i] = static_cast<unsigned char>((kNibble[in[2 * i]] << 4) | kNibble[in[2 * i + 1]]);
  }
  return out;
}

std::string bytesToHex(std::string_view bytes) {
  std::string out(bytes.size() * 2, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* dst = out.data();
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // The 16-bit shift pulls bits over from the neighbouring byte; the 0x0F mask removes them.
    const __m128i hi = digits16(_mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F)));
    const __m128i lo = digits16(_mm_and_si128(v, _mm_set1_epi8(0x0F)));
    // The low unpack interleaves high and low digits for the first 8 bytes, which gives 16
    // characters; the high unpack does the same for the last 8.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi8(hi, lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 16), _mm_unpackhi_epi8(hi, lo));
  }
#endif
  for (; i < bytes.size(); ++i) {
    std::memcpy(dst + 2 * i, kByteDigits[in[i]].data(), 2);
  }
  return out;
}

std::string toHalfWidth(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    // A full-width sequence needs all three bytes; a sequence that is cut short at the end of the
    // text is copied unchanged.
    if (i + 2 < n) {
      const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
      const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
      // U+FF01..U+FF3F = EF BC 81..BF, U+FF40..U+FF5E = EF BD 80..9E; each maps to cp - 0xFEE0.
      if (b0 == 0xEF && b1 == 0xBC && b2 >= 0x81 && b2 <= 0xBF) {
        // For example, U+FF21 (EF BC A1) gives 0xA1 - 0x80 + 0x20 = 0x41, which is 'A'.
        out.push_back(static_cast<char>(b2 - 0x80 + 0x20));
        i += 2;
        continue;
      }
      if (b0 == 0xEF && b1 == 0xBD && b2 >= 0x80 && b2 <= 0x9E) {
        // For example, U+FF41 (EF BD 81) gives 0x81 - 0x80 + 0x60 = 0x61, which is 'a'.
        out.push_back(static_cast<char>(b2 - 0x80 + 0x60));
        i += 2;
        continue;
      }
      // U+3000 ideographic space = E3 80 80.
      if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) {
        out.push_back(' ');
        i += 2;
        continue;
      }
    }
    out.push_back(static_cast<char>(b0));
  }
  return out;
}

std::string convertRadix(std::string_view text, int from, int to) {
  if (from < 2 || from > 36 || to < 2 || to > 36) return {};
  std::string norm = toHalfWidth(text);
  for (char& c : norm) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const int d = digitValue(c);
    // One digit that is invalid in `from` makes the whole result empty. Empty text passes this
    // check and yields "0" when the two bases differ.
    if (d < 0 || d >= from) return {};
  }
  // The normalised text comes back as it is, with leading zeros kept.
  if (from == to) return norm;

  // Exact for every value the game uses (up to 2^32 - 1); wider inputs wrap modulo 2^64.
  std::uint64_t value = 0;
  for (char c : norm) value = value * static_cast<std::uint64_t>(from) + static_cast<std::uint64_t>(digitValue(c));

  // 64 characters hold the longest possible output, 2^64 - 1 in base 2.
  char buf[64];
  std::size_t pos = sizeof buf;
  const auto base = static_cast<std::uint64_t>(to);
  // The do-while writes at least one digit, so 0 gives "0". For example, "255" from base 10 to
  // base 16: 255 % 16 = 15 writes 'F', 15 % 16 writes 'F', giving "FF".
  do {
    buf[--pos] = kAlphabet[value % base];
    value /= base;
  } while (value != 0);
  return std::string(buf + pos, sizeof buf - pos);
}

std::string padZeros(std::string_view text, std::size_t width) {
  std::string out;
  // Text already at or past `width` gets no padding.
  if (text.size() < width) out.assign(width - text.size(), '0');
  out.append(text);
  return out;
}

int leadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // Only one sign character is consumed.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = std::min<long long>(v * 10 + (text[i] - '0'), INT_MAX);  // saturate, never wrap
  return int(negative ? -v : v);
}

}  // namespace jc
