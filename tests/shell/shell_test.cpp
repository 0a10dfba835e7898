// The control model, the clock, the status line, the battle lock, the question bank and the
// tray, run inside a real Qt event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "core/keys.h"
#include "core/rc4.h"
#include "core/text.h"
#include "shell/qt_setup.h"
#include "shell/runtime.h"
#include "shell/startup.h"
#include "shell/windows.h"

namespace jc {
namespace {

using namespace std::chrono;

// Fixture for the shell tests: every test starts from a reset runtime with the shell's windows
// declared and their handlers bound, a recording desktop in place of the real one, and an exit
// hook that records the code instead of ending the process.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first because the two calls after it fill runtime().model and the event
    // handlers for this test.
    resetRuntime();
    // Starting on the real clock makes delayMs wait wall time unless a test switches mode;
    // TearDown switches back so a virtual or scaled clock never carries into the next test.
    clock().setReal();
    declareShellWindows(runtime().model);
    bindShellHandlers();
    desk = std::make_shared<RecordingDesktop>();
    runtime().desktop = desk;
    // exitCode stays -1 unless some handler asks to exit; the tray test reads it after the close
    // event.
    runtime().exit = [this](int code) { exitCode = code; };
  }
  void TearDown() override { clock().setReal(); }

  std::shared_ptr<RecordingDesktop> desk;
  int exitCode = -1;
};

TEST_F(ShellTest, ConcurrentWritersNeverLeaveATornValue) {
  Form& f = mainForm();
  f.declare(ControlDecl{"列表", Kind::ListView, pageName("高级选择夹1", "首页")});
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  // Each writer writes rows whose cells all carry its own id; a reader must never see a mix.
  for (int w = 0; w < 4; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < 2000; ++i) {
        // Every cell holds the writer's id and the tick follows its parity, so a row that differs
        // from row 0 in cells or tick must come from another writer's list. The text is 50+w
        // copies of 'a'+w, so a mixed text is torn too.
        std::vector<ListRow> rows(8, ListRow{{std::to_string(w), std::to_string(w)}, w % 2 == 0});
        f.setRows("列表", rows);
        f.setText("列表", std::string(50 + w, char('a' + w)));
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop) {
      // The reader checks one ControlState taken by value, so the test holds only if get returns
      // rows and text from the same write.
      ControlState s = f.get("列表");
      for (const auto& r : s.rows)
        if (r.cells != s.rows[0].cells || r.checked != s.rows[0].checked) ++torn;
      if (!s.text.empty() && s.text != std::string(s.text.size(), s.text[0])) ++torn;
    }
  });
  for (int w = 0; w < 4; ++w) threads[w].join();
  // stop is raised only after every writer has joined, so the reader runs across the whole write
  // period; it is the last thread in the vector.
  stop = true;
  threads.back().join();
  EXPECT_EQ(torn, 0);
  // Each writer writes 8 rows, so whichever wrote last, 8 rows remain.
  EXPECT_EQ(f.get("列表").rows.size(), 8u);
}

// A row's texts live in one block: empty texts, text that is not UTF-8, growing a short row and
// copying must all keep every text exactly.
TEST(RowCells, KeepEveryTextThroughSetsAndCopies) {
  // The rows cover no cells, one empty cell, several empty cells, Chinese text, a text with an
  // embedded NUL beside bytes that are not UTF-8, and one text far longer than the rest.
  const std::string big(70000, 'A');
  const std::vector<std::vector<std::string>> rows = {
      {}, {""}, {"", "", ""}, {"发送", "95270000000B", "600"}, {std::string("a\0b", 3), "\xff\xfe"}, {big, "x"}};
  for (const auto& texts : rows) {
    ListRow row{texts, true};
    EXPECT_EQ(row.cells.size(), texts.size());
    EXPECT_TRUE(row.cells == texts);
    EXPECT_EQ(row.cells.toVector(), texts);
    const ListRow copy = row;
    EXPECT_EQ(copy, row);
    // Setting cell 4 on a shorter row grows it and fills the new cells before it with empty
    // strings, as resize does for grown: the three-cell row becomes its three texts, "" and "第五".
    row.cells.set(4, "第五");
    std::vector<std::string> grown = texts;
    grown.resize(std::max<std::size_t>(grown.size(), 5));
    grown[4] = "第五";
    EXPECT_EQ(row.cells.toVector(), grown);
    EXPECT_TRUE(copy.cells == texts) << "a copy shares nothing with its source";
    row.cells.set(0, "");
    grown[0] = "";
    EXPECT_EQ(row.cells.toVector(), grown);
  }
  // These compare cell boundaries, not just joined bytes: {"ab",""} and {"a","b"} both join to
  // "ab" yet must differ.
  EXPECT_FALSE((RowCells{"a", "b"} == RowCells{"a", "bc"}));
  EXPECT_FALSE((RowCells{"ab", ""} == RowCells{"a", "b"}));
}

TEST_F(ShellTest, UnknownControlIsAnError) {
  // Unknown names throw out_of_range on reads and writes; declaring an existing name (托盘 is
  // declared by the shell windows) or one inside an unknown caption throws logic_error.
  EXPECT_THROW(mainForm().get("没有这个"), std::out_of_range);
  EXPECT_THROW(mainForm().setText("没有这个", "x"), std::out_of_range);
  EXPECT_THROW(mainForm().declare(ControlDecl{"托盘", Kind::Button, ""}), std::logic_error);
  EXPECT_THROW(mainForm().declare({.name = "框", .kind = Kind::Edit, .inCaption = "没有这个"}),
               std::logic_error);
}

TEST_F(ShellTest, StatusPanesAndIgnoredPaneNumbers) {
  ControlState s = mainForm().get("状态条1");
  // The status bar's default panes and widths as the shell windows declare them; pane 1 starts
  // empty.
  ASSERT_EQ(s.items, (std::vector<std::string>{"辅助状态:", "", "未操作", "在线时间：1小时55分"}));
  EXPECT_EQ(s.widths, (std::vector<int>{60, 600, 120, 140}));
  // With no pane number the text goes to pane 1; 7 and -1 are outside the four panes and change
  // nothing, and pane 0's label is never touched.
  setStatus("一号");
  setStatus("二号", 2);
  setStatus("七号", 7);
  setStatus("负数", -1);
  s = mainForm().get("状态条1");
  EXPECT_EQ(s.items, (std::vector<std::string>{"辅助状态:", "一号", "二号", "在线时间：1小时55分"}));
}

TEST_F(ShellTest, GuiDelayKeepsHandlingTimersAndClicks) {
  int ticks = 0;
  bool clicked = false;
  runtime().events.on(kMainForm, "托盘", EventKind::Click, [&](const Event&) { clicked = true; });
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  // Over 300 ms a 20 ms timer fires about 15 times; the test asks for 8 to allow for scheduling
  // slack, and the click posted from another thread after 50 ms must be handled inside the delay.
  timer.start(20);
  std::thread([] {
    std::this_thread::sleep_for(milliseconds(50));
    runtime().events.post({kMainForm, "托盘", EventKind::Click});
  }).detach();
  auto t0 = steady_clock::now();
  delayMs(300);
  auto elapsed = duration_cast<milliseconds>(steady_clock::now() - t0).count();
  // 299 allows for truncation to whole milliseconds; under 600 bounds the overshoot.
  EXPECT_GE(elapsed, 299);
  EXPECT_LT(elapsed, 600);
  EXPECT_TRUE(clicked);
  EXPECT_GE(ticks, 8);
}

TEST_F(ShellTest, DelayOfZeroReturnsAtOnceAfterPendingEvents) {
  bool ran = false;
  // runOnGui only queues the lambda; delayMs(0) must run it before returning, and within 5 ms.
  runOnGui([&] { ran = true; });
  auto t0 = steady_clock::now();
  delayMs(0);
  EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 5);
  EXPECT_TRUE(ran);
}

TEST_F(ShellTest, ClockModesScaleOrSkipPauses) {
  std::vector<int64_t> pauses;
  // The observer receives the requested pause, not the scaled one: 5000 is recorded though only
  // about 50 ms pass.
  clock().setPauseObserver([&](int64_t ms) { pauses.push_back(ms); });
  clock().setScaled(0.01);
  auto t0 = steady_clock::now();
  std::thread([] { delayMs(5000); }).join();  // a worker pause, scaled to 50 ms
  auto scaled = duration_cast<milliseconds>(steady_clock::now() - t0).count();
  EXPECT_GE(scaled, 49);
  EXPECT_LT(scaled, 500);

  // On the virtual clock a delay advances the clock without waiting: 300000 then 20 give nowMs
  // 300020 in under 50 ms of real time.
  clock().setVirtual();
  t0 = steady_clock::now();
  delayMs(300000);
  delayMs(20);
  EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - t0).count(), 50);
  EXPECT_EQ(clock().nowMs(), 300020);
  EXPECT_EQ(pauses, (std::vector<int64_t>{5000, 300000, 20}));
  clock().setPauseObserver(nullptr);
}

TEST_F(ShellTest, TimerControlsTickOnTheVirtualClock) {
  clock().setVirtual();
  mainForm().declare(ControlDecl{"刷新时间", Kind::Timer, ""});
  int ticks = 0;
  runtime().events.on(kMainForm, "刷新时间", EventKind::Tick, [&](const Event&) { ++ticks; });
  mainForm().update("刷新时间", [](ControlState& s) { s.timerMs = 30000; });
  QCoreApplication::processEvents();  // arming happens on the GUI thread
  // One millisecond short of the 30000 ms period: no tick yet. The next 1 ms reaches it, and 60000
  // more bring two further ticks, 3 in all.
  delayMs(29999);
  EXPECT_EQ(ticks, 0);
  delayMs(1);
  EXPECT_EQ(ticks, 1);
  delayMs(60000);
  EXPECT_EQ(ticks, 3);
  // A period of 0 stops the timer; the events are processed again so the stop is applied before
  // the clock moves on.
  mainForm().update("刷新时间", [](ControlState& s) { s.timerMs = 0; });
  QCoreApplication::processEvents();
  delayMs(60000);
  EXPECT_EQ(ticks, 3);
}

TEST_F(ShellTest, WritingATimerPeriodAgainRestartsIt) {
  clock().setVirtual();
  mainForm().declare(ControlDecl{"时钟1", Kind::Timer, ""});
  int ticks = 0;
  runtime().events.on(kMainForm, "时钟1", EventKind::Tick, [&](const Event&) { ++ticks; });
  auto arm = [] { mainForm().update("时钟1", [](ControlState& s) { s.timerMs = 30000; }); };
  arm();
  delayMs(20000);
  // Armed at 0 and again at 20000, the first tick is due at 50000: none at 40000, one at 50000.
  arm();  // the same period: counts from now
  delayMs(20000);
  EXPECT_EQ(ticks, 0);
  delayMs(10000);
  EXPECT_EQ(ticks, 1);
}

TEST_F(ShellTest, ScaledTimerControlsNeverTickEarly) {
  // 20 s at scale 0.01: each tick is due 200 ms after the previous due time.
  clock().setScaled(0.01);
  mainForm().declare(ControlDecl{"刷新时间", Kind::Timer, ""});
  std::vector<steady_clock::time_point> ticks;
  runtime().events.on(kMainForm, "刷新时间", EventKind::Tick,
                      [&](const Event&) { ticks.push_back(steady_clock::now()); });
  const auto t0 = steady_clock::now();
  mainForm().update("刷新时间", [](ControlState& s) { s.timerMs = 20000; });
  // waitUntil keeps this thread handling events until four ticks have come, then the timer is
  // stopped so no tick lands after the vector is read.
  waitUntil([&] { return ticks.size() >= 4; });
  mainForm().update("刷新时间", [](ControlState& s) { s.timerMs = 0; });
  // Tick n must come at least n*200 ms after t0, which is taken just before arming; 500 µs is
  // slack for clock resolution.
  for (size_t n = 0; n < ticks.size(); ++n)
    EXPECT_GE(duration_cast<microseconds>(ticks[n] - t0).count(), int64_t(n + 1) * 200000 - 500)
        << "tick " << n + 1;
}

TEST_F(ShellTest, BattleLockSerialisesLoopsAndIsReentrant) {
  std::atomic<int> inside{0}, maxInside{0}, done{0};
  // Each worker takes the lock twice; maxInside of 1 shows the two loops never overlapped, and
  // done counts both finishing within the wait of up to 200 × 5 ms.
  auto loop = [&] {
    std::lock_guard outer(battleLock());
    std::lock_guard inner(battleLock());  // the holder may take it again
    int now = ++inside;
    maxInside = std::max(maxInside.load(), now);
    std::this_thread::sleep_for(milliseconds(30));
    --inside;
    ++done;
  };
  startWorker(loop);
  startWorker(loop);
  for (int i = 0; i < 200 && done < 2; ++i) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(done, 2);
  EXPECT_EQ(maxInside, 1);
}

// A launcher set for the workers gets each body whole: the count covers it until the body
// has run there, and an exception it lets out is reported as on a thread of its own.
TEST_F(ShellTest, WorkerLauncherRunsBodiesWhereItChooses) {
  std::vector<std::function<void()>> handed;
  // The launcher only stores the bodies, so nothing has run when startWorker returns.
  setWorkerLauncher([&](std::function<void()> run) { handed.push_back(std::move(run)); });
  bool ran = false;
  startWorker([&] { ran = true; });
  startWorker([] { throw std::runtime_error("boom"); });
  setWorkerLauncher(nullptr);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_FALSE(ran);
  // Both workers are counted as running though neither body has run: the count starts at
  // startWorker and ends when each body finishes on the thread that runs it.
  EXPECT_EQ(runningWorkers(), 2);
  std::thread([&] {
    for (auto& run : handed) run();
  }).join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(runningWorkers(), 0);
  // The exception from the second body reaches status pane 1 as the fixed prefix followed by its
  // message.
  EXPECT_EQ(mainForm().get("状态条1").items[1], "后台任务出错:boom");
}

TEST_F(ShellTest, QuestionBankLoadReportsGoodAndMissingFiles) {
  // The directory name carries the process id so concurrent runs of the tests don't share a bank;
  // programDir points the loader at it.
  auto dir = std::filesystem::temp_directory_path() / ("jc-bank-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  runtime().programDir = dir.string();

  // With no bank file the load fails, pane 1 gets the failure text and the bank stays empty.
  EXPECT_FALSE(loadQuestionBank());
  EXPECT_EQ(mainForm().get("状态条1").items[1], "加载题库失败,无法进行迷之岛答题哦");
  EXPECT_EQ(runtime().questionBank(), "");

  const std::string bank = "\"世界上最大的岛属于哪个国\"→\"丹麦\"\r\n\"一加一\"→\"二\"\r\n";
  // The file holds the bank converted to GBK bytes and passed through rc4 with the bank key; a
  // good load gives back the UTF-8 text exactly, CRLF line ends included.
  std::ofstream(dir / "霁川题库.txt", std::ios::binary)
      << rc4(kQuestionBankKey, utf8ToGbkBytes(bank));
  EXPECT_TRUE(loadQuestionBank());
  EXPECT_EQ(mainForm().get("状态条1").items[1], "加载题库成功,可以答题哦！");
  EXPECT_EQ(runtime().questionBank(), bank);

  // A bank without the probe question loads but is reported as failed.
  std::ofstream(dir / "霁川题库.txt", std::ios::binary)
      << rc4(kQuestionBankKey, utf8ToGbkBytes("\"一加一\"→\"二\"\r\n"));
  // This bank lacks the first bank's question about the island, so it is reported as failed.
  EXPECT_FALSE(loadQuestionBank());
  EXPECT_EQ(mainForm().get("状态条1").items[1], "加载题库失败,无法进行迷之岛答题哦");

  // At start-up a text already said (the connection lost meanwhile) keeps the last word.
  setStatus("与服务器断开连接！");
  // With the start-up flag a failed load leaves a status text already shown in place.
  EXPECT_FALSE(loadQuestionBank(true));
  EXPECT_EQ(mainForm().get("状态条1").items[1], "与服务器断开连接！");

  // A folder in its place: reported like a missing bank, not an abort.
  std::filesystem::remove(dir / "霁川题库.txt");
  // A directory where the file should be makes the read fail; the load reports it like a missing
  // bank.
  std::filesystem::create_directories(dir / "霁川题库.txt");
  EXPECT_FALSE(loadQuestionBank());
  EXPECT_EQ(mainForm().get("状态条1").items[1], "加载题库失败,无法进行迷之岛答题哦");
  std::filesystem::remove_all(dir);
}

TEST_F(ShellTest, TrayModeHidesAndRestoresTheMainWindow) {
  Form& main = mainForm();
  main.setVisible(true);
  // In tray mode the main window is hidden rather than minimized, the tray icon appears with its
  // tooltip text, and exactly one box tells the player how to return.
  runtime().events.dispatch({kMainForm, "托盘", EventKind::Click});
  EXPECT_FALSE(main.state().visible);
  EXPECT_FALSE(main.state().minimized);
  EXPECT_TRUE(main.visible("托盘图标"));
  EXPECT_EQ(main.text("托盘图标"), "岚朵王国霁川挂机助手 用户【】,双击左键打开。");
  ASSERT_EQ(desk->boxes().size(), 1u);
  EXPECT_EQ(desk->boxes()[0].text, "已打开最小化托盘,双击图标可重新打开哦。");
  EXPECT_EQ(desk->boxes()[0].title, "提示");

  // A right click on the icon only shows a box; the window stays hidden.
  runtime().events.dispatch({kMainForm, "托盘图标", EventKind::RightClick});
  EXPECT_EQ(desk->boxes().back().text, "操作无效,请重新点击。");
  EXPECT_FALSE(main.state().visible);

  runtime().events.dispatch({kMainForm, "托盘图标", EventKind::DoubleClick});
  EXPECT_TRUE(main.state().visible);
  EXPECT_TRUE(main.visible("托盘图标"));  // stays until shutdown
  EXPECT_EQ(main.get("状态条1").items[1], "成功关闭托盘模式");

  // Closing the login form calls the exit hook with 0 and removes the tray icon.
  runtime().events.dispatch({kLoginForm, "", EventKind::Close});
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(main.visible("托盘图标"));
}

// Without a notification area there is no icon to come back by: the window is minimized
// instead of hidden, and the player is told.
TEST_F(ShellTest, TrayButtonWithoutATrayMinimizesTheWindow) {
  // The recording desktop now reports no notification area, so the tray button takes the minimize
  // path.
  desk->setSystemTray(false);
  Form& main = mainForm();
  main.setVisible(true);
  runtime().events.dispatch({kMainForm, "托盘", EventKind::Click});
  EXPECT_TRUE(main.state().visible);
  EXPECT_TRUE(main.state().minimized);
  EXPECT_FALSE(main.visible("托盘图标"));
  ASSERT_EQ(desk->boxes().size(), 1u);
  EXPECT_EQ(desk->boxes()[0].text, "系统没有托盘区,无法最小化到托盘,窗口已最小化到任务栏。");
  EXPECT_EQ(desk->boxes()[0].title, "提示");

  // A tray that appears later: hidden while minimized, the double click brings it back normal.
  desk->setSystemTray(true);
  runtime().events.dispatch({kMainForm, "托盘", EventKind::Click});
  EXPECT_FALSE(main.state().visible);
  runtime().events.dispatch({kMainForm, "托盘图标", EventKind::DoubleClick});
  EXPECT_TRUE(main.state().visible);
  EXPECT_FALSE(main.state().minimized);
}

TEST_F(ShellTest, LoginPageAddressCarriesItsQueryInOrder) {
  DeploymentConfig c;
  c.qqLogin = "http://q.example";
  c.gameWeb = "http://g.example:81";
  // The query keeps a fixed order; gameWeb appears percent-encoded twice, in s_url and inside
  // qlogin_param after u1=, so ":" becomes %3A, "/" %2F and "=" %3D.
  EXPECT_EQ(loginPageUrl(c),
            "http://q.example/cgi-bin/login?link_target=blank&appid=37000201&hide_title_bar=1"
            "&s_url=http%3A%2F%2Fg.example%3A81%2Fiframe.html&f_url=loginerroralert"
            "&target=parent&qtarget=parent&qlogin_jumpname=jump"
            "&qlogin_param=u1%3Dhttp%3A%2F%2Fg.example%3A81%2Fiframe.html&css=");
}

TEST_F(ShellTest, DeploymentIniOverridesDefaults) {
  auto path = std::filesystem::temp_directory_path() / ("jc-" + std::to_string(::getpid()) + ".ini");
  std::ofstream(path) << "[game]\ngatewayA=10.0.0.1\nport=4443\n[web]\ngameWeb=http://h:1/a,b\n";
  DeploymentConfig c;
  std::string error;
  ASSERT_TRUE(c.load(path.string(), &error)) << error;
  EXPECT_EQ(c.gatewayA, "10.0.0.1");
  EXPECT_EQ(c.gatewayB, "127.0.0.1");
  EXPECT_EQ(c.port, 4443);
  EXPECT_EQ(c.gameWeb, "http://h:1/a,b");
  std::filesystem::remove(path);
  EXPECT_FALSE(c.load(path.string(), &error));
}

TEST(QtSetup, DisplayIsFoundOrNeedlessBeforeQtStarts) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;  // QT_QPA_PLATFORM
    const char* argument;  // "-platform X"
    bool windows;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, false}, {":0", nullptr, nullptr, nullptr, true},
      {nullptr, "wayland-0", nullptr, nullptr, true}, {nullptr, nullptr, "offscreen", nullptr, true},
      {nullptr, nullptr, "minimal", nullptr, true},  {nullptr, "wayland-0", "xcb", nullptr, false},
      {":0", nullptr, "wayland", nullptr, false},    {nullptr, nullptr, nullptr, "offscreen", true},
      {nullptr, nullptr, "xcb", "vnc", true},
  };
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::optional<std::string>> saved;
  // The three variables are saved here and restored after the cases so later tests see the
  // environment unchanged.
  for (const char* n : names) saved.push_back(getenv(n) ? std::optional<std::string>(getenv(n)) : std::nullopt);
  for (const Case& c : cases) {
    const char* values[] = {c.display, c.wayland, c.platform};
    for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    std::vector<std::string> args = {"jcgj"};
    if (c.argument) args = {"jcgj", "-platform", c.argument};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // A platform that needs no display (offscreen, minimal) passes alone; xcb with only a Wayland
    // socket or wayland with only DISPLAY fails; a -platform argument outweighs QT_QPA_PLATFORM,
    // so xcb with vnc passes.
    EXPECT_EQ(haveDisplay(int(argv.size()), argv.data()), c.windows)
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
        << (c.platform ? c.platform : "-") << " " << (c.argument ? c.argument : "-");
  }
  for (int i = 0; i < 3; ++i) saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
}

TEST(QtSetup, StandardButtonsReadChinese) {
  ASSERT_TRUE(installQtChinese()) << "qtbase_zh_CN.qm not found (package qt6-translations-l10n)";
  const std::pair<const char*, const char*> texts[] = {
      {"OK", "确定"}, {"Cancel", "取消"}, {"Open", "打开"}, {"Save", "保存"}};
  for (const auto& [english, chinese] : texts)
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", english).toStdString(), chinese);
}

}  // namespace
}  // namespace jc

int main(int argc, char** argv) {
  // The application object is made before any test runs because the tests rely on its event loop,
  // QTimer, processEvents and translate.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
