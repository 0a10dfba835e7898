// Deciphering and cutting of the data block and the question bank, on hand-made inputs.
#include "core/codec.h"
#include "core/gamedata.h"
#include "core/keys.h"
#include "core/rc4.h"
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kDashes(49, '-');
const std::string kMapMarker = "---------------地图------------------------";
const std::string kFirstMarker = "---------------猜图首字------------------------";
const std::string kGuessMarker = "---------------猜图题库------------------------";
const std::string kSkillMarker = "---------------技能题库------------------------";
const std::string kPetMarker = "---------------宠物编号题库------------------------";

// Builds input the way the embedded block is made: UTF-8 text turned into GBK bytes, then RC4
// under the data block key.
std::string encipherBlock(const std::string& utf8) {
  return jc::rc4(jc::hexToBytes(jc::kDataBlockKeyHex), jc::utf8ToGbkBytes(utf8));
}

// A section as the block lays it out: the marker line, the body lines, then the 49-dash line that
// ends it.
std::string section(const std::string& marker, const std::string& body) {
  return marker + "\r\n" + body + kDashes + "\r\n";
}

TEST(DecipherGameData, CutsEachSectionBetweenItsMarkerAndTheNextDashLine) {
  // Out of order, with text around the sections; the pet section never ends.
  const std::string plain = "头部说明\r\n" +
                            section(kSkillMarker, "012E-火焰喷发\r\n0022-舍身爆破\r\n") +
                            section(kMapMarker, "57:宠物医院\r\n144:大剧院\r\n26:时光长廊[旧]\r\n") +
                            section(kGuessMarker, "苹果、苹果树\r\n") + "中间\r\n" +
                            section(kFirstMarker, "苹\r\n") + kPetMarker + "\r\n『7小叶子』\r\n";
  // Each marker is found wherever it sits, and text outside the sections is ignored.
  const jc::GameData data = jc::decipherGameData(encipherBlock(plain));
  // Each cut runs from just after the marker to the next dash line, so it keeps the marker's CRLF
  // at the front.
  EXPECT_EQ(data.mapList, "\r\n57:宠物医院\r\n144:大剧院\r\n26:时光长廊[旧]\r\n");
  EXPECT_EQ(data.skillBank, "\r\n012E-火焰喷发\r\n0022-舍身爆破\r\n");
  EXPECT_EQ(data.guessBank, "\r\n苹果、苹果树\r\n");
  EXPECT_EQ(data.guessFirstChars, "\r\n苹\r\n");
  // A marker with no dash line after it gives an empty section, not the rest of the block.
  EXPECT_EQ(data.petNumberBank, "");
}

TEST(DecipherGameData, InputThatIsNotTheEncipheredBlockGivesEmptySections) {
  const std::string plain = section(kMapMarker, "144:大剧院\r\n") + section(kFirstMarker, "苹\r\n") +
                            section(kGuessMarker, "苹果\r\n") + section(kSkillMarker, "0022-舍身爆破\r\n") +
                            section(kPetMarker, "『7小叶子』\r\n");
  // This first shows that the same text, enciphered properly, does yield sections, so the empty
  // results below come from the inputs alone.
  ASSERT_FALSE(jc::decipherGameData(encipherBlock(plain)).mapList.empty());

  const struct {
    const char* what;
    std::string input;
  } cases[] = {
      {"empty", ""},
      {"plain GBK, not enciphered", jc::utf8ToGbkBytes(plain)},
      {"enciphered under another key", jc::rc4("another", jc::utf8ToGbkBytes(plain))},
  };
  // Empty input, GBK that was never enciphered, and a wrong key must each give five empty sections
  // rather than garbled text.
  for (const auto& c : cases) {
    const jc::GameData data = jc::decipherGameData(c.input);
    EXPECT_EQ(data.mapList, "") << c.what;
    EXPECT_EQ(data.guessFirstChars, "") << c.what;
    EXPECT_EQ(data.guessBank, "") << c.what;
    EXPECT_EQ(data.skillBank, "") << c.what;
    EXPECT_EQ(data.petNumberBank, "") << c.what;
  }
}

TEST(DecipherQuestionBank, TurnsTheGbkFileUnderTheGivenKeyIntoUtf8) {
  const std::string bank = "\"世界上最大的岛属于哪个国\"→\"丹麦\"\r\n\"中国最长的河流是\"→\"长江\"\r\n";
  // The bank is deciphered under whatever key is passed, unlike the data block with its fixed key.
  const std::string file = jc::rc4("Qz", jc::utf8ToGbkBytes(bank));
  EXPECT_EQ(jc::decipherQuestionBank(file, "Qz"), bank);
  EXPECT_EQ(jc::decipherQuestionBank(file, "Qy").find("世界上最大的岛"), std::string::npos);
  // Empty input deciphers to empty text.
  EXPECT_EQ(jc::decipherQuestionBank("", "Qz"), "");
}

}  // namespace
