// The keyboard on real widgets, offscreen: Enter presses a focused button and a filter box's
// button, Delete deletes the current row of a list whose menu can, Esc closes a secondary
// window; a secondary window opens over the main one; a record list follows its newest line;
// keys move a list's row, Tab leaves it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "shell/runtime.h"
#include "support/pump.h"
#include "ui/views.h"

namespace jc {
namespace {

constexpr const char* kSide = "side";

std::vector<ListRow> rows(int from, int count) {
  std::vector<ListRow> out;
  for (int i = from; i < from + count; ++i) out.push_back({{"行" + std::to_string(i), "类型"}});
  return out;
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntime();
    runtime().exit = [](int) {};
    Form& main = runtime().model.addForm(kMainForm, "主窗口", 800, 500);
    main.declare({"主按钮", Kind::Button, "", "主"});
    Form& side = runtime().model.addForm(kSide, "副窗口", 400, 300);
    ControlDecl list{"记录", Kind::ListView, "", "", {}, {"内容", "类型"}, {200, 80}};
    list.rowTicks = false;
    list.menu = {"删除当前封包", "复制当前封包"};
    list.followsEnd = true;
    side.declare({
        {"按钮", Kind::Button, "", "按"},
        {.name = "过滤", .kind = Kind::Edit, .enterClicks = "应用"},
        {"应用", Kind::Button, "", "应用"},
        list,
    });
    for (const char* c : {"按钮", "应用"})
      runtime().events.on(kSide, c, EventKind::Click, [this, c](const Event&) { clicks.push_back(c); });
    runtime().events.on(kSide, "记录", EventKind::MenuItem, [this](const Event& e) {
      menus.push_back(e.text + "@" + std::to_string(runtime().model.form(kSide).currentRow("记录")));
    });
    views = std::make_unique<ui::Views>(runtime().model);
    main.updateForm([](FormState& f) {
      f.x = 300;
      f.y = 150;
    });
    main.setVisible(true);
    settle();
    side.setVisible(true);
    settle();
  }
  QWidget* widget(const char* name) { return views->view(kSide)->widget(name); }

  std::unique_ptr<ui::Views> views;
  std::vector<std::string> clicks, menus;
};

TEST_F(KeyboardTest, EnterPressesTheFocusedButtonAndTheFilterBoxsButton) {
  auto* button = qobject_cast<QPushButton*>(widget("按钮"));
  ASSERT_TRUE(button);
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Return);
  QTest::qWait(200);  // the press is animated
  auto* filter = qobject_cast<QLineEdit*>(widget("过滤"));
  ASSERT_TRUE(filter);
  QTest::keyClicks(filter, "0003");
  QTest::keyClick(filter, Qt::Key_Enter);
  settle();
  EXPECT_EQ(clicks, (std::vector<std::string>{"按钮", "应用"}));
  EXPECT_EQ(runtime().model.form(kSide).text("过滤"), "0003");
}

TEST_F(KeyboardTest, DeleteDeletesTheCurrentRowOnly) {
  Form& side = runtime().model.form(kSide);
  side.appendRows("记录", rows(0, 5));
  settle();
  auto* list = qobject_cast<QTableView*>(widget("记录"));
  ASSERT_TRUE(list);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Delete);  // no current row: nothing
  side.setCurrentRow("记录", 3);
  settle();
  QTest::keyClick(list, Qt::Key_Delete);
  settle();
  EXPECT_EQ(menus, (std::vector<std::string>{"删除当前封包@3"}));
}

// Keys move between rows as in a one-level list, picking the row as a click does; Tab and
// Shift+Tab leave the list for the window's neighbouring controls and leave its row alone.
TEST_F(KeyboardTest, KeysMoveBetweenRowsAndTabLeavesTheList) {
  Form& side = runtime().model.form(kSide);
  side.appendRows("记录", rows(0, 100));
  side.setCurrentRow("记录", 40);
  settle();
  auto* list = qobject_cast<QTableView*>(widget("记录"));
  ASSERT_TRUE(list);
  std::vector<int> picked;
  runtime().events.on(kSide, "记录", EventKind::Select, [&](const Event& e) { picked.push_back(e.index); });
  list->setFocus();
  const struct {
    Qt::Key key;
    int row;
  } moves[] = {{Qt::Key_End, 99}, {Qt::Key_Home, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2},
               {Qt::Key_Up, 1},   {Qt::Key_Right, 1}};
  for (const auto& m : moves) {
    QTest::keyClick(list, m.key);
    settle();
    EXPECT_EQ(side.currentRow("记录"), m.row) << "key " << m.key;
    EXPECT_EQ(picked.empty() ? -1 : picked.back(), m.row) << "key " << m.key;
  }
  EXPECT_EQ(list->currentIndex().column(), 0);  // Right scrolled; the cursor stayed in column 0
  QTest::keyClick(list, Qt::Key_PageDown);
  settle();
  const int page = side.currentRow("记录");
  EXPECT_GT(page, 2);
  EXPECT_LT(page, 99);
  QTest::keyClick(list, Qt::Key_PageUp);
  settle();
  EXPECT_LT(side.currentRow("记录"), page);

  const int row = side.currentRow("记录");
  const std::size_t seen = picked.size();
  QMainWindow* window = views->view(kSide)->window();
  QTest::keyClick(list, Qt::Key_Tab);
  EXPECT_EQ(window->focusWidget(), widget("按钮"));  // the window's first control, round again
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(window->focusWidget(), widget("应用"));
  settle();
  EXPECT_EQ(side.currentRow("记录"), row);
  EXPECT_EQ(picked.size(), seen);
}

TEST_F(KeyboardTest, EscClosesASecondaryWindow) {
  bool closed = false;
  runtime().events.on(kSide, "", EventKind::Close, [&](const Event&) {
    closed = true;
    runtime().model.form(kSide).setVisible(false);
  });
  QMainWindow* window = views->view(kSide)->window();
  ASSERT_TRUE(window && window->isVisible());
  QTest::keyClick(window, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(KeyboardTest, ASecondaryWindowOpensOverTheMainOne) {
  QMainWindow* main = views->view(kMainForm)->window();
  QMainWindow* side = views->view(kSide)->window();
  ASSERT_TRUE(main && side);
  const QPoint gap = side->frameGeometry().center() - main->frameGeometry().center();
  EXPECT_LE(gap.manhattanLength(), 4) << "side at " << side->x() << "," << side->y();
}

TEST_F(KeyboardTest, ARecordFollowsItsNewestLineUntilScrolledAway) {
  Form& side = runtime().model.form(kSide);
  auto* list = qobject_cast<QTableView*>(widget("记录"));
  ASSERT_TRUE(list);
  QScrollBar* bar = list->verticalScrollBar();
  side.appendRows("记录", rows(0, 500));
  settle();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  side.appendRows("记录", rows(500, 100));
  settle();
  EXPECT_EQ(bar->value(), bar->maximum());
  // Scrolled up to read: new lines no longer move the list.
  bar->setValue(bar->maximum() / 2);
  const int reading = bar->value();
  side.appendRows("记录", rows(600, 100));
  settle();
  EXPECT_EQ(bar->value(), reading);
}

// A record window opened on rows that came before it was ever laid out starts at its newest
// line.
TEST_F(KeyboardTest, ARecordOpensAtItsNewestLine) {
  Form& record = runtime().model.addForm("record", "记录", 400, 300);
  ControlDecl list{"记录", Kind::ListView, "", "", {}, {"内容"}};
  list.followsEnd = true;
  record.declare(list);
  record.appendRows("记录", rows(0, 500));
  ui::Views more(runtime().model);
  record.setVisible(true);
  settle();
  QScrollBar* bar = qobject_cast<QTableView*>(more.view("record")->widget("记录"))->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

}  // namespace
}  // namespace jc
