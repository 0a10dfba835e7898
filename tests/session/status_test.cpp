// Player status: log-in result, character information, online time, battle progress and map
// changes, through the dispatcher as the server's chunks arrive; and the whole log-in against
// the stand-in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "session/chat_teleport.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/flags.h"
#include "session/player_status.h"
#include "session/traffic.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "standin/replies.h"
#include "standin/standin.h"
#include "support/fresh_program.h"
#include "support/pump.h"

namespace jc {
namespace {

namespace rp = standin::replies;

constexpr std::uint32_t kUin = 12345678;
// id:name lines separated by CRLF. 144 comes before 44, so a search for "44:" first matches inside
// "144:大剧院", which the MapChange test relies on.
const std::string kMapList = "1:新手村\r\n26:海底迷宫\r\n144:大剧院\r\n44:云雾镇\r\n5000:迷之岛\r\n";

// Each test dispatches server chunks straight into the dispatcher. The recorded wire collects the
// frames and pauses the program would send, in order, for the tests to compare.
class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // freshProgram() resets the program; the fixture keeps its desktop and its exit-code list to
    // check boxes and program ends.
    FreshProgram program = freshProgram();
    desk = program.desk;
    exits = program.exits;
    installDispatcher(runtime());
    installPlayerStatus(runtime());
    installChatTeleport(runtime());
    runtime().config.gameWeb = "http://127.0.0.1:1";  // nothing listens: the diamond request fails
    mainForm().setVisible(true);
    sessionState().session.update([](Session& s) {
      s.uin = "12345678";
      s.uinHex = "00BC614E";
    });
    sessionState().gameData.update([](GameData& g) { g.mapList = kMapList; });
    wire = recordWire();
  }
  void TearDown() override { leaveProgram(); }

  // Reads pane i of the status bar; at() throws if the pane does not exist.
  static std::string pane(int i) { return mainForm().get("状态条1").items.at(i); }

  std::shared_ptr<RecordingDesktop> desk;
  std::shared_ptr<std::vector<int>> exits;
  std::shared_ptr<Wire> wire;
};

// Each request carries 00BC614E, the hex form of uin 12345678 set in SetUp.
const std::string kCharacterRequest = "952700000003001500BC614E0000001C0000000400BC614E";
const std::string kOnlineRequest = "952700000003003300BC614E0000000000000000";
const std::string kBackpackRequest = "95270000000B006900BC614E000000000000000400000000";

// Frames too short for the positions a handler reads are ignored, not read past their end.
TEST_F(StatusTest, FramesCutShortAreIgnored) {
  standin::Scenario s;
  s.vip = false;
  // The login reply is cut to its first 243 characters. It must change neither the VIP flag nor
  // the server number, and must send nothing.
  const std::string login = rp::login(s, kUin, 79, 144);
  dispatchChunk(login.substr(0, 243));
  EXPECT_EQ(pane(1), "登录回复不完整,已忽略");
  const Session after = sessionState().session.get();
  EXPECT_EQ(after.vip, 0);
  EXPECT_EQ(after.serverNo, "");
  EXPECT_TRUE(wire->frames().empty());

  const std::string character = rp::character(s, kUin);
  dispatchChunk(character.substr(0, 235));
  EXPECT_EQ(mainForm().get("人物b").text, "");
  EXPECT_TRUE(wire->frames().empty());

  const std::string won = rp::battleResult(s, kUin, false);
  const std::size_t marker = won.find(rx::kVictory);
  ASSERT_NE(marker, std::string::npos);
  battleOver = false;
  // The battle result ends 39 characters past its victory marker, so the victory is not taken.
  // Pane 2 keeps its previous text until the whole frame arrives.
  dispatchChunk(won.substr(0, marker + 39));
  EXPECT_FALSE(battleOver);
  EXPECT_EQ(pane(2), "未操作");
  dispatchChunk(won);
  EXPECT_TRUE(battleOver);
}

TEST_F(StatusTest, SuccessfulLogInShowsThePlayerAndAsksForTheRest) {
  struct Case {
    bool vip;
    bool wrapped;
    const char* status;
    int healPolicy;
  };
  // VIP users get heal policy 0 and others get 2. The wrapped case checks that the login reply is
  // still found when it sits inside a wrapper frame.
  for (const Case c : {Case{true, false, "登录成功-VIP用户", 0}, Case{false, false, "登录成功-非VIP用户", 2},
                       Case{true, true, "登录成功-VIP用户", 0}}) {
    // SetUp runs again so each case starts with an empty wire and fresh session state.
    SetUp();
    standin::Scenario s;
    s.vip = c.vip;
    const std::string reply = rp::login(s, kUin, 79, 144);
    dispatchChunk(c.wrapped ? rp::wrap(kUin, reply) : reply);

    EXPECT_EQ(pane(1), c.status);
    EXPECT_EQ(mainForm().selected("全局回血"), c.healPolicy);
    EXPECT_EQ(mainForm().state().title,
              "岚朵王国霁川挂机助手  当前用户QQ[12345678] 当前服务器[79] 地图： 大剧院 （144）");
    const Session session = sessionState().session.get();
    EXPECT_EQ(session.vip, c.vip ? 1 : 0);
    EXPECT_EQ(session.playerName, "霁川测试");
    EXPECT_EQ(session.serverNo, "79");
    const MapPosition map = sessionState().map.get();
    // Map 144 is 0x0090, and it becomes both the current and the previous map.
    EXPECT_EQ(map.mapHex, "0090");
    EXPECT_EQ(map.mapId, "144");
    EXPECT_EQ(map.mapName, "大剧院");
    EXPECT_EQ(sessionState().previousMapHex.get(), "0090");
    EXPECT_EQ(mainForm().get("时钟1").timerMs, 60000);
    EXPECT_EQ(mainForm().get("刷新时间").timerMs, 30000);
    // After the login reply come the character request, the online-time request, and the backpack
    // request twice with a 20 ms pause between them.
    EXPECT_EQ(wire->get(), (std::vector<std::string>{kCharacterRequest, kOnlineRequest, kBackpackRequest,
                                                     "pause 20", kBackpackRequest}));
    EXPECT_TRUE(desk->boxes().empty());
    EXPECT_TRUE(exits->empty());
  }
}

TEST_F(StatusTest, RefusedLogIn) {
  struct Case {
    standin::Refusal refusal;
    const char* box;     // empty: no box, the program goes on
    const char* status;  // pane 1 afterwards
  };
  // Too-frequent and no-server refusals show a box, hide the window and exit with code 0. A full
  // room shows only a status and carries on. In every case the title goes back to the bare program
  // name.
  for (const Case c : {Case{standin::Refusal::TooFrequent, "操作失败(进入服务武器次数过多)", ""},
                       Case{standin::Refusal::NoServer, "操作失败(服务器出错)", ""},
                       Case{standin::Refusal::Full, "", "房间已满，正在重新尝试"}}) {
    SetUp();
    dispatchChunk(rp::loginRefusal(kUin, c.refusal));
    const auto boxes = desk->boxes();
    // An empty box text means no box is expected; its first character is the terminating zero.
    if (*c.box) {
      ASSERT_EQ(boxes.size(), 1u) << c.box;
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(boxes[0].title, "岚朵王国霁川挂机助手");  // not the executable's name
      EXPECT_FALSE(mainForm().state().visible);
      EXPECT_EQ(*exits, std::vector<int>{0});
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(mainForm().state().visible);
      EXPECT_TRUE(exits->empty());
    }
    EXPECT_EQ(pane(1), c.status);
    EXPECT_TRUE(wire->get().empty()) << "no follow-up frames after a refusal";
    EXPECT_EQ(mainForm().state().title, "岚朵王国霁川挂机助手");
  }
}

TEST_F(StatusTest, CharacterInformationReadsAvatarIdsOnce) {
  std::atomic<int> loads{0};
  // The avatar hook may run off the test thread, so it counts with an atomic.
  updateStatusHooks([&loads](StatusHooks& h) { h.loadAvatar = [&loads] { ++loads; }; });
  standin::Scenario s;
  dispatchChunk(rp::character(s, kUin));
  EXPECT_EQ(mainForm().text("人物名称"), "霁川测试");
  EXPECT_EQ(mainForm().text("人物b"), "8888");
  EXPECT_EQ(mainForm().text("人物z"), "");  // the diamond request failed
  Session session = sessionState().session.get();
  EXPECT_EQ(session.beiBalance, "8888");
  EXPECT_EQ(session.avatarLoaded, 1);
  EXPECT_EQ(session.avatarIds, (std::array<std::string, 9>{"1010001", "1020002", "1030003", "1040004", "1050005",
                                                            "1060006", "1070007", "1080008", "1090009"}));
  // A character frame leads only to an online-time request here, because the diamond request to
  // the closed port fails.
  EXPECT_EQ(wire->get(), std::vector<std::string>{kOnlineRequest});

  // A second frame updates name and balance, not the avatar ids.
  s.name = "新名字";
  // 0x0ABCDEF is 11259375 in decimal, which is the balance the field must show.
  s.bei = 0x0ABCDEF;
  s.avatarIds.fill(2000000);
  dispatchChunk(rp::character(s, kUin));
  EXPECT_EQ(mainForm().text("人物名称"), "新名字");
  EXPECT_EQ(mainForm().text("人物b"), "11259375");
  session = sessionState().session.get();
  EXPECT_EQ(session.playerName, "新名字");
  EXPECT_EQ(session.avatarIds[8], "1090009");
  // Waits up to 200 × 5 ms = 1 s for the first avatar load, then 20 ms more, so that a second,
  // wrong load would also be counted.
  for (int i = 0; i < 200 && loads < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(loads, 1);
}

TEST_F(StatusTest, OnlineTimeInPaneThree) {
  // The seconds are dropped. 0x1C20 = 7200 gives 2h0m, 3959 gives 1h5m (59 s dropped), and 0xFFFF
  // = 65535 gives 18h12m.
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0x1C20, "在线时间:2小时0分"}, {3959, "在线时间:1小时5分"}, {0, "在线时间:0小时0分"}, {0xFFFF, "在线时间:18小时12分"}};
  for (const auto& [seconds, text] : cases) {
    dispatchChunk(rp::onlineTime(kUin, seconds));
    EXPECT_EQ(pane(3), text);
  }
}

TEST_F(StatusTest, TimerTickAsksForTheOnlineTime) {
  runtime().events.dispatch({kMainForm, "刷新时间", EventKind::Tick});
  EXPECT_EQ(wire->get(), std::vector<std::string>{kOnlineRequest});
}

TEST_F(StatusTest, BattleProgress) {
  std::vector<std::string> heals;
  standin::Scenario won;
  standin::Scenario lost;
  lost.outcome = standin::BattleOutcome::Defeat;
  const std::string enter = rp::battleEnter(kUin, "0200000001");
  const std::string started = rp::battleStart(kUin);
  const std::string victory = rp::battleResult(won, kUin, false);
  const std::string defeat = rp::battleResult(lost, kUin, false);
  const std::string escape = rp::battleResult(won, kUin, true);
  const std::string sceneEnter = "95270000000F000100BC614E0000000000000000";
  const std::string victoryText = "战斗胜利!本次战斗获得经验:1234┊当前等级:30┊距升级还有经验:5678";

  struct Case {
    const char* name;
    std::string chunk;
    bool autoHeal;
    int vip;
    bool overBefore;
    const char* pane1;
    const char* pane2;
    bool overAfter;
    std::vector<std::string> heals;
  };
  // Each case sets autoHeal, the battleOver flag before dispatch, and the VIP flag. The hooks
  // record which heal ran: vipHeal for VIP users, coinHealAll otherwise. A victory and a defeat in
  // one chunk count as a victory. An escape keeps battleOver false unless auto-heal is on. A turn
  // report changes nothing.
  const std::vector<Case> cases = {
      {"enter", enter, false, 0, true, "", "正在进入战斗", true, {}},
      {"enter of a scene fight", enter + sceneEnter, false, 0, true, "", "未操作", true, {}},
      {"started", started, false, 0, true, "", "进入战斗状态", false, {}},
      {"victory", victory, false, 0, false, victoryText.c_str(), "战斗胜利", true, {}},
      {"victory, auto-heal, VIP", victory, true, 1, false, victoryText.c_str(), "战斗胜利", true, {"vip"}},
      {"victory, auto-heal, not VIP", victory, true, 0, false, victoryText.c_str(), "战斗胜利", true, {"coin"}},
      {"both markers: a victory", victory + defeat, false, 0, false, victoryText.c_str(), "战斗胜利", true, {}},
      {"defeat", defeat, false, 0, false, "战斗失败了,请马上回血吧！", "战斗失败", true, {}},
      {"defeat, auto-heal", defeat, true, 1, false, "战斗失败了,请马上回血吧！", "战斗失败", true, {"vip"}},
      {"escape leaves the flag", escape, false, 0, false, "宠物成功逃跑！", "宠物逃跑", false, {}},
      {"escape with auto-heal", escape, true, 0, false, "宠物成功逃跑！", "宠物逃跑", true, {"coin"}},
      {"turn report only", rp::battleTurn(kUin, 1, "01"), true, 1, false, "", "未操作", false, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    heals.clear();
    updateStatusHooks([&heals](StatusHooks& h) {
      h.vipHeal = [&heals] { heals.push_back("vip"); };
      h.coinHealAll = [&heals] { heals.push_back("coin"); };
    });
    autoHeal = c.autoHeal;
    battleOver = c.overBefore;
    sessionState().session.update([&](Session& s) { s.vip = c.vip; });
    dispatchChunk(c.chunk);
    EXPECT_EQ(pane(1), c.pane1) << c.name;
    EXPECT_EQ(pane(2), c.pane2) << c.name;
    EXPECT_EQ(battleOver, c.overAfter) << c.name;
    EXPECT_EQ(heals, c.heals) << c.name;
  }
}

TEST_F(StatusTest, MapChange) {
  // Logged in on server 79, map 144.
  sessionState().session.update([](Session& s) { s.serverNo = "79"; });
  sessionState().previousMapHex.set("0090");
  standin::Scenario s;
  // 26 is 0x001A. The previous map stays 0090 because a move does not overwrite it.
  dispatchChunk(rp::mapChange(s, kUin, 26, 144, false));
  EXPECT_EQ(mainForm().state().title,
            "岚朵王国霁川挂机助手  当前用户QQ[12345678] 当前服务器[79] 地图： 海底迷宫 （26）");
  EXPECT_EQ(sessionState().map.get().mapHex, "001A");
  EXPECT_EQ(sessionState().previousMapHex.get(), "0090");
  EXPECT_EQ(pane(2), "地图移动");
  EXPECT_FALSE(receiveRoutes().islandMode);

  // Refused: nothing changes.
  setStatus("未操作", 2);
  // The last argument marks the change as refused, so the map and pane 2 stay as they were.
  dispatchChunk(rp::mapChange(s, kUin, 57, 26, true));
  EXPECT_EQ(sessionState().map.get().mapId, "26");
  EXPECT_EQ(pane(2), "未操作");

  // Map 44 is found inside the line of map 144 first.
  dispatchChunk(rp::mapChange(s, kUin, 44, 26, false));
  EXPECT_EQ(sessionState().map.get().mapName, "大剧院");

  // An id missing from the map list: an empty name.
  dispatchChunk(rp::mapChange(s, kUin, 777, 44, false));
  // Id 777 is not in kMapList, so the name is empty and two spaces stand between the colon and the
  // id.
  EXPECT_EQ(mainForm().state().title,
            "岚朵王国霁川挂机助手  当前用户QQ[12345678] 当前服务器[79] 地图：  （777）");
}

TEST_F(StatusTest, ArrivalOnTheIslandArmsTheQuiz) {
  // The quiz group starts at question 7 so the reset to 0 can be seen.
  mainForm().declare({"题目框", Kind::Group, "迷之岛操作", "迷之岛题目    第7道"});
  islandProgress().right = 3;
  islandProgress().wrong = 4;
  // Map 5000 is 迷之岛 in kMapList. Arriving there turns on island mode and zeroes both quiz
  // counters.
  dispatchChunk(rp::mapChange(standin::Scenario{}, kUin, 5000, 144, false));
  EXPECT_TRUE(receiveRoutes().islandMode);
  EXPECT_EQ(islandProgress().right, 0);
  EXPECT_EQ(islandProgress().wrong, 0);
  EXPECT_EQ(mainForm().text("题目框"), "迷之岛题目    第0道");
  EXPECT_EQ(sessionState().map.get().mapName, "迷之岛");
}

TEST_F(StatusTest, LogInAgainstTheStandIn) {
  clock().setReal();
  standin::Scenario scenario;
  scenario.checkKey = false;
  // 7260 s is 2 h 1 min, the online time pane 3 must reach.
  scenario.onlineSecondsBase = 7260;
  scenario.frameGapMs = 300;  // replies never arrive inside the client's 20 ms pause
  standin::StandIn standIn(scenario);
  ASSERT_TRUE(standIn.start());
  runtime().config.gatewayA = "127.0.0.1";
  runtime().config.port = standIn.ports().game;
  runtime().config.gameWeb = standIn.baseUrl(standIn.ports().web);
  addCookie("127.0.0.1", "uin", "o0012345678");
  addCookie("127.0.0.1", "skey", scenario.skey);
  sessionState().session.update([&](Session& s) {
    s.angelKey = scenario.effectiveAngelKey();
    s.angelKeyHex = bytesToHex(s.angelKey);
    s.angelUinTail = "&angel_uin=12345678&angel_key=" + s.angelKey;
  });

  // When the backpack requests left the program: arrival times at the server can bunch up.
  std::mutex sentMutex;
  std::vector<std::chrono::steady_clock::time_point> backpackSent;
  // Records when each backpack request left the client. The mutex guards the list, which the test
  // thread reads after the connection closes.
  const int tap = addFrameTap([&](Direction d, std::string_view hex) {
    if (d != Direction::Sent || hex != kBackpackRequest) return;
    std::lock_guard lock(sentMutex);
    backpackSent.push_back(std::chrono::steady_clock::now());
  });
  connectGameServer(79);
  ASSERT_TRUE(pumpUntil([] { return mainForm().text("人物z") == "520"; }));
  ASSERT_TRUE(pumpUntil([] { return mainForm().get("状态条1").items.at(3) == "在线时间:2小时1分"; }));
  EXPECT_EQ(mainForm().state().title,
            "岚朵王国霁川挂机助手  当前用户QQ[12345678] 当前服务器[79] 地图： 大剧院 （144）");
  EXPECT_EQ(pane(1), "登录成功-VIP用户");
  EXPECT_EQ(mainForm().text("人物名称"), "霁川测试");
  EXPECT_EQ(mainForm().text("人物b"), "8888");
  // The last request has left the client; wait until the stand-in has recorded it.
  EXPECT_TRUE(standIn.waitForFrames(6, std::chrono::seconds(20)));
  closeGameConnection();
  removeFrameTap(tap);

  // The server saw: log-in, character request, online time, backpack twice (sent at least
  // 20 ms apart), then the online time asked for after the character information.
  std::vector<std::pair<std::string, double>> frames;
  for (const auto& e : standIn.events())
    if (e.kind == standin::Event::Kind::Frame) frames.emplace_back(e.data, e.ms);
  ASSERT_GE(frames.size(), 6u);
  EXPECT_EQ(frames[0].first.substr(0, 40), "952700000003000100BC614E0000000000000042");
  // 004F is 79, the server number passed to connectGameServer.
  EXPECT_EQ(frames[0].first.substr(40, 4), "004F");
  EXPECT_EQ(frames[1].first, kCharacterRequest);
  EXPECT_EQ(frames[2].first, kOnlineRequest);
  EXPECT_EQ(frames[3].first, kBackpackRequest);
  EXPECT_EQ(frames[4].first, kBackpackRequest);
  {
    std::lock_guard lock(sentMutex);
    ASSERT_EQ(backpackSent.size(), 2u);
    // The 20 ms gap is measured at the client, the same "pause 20" the wire recorder shows in the
    // status tests.
    EXPECT_GE(backpackSent[1] - backpackSent[0], std::chrono::milliseconds(20));
  }
  EXPECT_EQ(frames[5].first, kOnlineRequest);
}

}  // namespace
}  // namespace jc
