// The pet page handlers behind the receive dispatcher: what they write into the windows and
// records, the frames they send and the pauses they take (virtual clock).
#include <gtest/gtest.h>

#include <fstream>

#include "core/codec.h"
#include "pages.h"
#include "pet_fixture.h"
#include "standin/pages.h"
#include "standin/pet_pages.h"
#include "standin/replies.h"

namespace jc::testing {
namespace {

using standin::Pet;
using standin::Scenario;


// Pet numbers 7, 12 and 101. 101 is not in kPetBank, so its nickname is empty. Skill 0x0102 is not
// in kSkillBank, so its caption is empty. Pet 101 is level 100, and the selection test shows its
// experience as 0\0.
const std::vector<Pet> kBag = {
    {7, 30, 5000, true, 320, 350, {{0x01B7, 25}, {0x0102, 30}}, 1},
    {12, 25, 900, false, 210, 240, {{0x0001, 35}}, 2},
    {101, 100, 0, true, 999, 999, {{0x0405, 20}, {0x000A, 5}, {0x0002, 1}}, 3},
};

// A skill-list request: the pet's number as four hex digits, then "0" and the one-digit slot. Pet
// 101 in slot 3 ends "00650" + "3".
std::string skillListFrame(std::string_view numberHex, int slot) {
  return "95270000000B000D" + kUinHex + "00000000000000050000" + std::string(numberHex) + "0" +
         std::to_string(slot);
}

// The backpack and storage requests differ only in the command field (0069 against 0067).
std::string backpackRequest() { return "95270000000B0069" + kUinHex + "000000000000000400000000"; }
std::string storageRequest() { return "95270000000B0067" + kUinHex + "000000000000000400000000"; }

// The eight skill-chooser captions, in the order declareSkillChoosers declares them.
std::vector<std::string> captions() {
  std::vector<std::string> out;
  for (const char* n : {"技能1", "技能2", "技能3", "技能4", "一号技能", "二号技能", "三号技能", "四号技能"})
    out.push_back(mainForm().text(n));
  return out;
}

// JPEG data starts with the FF D8 marker; the size check needs more than four bytes.
bool isJpeg(const std::string& bytes) { return bytes.size() > 4 && bytes.compare(0, 2, "\xFF\xD8") == 0; }

class PetHandlers : public PetTest {
 protected:
  // A PNG is written under a .jpg name. Tests then see the shown picture as JPEG and the pet
  // record's icon as those same PNG bytes.
  void cacheIcon(const std::string& number) {
    std::filesystem::create_directories(cacheDir);
    std::ofstream(cacheDir / (number + ".jpg"), std::ios::binary) << standin::makePng(number, 24);
  }
};

TEST_F(PetHandlers, BackpackPageFillsBagCaptionsWindowAndAsksForSkills) {
  declareSkillChoosers();
  Form& bp = declareBackpackWindow();
  cacheIcon("007");
  cacheIcon("012");  // 101 is neither cached nor downloadable
  // Nothing listens on port 1 of localhost, so the download of pet 101's icon fails and its
  // pictures stay empty.
  runtime().config.resources = "http://127.0.0.1:1";

  dispatchChunk(bagPage(kBag));

  const PetBag bag = petState().bag.get();
  ASSERT_EQ(bag.count, 3);
  EXPECT_EQ(bag.pets[2].number, "101");
  EXPECT_EQ(captions(), (std::vector<std::string>{"寒冰箭", "", "", "", "寒冰箭", "", "", ""}));
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"宠物昵称_1", "小叶子"}, {"宠物等级_1", "LV:30|HP:320\\350"},
      {"宠物昵称_2", "雷霆豹"}, {"宠物等级_2", "LV:25|HP:210\\240"},
      {"宠物昵称_3", ""},       {"宠物等级_3", "LV:100|HP:999\\999"},
      {"宠物昵称_6", ""},       {"宠物等级_6", "LV:|HP:"},
      // pet 1 selected: the detail area shows it
      {"宠物_宠物名称", "小叶子"}, {"宠物_序号", "007"}, {"宠物_等级", "30"}, {"宠物_性别", "雄♂"},
      {"宠物_经验", "12081\\17081"}, {"宠物_技能_名称1", "寒冰箭"}, {"宠物_技能_PP2", "30"},
      {"宠物_技能_名称3", ""}};
  for (const auto& [name, text] : labels) EXPECT_EQ(bp.text(name), text) << name;
  EXPECT_FALSE(bp.enabled("按钮5"));
  // The page leaves exactly one frame: pet 1's skill-list request. The backpack parsing flag is
  // clear again by the end.
  EXPECT_EQ(sent(), (std::vector<std::string>{skillListFrame("0007", 1)}));
  EXPECT_FALSE(receiveRoutes().backpackParsing);

  // The icon loader: cached icons shown as JPEG, the rest empty, the records get the PNGs.
  ASSERT_TRUE(pumpUntil([&] { return isJpeg(bp.get("图片框3").picture); }));
  EXPECT_TRUE(isJpeg(bp.get("图片框").picture));
  EXPECT_TRUE(isJpeg(bp.get("图片框2").picture));
  for (int i = 4; i <= 7; ++i) EXPECT_TRUE(bp.get("图片框" + std::to_string(i)).picture.empty()) << i;
  ASSERT_TRUE(pumpUntil([] { return !petState().bag.get().pets[1].icon.empty(); }));
  EXPECT_EQ(petState().bag.get().pets[0].icon, standin::makePng("007", 24));
  EXPECT_TRUE(petState().bag.get().pets[2].icon.empty());

  // Selecting pet 3 shows it and asks for its skills with its number in hex and the slot.
  clearLog();
  // Selecting slot 3 enables 按钮5, fills the details from pet 101 (no nickname, 0\0 experience) and
  // requests its skills as 0065 in slot 3.
  selectPet(3);
  EXPECT_EQ(petState().selected.get(), 3);
  EXPECT_TRUE(bp.enabled("按钮5"));
  EXPECT_EQ(bp.text("宠物_宠物名称"), "");
  EXPECT_EQ(bp.text("宠物_经验"), "0\\0");  // level 100, no experience
  EXPECT_EQ(bp.text("宠物_技能_名称2"), "火花");
  EXPECT_EQ(bp.text("宠物_技能_PP3"), "1");
  EXPECT_EQ(sent(), (std::vector<std::string>{skillListFrame("0065", 3)}));

  // The next page keeps the selection.
  clearLog();
  // A fresh page keeps slot 3 selected and asks for that pet's skills again.
  dispatchChunk(bagPage(kBag));
  EXPECT_EQ(sent(), (std::vector<std::string>{skillListFrame("0065", 3)}));
}

TEST_F(PetHandlers, CountZeroEmptiesTheWindowButKeepsTheCaptions) {
  declareSkillChoosers();
  Form& bp = declareBackpackWindow();
  mainForm().setText("技能1", "旧技能");
  for (int i = 2; i <= 7; ++i)
    bp.update("图片框" + std::to_string(i), [](ControlState& s) { s.picture = "old"; });

  // A count of 0 still leaves slots: the skill captions keep their old text, every slot label is
  // blanked and the stale pictures 2 to 7 are cleared.
  dispatchChunk(bagPage({}));

  const PetBag bag = petState().bag.get();
  EXPECT_TRUE(bag.hasSlots);
  EXPECT_EQ(bag.count, 0);
  EXPECT_EQ(mainForm().text("技能1"), "旧技能");
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(bp.text("宠物昵称_" + std::to_string(i)), "");
    EXPECT_EQ(bp.text("宠物等级_" + std::to_string(i)), "LV:|HP:");
  }
  EXPECT_EQ(bp.text("宠物_经验"), "\\");  // the selected (empty) slot's details
  // Select pet runs for the empty first slot: number 0.
  EXPECT_EQ(sent(), (std::vector<std::string>{skillListFrame("0000", 1)}));
  EXPECT_TRUE(pumpUntil([&] {
    for (int i = 2; i <= 7; ++i)
      if (!bp.get("图片框" + std::to_string(i)).picture.empty()) return false;
    return true;
  }));
}

TEST_F(PetHandlers, CountOutsideZeroToSixLeavesNoSlots) {
  declareSkillChoosers();
  Form& bp = declareBackpackWindow();
  dispatchChunk(bagPage(kBag));
  clearLog();
  bp.setText("宠物昵称_1", "旧");

  std::string page = bagPage(kBag);
  // Per the test name, the character at 57 holds the pet count; setting it to 7 puts the count
  // outside 0 to 6. Afterwards there are no slots, the captions and labels keep the previous
  // page's text, and selecting sends nothing.
  page[57] = '7';
  dispatchChunk(page);

  EXPECT_FALSE(petState().bag.get().hasSlots);
  EXPECT_EQ(petState().bag.get().firstPet(), nullptr);
  EXPECT_EQ(captions()[0], "寒冰箭");  // kept from the page before
  EXPECT_EQ(bp.text("宠物昵称_1"), "旧");
  selectPet(1);
  EXPECT_TRUE(sent().empty());
}

TEST_F(PetHandlers, WithoutTheBackpackWindowOnlyTheBagAndCaptions) {
  // Neither the skill choosers nor the window declared: nothing to write, nothing thrown.
  dispatchChunk(bagPage(kBag));
  EXPECT_EQ(petState().bag.get().count, 3);

  declareSkillChoosers();
  Form& bp = declareBackpackWindow(false);
  dispatchChunk(bagPage(kBag));
  EXPECT_EQ(captions()[0], "寒冰箭");
  EXPECT_EQ(bp.text("宠物昵称_1"), "");
  EXPECT_TRUE(sent().empty());
}

TEST_F(PetHandlers, ABackpackPageArrivingDuringTheParseIsDropped) {
  declareSkillChoosers();
  std::vector<bool> busySeen;
  // Setting 技能1 happens while the parse runs (the flag is true). A page dispatched from inside is
  // dropped: the callback fires only once, and the bag still starts with pet 007.
  mainForm().subscribe([&](const std::string&, const std::string& control) {
    if (control != "技能1") return;
    busySeen.push_back(receiveRoutes().backpackParsing);
    if (busySeen.size() == 1) dispatchChunk(bagPage({{42, 1, 0, true, 1, 1, {{0x0042, 1}}, 9}}));
  });
  dispatchChunk(bagPage(kBag));
  EXPECT_EQ(busySeen, (std::vector<bool>{true}));
  EXPECT_EQ(petState().bag.get().pets[0].number, "007");
  EXPECT_FALSE(receiveRoutes().backpackParsing);
}

TEST_F(PetHandlers, AFailureReplyIsNotParsed) {
  declareBackpackWindow();
  Scenario s;
  s.bagFailure = true;
  // A failure reply leaves the bag without slots and sends nothing.
  dispatchChunk(standin::replies::backpack(s, kUinValue));
  EXPECT_FALSE(petState().bag.get().hasSlots);
  EXPECT_TRUE(sent().empty());
}

TEST_F(PetHandlers, StoragePageListsRowsThenAsksForTheBackpack) {
  declareBackpackWindow();
  Form& st = declareStorageWindow();
  std::vector<bool> busySeen;
  st.subscribe([&](const std::string&, const std::string& control) {
    if (control == "超级列表框1") busySeen.push_back(receiveRoutes().storageParsing);
  });
  // Rows keep the page's order but are numbered from the count down (3, 2, 1). storageParsing is
  // true during every list write and false once the parse is done.
  dispatchChunk(storagePage({{7, 30, 1, true, 0, 0, {}, 0xA1}, {42, 5, 2, false, 0, 0, {}, 0xA2},
                             {1, 9, 3, true, 0, 0, {}, 0xA3}}));
  const ControlState list = st.get("超级列表框1");
  ASSERT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(cells(list, 0), (std::vector<std::string>{"3", "007", "小叶子", "30", "000000A1", "00000001", "公"}));
  EXPECT_EQ(cells(list, 1), (std::vector<std::string>{"2", "042", "小木偶", "5", "000000A2", "00000002", "母"}));
  EXPECT_EQ(cells(list, 2)[0], "1");
  EXPECT_EQ(petState().storage.get().size(), 3u);
  EXPECT_FALSE(busySeen.empty());
  for (bool b : busySeen) EXPECT_TRUE(b);
  EXPECT_FALSE(receiveRoutes().storageParsing);
  // The parse is over before the pause, and the backpack page is asked for after it.
  EXPECT_EQ(sent(), (std::vector<std::string>{"pause 10", backpackRequest()}));
}

TEST_F(PetHandlers, StoragePageWithoutBackpackWindowOrWithoutStorageWindow) {
  // No storage window means the page is not routed and storage stays empty. A storage window
  // without a backpack window lists the rows but sends neither the pause nor the request.
  dispatchChunk(storagePage(standin::petpages::storedPets(2)));  // no storage window: not routed
  EXPECT_TRUE(petState().storage.get().empty());

  Form& st = declareStorageWindow();
  dispatchChunk(storagePage(standin::petpages::storedPets(2)));
  EXPECT_EQ(st.get("超级列表框1").rows.size(), 2u);
  EXPECT_TRUE(sent().empty());  // no backpack window: no pause, no request
}

TEST_F(PetHandlers, BadStorageEntryEmptiesTheListAndAsksAgain) {
  Form& st = declareStorageWindow();
  dispatchChunk(storagePage(standin::petpages::storedPets(2)));
  ASSERT_EQ(st.get("超级列表框1").rows.size(), 2u);

  std::string bad = storagePage(standin::petpages::storedPets(3));
  // One unreadable entry empties the list and the stored pets, clears the flag and asks for the
  // storage page again.
  bad[68 + 28 * 2 + 3] = 'Z';
  dispatchChunk(bad);
  EXPECT_TRUE(st.get("超级列表框1").rows.empty());
  EXPECT_TRUE(petState().storage.get().empty());
  EXPECT_EQ(sent(), (std::vector<std::string>{storageRequest()}));
  EXPECT_FALSE(receiveRoutes().storageParsing);
}

TEST_F(PetHandlers, LongStoragePageIsListedFromBothChunks) {
  Form& st = declareStorageWindow();
  Scenario s;
  s.storage = standin::petpages::storedPets(120);
  // 120 pets make two chunks. The first is held as pending, with the list untouched, until the
  // second arrives. Rows are then numbered 120 down to 1, and the last row comes from the second
  // chunk.
  const auto pieces = standin::petpages::storagePieces(s, kUinValue);
  ASSERT_EQ(pieces.size(), 2u);
  ASSERT_GE(pieces[0].size(), kLongStoragePage);

  dispatchChunk(pieces[0]);
  EXPECT_TRUE(st.get("超级列表框1").rows.empty());
  EXPECT_TRUE(storagePagePending());
  dispatchChunk(pieces[1]);
  EXPECT_FALSE(storagePagePending());
  const ControlState list = st.get("超级列表框1");
  ASSERT_EQ(list.rows.size(), 120u);
  EXPECT_EQ(cells(list, 0)[0], "120");
  EXPECT_EQ(cells(list, 119)[0], "1");
  EXPECT_EQ(cells(list, 119)[4], "6B000077");  // the last entry lies in the second chunk
}

TEST_F(PetHandlers, SkillListOfTheSelectedPet) {
  Scenario s;
  s.learnableSkills = {0x01B7, 0x0999};
  const std::string reply = standin::petpages::skillList(s, kUinValue, "000000070001");
  // Without the backpack window the reply is dropped without error. With it, the three old rows
  // are replaced by one row per learnable skill: the name from kSkillBank (empty for 0999) and the
  // id.
  dispatchChunk(reply);  // no backpack window: nothing to fill, nothing thrown

  Form& bp = declareBackpackWindow();
  bp.setRows("超级列表框1", {{{"旧", "0001"}}, {{"旧", "0002"}}, {{"旧", "0003"}}});
  dispatchChunk(reply);
  const ControlState list = bp.get("超级列表框1");
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(cells(list, 0), (std::vector<std::string>{"寒冰箭", "01B7"}));
  EXPECT_EQ(cells(list, 1), (std::vector<std::string>{"", "0999"}));
}

TEST_F(PetHandlers, StoredPetViewFillsLabelsAndPicture) {
  Form& st = declareStorageWindow();
  cacheIcon("042");
  Scenario s;
  s.storage = {{42, 9, 0, true, 1, 1, {{0x0042, 12}, {0x0002, 3}}, 0x77}};
  st.setText("宠物_技能_名称3", "旧");
  // The picture is checked right after the dispatch with no pumping, so the stored-pet view fills
  // it from the cached 042 icon before dispatchChunk returns. The skill slot left over from before
  // is blanked.
  dispatchChunk(standin::petpages::storagePet(s, kUinValue, "00010000002A00000077"));
  EXPECT_EQ(st.text("宠物_技能_名称1"), "水流冲击");
  EXPECT_EQ(st.text("宠物_技能_PP2"), "3");
  EXPECT_EQ(st.text("宠物_技能_名称3"), "");
  EXPECT_TRUE(isJpeg(st.get("图片框1").picture));
}

}  // namespace
}  // namespace jc::testing
