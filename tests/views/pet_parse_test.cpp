// The pet page parsers on pages built by the stand-in's reply writers.
#include <gtest/gtest.h>

#include "pages.h"
#include "pet_fixture.h"
#include "standin/pet_pages.h"
#include "standin/replies.h"

namespace jc::testing {
namespace {

using standin::Pet;
using standin::PetSkill;
using standin::Scenario;


struct Expected {
  std::string number, name, level, expForLevel, expToNext, hp, sex;
  std::array<std::string, 4> ids, pp, names;
};

// Six pets with 4, 0, 1, 2, 3 and 1 skills: every record after the first starts where the
// skill counts before it put it, so a wrong step garbles every later pet.
TEST(BackpackParse, SixRecordsSteppedBySkillCount) {
  const std::vector<Pet> pets = {
      {7, 30, 5000, true, 320, 350, {{0x01B7, 25}, {0x0001, 30}, {0x000A, 15}, {0x0042, 10}}, 1},
      {12, 32, 100, false, 210, 240, {}, 2},
      {42, 100, 500, true, 999, 998, {{0x0405, 20}}, 3},
      {1357, 101, 0, false, 5, 6, {{0x0102, 7}, {0x0001, 8}}, 4},
      {13, 1, 0, true, 1, 2, {{0x0002, 1}, {0x0001, 2}, {0x000A, 3}}, 5},
      {1, 0, 7, false, 0, 0, {{0x0001, 255}}, 6},
  };
  const std::vector<Expected> want = {
      {"007", "小叶子", "30", "17081", "12081", "320\\350", "雄♂",
       {"01B7", "0001", "000A", "0042"}, {"25", "30", "15", "10"}, {"寒冰箭", "撞击", "火花", "水流冲击"}},
      // level 32 needs less than level 31: the table is used as it stands
      {"012", "雷霆豹", "32", "18241", "18141", "210\\240", "雌♀", {}, {}, {}},
      // level 100 has the entry 0
      {"042", "小木偶", "100", "0", "-500", "999\\998", "雄♂", {"0405"}, {"20"}, {"天雷破"}},
      // above 100 there is no entry; skill 0102 is not in the bank
      {"1357", "黄灵", "101", "满级", "满级", "5\\6", "雌♀", {"0102", "0001"}, {"7", "8"}, {"", "撞击"}},
      // 13 is not in the bank (1357 is, and must not answer for it)
      {"013", "", "1", "13", "13", "1\\2", "雄♂", {"0002", "0001", "000A"}, {"1", "2", "3"},
       {"抓挠", "撞击", "火花"}},
      {"001", "小火苗", "0", "满级", "满级", "0\\0", "雌♀", {"0001"}, {"255"}, {"撞击"}},
  };
  const PetBag bag = parseBackpackPage(bagPage(pets), kPetBank, kSkillBank);
  ASSERT_TRUE(bag.hasSlots);
  ASSERT_EQ(bag.count, 6);
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("pet " + std::to_string(i + 1));
    const PetRecord& p = bag.pets[i];
    const Expected& w = want[i];
    EXPECT_EQ(p.number, w.number);
    EXPECT_EQ(p.name, w.name);
    EXPECT_EQ(p.level, w.level);
    EXPECT_EQ(p.expForLevel, w.expForLevel);
    EXPECT_EQ(p.expToNext, w.expToNext);
    EXPECT_EQ(p.hp, w.hp);
    EXPECT_EQ(p.sex, w.sex);
    EXPECT_EQ(p.skillIds, w.ids);
    EXPECT_EQ(p.skillPp, w.pp);
    EXPECT_EQ(p.skillNames, w.names);
    EXPECT_TRUE(p.icon.empty());
  }
}

// The same pet after a first pet of 4, 1 and 0 skills: only the 4-skill pet moves it, by 24.
TEST(BackpackParse, FourSkillsShiftTheNextRecordBy24Digits) {
  const Pet second{42, 55, 40, false, 60, 70, {{0x0042, 9}}, 9};
  const std::vector<std::vector<PetSkill>> firstSkills = {
      {{0x0001, 1}, {0x0002, 2}, {0x000A, 3}, {0x0042, 4}}, {{0x0001, 1}}, {}};
  std::vector<std::size_t> sizes;
  for (const auto& skills : firstSkills) {
    const std::string page = bagPage({{7, 30, 5000, true, 1, 2, skills, 1}, second});
    sizes.push_back(page.size());
    const PetBag bag = parseBackpackPage(page, kPetBank, kSkillBank);
    SCOPED_TRACE(std::to_string(skills.size()) + " skills first");
    ASSERT_EQ(bag.count, 2);
    EXPECT_EQ(bag.pets[1].number, "042");
    EXPECT_EQ(bag.pets[1].level, "55");
    EXPECT_EQ(bag.pets[1].hp, "60\\70");
    EXPECT_EQ(bag.pets[1].skillNames[0], "水流冲击");
  }
  EXPECT_EQ(sizes[0] - sizes[1], 24u);
  EXPECT_EQ(sizes[1], sizes[2]);
}

// Digit 58 is the count, taken as a decimal digit.
TEST(BackpackParse, CountDigit) {
  struct Case {
    char digit;
    bool hasSlots;
    int count;
  };
  const Case cases[] = {{'0', true, 0}, {'3', true, 3}, {'7', false, 0}, {'9', false, 0}, {'A', true, 0}};
  const std::string three = bagPage(Scenario::defaultBag());
  for (const Case& c : cases) {
    std::string page = three;
    page[57] = c.digit;
    const PetBag bag = parseBackpackPage(page, kPetBank, kSkillBank);
    SCOPED_TRACE(std::string(1, c.digit));
    EXPECT_EQ(bag.hasSlots, c.hasSlots);
    EXPECT_EQ(bag.count, c.count);
    EXPECT_EQ(bag.slot(1) != nullptr, c.hasSlots);
    EXPECT_EQ(bag.firstPet() != nullptr, c.count >= 1);
    if (c.count == 0) {
      for (const PetRecord& p : bag.pets) EXPECT_TRUE(p.empty());
    }
  }
}

TEST(PetLookups, ExperienceTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"1", "13"},  {"10", "864"},    {"31", "18270"}, {"32", "18241"},
      {"99", "256708"}, {"100", "0"}, {"101", ""},     {"0", ""}, {"", ""}};
  for (const auto& [level, exp] : cases) EXPECT_EQ(experienceForLevel(level), exp) << level;
}

TEST(PetLookups, NamesAndSkills) {
  const std::pair<std::string, std::string> pets[] = {
      {"007", "小叶子"}, {"1", "小火苗"}, {"001", "小火苗"}, {"12", "雷霆豹"}, {"1357", "黄灵"},
      {"13", ""},       {"135", ""},     {"000", ""},     {"", ""}};
  for (const auto& [number, name] : pets) EXPECT_EQ(petNameIn(kPetBank, number), name) << number;
  const std::pair<std::string, std::string> skills[] = {
      {"01B7", "寒冰箭"}, {"01b7", "寒冰箭"}, {"0042", "水流冲击"}, {"0102", ""}, {"01B", ""}, {"", ""}};
  for (const auto& [id, name] : skills) EXPECT_EQ(skillNameIn(kSkillBank, id), name) << id;
  EXPECT_EQ(petNameIn("『7小叶子", "7"), "");  // no closing mark
}

TEST(StorageParse, RowsNumberedDownward) {
  const StorageParse page = parseStoragePage(
      storagePage({{7, 30, 0x11, true, 0, 0, {}, 0x0000ABCD}, {13, 5, 0x22, false, 0, 0, {}, 0x00C0FFEE},
                   {1357, 100, 0x33, true, 0, 0, {}, 0xFFFFFFFF}}),
      kPetBank);
  ASSERT_FALSE(page.badEntry);
  const std::vector<std::vector<std::string>> want = {
      {"3", "007", "小叶子", "30", "0000ABCD", "00000011", "公"},
      {"2", "013", "", "5", "00C0FFEE", "00000022", "母"},
      {"1", "1357", "黄灵", "100", "FFFFFFFF", "00000033", "公"},
  };
  ASSERT_EQ(page.rows.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const StorageEntry& e = page.rows[i];
    EXPECT_EQ((std::vector<std::string>{e.listNumber, e.number, e.name, e.level, e.key, e.second, e.sex}),
              want[i]);
  }
}

TEST(StorageParse, BadEntryRunInAndShortPage) {
  const std::string three = storagePage(standin::petpages::storedPets(3));
  // Entry 2's number is not hex: nothing is listed and the page is asked for again.
  std::string bad = three;
  bad[68 + 28] = 'G';
  StorageParse page = parseStoragePage(bad, kPetBank);
  EXPECT_TRUE(page.badEntry);
  EXPECT_TRUE(page.rows.empty());

  // Count 3, one entry, then the next frame: listing stops at the frame.
  const std::string one = storagePage(standin::petpages::storedPets(1));
  std::string runIn = one;
  runIn.replace(64, 4, "0003");
  runIn += "95270000000B0512" + std::string(40, '0');
  page = parseStoragePage(runIn, kPetBank);
  EXPECT_FALSE(page.badEntry);
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0].listNumber, "3");

  // Count 3 and the text ends after one entry: no rows made of nothing.
  std::string cut = one;
  cut.replace(64, 4, "0003");
  page = parseStoragePage(cut, kPetBank);
  EXPECT_FALSE(page.badEntry);
  EXPECT_EQ(page.rows.size(), 1u);
}

TEST(PetViewsParse, SkillListAndStoredPet) {
  Scenario s;
  s.learnableSkills = {0x01B7, 0x0102, 0x0001};
  const auto list = parseSkillList(standin::petpages::skillList(s, kUinValue, "000000070001"), kSkillBank);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "寒冰箭");
  EXPECT_EQ(list[0].id, "01B7");
  EXPECT_EQ(list[1].name, "");
  EXPECT_EQ(list[1].id, "0102");
  EXPECT_EQ(list[2].name, "撞击");

  s.storage = {{42, 9, 0, true, 1, 1, {{0x0042, 12}, {0x0002, 3}, {0x0001, 4}, {0x000A, 5}, {0x0001, 6}}, 0x77}};
  const StoragePetView v = parseStoragePet(
      standin::petpages::storagePet(s, kUinValue, "00010000002A00000077"), kSkillBank);
  EXPECT_EQ(v.number, "042");
  EXPECT_EQ(v.skillNames, (std::array<std::string, 4>{"水流冲击", "抓挠", "撞击", "火花"}));
  EXPECT_EQ(v.skillPp, (std::array<std::string, 4>{"12", "3", "4", "5"}));
}

}  // namespace
}  // namespace jc::testing
