// Hex codec and number texts against plain byte-at-a-time versions written here, so the
// vectorised paths and the number readers cannot drift from what they promise.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/codec.h"
#include "support.h"

namespace {

using jc::fuzz::Input;

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;  // anything else counts as 0
}

std::string referenceHexToBytes(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

std::string referenceBytesToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

long long referenceLeadingInt(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  long long v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + (t[i] - '0');
    if (v > INT_MAX) v = INT_MAX;
  }
  return negative ? -v : v;
}

// Digits only, no sign or blanks: what strtoull would read in full.
bool plainDigits(std::string_view t, int base) {
  if (t.empty()) return false;
  for (char c : t) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    if (d < 0 || d >= base) return false;
  }
  return true;
}

// strtoull's value when the text fits in 64 bits.
bool libcValue(const std::string& t, int base, unsigned long long* v) {
  errno = 0;
  char* end = nullptr;
  *v = std::strtoull(t.c_str(), &end, base);
  return errno == 0 && end == t.c_str() + t.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int from = 2 + in.byte() % 35;
  const int to = 2 + in.byte() % 35;
  const std::string_view text = in.rest();

  // Hex both ways, against the byte-at-a-time versions, and the round trip.
  const std::string bytes = jc::hexToBytes(text);
  FUZZ_CHECK(bytes == referenceHexToBytes(text));
  const std::string hex = jc::bytesToHex(text);
  FUZZ_CHECK(hex == referenceBytesToHex(text));
  FUZZ_CHECK(jc::hexToBytes(hex) == text);
  FUZZ_CHECK(jc::fuzz::upperHex(hex));

  // Number texts: the result must read back to the same value, and agree with libc.
  const std::string converted = jc::convertRadix(text, from, to);
  const std::string half = jc::toHalfWidth(text);
  if (plainDigits(half, from)) {
    FUZZ_CHECK(!converted.empty());
    FUZZ_CHECK(plainDigits(converted, to));
    unsigned long long expected = 0, got = 0;
    if (libcValue(half, from, &expected)) {
      FUZZ_CHECK(libcValue(converted, to, &got));
      FUZZ_CHECK(got == expected);
    }
  } else if (!half.empty()) {  // an empty text reads as 0 (callers check for it)
    FUZZ_CHECK(converted.empty());
  }
  FUZZ_CHECK(jc::convertRadix(text, 1, to).empty() && jc::convertRadix(text, from, 37).empty());

  FUZZ_CHECK(half.size() <= text.size());
  if (jc::fuzz::validUtf8(text)) FUZZ_CHECK(jc::fuzz::validUtf8(half));

  FUZZ_CHECK(jc::leadingInt(text) == referenceLeadingInt(text));

  const std::size_t width = text.size() % 16;
  const std::string padded = jc::padZeros(text, width);
  FUZZ_CHECK(padded.size() == std::max(width, text.size()));
  FUZZ_CHECK(std::string_view(padded).substr(padded.size() - text.size()) == text);
  return 0;
}
