// Chat, teleport and time freeze: the frames their controls send and what the status line says.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/codec.h"
#include "core/session.h"
#include "session/chat_teleport.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/player_status.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "support/fresh_program.h"

namespace jc {
namespace {

// Every chat frame starts with this head and every teleport frame with the one below; both end in
// 00BC614E, the uinHex set in SetUp.
const std::string kChatHead = "952700000003245700BC614E";
const std::string kTeleportHead = "952700000003000400BC614E000000000000000A";

// Each test gets a fresh program with the dispatcher, player status and chat/teleport installed, a
// logged-in uin and the current map 0090 (144, 大剧院). wire records what is sent, and its get() also
// lists pauses as pause <ms>.
class ChatTeleportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freshProgram();
    installDispatcher(runtime());
    installPlayerStatus(runtime());
    installChatTeleport(runtime());
    sessionState().session.update([](Session& s) {
      s.uin = "12345678";
      s.uinHex = "00BC614E";
    });
    sessionState().map.set({"0090", "144", "大剧院"});
    wire = recordWire();
  }
  void TearDown() override { leaveProgram(); }

  static void click(const std::string& control, EventKind kind = EventKind::Click) {
    runtime().events.dispatch({kMainForm, control, kind});
  }
  // Pane 1 of the status bar, where these features report.
  static std::string pane1() { return mainForm().get("状态条1").items.at(1); }

  std::shared_ptr<Wire> wire;
};

TEST_F(ChatTeleportTest, ChatBodyIsChannelThenText) {
  // The body is 08, the channel, 12, the one-byte text length and then the text: 4 + 3 = 7 bytes
  // for abc, hence 00000007.
  EXPECT_TRUE(sendChat("abc", 2));
  EXPECT_EQ(wire->frames(), std::vector<std::string>{kChatHead + "0000002D00000007" + "08021203616263"});
  EXPECT_EQ(pane1(), "发送消息完成!");

  // 127 UTF-8 bytes still fit the one-byte lengths: 0x7F text bytes, body 0x83.
  wire->log.clear();
  const std::string longest(127, 'x');
  EXPECT_TRUE(sendChat(longest, 0));
  EXPECT_EQ(wire->frames(),
            std::vector<std::string>{kChatHead + "0000002D00000083" + "0800127F" + bytesToHex(longest)});
}

TEST_F(ChatTeleportTest, OverLongChatIsRefusedNotCorrupted) {
  // 128 ASCII bytes, and 43 Chinese characters (129 UTF-8 bytes in only 43 characters).
  for (const std::string& text : {std::string(128, 'x'), [] {
         std::string s;
         for (int i = 0; i < 43; ++i) s += "霁";
         return s;
       }()}) {
    // The pane is cleared first, so each text's refusal is seen afresh.
    setStatus("");
    EXPECT_FALSE(sendChat(text, 1));
    EXPECT_EQ(pane1(), "喊话内容过长(最多127字节)");
  }
  // The button path checks the same 127-byte limit before anything is sent.
  mainForm().setText("喊话1内容", std::string(200, 'y'));
  click("喊话1");
  EXPECT_EQ(pane1(), "喊话内容过长(最多127字节)");
  EXPECT_TRUE(wire->frames().empty());
}

TEST_F(ChatTeleportTest, SendButtonsUseTheirTextAndChannel) {
  // Index 3 of 喊话_fs1 puts 03 in the channel byte.
  mainForm().setSelected("喊话_fs1", 3);
  click("喊话2");
  const std::string text = "霁川挂机助手！一款宠物升级、刷物品、周活动于一体的辅助。百度【霁川辅助】";
  // Both lengths come from the fixed text's UTF-8 size: two hex digits for the text length, and
  // text + 4 in eight hex digits for the body.
  const std::string n = padZeros(convertRadix(std::to_string(text.size()), 10, 16), 2);
  const std::string bodyLength = padZeros(convertRadix(std::to_string(text.size() + 4), 10, 16), 8);
  EXPECT_EQ(wire->frames(),
            std::vector<std::string>{kChatHead + "0000002D" + bodyLength + "080312" + n + bytesToHex(text)});

  wire->log.clear();
  mainForm().setText("喊话1内容", "hi");
  click("喊话1");  // 喊话_fs shows 附近喊话: channel 0
  EXPECT_EQ(wire->frames(), std::vector<std::string>{kChatHead + "0000002D00000006" + "080012026869"});
}

TEST_F(ChatTeleportTest, RepeatLoopSendsUntilClickedAgain) {
  clock().setScaled(0.002);  // 3.5 s become 7 ms
  mainForm().setText("喊话1内容", "a");
  // The first click starts the loop, relabels this button and disables the other repeat button; a
  // second click ends the loop.
  click("自动喊话1");
  // Polls up to 1000 × 5 ms = 5 s and returns whether done came true.
  auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return wire->frames().size() >= 3; }));
  EXPECT_EQ(mainForm().text("自动喊话1"), "停止发送消息1");
  EXPECT_FALSE(mainForm().enabled("自动喊话2"));

  click("自动喊话1");
  ASSERT_TRUE(waitFor([] { return mainForm().enabled("自动喊话2"); }));
  EXPECT_EQ(mainForm().text("自动喊话1"), "自动发送消息1");
  // Two snapshots 50 ms apart must match: with 7 ms pauses, a loop still running would have added
  // entries.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto log = wire->get();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(wire->get().size(), log.size()) << "the loop has ended";

  // Frames and 3.5 s pauses alternate, every frame the one-letter chat on channel 0.
  ASSERT_GE(log.size(), 6u);
  for (std::size_t i = 0; i < log.size(); ++i)
    EXPECT_EQ(log[i], i % 2 ? "pause 3500" : kChatHead + "0000002D00000005" + "0800120161") << i;
}

TEST_F(ChatTeleportTest, AdvertTwiceOnEachTickWithAGrowingPeriod) {
  // The timer starts at 60000 ms and each tick adds 600000: 60000 → 660000 → 1260000.
  mainForm().update("时钟1", [](ControlState& s) { s.timerMs = 60000; });
  click("时钟1", EventKind::Tick);
  const std::string advert = bytesToHex(advertText());
  // With 52 advert bytes the body is 2 + 2 + 52 = 56, which is the 00000038 in both frames.
  ASSERT_EQ(advertText().size(), 52u);
  EXPECT_EQ(wire->frames(), (std::vector<std::string>{kChatHead + "00000196000000380800" + "1234" + advert,
                                                      kChatHead + "00001196000000380801" + "1234" + advert}));
  EXPECT_EQ(mainForm().get("时钟1").timerMs, 660000);
  click("时钟1", EventKind::Tick);
  EXPECT_EQ(mainForm().get("时钟1").timerMs, 1260000);

  // Switched off in 设置 (on by default), a tick sends nothing.
  EXPECT_TRUE(mainForm().checked("定时广告"));
  mainForm().setChecked("定时广告", false);
  // sent counts the frames so far, so a frame sent by the extra tick would show.
  const std::size_t sent = wire->frames().size();
  click("时钟1", EventKind::Tick);
  EXPECT_EQ(wire->frames().size(), sent);
}

// Map text is a number, an optional :name and an optional [旧] mark. The number becomes four hex
// digits after the current map's 0039, and the frame's last digit changes with the map and the
// mark as the cases list. Numbers above 65535, negative numbers and an empty box are refused with
// a status and no frame.
TEST_F(ChatTeleportTest, TeleportButton) {
  struct Case {
    const char* text;
    std::string frame;  // empty: nothing sent
    const char* status;
  };
  const std::vector<Case> cases = {
      {"144:大剧院", kTeleportHead + "0039" + "0090" + "00000000000" + "1", ""},
      {"26:海底迷宫", kTeleportHead + "0039" + "001A" + "00000000000" + "3", ""},
      {"26:海底迷宫[旧]", kTeleportHead + "0039" + "001A" + "00000000000" + "2", ""},
      {"10:旧城", kTeleportHead + "0039" + "000A" + "00000000000" + "2", ""},
      {"10:旧城[旧]", kTeleportHead + "0039" + "000A" + "00000000000" + "1", ""},
      {"65535", kTeleportHead + "0039" + "FFFF" + "00000000000" + "1", ""},
      // read like any number box: blanks and a sign before the digits
      {" 144:大剧院", kTeleportHead + "0039" + "0090" + "00000000000" + "1", ""},
      {"+59:雷霆峡谷", kTeleportHead + "0039" + "003B" + "00000000000" + "1", ""},
      {"\t26:海底迷宫[旧]", kTeleportHead + "0039" + "001A" + "00000000000" + "2", ""},
      {"", "", "请输入编号后,再继续操作"},
      {"65536:太远", "", "地图编号无效,请重新输入"},
      {"-59:雷霆峡谷", "", "地图编号无效,请重新输入"},
      {"99999999999:太远", "", "地图编号无效,请重新输入"},
  };
  for (const Case& c : cases) {
    // Re-running SetUp gives each case a fresh program and an empty wire; the current map is then
    // set to 0039, so it appears as the map left.
    SetUp();
    sessionState().map.set({"0039", "57", "宠物医院"});
    mainForm().setText("瞬移地图", c.text);
    click("瞬移");
    EXPECT_EQ(wire->frames(), c.frame.empty() ? std::vector<std::string>{} : std::vector{c.frame}) << c.text;
    EXPECT_EQ(pane1(), c.status) << c.text;
    // previousMapHex takes the map left only when a frame actually went out.
    EXPECT_EQ(sessionState().previousMapHex.get(), c.frame.empty() ? "" : "0039") << c.text;
    // The button is enabled again whether or not anything was sent.
    EXPECT_TRUE(mainForm().enabled("瞬移"));
  }
}

TEST_F(ChatTeleportTest, TeleportBeforeLogInSendsNothing) {
  // With no uinHex the player counts as not in the game.
  sessionState().session.update([](Session& s) { s.uinHex.clear(); });
  click("瞬移");
  EXPECT_TRUE(wire->frames().empty());
  EXPECT_EQ(pane1(), "对不起,你尚未进入游戏,请进入游戏后操作");
  EXPECT_TRUE(mainForm().enabled("瞬移"));
}

// Before the server has told the current map (no log-in reply yet) a teleport frame would
// go out two bytes short: nothing is sent, and nothing is recorded as left.
TEST_F(ChatTeleportTest, TeleportWithoutACurrentMapSendsNothing) {
  sessionState().map.set({});
  EXPECT_FALSE(hasCurrentMap());
  EXPECT_FALSE(teleport(57));
  mainForm().setText("瞬移地图", "144:大剧院");
  click("瞬移");
  mainForm().setSelected("快捷地图", 0);
  click("快捷瞬移");
  EXPECT_TRUE(wire->frames().empty());
  EXPECT_EQ(sessionState().previousMapHex.get(), "");

  // Cleared so the check below sees this click's own status.
  setStatus("");
  click("瞬移");
  EXPECT_EQ(pane1(), kNoCurrentMap);
  EXPECT_TRUE(mainForm().enabled("瞬移"));

  // With a map set again, the same call sends from 0039 to 0090, which is 144.
  sessionState().map.set({"0039", "57", "宠物医院"});
  EXPECT_TRUE(teleport(144));
  EXPECT_EQ(wire->frames(), std::vector<std::string>{kTeleportHead + "0039" + "0090" + "00000000000" + "1"});
}

TEST_F(ChatTeleportTest, KeyReleaseSelectsTheFirstMatchingMapAfterAPause) {
  // Items are searched in list order: the first one containing 大剧 is index 2, 144:大剧院, although
  // 145:大剧院后台 matches too.
  mainForm().setItems("瞬移地图", {"1:新手村", "44:云雾镇", "144:大剧院", "145:大剧院后台"});
  mainForm().setText("瞬移地图", "大剧");
  click("瞬移地图", EventKind::KeyUp);
  // The search starts after a single pause of 1900 ms.
  EXPECT_EQ(wire->get(), std::vector<std::string>{"pause 1900"});
  EXPECT_EQ(mainForm().selected("瞬移地图"), 2);
  EXPECT_EQ(mainForm().text("瞬移地图"), "144:大剧院");

  // Text matching nothing leaves the earlier selection at 2 and the typed text as it is.
  mainForm().setText("瞬移地图", "无此地");
  click("瞬移地图", EventKind::KeyUp);
  EXPECT_EQ(mainForm().selected("瞬移地图"), 2);
  EXPECT_EQ(mainForm().text("瞬移地图"), "无此地");

  wire->log.clear();
  mainForm().setText("瞬移地图", "");
  click("瞬移地图", EventKind::KeyUp);
  EXPECT_TRUE(wire->get().empty()) << "no pause for an empty text";
}

// Text from an input method arrives as an edit with no key release; a typed key brings an
// edit and then, while the search waits, its release. Either way one edit starts one search.
TEST_F(ChatTeleportTest, EditingTheMapTextSearchesOncePerEdit) {
  struct Case {
    const char* name;
    EventKind first;
    bool releaseWhileWaiting;
  };
  const Case cases[] = {
      {"input method", EventKind::Change, false},
      {"typed key", EventKind::Change, true},
      {"key that edits nothing", EventKind::KeyUp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    bool release = c.releaseWhileWaiting;
    // The observer logs each pause into the wire and, in the typed-key case, clicks KeyUp inside
    // the first pause; std::exchange clears the flag so this happens once.
    clock().setPauseObserver([&, w = wire](int64_t ms) {
      w->add("pause " + std::to_string(ms));
      if (std::exchange(release, false)) click("瞬移地图", EventKind::KeyUp);
    });
    mainForm().setItems("瞬移地图", {"1:新手村", "44:云雾镇", "144:大剧院", "145:大剧院后台"});
    mainForm().setText("瞬移地图", "大剧");
    click("瞬移地图", c.first);
    // false shows the pause ran and the nested release was delivered.
    EXPECT_FALSE(release);
    // There is one pause in every case, so the release arriving mid-wait starts no second search.
    EXPECT_EQ(wire->get(), std::vector<std::string>{"pause 1900"});
    EXPECT_EQ(mainForm().selected("瞬移地图"), 2);
    EXPECT_EQ(mainForm().text("瞬移地图"), "144:大剧院");
  }
}

// Quick and treasure buttons teleport from the current map 0090 to the target fixed for the chosen
// index, and send nothing with no selection (-1). 快捷瞬移 writes 地图瞬移完成 even then, while 瞬移至 writes
// no status.
TEST_F(ChatTeleportTest, QuickAndTreasureTeleports) {
  struct Case {
    const char* combo;
    const char* button;
    int selected;
    std::string target;  // empty: nothing sent
    const char* status;
  };
  const std::vector<Case> cases = {
      {"快捷地图", "快捷瞬移", 0, "003B", "地图瞬移完成"},  {"快捷地图", "快捷瞬移", 6, "0131", "地图瞬移完成"},
      {"快捷地图", "快捷瞬移", 7, "0171", "地图瞬移完成"},  {"快捷地图", "快捷瞬移", -1, "", "地图瞬移完成"},
      {"挖宝地图", "瞬移至", 0, "007E", ""},               {"挖宝地图", "瞬移至", 3, "0094", ""},
      {"挖宝地图", "瞬移至", -1, "", ""},
  };
  for (const Case& c : cases) {
    // Fresh per case, so each frame starts from map 0090 and the wire holds only this click.
    SetUp();
    mainForm().setSelected(c.combo, c.selected);
    click(c.button);
    const std::vector<std::string> expected =
        c.target.empty() ? std::vector<std::string>{}
                         : std::vector{kTeleportHead + "0090" + c.target + "00000000000" + "1"};
    EXPECT_EQ(wire->frames(), expected) << c.button << " " << c.selected;
    EXPECT_EQ(pane1(), c.status);
    EXPECT_TRUE(mainForm().enabled(c.button));
  }
}

TEST_F(ChatTeleportTest, TimeFreezeSendsOnEveryClick) {
  // Each click sends one frame, and the checkbox's state at the click decides its last byte: 01
  // when checked, 00 when not.
  const std::string head = "952700000003008D00BC614E0000002F00000002";
  mainForm().setChecked("定格", true);
  click("定格");
  EXPECT_EQ(pane1(), "成功开启时间定格哦！开启后将不占用在线时间哦！");
  mainForm().setChecked("定格", false);
  click("定格");
  EXPECT_EQ(pane1(), "你已经关闭时间定格功能,关闭后在线时间会减少哦！");
  mainForm().setChecked("定格", true);
  click("定格");
  EXPECT_EQ(wire->frames(), (std::vector<std::string>{head + "0801", head + "0800", head + "0801"}));
}

}  // namespace
}  // namespace jc
