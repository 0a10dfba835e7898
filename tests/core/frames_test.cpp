/*
 * Checks the hex frame builders and readers against exact wire strings. A frame is a 16-character
 * head, the 8-character uin, an 8-character serial and an 8-character body length that counts
 * bytes, followed by the body, all written as hex. The receive-side helpers cut fields back out by
 * 1-based position. The tests also pin down the GBK search constants, name and uin decoding, and
 * the guard that checks spliced fields and raw tails before sending.
 */
#include "core/frames.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "core/codec.h"

namespace jc {
namespace {

// The hex of uin 3000000000, as the UinField test confirms, so expected frames can be spelled out
// by plain concatenation.
const std::string kUin = "B2D05E00";
// 64-character session key and its hex.
const std::string kAngelKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Each template needs a 16-character head starting 9527, an 8-character serial, and a length that
// is either 8 fixed characters or the kComputedLength marker; looking the template up by its kind
// must give back the same head, so kinds and table entries agree.
TEST(Frames, TemplatesAreWellFormed) {
  for (const auto& t : kFrameTemplates) {
    EXPECT_EQ(t.head.size(), 16u) << t.head;
    EXPECT_EQ(t.head.substr(0, 4), "9527") << t.head;
    EXPECT_EQ(t.serial.size(), 8u) << t.head;
    EXPECT_TRUE(t.bodyLength == kComputedLength || t.bodyLength.size() == 8) << t.head;
    EXPECT_EQ(frameTemplate(t.kind).head, t.head);
  }
}

TEST(Frames, BuiltFramesMatchTheWire) {
  // bytesToHex doubles the length, so 64 key bytes become 128 characters; the login body then
  // holds 2 + 64 = 66 bytes, which is the 0x42 in its length field.
  const std::string keyHex = bytesToHex(kAngelKey);
  ASSERT_EQ(keyHex.size(), 128u);
  struct Case {
    const char* what;
    std::string frame;
    std::string expected;
  };
  // Worked numbers: 79 is 0x4F and 2500 is 0x9C4, padded to four digits; the teleport body puts
  // the current map 0090 before the target 59 = 0x3B; chat lengths count UTF-8 bytes, so two
  // Chinese characters make 6 text bytes and a 10-byte body; an empty uin is left out, not
  // zero-filled; buildFrame with explicit fields joins them unchanged.
  const Case cases[] = {
      {"login 79", loginFrame(kUin, 79, keyHex),
       "9527000000030001" + kUin + "0000000000000042" + "004F" + keyHex},
      {"login 2500", loginFrame(kUin, 2500, keyHex),
       "9527000000030001" + kUin + "0000000000000042" + "09C4" + keyHex},
      {"teleport", teleportFrame(kUin, "0090", 59, '1'),
       "9527000000030004" + kUin + "000000000000000A" + "0090003B000000000001"},
      {"character info", characterInfoFrame(kUin),
       "9527000000030015" + kUin + "0000001C00000004" + kUin},
      {"online time", onlineTimeFrame(kUin), "9527000000030033" + kUin + "0000000000000000"},
      {"freeze", timeFreezeFrame(kUin, true), "952700000003008D" + kUin + "0000002F000000020801"},
      {"release", timeFreezeFrame(kUin, false), "952700000003008D" + kUin + "0000002F000000020800"},
      {"backpack", backpackFrame(kUin), "95270000000B0069" + kUin + "000000000000000400000000"},
      {"chat abc", chatFrame(kUin, "abc", 2),
       "9527000000032457" + kUin + "0000002D00000007" + "08021203616263"},
      {"chat Chinese", chatFrame(kUin, "岚朵", 0),
       "9527000000032457" + kUin + "0000002D0000000A" + "08001206E5B29AE69CB5"},
      {"advert ch1", chatFrame(kUin, "hi", 1, FrameKind::AdvertChannel1),
       "9527000000032457" + kUin + "0000119600000006" + "080112026869"},
      {"not logged in", onlineTimeFrame(""), "95270000000300330000000000000000"},
      {"raw", buildFrame("95270000000C0001", kUin, "00000000", "00000001", "FF"),
       "95270000000C0001" + kUin + "0000000000000001FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected) << c.what;
}

TEST(Frames, ComputedBodyLengthCountsBytes) {
  // Two hex characters per byte, so 600 'A's are 300 bytes, which is 0x12C.
  const std::string body(2 * 300, 'A');  // 300 bytes
  const std::string frame = buildFrame(FrameKind::Chat, kUin, body);
  // Position 33 is 1-based: the length field follows 16 head, 8 uin and 8 serial characters.
  EXPECT_EQ(hexField(frame, 33, 8), "0000012C");
  // 40 is those 16 + 8 + 8 plus the 8 length characters, all before the body.
  EXPECT_EQ(frame.size(), 40u + body.size());
}

TEST(Frames, ChatRefusesWhatOneLengthByteCannotHold) {
  const std::string max(kMaxChatBytes, 'x');
  // At the limit the length byte is 7F, and the body is 4 + 127 bytes.
  const std::string frame = chatFrame(kUin, max, 3);
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(hexField(frame, 33, 8), "00000083");  // 127 + 4
  EXPECT_EQ(hexField(frame, 41, 8), "0803127F");

  // One byte over the limit gives an empty string rather than a truncated frame; the limit counts
  // bytes, not characters.
  EXPECT_EQ(chatFrame(kUin, max + "x", 0), "");
  // 43 Chinese characters are 129 UTF-8 bytes although only 43 characters long.
  std::string chinese;
  for (int i = 0; i < 43; ++i) chinese += "岚";
  EXPECT_EQ(chatFrame(kUin, chinese, 0), "");
  // Channel numbers 10 and -1 are refused the same way; the accepted cases above use 0 to 3.
  EXPECT_EQ(chatFrame(kUin, "abc", 10), "");
  EXPECT_EQ(chatFrame(kUin, "abc", -1), "");
}

TEST(Frames, TeleportVariant) {
  struct Case {
    int map;
    char variant;
  };
  const Case cases[] = {{144, '1'}, {26, '3'}, {1, '2'}, {10, '2'}, {242, '2'},
                        {347, '2'}, {243, '1'}, {0, '1'}, {5000, '1'}};
  // Map 26 picks 3 and maps 1, 10, 242 and 347 pick 2; the other listed maps, including 0 and
  // 5000, give 1.
  for (const auto& c : cases) EXPECT_EQ(teleportVariant(c.map), c.variant) << c.map;
  // 26 is 0x1A, written after the current map and followed by eleven zeros and the variant digit.
  EXPECT_EQ(teleportBody("0090", 26, teleportVariant(26)), "0090001A000000000003");
  EXPECT_EQ(teleportBody("", 144, '1'), "0090000000000001");  // no map yet: empty current map
}

TEST(Frames, ReceiveSideHelpers) {
  const std::string reply = "9527000000030015" + kUin + "0000001C00000004" + kUin;
  // The command is the eight characters at positions 9 to 16, right after 9527 and four zeros.
  EXPECT_EQ(commandOf(reply), "00030015");
  EXPECT_EQ(shortCode(reply), rx::kCharacterInfo);
  EXPECT_EQ(shortCode("95270000000B0069"), rx::kPetBag);
  // A frame that stops before the code gives an empty code.
  EXPECT_EQ(shortCode("9527000000"), "");
  EXPECT_EQ(shortCode("952700000001000"), "1000");  // cut short, not padded

  // Positions are 1-based; a field running past the end is cut short, and one starting past the
  // end or at 0 is empty.
  EXPECT_EQ(hexField("0123456789", 1, 4), "0123");
  EXPECT_EQ(hexField("0123456789", 9, 4), "89");
  EXPECT_EQ(hexField("0123456789", 11, 1), "");
  EXPECT_EQ(hexField("0123456789", 0, 3), "");

  // The result is a prefix to match incoming frames against, as the next check shows with find
  // returning 0.
  EXPECT_EQ(headWithUin(rx::kSceneMonsters, kUin), "95270000000F0004" + kUin + "00000000000");
  EXPECT_EQ(onlineTimeFrame(kUin).find(headWithUin("9527000000030033", kUin)), 0u);
}

TEST(Frames, GbkSearchTextsMatchTheirChinese) {
  struct Case {
    std::string_view hex;
    const char* text;
  };
  // The rx constants are hex of GBK bytes; kBagRequestFailed carries one extra leading byte before
  // its text, hence substr(2).
  const Case cases[] = {
      {rx::kServerFull, "已满"},
      {rx::kLoginTooOften, "你的登录次数太过频繁"},
      {rx::kNoSuchServer, "服务器不存在"},
      {rx::kBagRequestFailed.substr(2), "请求失败！"},
      {rx::kIslandSignUp, "进行的谜之岛游戏开始报名，请大家前往魔法学院迪兰处报名！"},
  };
  for (const auto& c : cases) EXPECT_EQ(gbkHex(c.text), c.hex) << c.text;
}

TEST(Frames, ReadGbkName) {
  // A 14-byte name field: GBK bytes, then zero padding and whatever follows.
  const std::string field = gbkHex("霁川") + "0000" + "41424344454647484950";
  // The name ends at the first 00 byte, so the ASCII after the padding must not leak into it.
  EXPECT_EQ(readGbkName(field), "霁川");
  EXPECT_EQ(readGbkName(gbkHex("岚朵Ab")), "岚朵Ab");  // no zero byte: all of it
  EXPECT_EQ(readGbkName("00" + gbkHex("x")), "");
  EXPECT_EQ(readGbkName(""), "");
}

TEST(Frames, UinField) {
  // Decimal uin to eight hex digits: 12345678 is 0xBC614E, zero-padded on the left.
  EXPECT_EQ(uinField("3000000000"), "B2D05E00");
  EXPECT_EQ(uinField("12345678"), "00BC614E");
  EXPECT_EQ(uinField(""), "00000000");
}

// The guard every spliced field and raw frame tail passes before it reaches the wire.
TEST(Frames, SplicedFieldGuard) {
  // A nonzero width demands exactly that many characters, and width 0 accepts any nonempty length;
  // both cases of hex letters pass, while spaces and non-hex letters fail.
  const std::tuple<std::string, std::size_t, bool> fields[] = {
      {"01B7", 4, true}, {"01b7", 4, true},  {"1B7", 4, false}, {"01B7A", 4, false}, {"", 4, false},
      {"01G7", 4, false}, {"01 7", 4, false}, {"", 0, false},  {"ABCDEF0123", 0, true}, {"9x", 0, false},
  };
  for (const auto& [value, width, ok] : fields) EXPECT_EQ(isHexField(value, width), ok) << value << "/" << width;

  // A tail is serial, length and body; the fault text is empty when the body holds exactly the
  // bytes the length states, here 4 bytes as 8 characters, or 0 bytes with no body.
  EXPECT_EQ(frameLengthFault("000000000000000400000000"), "");
  EXPECT_EQ(frameLengthFault("0000000000000000"), "");
  const std::string faulty[] = {
      "00000000000000040000",        // body shorter than its length
      "0000000000000004000000000000",  // longer
      "000000000000000",             // no room for serial and length
      "00000000000000ZZ00000000",      // length not hex
      "0000000000000004000000000",     // half a byte
  };
  for (const std::string& tail : faulty) EXPECT_NE(frameLengthFault(tail), "") << tail;
}

}  // namespace
}  // namespace jc
