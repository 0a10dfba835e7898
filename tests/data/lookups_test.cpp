// The built-in data looked up the way the features read it.
#include "core/gamedata.h"
#include "core/text.h"
#include "data/datablock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Deciphered once, on first use, and then shared by every test in this file.
const jc::GameData& data() {
  static const jc::GameData d = jc::decipherGameData(jc::data::dataBlock());
  return d;
}

// Empty pieces are kept, including the one after a trailing separator, so each piece keeps its
// position.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string_view::npos;
       start = end + separator.size()) {
    pieces.emplace_back(text.substr(start, end - start));
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// Drops the empty pieces and keeps only real entries.
std::vector<std::string> lines(std::string_view section) {
  std::vector<std::string> result;
  for (auto& line : split(section, "\r\n")) {
    if (!line.empty()) result.push_back(line);
  }
  return result;
}

TEST(MapList, EveryIdFindsTheNameOfItsFirstLine) {
  std::vector<std::string> seen;
  for (const auto& line : lines(data().mapList)) {
    const std::size_t colon = line.find(':');
    ASSERT_NE(colon, std::string::npos) << line;
    // The lookup below is not anchored, so "44:" would also match inside "144:"; the check fails
    // if an earlier line's id ends with this id.
    const std::string id = line.substr(0, colon);
    ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << line;
    ASSERT_FALSE(line.substr(colon + 1).empty()) << line;
    // Later lines that repeat an id are skipped, because the lookup only ever finds the first.
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    // The title's lookup: the rest of the first line holding id + ":".
    EXPECT_EQ(jc::textBetween(data().mapList, id + ":", "\r\n"), line.substr(colon + 1)) << line;
  }
}

TEST(MapList, HoldsTheMapsTheProgramMovesTo) {
  // Maps whose names the program's own lists show.
  const struct {
    int id;
    const char* name;
  } named[] = {{144, "大剧院"}, {57, "宠物医院"}, {5000, "迷之岛"}, {59, "雷霆峡谷"},
               {108, "云外孔桥"}, {109, "九龙长廊"}, {83, "弃之宝岛"}, {42, "拉布朗金矿场"},
               {88, "迷雾之森"}, {305, "彩虹仙境"}, {369, "虚空磁谷"}, {126, "晶晶雪域"},
               {103, "云烟桃源"}, {148, "亚特兰蒂斯卫城"}};
  for (const auto& m : named) {
    EXPECT_EQ(jc::textBetween(data().mapList, std::to_string(m.id) + ":", "\r\n"), m.name) << m.id;
  }
  // Teleport targets of quests, heals, quizzes, collection tours and special variants.
  const int ids[] = {1,   5,   9,   10,  11,  13,  16,  17,  18,  19,  22,  24,  25,    26,   27,
                     28,  40,  43,  44,  47,  56,  62,  66,  70,  72,  73,  74,  87,    93,   94,
                     97,  100, 102, 104, 111, 119, 125, 128, 134, 135, 137, 139, 140,   142,  147,
                     159, 165, 166, 168, 169, 171, 173, 174, 179, 180, 185, 194, 198,   202,  203,
                     214, 220, 222, 232, 238, 240, 241, 242, 287, 347, 10000, 20901};
  for (int id : ids) {
    // The leading CRLF anchors the id to a line start, so 10 cannot match inside 110 or 10000.
    EXPECT_NE(jc::textBetween(data().mapList, "\r\n" + std::to_string(id) + ":", "\r\n"), "") << id;
  }
}

TEST(MapList, OldVersionsFollowTheirCurrentMap) {
  std::vector<std::string> current;
  int old = 0;
  bool oldMap26 = false;
  for (const auto& line : lines(data().mapList)) {
    const std::string id = line.substr(0, line.find(':'));
    // Lines without [旧] are current; each old line must come after a current line with the same
    // id.
    if (line.find("[旧]") == std::string::npos) {
      current.push_back(id);
      continue;
    }
    ++old;
    oldMap26 = oldMap26 || id == "26";
    EXPECT_NE(std::find(current.begin(), current.end(), id), current.end()) << line;
  }
  // At least two old maps must exist, one of them map 26.
  EXPECT_GE(old, 2);
  EXPECT_TRUE(oldMap26);
}

TEST(PetNumberBank, EveryNumberFindsItsName) {
  const auto entries = lines(data().petNumberBank);
  ASSERT_FALSE(entries.empty());
  for (const auto& entry : entries) {
    ASSERT_TRUE(entry.starts_with("『") && entry.ends_with("』")) << entry;
    // 『 and 』 take three UTF-8 bytes each, so the inner text starts at byte 3 and is 6 bytes
    // shorter than the entry.
    const std::string inner = entry.substr(3, entry.size() - 6);
    const std::size_t digits = inner.find_first_not_of("0123456789");
    // The number must be nonempty and must not start with 0, and a name must follow it.
    ASSERT_TRUE(digits > 0 && digits != std::string::npos && inner[0] != '0') << entry;
    const std::string number = inner.substr(0, digits);
    // The lookup takes the first 『 followed by these digits, so an earlier entry whose number
    // begins with them, such as 420 before 42, would break it.
    EXPECT_EQ(jc::textBetween(data().petNumberBank, "『" + number, "』"), inner.substr(digits))
        << entry;
  }
  // Monsters the battle scripts fight.
  EXPECT_EQ(jc::textBetween(data().petNumberBank, "『42", "』"), "小木偶");
  EXPECT_EQ(jc::textBetween(data().petNumberBank, "『114", "』"), "迷迷眼");
  EXPECT_EQ(jc::textBetween(data().petNumberBank, "『242", "』"), "火爆猴");
}

TEST(SkillBank, EveryIdFindsItsName) {
  const auto entries = lines(data().skillBank);
  ASSERT_FALSE(entries.empty());
  for (const auto& entry : entries) {
    // Each entry is four hex digits, a hyphen, and then a nonempty name.
    ASSERT_TRUE(entry.size() > 5 && entry[4] == '-') << entry;
    const std::string id = entry.substr(0, 4);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << entry;
    EXPECT_EQ(jc::textBetween(data().skillBank, id + "-", "\r\n"), entry.substr(5)) << entry;
  }
  // Skills the battle scripts name, in the frame's spelling and in lower case.
  const struct {
    const char* id;
    const char* name;
  } used[] = {{"0022", "舍身爆破"}, {"012E", "火焰喷发"}, {"012e", "火焰喷发"},
              {"01F1", "生命火焰"}, {"019E", "魔法反射"}, {"01b7", "寒冰箭"}};
  for (const auto& s : used) {
    EXPECT_EQ(jc::textBetween(data().skillBank, std::string(s.id) + "-", "\r\n"), s.name) << s.id;
  }
}

TEST(GuessBanks, TheKthFirstCharacterStartsEveryWordOfTheKthLine) {
  // The contest works on GBK bytes: the character at byte p of the first-character text
  // selects word line (p + 1) / 2.
  const std::string first = jc::utf8ToGbkBytes(data().guessFirstChars);
  // guessBank starts with CRLF, so wordLines[0] is empty and slot k lines up with wordLines[k -
  // 1], just as the first-character text starts with CRLF.
  const auto wordLines = split(data().guessBank, "\r\n");
  // Each character is two GBK bytes and CRLF is two bytes too, so the slots stay aligned.
  ASSERT_EQ(first.size() % 2, 0u);
  int used = 0;
  for (std::size_t k = 1; k <= first.size() / 2; ++k) {
    const std::string c = first.substr(2 * k - 2, 2);
    // Worked example: for "\r\n苹\r\n", slot 1 is the CRLF and is skipped, while slot 2 (bytes 2
    // and 3) is 苹 and selects wordLines[1].
    if (c == "\r\n") continue;
    // A lead byte of 0x81 or more marks a two-byte character rather than ASCII.
    ASSERT_GE(static_cast<unsigned char>(c[0]), 0x81u) << k;
    // The character's first occurrence must be this slot; otherwise a search would select an
    // earlier line.
    EXPECT_EQ((first.find(c) + 2) / 2, k) << jc::gbkToUtf8(c) << " found first elsewhere";
    ASSERT_LE(k, wordLines.size());
    ASSERT_FALSE(wordLines[k - 1].empty()) << k;
    ++used;
    for (const auto& word : split(wordLines[k - 1], "、")) {
      const std::string gbk = jc::utf8ToGbkBytes(word);
      EXPECT_TRUE(gbk.starts_with(c)) << word;
      // Words are two to four characters, which is 4 to 8 GBK bytes.
      EXPECT_TRUE(gbk.size() % 2 == 0 && gbk.size() >= 4 && gbk.size() <= 8) << word;
    }
  }
  // Every nonempty word line must be selected by some character.
  EXPECT_EQ(static_cast<std::size_t>(used), lines(data().guessBank).size());
}

}  // namespace
