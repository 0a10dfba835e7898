// The main window with every feature's controls, offscreen: each page and sub-page shows all
// its controls at the start size, nothing scrolls inside something that scrolls, and the
// lists take the room of a larger window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QScrollArea>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolTip>
#include <QtTest/QTest>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/features.h"
#include "shell/runtime.h"
#include "support/pump.h"
#include "shell/startup.h"
#include "shell/windows.h"
#include "ui/views.h"
#include "views/pets.h"
#include "workbench/inspector.h"

namespace jc {
namespace {

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntime();
    declareShellWindows(runtime().model);
    bindShellHandlers();
    runtime().exit = [](int) {};
    declareFeatures(runtime(), true);
    views = std::make_unique<ui::Views>(runtime().model);
    mainForm().setVisible(true);
    settle();
    window()->resize(kMainStartWidth, kMainStartHeight);
    settle();
  }
  QMainWindow* window() { return views->view(kMainForm)->window(); }
  QWidget* widget(const std::string& name) { return views->view(kMainForm)->widget(name); }

  // Every page of every tab control, each shown in turn (its tab controls' pages chosen up
  // to the main one); `check` runs on each.
  template <typename Check>
  void everyPage(Check check) {
    std::map<std::string, ControlDecl> decls;
    for (const ControlDecl& d : mainForm().declarations()) decls[d.name] = d;
    for (const auto& [name, d] : decls) {
      if (d.kind != Kind::Page) continue;
      for (std::string page = name; !page.empty(); page = decls[decls[page].parent].parent) {
        const ControlDecl& tab = decls[decls[page].parent];
        const auto& items = tab.items;
        const auto at = std::find(items.begin(), items.end(), decls[page].text);
        mainForm().setSelected(tab.name, int(at - items.begin()));
      }
      settle();
      SCOPED_TRACE(name);
      check(name);
    }
  }

  std::unique_ptr<ui::Views> views;
};

TEST_F(LayoutTest, EveryPageShowsAllItsControlsAtTheStartSize) {
  // What the pages need, the start size gives.
  const QSize need = window()->minimumSizeHint();
  ASSERT_TRUE(need.width() <= kMainStartWidth && need.height() <= kMainStartHeight)
      << "the pages need " << need.width() << "x" << need.height();
  ASSERT_EQ(window()->size(), QSize(kMainStartWidth, kMainStartHeight));
  int pages = 0;
  everyPage([&](const std::string&) {
    ++pages;
    int shown = 0;
    for (const ControlDecl& d : mainForm().declarations()) {
      QWidget* w = widget(d.name);
      if (!w || !w->isVisible() || d.kind == Kind::Page) continue;
      ++shown;
      EXPECT_EQ(ui::controlOnscreen(*views, kMainForm, d.name), true) << d.name << " is not on screen";
      EXPECT_GE(w->width(), w->minimumSizeHint().width()) << d.name << " is squeezed";
      EXPECT_GE(w->height(), w->minimumSizeHint().height()) << d.name << " is squeezed";
    }
    EXPECT_GT(shown, 1);
  });
  EXPECT_GE(pages, 30);
}

// An arrangement names only its container's own children (a misspelt name would leave a
// control where nobody meant it).
TEST_F(LayoutTest, ArrangementsNameTheirContainersChildren) {
  int arranged = 0;
  for (Form* f : runtime().model.forms()) {
    std::map<std::string, std::string> parentOf;
    const auto decls = f->declarations();
    for (const ControlDecl& d : decls) parentOf[d.name] = d.parent;
    std::vector<std::string> containers{""};
    for (const ControlDecl& d : decls)
      if (d.kind == Kind::Page || d.kind == Kind::Group) containers.push_back(d.name);
    for (const std::string& c : containers) {
      const auto table = f->arrangement(c);
      arranged += !table.empty();
      for (const auto& row : table)
        for (const std::string& name : row) {
          auto it = parentOf.find(name);
          EXPECT_TRUE(name.empty() || (it != parentOf.end() && it->second == c))
              << f->id() << ": " << c << " names " << name;
        }
    }
  }
  EXPECT_GE(arranged, 5);
}

// A page that holds a list or a tab control never scrolls as a whole: only the lists do.
TEST_F(LayoutTest, NoScrollAreaInsideAnother) {
  for (QScrollArea* outer : window()->findChildren<QScrollArea*>()) {
    const auto inner = outer->widget()->findChildren<QAbstractScrollArea*>();
    EXPECT_TRUE(inner.isEmpty()) << outer->widget()->objectName().toStdString() << " holds "
                                 << inner.first()->objectName().toStdString();
  }
}

// Maximized on a common laptop screen the lists take the room, not empty space below them.
TEST_F(LayoutTest, ListsGrowWithTheWindow) {
  struct Case {
    const char* list;
    std::vector<std::pair<const char*, int>> pages;  // tab control, page index
  };
  const Case cases[] = {
      {"超级列表框1", {{"高级选择夹1", 0}}},
      {"活动_列表", {{"高级选择夹1", 4}, {"每周", 2}}},
      {"超级列表框5", {{"高级选择夹1", 4}, {"每周", 0}, {"高级选择夹7", 0}}},
      {"超级列表框4", {{"高级选择夹1", 4}, {"每周", 0}, {"高级选择夹7", 1}}},
      {"勇者boss", {{"高级选择夹1", 2}, {"高级选择夹3", 0}}},
  };
  std::map<std::string, int> before;
  auto show = [&](const Case& c) {
    for (const auto& [tab, page] : c.pages) mainForm().setSelected(tab, page);
    settle();
  };
  for (const Case& c : cases) {
    show(c);
    ASSERT_TRUE(widget(c.list) && widget(c.list)->isVisible()) << c.list;
    before[c.list] = widget(c.list)->height();
  }
  window()->resize(1366, 740);
  settle();
  for (const Case& c : cases) {
    show(c);
    // Most of what the window grew goes to the list.
    EXPECT_GE(widget(c.list)->height(), before[c.list] + (740 - kMainStartHeight) * 3 / 4) << c.list;
  }
}

// The traffic inspector's record takes the room of its window.
TEST_F(LayoutTest, TheInspectorsRecordGrowsWithItsWindow) {
  Form& inspector = runtime().model.form(kInspectorForm);
  inspector.setVisible(true);
  settle();
  QMainWindow* win = views->view(kInspectorForm)->window();
  QWidget* record = views->view(kInspectorForm)->widget(kInspectorList);
  ASSERT_TRUE(win && record && record->isVisible());
  const QSize before = record->size();
  win->resize(win->width() + 300, win->height() + 300);
  settle();
  EXPECT_GE(record->height(), before.height() + 250);
  EXPECT_GE(record->width(), before.width() + 250);
}

// Tab from the main tab control goes through the page shown in reading order (left to
// right, top to bottom), skipping what is hidden or disabled and everything on other pages.
TEST_F(LayoutTest, TabFollowsTheReadingOrderOfThePageShown) {
  std::map<QWidget*, std::string> names;
  for (const ControlDecl& d : mainForm().declarations())
    if (QWidget* w = widget(d.name)) names[w] = d.name;
  auto nameOf = [&](QWidget* w) {
    for (; w; w = w->parentWidget())
      if (auto it = names.find(w); it != names.end()) return it->second;
    return std::string("?");
  };
  struct Case {
    std::vector<std::pair<const char*, int>> pages;
    std::vector<std::string> stops;  // after 高级选择夹1, until it comes round again
  };
  const Case cases[] = {
      // 智能刷级: of the skill radios only the chosen one; the boxes inside their captions;
      // 停止刷级 is disabled; then the group below the tab control.
      {{{"高级选择夹1", 1}, {"高级选择夹2", 0}},
       {"高级选择夹2", "一号技能", "单个技能", "战斗回血", "智能代刷", "智能间隔", "是否自定义对战",
        "自定义对战", "开始刷级", "智能说明", "托盘", "按钮_打开背包", "按钮_打开仓库", "封包监视", "收益统计",
        "计划任务"}},
      // 取物, right of the first page of 高级选择夹3: that page first, then 取物's ticks row by row.
      {{{"高级选择夹1", 2}, {"高级选择夹3", 0}, {"高级选择夹5", 0}},
       {"高级选择夹3", "勇者boss", "勇者次数", "勇者间隔", "开始刷勇者BOSS", "勇者说明", "高级选择夹5",
        "五职打工", "领取弹珠", "弹弹机", "航海投资", "三宠训练", "爱心种子", "宠物蛋教", "一键挖矿",
        "浇灌独角兽", "打乐维", "每日签到", "每周礼包", "黄金弹弹机", "魔法灯", "小酒坛", "每日物品",
        "VIP场景", "天空场景", "海底场景", "一键取物", "获取游戏币"}},
  };
  for (const Case& c : cases) {
    for (const auto& [tab, page] : c.pages) mainForm().setSelected(tab, page);
    settle();
    window()->activateWindow();
    QWidget* start = widget("高级选择夹1");
    start->setFocus(Qt::TabFocusReason);
    settle();
    std::vector<std::string> stops;
    for (int i = 0; i < 60; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      const std::string at = nameOf(QApplication::focusWidget());
      if (at == "高级选择夹1") break;
      stops.push_back(at);
    }
    std::string all;
    for (const auto& s : stops) all += "\"" + s + "\", ";
    EXPECT_EQ(stops, c.stops) << all;
  }
}

// A caption sits right before the box it names, on the same line.
TEST_F(LayoutTest, CaptionsSitBesideTheirBoxes) {
  struct Case {
    const char* caption;
    const char* box;
    const char* tab;
    int page;
  };
  const Case cases[] = {
      {"挑战次数标签", "挑战次数", "高级选择夹3", 4},
      {"购买数量标签", "购买数量", "高级选择夹5", 3},
      {"出售数量标签", "出售数量", "高级选择夹5", 3},
      {"使用数量标签", "经验数量", "高级选择夹5", 7},
  };
  mainForm().setSelected("高级选择夹1", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    mainForm().setSelected(c.tab, c.page);
    settle();
    QWidget* caption = widget(c.caption);
    QWidget* box = widget(c.box);
    ASSERT_TRUE(caption && box && caption->isVisible() && box->isVisible());
    const QRect l(caption->mapTo(window(), QPoint(0, 0)), caption->size());
    const QRect b(box->mapTo(window(), QPoint(0, 0)), box->size());
    // The caption's text ends close to the box (a label may be wider than its text).
    const int textRight = l.left() + caption->sizeHint().width();
    EXPECT_LE(l.right(), b.left());
    EXPECT_LE(b.left() - textRight, 24);
    EXPECT_LE(std::abs(l.center().y() - b.center().y()), 4);
  }
}

// The packet text box shows a whole frame; a label cut by its room shows its whole text as a
// tooltip, one shown whole has none.
TEST_F(LayoutTest, WholeFramesAndTooltipsOnCutLabels) {
  auto* frame = qobject_cast<QLineEdit*>(widget("修改封包内容"));
  ASSERT_TRUE(frame);
  const QString hex(48, 'F');
  EXPECT_GE(frame->width() - 8, frame->fontMetrics().horizontalAdvance(hex));

  auto* label = qobject_cast<QLabel*>(widget("封包数量"));
  ASSERT_TRUE(label && label->isVisible());
  auto tipAt = [&](QLabel* l) {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), l->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(l, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tipAt(label), QString());
  // A text the program writes later (a loaded file's row count) does not raise the least width
  // the layout keeps for the label, which under a window manager widened the window.
  auto leastWidth = [&] {
    QLayout* layout = label->parentWidget()->layout();
    return layout->itemAt(layout->indexOf(label))->minimumSize().width();
  };
  const int least = leastWidth();
  const QString longText = "封包数量：" + QString(30, QChar(0x5305));  // short of wrapping
  mainForm().setText("封包数量", longText.toStdString());
  settle();
  EXPECT_EQ(leastWidth(), least);
  label->resize(60, label->height());  // as the room left would cut it
  EXPECT_EQ(tipAt(label), longText);
  // Cut, it ends with "…" rather than reading as a shorter text.
  QLabel elided;
  elided.setFont(label->font());
  elided.setPalette(label->palette());
  elided.resize(label->size());
  elided.setText(label->fontMetrics().elidedText(longText, Qt::ElideRight, label->contentsRect().width()));
  ASSERT_TRUE(elided.text().endsWith(QChar(0x2026)));
  auto picture = [](QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  EXPECT_EQ(picture(label), picture(&elided));
}

// 替换技能 shows the skill list beside the backpack: the window gets wider, never taller, and
// stays where it was; pressed again it is as it was.
TEST_F(LayoutTest, TheSkillListWidensTheBackpackOnly) {
  Form& backpack = runtime().model.form(kBackpackForm);
  backpack.setVisible(true);
  settle();
  QMainWindow* win = views->view(kBackpackForm)->window();
  ASSERT_TRUE(win);
  const QRect before = win->geometry();
  auto press = [&] {
    runtime().events.dispatch({kBackpackForm, "按钮1", EventKind::Click});
    settle();
  };
  press();
  EXPECT_TRUE(views->view(kBackpackForm)->widget("超级列表框1")->isVisible());
  EXPECT_GT(win->width(), before.width());
  EXPECT_EQ(win->height(), before.height());
  EXPECT_EQ(win->geometry().topLeft(), before.topLeft());
  press();
  EXPECT_EQ(win->geometry(), before);
}

}  // namespace
}  // namespace jc

