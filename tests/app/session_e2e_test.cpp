// The whole program, headless, against the stand-in: log in through the browser path, then
// what the server saw on the wire and what the player sees.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/codec.h"
#include "program_run.h"
#include "standin/standin.h"

namespace jc {
namespace {

class SessionE2E : public ProgramRun {};

std::string hexOf(const std::string& ascii) { return bytesToHex(ascii); }

TEST_F(SessionE2E, LoginShowsTheCharacterAndSendsTheFollowUps) {
  start();
  // The title and the labels come with the server's replies: wait for them, never assert
  // them the moment the window shows.
  Outcome r = run(R"(waitfor 30000 @main visible
waitfor 30000 @main title "岚朵王国霁川挂机助手  当前用户QQ[12345678] 当前服务器[79] 地图： 大剧院 （144）"
assert @login gone
waitstatus 3 "在线时间:" 30000
form main
waitfor 30000 人物z text "520"
waitfor 30000 瞬移地图 text "144:大剧院"
)");
  ASSERT_EQ(r.code, 0) << r.err;

  ASSERT_TRUE(server->waitForFrames(5, std::chrono::seconds(30)));
  const auto f = frames();
  const std::string uinHex = "00BC614E";  // 12345678
  // The log-in frame: server 79 is 004F, then the 64 key characters as hex.
  EXPECT_EQ(f[0], "9527000000030001" + uinHex + "0000000000000042004F" +
                      hexOf(server->scenario().effectiveAngelKey()));
  EXPECT_EQ(f[1], "9527000000030015" + uinHex + "0000001C00000004" + uinHex);
  EXPECT_EQ(f[2], "9527000000030033" + uinHex + "0000000000000000");
  EXPECT_EQ(f[3], "95270000000B0069" + uinHex + "000000000000000400000000");
  // The second backpack request follows 20 ms later; the character reply, handled inside that
  // pause, may send its online-time request first.
  EXPECT_NE(std::find(f.begin() + 4, f.end(), f[3]), f.end());

  // The gateway header came first on the connection, with the zone host of server 79.
  bool header = false;
  for (const auto& e : server->events())
    if (e.kind == standin::Event::Kind::Gateway) header = e.data.find("3") != std::string::npos;
  EXPECT_TRUE(header);
}

// The same login through the real web engine: cookies reach the web client from its store.
TEST_F(SessionE2E, LoginThroughTheRealBrowser) {
  start();
  Outcome r = run(R"(waitfor 60000 @main visible
waitfor 30000 @main title "岚朵王国霁川挂机助手  当前用户QQ[12345678] 当前服务器[79] 地图： 大剧院 （144）"
waitstatus 3 "在线时间:" 30000
)",
                  {}, true);
  ASSERT_EQ(r.code, 0) << r.err;
  // Qt's and Chromium's chatter stays off stderr unless --debug is given.
  EXPECT_EQ(r.err, "");
  // The key request carried the cookies the QQ login page set in the browser.
  bool keyed = false;
  for (const auto& e : server->events())
    if (e.target.rfind("/fcgi-bin/login2", 0) == 0) keyed = e.cookie.find("skey=") != std::string::npos;
  EXPECT_TRUE(keyed);
}

// After the login the program holds no web engine: the login window's process has ended
// with its browser processes, and the program itself never mapped the engine.
TEST_F(SessionE2E, NoWebEngineStaysAfterTheLogin) {
#ifndef JC_PROGRAM_HAS_WINDOWS
  GTEST_SKIP() << "built without windows";
#endif
  start();
  std::ofstream(dir / "script.txt") << "waitfor 60000 @main visible\n"
                                       "waitstatus 3 \"在线时间:\" 30000\n"
                                       "wait 600000\n";
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(JC_PROGRAM, {"--config", QString::fromStdString((dir / "deploy.ini").string()), "--drive",
                       QString::fromStdString((dir / "script.txt").string())});
  ASSERT_TRUE(p.waitForStarted());
  const std::string proc = "/proc/" + std::to_string(p.processId());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto children = [&] {
    std::string all;
    for (const auto& t : fs::directory_iterator(proc + "/task")) all += slurp(t.path() / "children");
    return all.find_first_not_of(" \n") == std::string::npos ? std::string() : all;
  };
  // The login window's process runs while the login lasts.
  bool hadChild = false;
  std::string out;
  for (int i = 0; i < 900 && out.find("在线时间:") == std::string::npos; ++i) {
    hadChild |= !children().empty();
    p.waitForReadyRead(100);
    out += p.readAllStandardOutput().toStdString();
  }
  ASSERT_NE(out.find("在线时间:"), std::string::npos) << out << p.readAllStandardError().toStdString();
  EXPECT_TRUE(hadChild);
  std::string left = children();
  for (int i = 0; i < 300 && !left.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    left = children();
  }
  EXPECT_EQ(left, "");
  const std::string maps = slurp(proc + "/maps");
  EXPECT_NE(maps.find("libQt6Widgets"), std::string::npos);  // it is the windowed program
  EXPECT_EQ(maps.find("WebEngine"), std::string::npos);
  p.kill();
  p.waitForFinished();
}

// The login window shown by its own process answers the driver as before: the server number
// set in the model, a picture of the window, and closing it ends the program with 0.
TEST_F(SessionE2E, TheLoginWindowInItsOwnProcessIsDrivenAsBefore) {
#ifndef JC_PROGRAM_HAS_WINDOWS
  GTEST_SKIP() << "built without windows";
#endif
  start({}, false);  // the QQ page waits for a user who never logs in
  const fs::path shot = dir / "login.png";
  Outcome r = run("waitfor 30000 @login visible\n"
                  "form login\n"
                  "set 服务器编号 80\n"
                  "waitfor 30000 超文本浏览框1 contains \"appid=37000201\"\n"
                  "screenshot @login " + shot.string() + "\n"
                  "assert 服务器编号 text \"80\"\n"
                  "close login\n"
                  "wait 60000\n",
                  {}, true);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // A PNG of the window's size: width and height are the IHDR's first two big-endian words.
  std::ifstream png(shot, std::ios::binary);
  std::string head(24, '\0');
  ASSERT_TRUE(png.read(head.data(), 24));
  auto word = [&](int at) {
    return (unsigned char)head[at] << 24 | (unsigned char)head[at + 1] << 16 |
           (unsigned char)head[at + 2] << 8 | (unsigned char)head[at + 3];
  };
  EXPECT_EQ(head.substr(1, 3), "PNG");
  EXPECT_EQ(word(16), 446);
  EXPECT_EQ(word(20), 217);
}

// The log-in reply is handled after the main window has loaded the question bank and opened,
// so its text is what pane 1 ends on.
TEST_F(SessionE2E, LoginReplyHasTheLastWordOnTheStatusLine) {
  struct Case {
    bool vip;
    standin::Refusal refusal;
    const char* status;
  };
  const Case cases[] = {{true, standin::Refusal::None, "登录成功-VIP用户"},
                        {false, standin::Refusal::None, "登录成功-非VIP用户"},
                        {true, standin::Refusal::Full, "房间已满，正在重新尝试"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    standin::Scenario s;
    s.vip = c.vip;
    s.refusal = c.refusal;
    start(s);
    Outcome r = run("waitfor 30000 @main visible\n"
                    "waitstatus 1 \"" + std::string(c.status) + "\" 10000\n"
                    "wait 1500\n"
                    "assert 状态条1 pane 1 \"" + c.status + "\"\n");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    server->stop();
  }
}

// However the server's writes cut the stream, every frame reaches its handler whole.
TEST_F(SessionE2E, EveryReplyArrivesWhateverTheDelivery) {
  const std::pair<standin::Delivery, const char*> modes[] = {
      {standin::Delivery::Split, "split"},
      {standin::Delivery::Merged, "merged"},
      {standin::Delivery::Bytes, "bytes"}};
  for (const auto& [mode, name] : modes) {
    SCOPED_TRACE(name);
    standin::Scenario s;
    s.delivery = mode;
    s.onlineSecondsBase = 7260;  // 2 h 1 min
    start(s);
    Outcome r = run(R"(waitfor 30000 @main visible
waitstatus 1 "登录成功-VIP用户" 10000
waitfor 10000 @main title "岚朵王国霁川挂机助手  当前用户QQ[12345678] 当前服务器[79] 地图： 大剧院 （144）"
form main
waitfor 10000 人物b text "8888"
waitfor 10000 人物名称 text "霁川测试"
waitstatus 3 "在线时间:2小时1分" 10000
waitfor 10000 一号技能 text "寒冰箭"
click 开始刷级
waitstatus 2 "进入战斗状态" 10000
waitstatus 1 "战斗胜利!本次战斗获得经验:1234" 10000
click 停止刷级
waitstatus 1 "智能刷级已经停止..." 20000
)", {"--time-scale", "0.2"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    server->stop();
  }
}

TEST_F(SessionE2E, RefusedLoginEndsWithItsMessageBox) {
  standin::Scenario s;
  s.refusal = standin::Refusal::TooFrequent;
  start(s);
  Outcome r = run("wait 60000\n", {"--time-scale", "0.01"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("[消息框] 操作失败(进入服务武器次数过多)"), std::string::npos) << r.out;
}

// The game page never answers: headless, the run ends after the request's time-out with a
// message on stdout and the failed connection's exit code, instead of waiting for ever.
TEST_F(SessionE2E, SilentGamePageEndsTheHeadlessLogIn) {
  standin::Scenario s;
  s.webFault = standin::WebFault::Silent;
  s.webFaultPrefix = "/iframe.html";
  s.webDelayMs = 600000;
  start(s);
  // The script would wait 12 s; the 90 s time-out is 1.8 s at this scale.
  Outcome r = run("wait 600000\n", {"--time-scale", "0.02"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("[消息框] 提示: 登录页面没有响应,与服务器连接失败"), std::string::npos) << r.out;
}

// onscreen asks the real windows: a control on another page is not on screen; the main window
// does not get smaller than its pages need, so shrinking it cuts nothing off.
TEST_F(SessionE2E, OnscreenResizeAndMaximizeOnTheRealWindows) {
#ifndef JC_PROGRAM_HAS_WINDOWS
  GTEST_SKIP() << "built without windows";
#endif
  start();
  Outcome r = run(std::string(kLoggedIn) + R"(select 高级选择夹1 宠物区
resize @main 1000 700
waitfor 开始刷级 onscreen
select 高级选择夹1 首页
assert not 开始刷级 onscreen
resize @main 400 200
assert 开始录制 onscreen
assert 超级列表框1 onscreen
maximize @main
assert 开始录制 onscreen
)",
                  {"--time-scale", "0.1"}, true);
  EXPECT_EQ(r.code, 0) << r.out << r.err;

  r = run(std::string(kLoggedIn) + "assert 开始刷级 onscreen\n", {"--time-scale", "0.1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("onscreen needs the windows"), std::string::npos) << r.err;
}

TEST_F(SessionE2E, NewerVersionEndsThroughTheUpdateWindow) {
  standin::Scenario s;
  s.newestVersion = "1.0.5.0";
  start(s);
  Outcome r = run(R"(waitfor 30000 @update visible
assert @main hidden
form update
assertbox "辅助发现更新了,赶快下载更新吧！"
close update
wait 60000
)");
  EXPECT_EQ(r.code, 0) << r.err;
  // The login page was never asked for.
  for (const auto& e : server->events()) EXPECT_EQ(e.target.find("/cgi-bin/login?"), std::string::npos);
}

TEST_F(SessionE2E, ReconnectsWithFreshKeysWhenAutoConnectIsTicked) {
  start();
  Outcome r;
  std::thread program([&] {
    r = run(R"(waitfor 30000 @main visible
form main
tick 自动_连接
waitstatus 1 "正在重新连接中..." 20000
waitstatus 1 "登录成功-VIP用户" 20000
)");
  });
  ASSERT_TRUE(server->waitFor([&](const auto& ev) { return loginFrames(ev) == 1; },
                              std::chrono::seconds(30)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the tick lands first
  server->closeConnections();
  EXPECT_TRUE(server->waitFor([&](const auto& ev) { return loginFrames(ev) == 2; },
                              std::chrono::seconds(30)));
  program.join();
  EXPECT_EQ(r.code, 0) << r.err;
  int keyRequests = 0;
  for (const auto& e : server->events())
    if (e.target.rfind("/fcgi-bin/login2", 0) == 0) ++keyRequests;
  EXPECT_EQ(keyRequests, 2);
}

TEST_F(SessionE2E, SmartLevellingFightsUntilStopped) {
  start();
  Outcome r = run(R"(waitfor 30000 @main visible
form main
waitfor 10000 一号技能 text "寒冰箭"
click 开始刷级
assert 开始刷级 disabled
waitstatus 2 "进入战斗状态" 10000
waitstatus 2 "战斗胜利" 10000
waitstatus 1 "战斗胜利!本次战斗获得经验:1234" 10000
click 停止刷级
waitstatus 1 "智能刷级已经停止..." 20000
waitfor 5000 开始刷级 enabled
)", {"--time-scale", "0.2"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The stand-in saw the battle entered on the wire.
  bool entered = false;
  for (const auto& f : frames()) entered |= f.rfind("95270000000B0001", 0) == 0;
  EXPECT_TRUE(entered);
}

// Item farming on the tube: the result of each battle is handed in on the web, except the
// battle the stop came in; the keys are fetched afresh at the start.
TEST_F(SessionE2E, ItemFarmingHandsInUntilStopped) {
  start();
  Outcome r = run(R"(waitfor 30000 @main visible
form main
select 火焰喷发列表 火焰喷发刷水管
click 开始刷物
waitstatus 1 "正在第2次火焰喷发刷水管中..." 20000
click 停止刷物
waitstatus 1 "普通刷物已经停止,总共战斗:2次" 20000
waitfor 5000 开始刷物 enabled
assert 停止刷物 disabled
)", {"--time-scale", "0.2"});
  ASSERT_EQ(r.code, 0) << r.err;
  int keyRequests = 0, handIns = 0, entered = 0;
  for (const auto& e : server->events()) {
    keyRequests += e.target.starts_with("/fcgi-bin/login2");
    handIns += e.target.starts_with("/cgi-bin/rebuild_tube?cmd=3&unkown=" + server->scenario().skey + "&skey=&angel_uin=");
  }
  int skills = 0;
  for (const auto& f : frames()) {
    entered += f.starts_with("95270000000B0001") && f.find("02000C3730") != std::string::npos;
    skills += f.starts_with("95270000000B0003");
  }
  EXPECT_EQ(keyRequests, 2);  // the login's and the run's
  EXPECT_EQ(handIns, 1);
  EXPECT_EQ(entered, 2);
  // The stand-in ends each battle after the first skill: the ended flag skips the second turn.
  EXPECT_EQ(skills, 2);
}

// 岚朵币 farming from its page: the potion stock above the limit is sold before the first
// battle, the battles reach the server, the stop ends the run with its count.
TEST_F(SessionE2E, CoinFarmingSellsPotionsAndStops) {
  standin::Scenario s;
  s.potions = 600;
  start(s);
  Outcome r = run(R"(waitfor 30000 @main visible
form main
waitfor 30000 状态条1 paneshowed 1 "登录成功"
select 岚朵贝刷物 "乌龟-2[推荐]"
tick 是否自动卖药
click 开始刷岚朵币
waitfor 20000 状态条1 paneshowed 1 "正在第1次刷乌龟中..."
assert 当前药水数量 text "0"
assert 卖药总计 text "累计获得岚朵贝：1200"
assert 岚朵贝刷物 disabled
click 停止刷岚朵币
waitstatus 1 "刷岚朵币已经停止,总共战斗" 20000
waitfor 5000 开始刷岚朵币 enabled
assert 停止刷岚朵币 disabled
)", {"--time-scale", "0.2"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(server->scenario().potions, 0u);
  bool entered = false;
  for (const auto& f : frames()) entered |= f.rfind("95270000000B0001", 0) == 0 && f.find("0200027740") != std::string::npos;
  EXPECT_TRUE(entered);
}

}  // namespace
}  // namespace jc
