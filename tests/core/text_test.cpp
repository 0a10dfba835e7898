#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/codec.h"

namespace jc {
namespace {

using namespace std::string_literals;

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Text, GbkRoundTripsChineseText) {
  const std::string title = "岚朵王国霁川挂机助手";
  const std::string gbk = utf8ToGbkBytes(title);
  EXPECT_EQ(gbk.size(), 20u);  // two bytes per character
  EXPECT_EQ(gbkToUtf8(gbk), title);
  EXPECT_EQ(bytesToHex(utf8ToGbkBytes("已满")), "D2D1C2FA");
  EXPECT_EQ(gbkToUtf8(hexToBytes("D2D1C2FA")), "已满");
  EXPECT_EQ(bytesToHex(utf8ToGbkBytes("144:大剧院")), "3134343AB4F3BEE7D4BA");  // ASCII stays one byte
}

TEST(Text, Gb18030RoundTripsBeyondGbk) {
  const std::string text = "岚朵 😀 €";  // emoji exists only in GB18030's four-byte range
  const std::string bytes = utf8ToGb18030(text);
  EXPECT_EQ(bytesToHex(bytes.substr(0, 4)), "E1B0B6E4");
  EXPECT_EQ(gb18030ToUtf8(bytes), text);
  EXPECT_EQ(utf8ToGbkBytes("a😀b"), "a?b");  // GBK lacks it: one '?' for the whole character
}

TEST(Text, InvalidInputIsReplacedNotFatal) {
  struct Case {
    std::string gbk;
    std::string utf8;
  };
  const Case cases[] = {
      {"\xFF"s, kReplacement},                          // never a GBK byte
      {"A\x81"s, "A" + kReplacement},                   // lead byte cut off at the end
      {"\x81\x20Z"s, kReplacement + " Z"},              // lead byte with an invalid trail
      {"\xD2\xD1\xFF\xC2\xFA"s, "已" + kReplacement + "满"},
      {""s, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << bytesToHex(c.gbk);

  // Broken UTF-8 on the way out becomes '?' (U+FFFD has no GBK form).
  EXPECT_EQ(utf8ToGbkBytes("x\xC3y"s), "x?y");
  EXPECT_EQ(utf8ToGbkBytes("\xE5\xB2"s), "?");
}

TEST(Text, LongTextCrossesTheOutputBuffer) {
  std::string utf8;
  for (int i = 0; i < 5000; ++i) utf8 += "岚\xFF";
  const std::string back = gbkToUtf8(utf8ToGbkBytes(utf8));
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "岚?";
  EXPECT_EQ(back, expected);
  // GBK -> UTF-8 grows by half; invalid bytes triple.
  EXPECT_EQ(gbkToUtf8(std::string(10000, '\xFF')).size(), 30000u);
}

TEST(Text, SanitizeUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"岚朵 abc", "岚朵 abc"},
      {"a\xFF" "b"s, "a" + kReplacement + "b"},
      {"\xE5\xB2"s, kReplacement},                       // truncated character: one U+FFFD
      {"\xE5\xB2" "A"s, kReplacement + "A"},
      {"\xC0\xAF"s, kReplacement + kReplacement},        // overlong
      {"\xED\xA0\x80"s, kReplacement + kReplacement + kReplacement},  // surrogate
      {"\xF4\x90\x80\x80"s, kReplacement + kReplacement + kReplacement + kReplacement},
      {"\xF0\x9F\x98\x80"s, "\xF0\x9F\x98\x80"s},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeUtf8(c.in), c.out) << bytesToHex(c.in);
}

TEST(Text, TextBetween) {
  struct Case {
    std::string text, left, right;
    std::size_t from;
    bool caseSensitive;
    std::string expected;
  };
  const std::string cgi = "<r><![CDATA[领取成功]]></r><![CDATA[second]]>";
  const Case cases[] = {
      {cgi, "<![CDATA[", "]]>", 1, false, "领取成功"},     // first of two
      {cgi, "<![CDATA[", "]]>", 10, false, "second"},       // from skips the first
      {cgi, "<![cdata[", "]]>", 1, false, "领取成功"},      // ASCII case ignored
      {cgi, "<![cdata[", "]]>", 1, true, ""},
      {cgi, "<none>", "]]>", 1, false, ""},                  // start missing
      {"<a>x", "<a>", "</a>", 1, false, ""},                 // end missing
      {"</a>x<a>", "<a>", "</a>", 1, false, ""},             // end only before start
      {"name=\"岚朵\" id=1", "name=#引号", "#引号", 1, false, "岚朵"},
      {"<b>1</b>", "<B>", "</B>", 1, false, "1"},
      {"abc", "a", "c", 4, false, ""},                       // from past the end
      {"abc", "a", "c", 0, false, "b"},
      {"<x></x>", "<x>", "</x>", 1, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textBetween(c.text, c.left, c.right, c.from, c.caseSensitive), c.expected)
        << c.text << " | " << c.left << " | " << c.right << " from " << c.from;
  }
  EXPECT_EQ(textBetween("144:大剧院\r\n44:x\r\n", "44:", "\r\n"), "大剧院");
}

TEST(Text, ReplacePairsAppliesInOrder) {
  // Each pair works on the result of the previous one.
  EXPECT_EQ(replacePairs("aXbX", {{"X", "Y"}, {"Y", "Z"}, {"", "never"}, {"aZ", "!"}}), "!bZ");
  EXPECT_EQ(replacePairs("aaa", {{"a", "aa"}}), "aaaaaa");  // replacements are not rescanned
  EXPECT_EQ(replacePairs("岚朵王国", {{"朵", "duo"}, {"国", ""}}), "岚duo王");
  EXPECT_EQ(replacePairs("none", {{"x", "y"}}), "none");
  EXPECT_EQ(replacePairs("", {}), "");
}

}  // namespace
}  // namespace jc
