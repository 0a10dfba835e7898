// The real windows, offscreen: built from the declarations, bound to the model both ways,
// and pictured.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QWebEngineView>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>
#include <utility>

#include "battle/battle.h"
#include "session/chat_teleport.h"
#include "session/player_status.h"
#include "shell/runtime.h"
#include "support/pump.h"
#include "shell/startup.h"
#include "shell/windows.h"
#include "ui/browser/web_browser.h"
#include "ui/views.h"
#include "workbench/workbench.h"

namespace jc {
namespace {

QStringList tabCaptions(QWidget* w) {
  QStringList out;
  auto* t = qobject_cast<QTabWidget*>(w);
  for (int i = 0; t && i < t->count(); ++i) out << t->tabText(i);
  return out;
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntime();
    declareShellWindows(runtime().model);
    bindShellHandlers();
    runtime().exit = [](int) {};
    ui::installWebBrowser();
    views = std::make_unique<ui::Views>(runtime().model);
  }
  std::unique_ptr<ui::Views> views;
};

TEST_F(WindowsTest, MainWindowHasEveryPageAndNestedTabControl) {
  mainForm().setVisible(true);
  settle();
  ui::FormView* v = views->view(kMainForm);
  ASSERT_TRUE(v->window());
  EXPECT_EQ(v->window()->windowTitle(), "岚朵王国霁川挂机助手");
  const std::pair<const char*, QStringList> tabs[] = {
      {"高级选择夹1", {"首页", "宠物区", "常用区", "答题区", "每周区"}},
      {"高级选择夹2", {"智能刷级", "代刷小怪", "刷BOSS", "宠物代刷", "超级代刷", "战斗助手"}},
      {"高级选择夹3", {"勇者BOSS", "岚朵币", "小游戏", "冒险章程", "每日经验", "普通刷物", "多元刷物"}},
      {"高级选择夹4", {"人物喊话"}},
      {"高级选择夹5",
       {"取物", "弹弹/黄金机", "农场", "购/卖", "跳跳集市", "挖宝", "发现之旅", "使用道具"}},
      {"每周", {"每周任务", "魔法成长日记", "往期活动", "最新活动[1]", "最新活动[2]", "宝藏猎人",
                "掌上岚朵", "钻石任务"}},
      {"高级选择夹7", {"日常活动", "其它活动", "长久活动"}},
  };
  for (const auto& [name, captions] : tabs) EXPECT_EQ(tabCaptions(v->widget(name)), captions) << name;

  auto* bar = qobject_cast<QStatusBar*>(v->widget("状态条1"));
  ASSERT_TRUE(bar);
  QStringList panes;
  for (auto* l : bar->findChildren<QLabel*>()) panes << l->text();
  EXPECT_EQ(panes, (QStringList{"辅助状态:", "", "未操作", "在线时间：1小时55分"}));
}

TEST_F(WindowsTest, ModelWritesFromAWorkerReachTheWidgets) {
  mainForm().setVisible(true);
  settle();
  std::thread([] {
    setStatus("来自工作线程", 1);
    mainForm().setEnabled("托盘", false);
    mainForm().setText("托盘", "停止");
  }).join();
  settle();
  ui::FormView* v = views->view(kMainForm);
  auto* b = qobject_cast<QPushButton*>(v->widget("托盘"));
  EXPECT_EQ(b->text(), "停止");
  EXPECT_FALSE(b->isEnabled());
  EXPECT_EQ(v->widget("状态条1")->findChild<QLabel*>("pane1")->text(), "来自工作线程");
}

// A status text wider than the window stays inside its pane: the map and online-time panes
// keep their places, and the whole text is in the tooltip.
TEST_F(WindowsTest, LongStatusTextIsCutAtItsPane) {
  mainForm().setVisible(true);
  settle();
  QWidget* bar = views->view(kMainForm)->widget("状态条1");
  auto* text = bar->findChild<QLabel*>("pane1");
  auto* map = bar->findChild<QLabel*>("pane2");
  const int mapLeft = map->geometry().left();
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "岚朵贝：123个,";
  setStatus(longText, 1);
  settle();
  EXPECT_EQ(map->geometry().left(), mapLeft);
  EXPECT_LE(text->geometry().right(), map->geometry().left());
  EXPECT_LE(bar->findChild<QLabel*>("pane3")->geometry().right(), bar->width());
  EXPECT_EQ(text->toolTip().toStdString(), longText);
}

TEST_F(WindowsTest, UserInputReachesTheModelBeforeTheHandler) {
  mainForm().declare(ControlDecl{"自动_连接", Kind::CheckBox, "设置", "自动连接"});
  views = std::make_unique<ui::Views>(runtime().model);
  mainForm().setVisible(true);
  loginForm().setVisible(true);
  settle();
  bool seen = false;
  runtime().events.on(kMainForm, "自动_连接", EventKind::Click,
                      [&](const Event&) { seen = mainForm().checked("自动_连接"); });
  auto* box = qobject_cast<QCheckBox*>(views->view(kMainForm)->widget("自动_连接"));
  ASSERT_TRUE(box);
  box->click();
  EXPECT_TRUE(seen);

  std::string changed;
  runtime().events.on(kLoginForm, "服务器编号", EventKind::Change,
                      [&](const Event&) { changed = loginForm().text("服务器编号"); });
  auto* edit = qobject_cast<QLineEdit*>(views->view(kLoginForm)->widget("服务器编号"));
  ASSERT_TRUE(edit);
  edit->selectAll();
  edit->insert("123");  // as if typed
  EXPECT_EQ(changed, "123");
}

TEST_F(WindowsTest, LoginWindowHoldsTheBrowserAndGoesAwayWhenDestroyed) {
  loginForm().setVisible(true);
  settle();
  ui::FormView* v = views->view(kLoginForm);
  ASSERT_TRUE(v->window());
  EXPECT_TRUE(qobject_cast<QWebEngineView*>(v->widget("超文本浏览框1")));
  EXPECT_EQ(v->window()->size(), QSize(446, 217));
  loginForm().setExists(false);
  settle();
  EXPECT_FALSE(v->window());
}

TEST_F(WindowsTest, ClosingTheLoginWindowEndsTheProgramWithZero) {
  int code = -1;
  runtime().exit = [&](int c) { code = c; };
  loginForm().setVisible(true);
  settle();
  views->view(kLoginForm)->window()->close();  // as the window manager's close button does
  EXPECT_EQ(code, 0);
}

// Screenshot of every main page: not blank, and saved for a person to look at.
TEST_F(WindowsTest, ScreenshotsAreNotBlank) {
  mainForm().setVisible(true);
  settle();
  auto dir = std::filesystem::temp_directory_path() / "jc-screens";
  std::filesystem::create_directories(dir);
  for (int page = 0; page < 5; ++page) {
    mainForm().setSelected("高级选择夹1", page);
    settle();
    auto path = (dir / ("main-" + std::to_string(page) + ".png")).string();
    ASSERT_TRUE(ui::saveScreenshot(*views, kMainForm, path));
    QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull());
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); y += 3)
      for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << path;  // text and frames, not one flat colour
  }
}

TEST_F(WindowsTest, MinimizedInTheModelAndOnTheTaskBarAgree) {
  mainForm().setVisible(true);
  settle();
  QMainWindow* w = views->view(kMainForm)->window();
  mainForm().updateForm([](FormState& f) { f.minimized = true; });
  settle();
  EXPECT_TRUE(w->isMinimized());
  EXPECT_TRUE(w->isVisible());
  w->showNormal();  // the player brings it back from the task bar
  settle();
  EXPECT_FALSE(mainForm().state().minimized);
}

// The windows with the features' own declarations.
class FeatureWindowsTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    installPlayerStatus(runtime());
    installChatTeleport(runtime());
    installBattle(runtime());
    installWorkbench(runtime());
    mainForm().setVisible(true);
    settle();
  }
  QWidget* widget(const char* name) { return views->view(kMainForm)->widget(name); }
};

// Only the map box takes typed text; every other combo is a drop-down list showing the
// model's choice.
TEST_F(FeatureWindowsTest, OnlyTheMapComboIsEditable) {
  int combos = 0;
  for (const ControlDecl& d : mainForm().declarations()) {
    if (d.kind != Kind::Combo) continue;
    ++combos;
    auto* c = qobject_cast<QComboBox*>(widget(d.name.c_str()));
    ASSERT_TRUE(c) << d.name;
    EXPECT_EQ(c->isEditable(), d.name == "瞬移地图") << d.name;
    EXPECT_EQ(c->currentText().toStdString(), mainForm().text(d.name)) << d.name;
  }
  EXPECT_GE(combos, 8);  // 全局回血, 喊话_fs, 喊话_fs1, 切换前, 切换后, 瞬移地图, 快捷地图, 挖宝地图
}

// Chinese committed by an input method comes with no key release: the map search runs on the
// edit. A typed key (edit, then release while the search waits) runs it once.
TEST_F(FeatureWindowsTest, MapBoxSearchesAfterInputMethodTextAndTypedKeys) {
  clock().setVirtual();
  int searches = 0;
  QLineEdit* edit = nullptr;
  bool release = false;  // the typed key's release comes while the search waits
  clock().setPauseObserver([&](int64_t ms) {
    searches += ms == 1900;
    if (std::exchange(release, false)) {
      QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, "雾");
      QApplication::sendEvent(edit, &up);
    }
  });
  mainForm().setItems("瞬移地图", {"1:新手村", "44:云雾镇", "144:大剧院", "145:大剧院后台"});
  mainForm().setText("瞬移地图", "");
  settle();
  auto* c = qobject_cast<QComboBox*>(widget("瞬移地图"));
  ASSERT_TRUE(c && c->lineEdit());
  edit = c->lineEdit();

  QInputMethodEvent commit;
  commit.setCommitString("大剧");
  QApplication::sendEvent(c->lineEdit(), &commit);
  settle();
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(mainForm().selected("瞬移地图"), 2);
  EXPECT_EQ(c->currentText(), "144:大剧院");

  mainForm().setText("瞬移地图", "云");
  settle();
  release = true;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, "雾");
  QApplication::sendEvent(edit, &down);
  settle();
  EXPECT_FALSE(release);
  EXPECT_EQ(searches, 2);
  EXPECT_EQ(mainForm().selected("瞬移地图"), 1);
  EXPECT_EQ(c->currentText(), "44:云雾镇");
  clock().setPauseObserver(nullptr);
  clock().setReal();
}

// A caption with a gap holds its box: "技能使用 [1] 次" reads left to right on one line.
TEST_F(FeatureWindowsTest, BoxesSitInTheGapOfTheirCaptions) {
  mainForm().setSelected("高级选择夹1", 1);
  mainForm().setSelected("高级选择夹2", 0);
  settle();
  QWidget* win = views->view(kMainForm)->window();
  struct Case {
    const char* caption;
    const char* box;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"单个技能标签", "单个技能", "技能使用", "次"},
      {"战斗回血标签", "战斗回血", "战斗", "次回血"},
      {"智能间隔标签", "智能间隔", "间隔", "毫秒"},
  };
  auto rect = [win](QWidget* w) { return QRect(w->mapTo(win, QPoint(0, 0)), w->size()); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    auto* label = qobject_cast<QLabel*>(widget(c.caption));
    QWidget* box = widget(c.box);
    ASSERT_TRUE(label && box);
    ASSERT_TRUE(label->parentWidget()->layout());
    auto* after = qobject_cast<QLabel*>(label->parentWidget()->layout()->itemAt(2)->widget());
    ASSERT_TRUE(after);
    EXPECT_EQ(label->text(), c.before);
    EXPECT_EQ(after->text(), c.after);
    const QRect l = rect(label), b = rect(box), a = rect(after);
    EXPECT_LE(l.right(), b.left());
    EXPECT_LE(b.right(), a.left());
    for (const QRect& r : {l, a}) EXPECT_TRUE(r.top() <= b.center().y() && b.center().y() <= r.bottom());
  }
  // The caption's text stays whole in the model and follows it into both parts.
  EXPECT_EQ(mainForm().text("单个技能标签"), "技能使用       次");
  mainForm().setText("单个技能标签", "每场    下");
  settle();
  EXPECT_EQ(qobject_cast<QLabel*>(widget("单个技能标签"))->text(), "每场");

  auto dir = std::filesystem::temp_directory_path() / "jc-screens";
  std::filesystem::create_directories(dir);
  mainForm().setText("单个技能标签", "技能使用       次");
  settle();
  EXPECT_TRUE(ui::saveScreenshot(*views, kMainForm, (dir / "smart-levelling.png").string()));
}

// Pages do not scroll; a list keeps a useful height; groups stand as their page arranges
// them; no declared control overlaps another or sticks out of its container.
TEST_F(FeatureWindowsTest, PagesDoNotScrollAndNothingOverlapsOrIsCut) {
  ui::FormView* v = views->view(kMainForm);
  QWidget* win = v->window();
  auto rect = [win](QWidget* w) { return QRect(w->mapTo(win, QPoint(0, 0)), w->size()); };
  // The nearest declared container (group or page) of a declared control.
  std::map<QWidget*, std::string> declared;
  for (const ControlDecl& d : mainForm().declarations())
    if (QWidget* w = v->widget(d.name)) declared[w] = d.name;
  auto container = [&](QWidget* w) -> QWidget* {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (declared.count(p)) return p;
    return nullptr;
  };
  auto checkPage = [&](const char* page) {
    SCOPED_TRACE(page);
    std::map<QWidget*, std::vector<QWidget*>> byContainer;
    for (const auto& [w, name] : declared) {
      if (!w->isVisible() || mainForm().kindOf(name) == Kind::Page) continue;
      QWidget* c = container(w);
      if (!c || !c->isVisible()) continue;
      EXPECT_TRUE(rect(c).contains(rect(w))) << name << " sticks out of " << declared[c];
      EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name << " is cut";
      EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name << " is cut";
      byContainer[c].push_back(w);
    }
    for (const auto& [c, ws] : byContainer)
      for (size_t i = 0; i < ws.size(); ++i)
        for (size_t j = i + 1; j < ws.size(); ++j)
          EXPECT_FALSE(rect(ws[i]).intersects(rect(ws[j])))
              << declared[ws[i]] << " overlaps " << declared[ws[j]];
    // Pages never scroll: the window is as large as they need.
    EXPECT_FALSE(qobject_cast<QScrollArea*>(v->widget(pageName("高级选择夹1", page))
                                                ->parentWidget()->parentWidget()));
  };

  auto dir = std::filesystem::temp_directory_path() / "jc-screens";
  std::filesystem::create_directories(dir);
  mainForm().setSelected("高级选择夹1", 0);
  settle();
  checkPage("首页");
  EXPECT_GE(widget("超级列表框1")->height(), 120);
  // The packet groups stand right of the packet list, as the page arranges them.
  EXPECT_GT(rect(widget("封包操作")).left(), rect(widget("封包框")).right());
  EXPECT_GT(rect(widget("封包间隔")).top(), rect(widget("封包操作")).bottom());
  EXPECT_GT(rect(widget("封包编辑")).left(), rect(widget("封包操作")).right());
  EXPECT_TRUE(ui::saveScreenshot(*views, kMainForm, (dir / "home.png").string()));
  // The whole page, for a person to look at.
  v->widget(pageName("高级选择夹1", "首页"))
      ->grab()
      .save(QString::fromStdString((dir / "home-page.png").string()));

  mainForm().setSelected("高级选择夹1", 1);
  mainForm().setSelected("高级选择夹2", 0);
  settle();
  checkPage("宠物区");
  EXPECT_TRUE(ui::saveScreenshot(*views, kMainForm, (dir / "pets-smart-levelling.png").string()));
  // The battle loop pages of the nested tab controls.
  struct Nested {
    int mainPage;
    const char* tab;
    int page;
    const char* shot;
  };
  const Nested loopPages[] = {{1, "高级选择夹2", 1, "small-monsters.png"}, {1, "高级选择夹2", 2, "boss.png"},
                              {2, "高级选择夹3", 5, "item-farming.png"},  {2, "高级选择夹3", 6, "multi-farming.png"}};
  for (const Nested& n : loopPages) {
    mainForm().setSelected("高级选择夹1", n.mainPage);
    mainForm().setSelected(n.tab, n.page);
    settle();
    checkPage(n.mainPage == 1 ? "宠物区" : "常用区");
    EXPECT_TRUE(ui::saveScreenshot(*views, kMainForm, (dir / n.shot).string()));
  }
  const char* others[] = {"常用区", "答题区", "每周区"};
  for (int i = 0; i < 3; ++i) {
    mainForm().setSelected("高级选择夹1", i + 2);
    settle();
    checkPage(others[i]);
  }
  // The brave-boss and 岚朵币 pages of 常用区.
  mainForm().setSelected("高级选择夹1", 2);
  for (int page : {0, 1}) {
    mainForm().setSelected("高级选择夹3", page);
    settle();
    checkPage("常用区");
    EXPECT_TRUE(ui::saveScreenshot(*views, kMainForm, (dir / ("common-" + std::to_string(page) + ".png")).string()));
  }
}

}  // namespace
}  // namespace jc

int main(int argc, char** argv) {
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
