// The backpack and storage windows: opening and closing them, and the frames and pauses of
// their commands, in order (virtual clock).
#include <gtest/gtest.h>

#include "pet_fixture.h"

namespace jc::testing {
namespace {

using Log = std::vector<std::string>;

// The two page requests differ only in their command code (0069 for the backpack, 0067 for
// storage).
const std::string kBackpackRequest = "95270000000B0069" + kUinHex + "000000000000000400000000";
const std::string kStorageRequest = "95270000000B0067" + kUinHex + "000000000000000400000000";

// Six pets numbered 7, 12, 101, 42, 1, 13 in slots 1-6.
PetBag sixPets() {
  // Slot 3 holds "101", which the skill-replace test sends as 0x0065.
  PetBag bag;
  bag.hasSlots = true;
  bag.count = 6;
  const char* numbers[] = {"007", "012", "101", "042", "001", "013"};
  for (std::size_t i = 0; i < 6; ++i) bag.pets[i].number = numbers[i];
  return bag;
}

// Storage rows as the storage page fills them: list number, pet number, name, level, key,
// second value, sex.
ListRow stored(const std::string& number, const std::string& key) {
  // Every row gets list number "1", level "10", a zero second value and "公". Only the pet number
  // and key vary.
  return {{"1", number, "", "10", key, "00000000", "公"}};
}

std::string statusLine() {
  // The status text sits in the second pane. Fewer than two panes read as "".
  const auto panes = mainForm().get("状态条1").items;
  return panes.size() > 1 ? panes[1] : "";
}

class PetWindows : public PetTest {
 protected:
  // Each test starts with the six-pet bag, so commands on the selected slot always find a pet
  // number.
  void SetUp() override {
    PetTest::SetUp();
    petState().bag.set(sixPets());
  }

  static void click(const std::string& form, const std::string& control) {
    // `dispatch` returns false when no handler takes the event. The message names the control that
    // failed.
    ASSERT_TRUE(runtime().events.dispatch({form, control, EventKind::Click})) << control;
  }
  static void menu(const std::string& item) {
    // Menu items are always dispatched to the storage window's list, with row -1 and the item
    // text.
    ASSERT_TRUE(runtime().events.dispatch({kStorageForm, "超级列表框1", EventKind::MenuItem, -1, item}));
  }
  static std::vector<MessageBoxCall> boxes() {
    // The cast assumes the runtime's desktop is a RecordingDesktop.
    return static_cast<RecordingDesktop&>(*runtime().desktop).boxes();
  }
};

TEST_F(PetWindows, OpenButtonsOpenThenToggleAndAskForThePage) {
  Form& bp = runtime().model.form(kBackpackForm);
  Form& st = runtime().model.form(kStorageForm);
  EXPECT_EQ(mainForm().text("按钮_打开背包"), "打开宠物背包");
  EXPECT_EQ(mainForm().text("按钮_打开仓库"), "打开宠物仓库");
  ASSERT_FALSE(bp.state().exists);
  EXPECT_EQ(bp.state().width, 700);

  // The first click creates and shows the window, the second hides it and the third shows it
  // again. Every click sends the backpack request, shown or not.
  for (bool shownAfter : {true, false, true}) {
    clearLog();
    click(kMainForm, "按钮_打开背包");
    EXPECT_EQ(sent(), Log{kBackpackRequest});
    EXPECT_TRUE(bp.state().exists);
    EXPECT_EQ(bp.state().visible, shownAfter);
  }
  EXPECT_EQ(statusLine(), "已打开背包");

  // Closing the backpack only hides it; closing the storage window ends it.
  runtime().events.dispatch({kBackpackForm, "", EventKind::Close});
  EXPECT_FALSE(bp.state().visible);
  EXPECT_TRUE(bp.state().exists);

  clearLog();
  click(kMainForm, "按钮_打开仓库");
  EXPECT_EQ(sent(), Log{kStorageRequest});
  EXPECT_TRUE(st.state().exists && st.state().visible);
  EXPECT_EQ(statusLine(), "打开宠物仓库完成！");
  runtime().events.dispatch({kStorageForm, "", EventKind::Close});
  EXPECT_FALSE(st.state().exists);
}

// Picture box k stands for slot k-1, so box 4 selects slot 3 ("101"). Button 5 is enabled only off
// slot 1.
TEST_F(PetWindows, PictureClicksSelectHighlightAndGateFirstPlace) {
  Form& bp = declareBackpackWindow();
  auto highlighted = [&] {
    std::vector<bool> on;
    for (int k = 2; k <= 7; ++k) on.push_back(bp.checked("图片框" + std::to_string(k)));
    return on;
  };
  // At start slot 1's box (图片框2) is highlighted.
  EXPECT_EQ(highlighted(), (std::vector<bool>{true, false, false, false, false, false}));

  click(kBackpackForm, "图片框4");
  EXPECT_EQ(petState().selected.get(), 3);
  EXPECT_EQ(highlighted(), (std::vector<bool>{false, false, true, false, false, false}));
  EXPECT_TRUE(bp.enabled("按钮5"));
  EXPECT_EQ(bp.text("宠物_序号"), "101");

  click(kBackpackForm, "图片框2");
  EXPECT_EQ(petState().selected.get(), 1);
  EXPECT_FALSE(bp.enabled("按钮5"));
  EXPECT_EQ(highlighted(), (std::vector<bool>{true, false, false, false, false, false}));
}

struct CommandCase {
  const char* what;
  int selected;
  const char* form;
  const char* control;
  Log expected;
  const char* status;
};

TEST_F(PetWindows, BackpackCommandsSendTheirFramesPausesAndPageRequests) {
  // 首选 ends with the slot as two hex digits and "01". 入库 and 锻炼 end with the slot. Each command is
  // followed by its own pause and a page request, and only 锻炼 sets a status.
  const std::vector<CommandCase> cases = {
      {"首选 pet 3", 3, kBackpackForm, "按钮5",
       {"95270000000B000C" + kUinHex + "00000000000000020301", "pause 100", kBackpackRequest}, ""},
      {"首选 pet 6", 6, kBackpackForm, "按钮5",
       {"95270000000B000C" + kUinHex + "00000000000000020601", "pause 100", kBackpackRequest}, ""},
      {"入库 pet 1", 1, kBackpackForm, "按钮6",
       {"95270000000B0014" + kUinHex + "000000000000000101", "pause 300", kStorageRequest}, ""},
      {"入库 pet 5", 5, kBackpackForm, "按钮6",
       {"95270000000B0014" + kUinHex + "000000000000000105", "pause 300", kStorageRequest}, ""},
      {"锻炼 pet 4", 4, kBackpackForm, "按钮3",
       {"95270000000B0052" + kUinHex + "000000000000000104", "pause 200", kStorageRequest},
       "锻炼4号宠物完成！"},
  };
  declareBackpackWindow();
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The slot is set directly rather than by a picture click.
    petState().selected.set(c.selected);
    // The status is cleared so a previous case's status cannot pass for this one.
    setStatus("");
    clearLog();
    click(c.form, c.control);
    EXPECT_EQ(sent(), c.expected);
    EXPECT_EQ(statusLine(), c.status);
  }
  // 首选 moves the highlight to the first box.
  EXPECT_TRUE(runtime().model.form(kBackpackForm).checked("图片框2"));
  EXPECT_FALSE(runtime().model.form(kBackpackForm).checked("图片框7"));
}

TEST_F(PetWindows, StorageCommandsActOnTheSelectedRow) {
  Form& st = declareStorageWindow();
  const std::string key = "1A2B3C4D";
  const std::string view = "95270000000B0012" + kUinHex + "000000000000000A00010000";
  const std::string take1 = "95270000000B000A" + kUinHex + "000000000000000400000000";
  const std::string take2 = "95270000000B0013" + kUinHex + "00000000000000090000";
  const std::string release = "95270000000B0015" + kUinHex + "00000000000000080000";
  // Rows, selection and log are reset before every command because 带走 and 放生 remove a row.
  auto fill = [&] {
    st.setRows("超级列表框1", {stored("007", key), stored("1357", "0000ABCD")});
    st.setCurrentRow("超级列表框1", 1);
    clearLog();
  };

  fill();
  menu("刷新");
  EXPECT_EQ(sent(), Log{kStorageRequest});

  fill();
  menu("查看");
  // Row 1 is pet 1357, sent as 054D followed by its key.
  EXPECT_EQ(sent(), Log{view + "054D0000ABCD"});

  fill();  // a double click views the row clicked, not the selected one
  ASSERT_TRUE(runtime().events.dispatch({kStorageForm, "超级列表框1", EventKind::DoubleClick, 0}));
  EXPECT_EQ(sent(), Log{view + "0007" + key});

  fill();
  menu("带走");
  // 带走 sends two frames with a 10 ms pause between them. Only the second carries number and key,
  // plus a trailing "00". The row is then removed.
  EXPECT_EQ(sent(), (Log{take1, "pause 10", take2 + "054D0000ABCD00"}));
  ASSERT_EQ(st.rowCount("超级列表框1"), 1);
  EXPECT_EQ(st.cell("超级列表框1", 0, 1), "007");

  fill();
  menu("放生");
  EXPECT_EQ(sent(), Log{release + "054D0000ABCD"});
  EXPECT_EQ(st.rowCount("超级列表框1"), 1);

  // No row selected: nothing at all.
  for (const char* item : {"查看", "带走", "放生"}) {
    fill();
    st.setCurrentRow("超级列表框1", -1);
    menu(item);
    EXPECT_EQ(sent(), Log{}) << item;
    EXPECT_EQ(st.rowCount("超级列表框1"), 2) << item;
  }
}

// A key that is not 8 hex digits would give a frame shorter (or longer) than its length field
// says, and misframe everything after it on the connection.
TEST_F(PetWindows, StorageRowWithABadKeyOrNumberSendsNothingAndStays) {
  Form& st = declareStorageWindow();
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"007", ""}, {"007", "1A2B3C"}, {"007", "1A2B3C4D5E"}, {"007", "1A2B3G4D"}, {"70000", "1A2B3C4D"}};
  for (const auto& [number, key] : rows) {
    for (const char* item : {"查看", "带走", "放生", "double click"}) {
      SCOPED_TRACE(number + " [" + key + "] " + item);
      st.setRows("超级列表框1", {stored(number, key)});
      st.setCurrentRow("超级列表框1", 0);
      clearLog();
      if (std::string(item) == "double click")
        runtime().events.dispatch({kStorageForm, "超级列表框1", EventKind::DoubleClick, 0});
      else
        menu(item);
      EXPECT_EQ(sent(), Log{});
      EXPECT_EQ(st.rowCount("超级列表框1"), 1);
    }
  }
}

// Nothing is sent until both a radio button (skill slot) and a list row (new skill) are chosen.
// Each refusal shows its own box, yet every click still sends the 200 ms pause and the backpack
// request.
TEST_F(PetWindows, ReplaceSkillAsksForSlotAndSkillAndAlwaysRerequests) {
  Form& bp = declareBackpackWindow();
  bp.setRows("超级列表框1", {{{"寒冰箭", "01B7"}}, {{"天雷破", "0405"}}});
  petState().selected.set(3);

  clearLog();
  click(kBackpackForm, "按钮2");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, "请选择要被替换的技能");
  EXPECT_EQ(sent(), (Log{"pause 200", kBackpackRequest}));

  bp.setChecked("单选框2", true);
  clearLog();
  click(kBackpackForm, "按钮2");
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[1].text, "请选择要替换的技能");
  EXPECT_EQ(sent(), (Log{"pause 200", kBackpackRequest}));

  // Row 1 supplies skill 0405, and 单选框2 gives skill slot 02.
  bp.setCurrentRow("超级列表框1", 1);
  clearLog();
  click(kBackpackForm, "按钮2");
  EXPECT_EQ(boxes().size(), 2u);
  // pet 101 = 0x0065 in slot 3, skill slot 2 becomes 0405
  EXPECT_EQ(sent(), (Log{"95270000000B000E" + kUinHex + "00000000000000080000" + "0065" + "03" + "02" + "0405",
                         "pause 200", kBackpackRequest}));
}

TEST_F(PetWindows, SkillListButtonTogglesTheWidth) {
  Form& bp = declareBackpackWindow();
  // The width toggles between 700 and 830 on each click, starting from the declared 700.
  std::vector<int> widths{bp.state().width};
  for (int i = 0; i < 2; ++i) {
    click(kBackpackForm, "按钮1");
    widths.push_back(bp.state().width);
  }
  EXPECT_EQ(widths, (std::vector<int>{700, 830, 700}));
}

}  // namespace
}  // namespace jc::testing
