/*
 * Checks the hex and radix helpers from core/codec.h against fixed tables of inputs. hexToBytes
 * and bytesToHex are tested one way, then as a round trip over all 256 byte values, including how
 * stray or odd digits are handled. convertRadix, padZeros and toHalfWidth are tested alone and
 * also chained, as when a decimal number becomes a fixed-width hex field. leadingInt is checked
 * for signs, junk after the digits and clamping at the int range.
 */
#include "core/codec.h"

#include <gtest/gtest.h>

#include <string>

namespace jc {
namespace {

using namespace std::string_literals;

TEST(Codec, HexToBytes) {
  struct Case {
    std::string hex;
    std::string bytes;
  };
  // Each pair of digits makes one byte, high digit first; "9G" gives 0x90 because G reads as 0,
  // and "952" keeps only its one whole pair.
  const Case cases[] = {
      {"9527", "\x95\x27"s},
      {"952", "\x95"s},            // odd last digit dropped
      {"9G", "\x90"s},             // non-hex digit counts as 0
      {"ab", "\xAB"s},
      {"aBcD", "\xAB\xCD"s},
      {"", ""},
      {"00FF10", "\x00\xFF\x10"s},
      {"zz", "\x00"s},
  };
  for (const auto& c : cases) EXPECT_EQ(hexToBytes(c.hex), c.bytes) << '"' << c.hex << '"';
}

TEST(Codec, BytesToHex) {
  struct Case {
    std::string bytes;
    std::string hex;
  };
  const Case cases[] = {
      {"\x00\x0A\xFF"s, "000AFF"},
      {"", ""},
      {"abc", "616263"},
      {"\x95\x27\x80\x7F"s, "9527807F"},
  };
  for (const auto& c : cases) EXPECT_EQ(bytesToHex(c.bytes), c.hex) << c.hex;
}

TEST(Codec, HexRoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string hex = bytesToHex(all);
  // Two digits per byte gives 512 digits; the tail from 506 covers the last three bytes, FD FE FF,
  // in upper case as in "9527807F".
  ASSERT_EQ(hex.size(), 512u);
  EXPECT_EQ(hex.substr(0, 6), "000102");
  EXPECT_EQ(hex.substr(506), "FDFEFF");
  EXPECT_EQ(hexToBytes(hex), all);
}

TEST(Codec, HexToBytesTreatsEveryNonDigitAsZeroAtAnyOffset) {
  // Long enough for the wide path: each byte value as the high digit of a pair with low digit 'f'.
  auto nibble = [](unsigned char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  std::string hex, expected;
  for (int c = 0; c < 256; ++c) {
    hex.push_back(static_cast<char>(c));
    hex.push_back('f');
    expected.push_back(static_cast<char>((nibble(static_cast<unsigned char>(c)) << 4) | 0xF));
  }
  // Both sides go through bytesToHex, so a mismatch prints as digits rather than raw bytes.
  EXPECT_EQ(bytesToHex(hexToBytes(hex)), bytesToHex(expected));
  // Shifted by one digit, so the same characters also land in low positions; odd tail dropped.
  const std::string shifted = hexToBytes(std::string_view(hex).substr(1));
  // Dropping the first digit leaves 511 digits: 255 whole pairs and one lone trailing digit that
  // is discarded.
  ASSERT_EQ(shifted.size(), 255u);
  for (std::size_t i = 0; i < shifted.size(); ++i) {
    // After the shift, each pair is the 'f' of one pair and the first character of the next. So
    // byte i has high nibble F and takes its low nibble from hex[2*i+2]; 'A' there gives 0xFA.
    const int want = 0xF0 | nibble(static_cast<unsigned char>(hex[2 * i + 2]));
    ASSERT_EQ(static_cast<unsigned char>(shifted[i]), want) << i;
  }
}

TEST(Codec, ConvertRadix) {
  struct Case {
    std::string text;
    int from, to;
    std::string expected;
  };
  // Worked case: "144" in decimal is 9*16, giving "90". A digit outside the base, a sign, a space,
  // or a base outside 2 to 36 yields an empty string, while empty input yields "0".
  const Case cases[] = {
      {"144", 10, 16, "90"},
      {"0", 10, 16, "0"},
      {"00ff", 16, 16, "00FF"},        // same base: normalised, leading zeros kept
      {"00ff", 16, 10, "255"},         // otherwise no leading zeros
      {"0090", 16, 10, "144"},
      {"1G", 16, 10, ""},              // digit outside the base
      {"19", 8, 10, ""},
      {"144", 10, 37, ""},
      {"144", 1, 10, ""},
      {"144", 37, 10, ""},
      {"FFFFFFFF", 16, 10, "4294967295"},
      {"4294967295", 10, 16, "FFFFFFFF"},
      {"１４４", 10, 16, "90"},         // full-width digits
      {"ｆｆ", 16, 10, "255"},          // full-width lower-case letters
      {"", 10, 16, "0"},
      {"000", 10, 2, "0"},
      {"255", 10, 2, "11111111"},
      {"ZZ", 36, 10, "1295"},
      {"-5", 10, 16, ""},
      {" 5", 10, 16, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convertRadix(c.text, c.from, c.to), c.expected)
        << '"' << c.text << "\" " << c.from << "->" << c.to;
  }
}

TEST(Codec, PadZeros) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string expected;
  };
  const Case cases[] = {
      {"90", 4, "0090"},
      {"12345", 4, "12345"},  // never cut
      {"", 2, "00"},
      {"ABCD", 4, "ABCD"},
      {"7", 0, "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(padZeros(c.text, c.width), c.expected);
}

TEST(Codec, UinFieldFromDecimalUin) {
  // 3000000000 is above the signed int range yet still converts to B2D05E00, and 12345678 gives
  // BC614E, padded to eight digits.
  EXPECT_EQ(padZeros(convertRadix("3000000000", 10, 16), 8), "B2D05E00");
  EXPECT_EQ(padZeros(convertRadix("12345678", 10, 16), 8), "00BC614E");
}

TEST(Codec, ToHalfWidth) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"１４４", "144"},
      {"！～", "!~"},            // both ends of U+FF01..U+FF5E
      {"ＡＢｚ", "ABz"},
      {"　a", " a"},             // ideographic space
      {"岚朵１号", "岚朵1号"},     // other text untouched
      {"\xEF\xBC", "\xEF\xBC"},  // truncated sequence left as it is
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toHalfWidth(c.in), c.out) << c.in;
}

// Values past the int range clamp: 99999999999 gives 2147483647 and its negative gives
// -2147483647. Leading spaces and a sign are accepted, and parsing stops at the first non-digit.
TEST(Codec, LeadingInt) {
  const std::pair<const char*, int> cases[] = {
      {"79", 79}, {" 79abc", 79}, {"-3", -3}, {"+8", 8}, {"", 0}, {"abc", 0}, {"待读取", 0},
      {"2501", 2501}, {"99999999999", 2147483647}, {"-99999999999", -2147483647},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(leadingInt(in), out) << in;
}

}  // namespace
}  // namespace jc
