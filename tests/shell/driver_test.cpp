// The driver run in-process against the shell's windows: commands, assertions and their
// failure messages.
#include <gtest/gtest.h>

#include <QDateTime>
#include <atomic>
#include <iterator>
#include <sstream>
#include <thread>

#include "shell/driver.h"
#include "shell/runtime.h"
#include "shell/startup.h"
#include "shell/windows.h"
#include "support/pump.h"

namespace jc {
namespace {

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntime();
    clock().setVirtual();
    declareShellWindows(runtime().model);
    bindShellHandlers();
    desk = std::make_shared<RecordingDesktop>();
    runtime().desktop = desk;
    runtime().exit = [](int) {};
    mainForm().setVisible(true);
  }
  void TearDown() override { clock().setReal(); }

  // Runs `script` on a thread of its own, as the program does, while this (GUI) thread keeps
  // handling events. Returns the exit code; `error` gets the failure message.
  int drive(const std::string& script, std::string* error = nullptr) {
    std::vector<DriverCommand> cmds;
    std::string why;
    if (!parseDriverScript(script, &cmds, &why)) {
      if (error) *error = why;
      return 2;
    }
    std::atomic<bool> done{false};
    int code = -1;
    std::thread t([&] {
      Driver d(std::move(cmds), desk, out);
      code = d.run(&why);
      done = true;
    });
    waitUntil([&] { return done.load(); });
    t.join();
    if (error) *error = why;
    return code;
  }

  std::shared_ptr<RecordingDesktop> desk;
  std::ostringstream out;
};

TEST_F(DriverTest, EachWaitOfOnePeriodRunsExactlyOneTick) {
  mainForm().declare({ControlDecl{"刷新时间", Kind::Timer, ""},
                      ControlDecl{"计数", Kind::Label, "", "0"}});
  int ticks = 0;
  runtime().events.on(kMainForm, "刷新时间", EventKind::Tick, [&](const Event&) {
    mainForm().setText("计数", std::to_string(++ticks));
  });
  mainForm().update("刷新时间", [](ControlState& s) { s.timerMs = 30000; });
  std::string script;
  for (int n = 1; n <= 7; ++n)
    script += "wait 30000\nassert 计数 text " + std::to_string(n) + "\n";
  std::string error;
  EXPECT_EQ(drive(script), 0) << error;
  EXPECT_EQ(ticks, 7);
}

TEST_F(DriverTest, TimedOutWaitsShowEveryPaneAndTheTitle) {
  setStatus("房间已满，正在重新尝试");
  mainForm().setTitle("岚朵王国霁川挂机助手  当前用户QQ[12345678]");
  for (const char* script : {"waitstatus 2 \"战斗胜利\" 50\n", "waitfor 50 托盘 disabled\n",
                             "waitfor 50 not 托盘 enabled\n"}) {
    std::string error;
    EXPECT_EQ(drive(script, &error), 1) << script;
    EXPECT_NE(error.find("\n  window title: \"岚朵王国霁川挂机助手  当前用户QQ[12345678]\""
                         "\n  status panes: \"辅助状态:\" | \"房间已满，正在重新尝试\" | "
                         "\"未操作\" | \"在线时间：1小时55分\""),
              std::string::npos)
        << error;
  }
}

TEST_F(DriverTest, NegatedNumericAndHistoryAssertions) {
  Form& main = mainForm();
  main.declare({ControlDecl{"经验", Kind::Label, "", "本次战斗获得经验:1234"},
                ControlDecl{"闪现", Kind::Button, "", "闪现"},
                ControlDecl{"复制", Kind::Button, "", "复制"}});
  // A click that overwrites its own status at once, shows a box and copies a text.
  runtime().events.on(kMainForm, "闪现", EventKind::Click, [](const Event&) {
    setStatus("登录成功-VIP用户");
    setStatus("加载题库成功,可以答题哦！");
    messageBox("已打开最小化托盘", "提示");
  });
  runtime().events.on(kMainForm, "复制", EventKind::Click,
                      [](const Event&) { desktop().setClipboard(mainForm().text("经验")); });
  struct Case {
    const char* script;
    const char* failure;  // empty: the script passes
  };
  const Case cases[] = {
      {"assert not 经验 text x\nassert 经验 number 1234\nassert 经验 number > 1000\n"
       "assert 高级选择夹1 items >= 5\nassert not 状态条1 panenumber 2 >= 0\n"
       "assert 状态条1 panenumber 3 = 1\n",
       ""},
      {"assert not 经验 contains 1234\n",
       "line 1 (assert): expected not \"contains\" \"1234\"; found 经验: label"},
      {"assert 经验 number <= 1000\n", "line 1 (assert): expected \"number\" \"<=\" \"1000\""},
      {"assert 高级选择夹1 items != 5\n", "expected \"items\" \"!=\" \"5\""},
      {"assert 经验 number >> 5\n", "line 1 (assert): usage: number [OP] NUMBER"},
      // Changes since a line: a write of the same value is no change.
      {"set 服务器编号 81\nassert 服务器编号 changedsince 1\nassert not 标签1 changedsince 1\n"
       "set 服务器编号 81\nassert not 服务器编号 changedsince 4\n",
       ""},
      {"assert 服务器编号 changedsince 9\n", "changedsince needs a line that has run"},
      // A status overwritten within the same click can still be asserted.
      {"click 闪现\nassert 状态条1 pane 1 加载题库成功,可以答题哦！\n"
       "assert 状态条1 paneshowed 1 登录成功-VIP\nassert not 状态条1 paneshowed 1 房间已满\n"
       "assert 状态条1 paneshowed 1 登录成功 1\nassert not 状态条1 paneshowed 1 登录成功 3\n",
       ""},
      {"assert 状态条1 paneshowed 1 战斗胜利\n", "pane 1 showed:"},
      // The last box, and whether one came since a line.
      {"click 闪现\nassert @box title 提示\nassert @box contains 最小化\nassert @box count >= 1\n"
       "assert @box changedsince 1\nassert not @box changedsince 2\n",
       ""},
      {"assert @box title 警告\n", "found @box: count=2 last: title=\"提示\""},
      // The clipboard, set by the script or by a feature.
      {"set @clipboard 复制的字\nassert @clipboard text 复制的字\nclick 复制\n"
       "assert @clipboard contains 1234\n",
       ""},
      {"assert @clipboard text 复制的字\n", "found @clipboard: text=\"本次战斗获得经验:1234\""},
  };
  for (const Case& c : cases) {
    std::string error;
    const int code = drive(c.script, &error);
    if (*c.failure) {
      EXPECT_EQ(code, 1) << c.script;
      EXPECT_NE(error.find(c.failure), std::string::npos) << c.script << "\n" << error;
    } else {
      EXPECT_EQ(code, 0) << c.script << "\n" << error;
    }
  }
  EXPECT_EQ(desk->clipboard(), "本次战斗获得经验:1234");
}

TEST_F(DriverTest, PictureDigestTellsSizeAndContent) {
  // Pictures here are "w h" and then the RGB bytes.
  Driver::setPictureDecoder([](const std::string& bytes, int* w, int* h, std::string* rgb) {
    std::istringstream in(bytes);
    if (!(in >> *w >> *h) || in.get() != ' ') return false;
    rgb->assign(std::istreambuf_iterator<char>(in), {});
    return int(rgb->size()) == *w * *h * 3;
  });
  mainForm().declare(ControlDecl{"图片框", Kind::Picture, ""});
  auto show = [](const std::string& bytes) {
    mainForm().update("图片框", [&](ControlState& s) { s.picture = bytes; });
  };
  auto digest = [&] {
    out.str("");
    EXPECT_EQ(drive("print 图片框\n"), 0);
    const std::string text = out.str();
    return text.substr(text.find("picture=") + 8);
  };
  EXPECT_EQ(drive("assert 图片框 picture none\n"), 0);
  show("2 1 abcdef");
  const std::string first = digest();
  EXPECT_EQ(first.substr(0, 4), "2x1:");
  EXPECT_EQ(first.size(), 4 + 16 + 1u) << first;  // 16 hex digits and the line's end
  std::string error;
  EXPECT_EQ(drive("assert 图片框 picture 2x1\nassert not 图片框 picture none\n"
                  "assert 图片框 picture 2x1 " + first.substr(4, 16) + "\n", &error),
            0)
      << error;
  EXPECT_EQ(drive("assert 图片框 picture 1x2\n"), 1);
  show("2 1 abcdeg");  // one pixel differs
  EXPECT_NE(digest(), first);
  show("2 1 abc");
  EXPECT_EQ(digest(), "unreadable(7 bytes)\n");
  Driver::setPictureDecoder(nullptr);
}

// A sub-menu's item is chosen by its whole path; the event has that path and the item's index
// in the flat list. A sub-menu itself is no item.
TEST_F(DriverTest, MenuItemsOfSubMenusByTheirPath) {
  ControlDecl list{"列表", Kind::ListView, ""};
  list.menu = {"删除当前封包", "插入回血封包/VIP回血封包", "插入回血封包/岚朵币回血封包/宠物2回血封包"};
  mainForm().declare(list);
  std::vector<Event> seen;
  runtime().events.on(kMainForm, "列表", EventKind::MenuItem, [&](const Event& e) { seen.push_back(e); });
  std::string error;
  ASSERT_EQ(drive("menu 列表 \"插入回血封包/岚朵币回血封包/宠物2回血封包\"\n"
                  "menu 列表 插入回血封包/VIP回血封包\n", &error), 0) << error;
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[0].index, 2);
  EXPECT_EQ(seen[0].text, "插入回血封包/岚朵币回血封包/宠物2回血封包");
  EXPECT_EQ(seen[1].index, 1);
  EXPECT_EQ(seen[1].text, "插入回血封包/VIP回血封包");
  EXPECT_EQ(drive("menu 列表 插入回血封包\n", &error), 1);
  EXPECT_NE(error.find("列表 has no menu item \"插入回血封包\""), std::string::npos) << error;
}

// Row assertions on a long list read only the rows they need; a failure shows the first rows
// and says how many more there are, while `print` still shows every row.
TEST_F(DriverTest, LongListAssertionsAndTheirMessages) {
  mainForm().declare({"行表", Kind::ListView, ""});
  std::vector<ListRow> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back({{"r" + std::to_string(i), "x"}, i == 700});
  mainForm().setRows("行表", rows);
  std::string error;
  EXPECT_EQ(drive("assert 行表 rows = 1000\nassert 行表 rowticked 700\nassert not 行表 rowticked 699\n"
                  "assert 行表 cell 999 0 r999\nassert not 行表 cell 999 2 x\n", &error), 0) << error;
  EXPECT_EQ(drive("assert 行表 rows = 3\n", &error), 1);
  EXPECT_NE(error.find("rows=1000"), std::string::npos) << error;
  EXPECT_NE(error.find("\"r49\""), std::string::npos) << error;
  EXPECT_EQ(error.find("\"r50\""), std::string::npos) << error;
  EXPECT_NE(error.find("950 more rows"), std::string::npos) << error;
  ASSERT_EQ(drive("print 行表\n", &error), 0) << error;
  EXPECT_NE(out.str().find("\"r999\""), std::string::npos);
}

TEST_F(DriverTest, DoubleClickOnAListRow) {
  mainForm().declare({"行表", Kind::ListView, ""});
  mainForm().setRows("行表", {{{"a"}}, {{"b"}}, {{"c"}}});
  std::vector<std::pair<int, int>> seen;  // event index, current row at the event
  runtime().events.on(kMainForm, "行表", EventKind::DoubleClick,
                      [&](const Event& e) { seen.emplace_back(e.index, mainForm().currentRow("行表")); });
  std::string error;
  ASSERT_EQ(drive("dblclick 行表 2\n", &error), 0) << error;
  ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 2}}));
  EXPECT_EQ(drive("dblclick 行表 3\n", &error), 1);
  EXPECT_NE(error.find("no row 3"), std::string::npos) << error;
}

TEST_F(DriverTest, LocalTimeAndSeedCommands) {
  std::string error;
  ASSERT_EQ(drive("localtime \"2024-02-28 23:59:30\"\nseed 7\nwait 60000\n", &error), 0) << error;
  EXPECT_EQ(localNow(), QDateTime(QDate(2024, 2, 29), QTime(0, 0, 30)));
  std::vector<int> draws;
  for (int i = 0; i < 8; ++i) draws.push_back(randomInt(1, 1000));
  setRandomSeed(7);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(randomInt(1, 1000), draws[i]) << i;
  EXPECT_EQ(drive("localtime 2024-02-30\n", &error), 1);
  EXPECT_NE(error.find("not a time"), std::string::npos) << error;
  setLocalTime(QDateTime());
}

}  // namespace
}  // namespace jc

namespace jc {
namespace {

// A status text overwritten before the driver hears of the first write is still seen:
// another listener rewrites the pane from inside the first write's notification.
TEST_F(DriverTest, AStatusOverwrittenAtOnceIsStillSeen) {
  mainForm().declare({ControlDecl{"按钮", Kind::Button, "", "按钮"}});
  runtime().events.on(kMainForm, "按钮", EventKind::Click, [](const Event&) { setStatus("甲"); });
  bool rewritten = false;
  mainForm().subscribe([&](const std::string&, const std::string& control) {
    if (control == "状态条1" && !rewritten && mainForm().get("状态条1").items[1] == "甲") {
      rewritten = true;
      setStatus("乙");
    }
  });
  std::string error;
  EXPECT_EQ(drive("click 按钮\nassert 状态条1 paneshowed 1 \"甲\"\nwaitstatus 1 \"乙\" 1000\n", &error), 0) << error;
  EXPECT_TRUE(rewritten);
}

}  // namespace
}  // namespace jc
