// The receive dispatcher's table: which handlers a chunk reaches, in which order, with what.
#include <gtest/gtest.h>

#include <algorithm>

#include <utility>
#include <vector>

#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/protocol_guard.h"
#include "session/traffic.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "standin/replies.h"
#include "support/fresh_program.h"

namespace jc {
namespace {

namespace rp = standin::replies;

constexpr std::uint32_t kUin = 12345678;
constexpr const char* kUinHex = "00BC614E";

using Call = std::pair<ReceiveSlot, std::string>;

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freshProgram();
    calls.clear();
    sessionState().session.update([](Session& s) {
      s.uin = "12345678";
      s.uinHex = kUinHex;
    });
    for (int i = 0; i < static_cast<int>(ReceiveSlot::Count_); ++i) {
      const auto slot = static_cast<ReceiveSlot>(i);
      setReceiveHandler(slot, [this, slot](const std::string& hex) { calls.emplace_back(slot, hex); });
    }
  }
  void TearDown() override { resetReceiveTable(); }

  std::vector<ReceiveSlot> slots() const {
    std::vector<ReceiveSlot> out;
    for (const auto& c : calls) out.push_back(c.first);
    return out;
  }
  static void openStorageWindow() {
    if (!runtime().model.hasForm(kStorageForm)) runtime().model.addForm(kStorageForm, "宠物仓库", 400, 300);
    runtime().model.form(kStorageForm).setExists(true);
  }

  std::vector<Call> calls;
};

std::string pad(std::string hex, std::size_t digits) {
  if (hex.size() < digits) hex.append(digits - hex.size(), '0');
  return hex;
}

// A frame of `digits` hex digits with the given head (zero serial, body of zeros).
std::string frameOf(const std::string& head, std::size_t digits) {
  return pad(head + kUinHex + "00000000", digits);
}

std::string onlineTimeChunk(std::uint16_t seconds) { return rp::onlineTime(kUin, seconds); }

standin::Scenario scenario() { return standin::Scenario{}; }

TEST_F(DispatcherTest, EveryMatchingRowRunsInTableOrder) {
  // One chunk that several rows match: a log-in reply whose digits 25-56 look like the
  // online-time marker, followed by a battle frame and a scene list, while the contest, the
  // island quiz and scene detection are all on.
  const std::string chunk = "9527000000030001" + std::string(kUinHex) +
                            std::string(rx::kOnlineTimeMarker) + "0000" +
                            rp::battleResult(scenario(), kUin, false) +
                            headWithUin(rx::kSceneMonsters, kUinHex) + "0000000";
  receiveRoutes().contestMode = true;
  receiveRoutes().islandMode = true;
  receiveRoutes().sceneDetection = true;
  dispatchChunk(chunk);
  EXPECT_EQ(slots(), (std::vector{ReceiveSlot::Contest, ReceiveSlot::LoginResult, ReceiveSlot::OnlineTime,
                                  ReceiveSlot::BattleState, ReceiveSlot::Island, ReceiveSlot::Scene}));
  for (const auto& c : calls) EXPECT_EQ(c.second, chunk);

  // The contest announcement comes before the contest handler itself.
  calls.clear();
  dispatchChunk(frameOf("95270000000320E9", 48));
  EXPECT_EQ(slots(), (std::vector{ReceiveSlot::ContestAnnounce, ReceiveSlot::Contest, ReceiveSlot::Island}));
}

TEST_F(DispatcherTest, RouteSwitchesChangedByAHandlerApplyToLaterRowsOfTheSameChunk) {
  receiveRoutes().contestMode = true;
  setReceiveHandler(ReceiveSlot::Contest, [this](const std::string& hex) {
    calls.emplace_back(ReceiveSlot::Contest, hex);
    receiveRoutes().islandMode = true;
  });
  dispatchChunk(frameOf("9527000000030033", 60));
  EXPECT_EQ(slots(), (std::vector{ReceiveSlot::Contest, ReceiveSlot::Island}));
}

struct RouteCase {
  const char* name;
  std::string chunk;
  std::vector<Call> expected;
  void (*setup)() = nullptr;
};

TEST_F(DispatcherTest, ChunksReachTheHandlersTheirFirstFrameOrTheirContentSelects) {
  const standin::Scenario s = scenario();
  const std::string login = rp::login(s, kUin, 79, 144);
  const std::string wrapped = rp::wrap(kUin, login);
  const std::string battle = rp::battleResult(s, kUin, false);
  const std::string mapChange = rp::mapChange(s, kUin, 26, 144, false);
  const std::string bag = rp::backpack(s, kUin);
  standin::Scenario failing = s;
  failing.bagFailure = true;
  const std::string wrapper150 = frameOf("9527000000010002", 150);
  const std::string wrapper151 = frameOf("9527000000010002", 151);
  const std::string map120 = frameOf("9527000000030004", 120);
  const std::string map121 = frameOf("9527000000030004", 121);
  const std::string scene = headWithUin(rx::kSceneMonsters, kUinHex) + "0000000";
  const std::string otherScene = headWithUin(rx::kSceneMonsters, "00000001") + "0000000";

  const std::vector<RouteCase> cases = {
      {"log-in reply", login, {{ReceiveSlot::LoginResult, login}}},
      {"wrapped log-in reply: the inner frame alone", wrapped, {{ReceiveSlot::LoginResult, login}}},
      {"wrapper of 150 digits is ignored", wrapper150, {}},
      {"wrapper of 151 digits", wrapper151, {{ReceiveSlot::LoginResult, wrapper151.substr(56)}}},
      {"character information", rp::character(s, kUin), {{ReceiveSlot::CharacterInfo, rp::character(s, kUin)}}},
      {"online time", onlineTimeChunk(7200), {{ReceiveSlot::OnlineTime, onlineTimeChunk(7200)}}},
      {"online-time marker one digit late", "9" + onlineTimeChunk(7200), {}},
      {"battle result followed by a map change: only the battle handler",
       battle + mapChange,
       {{ReceiveSlot::BattleState, battle + mapChange}}},
      {"map change followed by a battle result: both", mapChange + battle,
       {{ReceiveSlot::BattleState, mapChange + battle}, {ReceiveSlot::MapChange, mapChange + battle}}},
      {"map change of 120 digits is ignored", map120, {}},
      {"map change of 121 digits", map121, {{ReceiveSlot::MapChange, map121}}},
      {"chunk not starting with 95 is dropped whole", "00" + battle, {}},
      {"empty chunk", "", {}},
      {"backpack page", bag, {{ReceiveSlot::PetBag, bag}}},
      {"backpack failure reply is not parsed", rp::backpack(failing, kUin), {}},
      {"backpack page while one is parsed is dropped", bag, {},
       [] { receiveRoutes().backpackParsing = true; }},
      {"000B000D", frameOf("95270000000B000D", 48), {{ReceiveSlot::PetB000D, frameOf("95270000000B000D", 48)},
                                                     {ReceiveSlot::BattleState, frameOf("95270000000B000D", 48)}}},
      {"storage frames without the storage window", frameOf("95270000000B0012", 48), {}},
      {"storage pet with the storage window", frameOf("95270000000B0012", 48),
       {{ReceiveSlot::StoragePet, frameOf("95270000000B0012", 48)}}, [] { openStorageWindow(); }},
      {"scene list with detection off", scene, {}},
      {"scene list with detection on", scene, {{ReceiveSlot::Scene, scene}}, [] { receiveRoutes().sceneDetection = true; }},
      {"scene list of another player", otherScene, {}, [] { receiveRoutes().sceneDetection = true; }},
  };
  for (const RouteCase& c : cases) {
    SetUp();
    if (c.setup) c.setup();
    dispatchChunk(c.chunk);
    EXPECT_EQ(calls, c.expected) << c.name;
  }
}

TEST_F(DispatcherTest, ReceivedBytesAreDispatchedAsUpperCaseHex) {
  const std::string login = rp::login(scenario(), kUin, 79, 144);
  receiveBytes(hexToBytes(login));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (Call{ReceiveSlot::LoginResult, login}));

  calls.clear();
  receiveBytes(hexToBytes("0095" + login));  // starts mid-frame
  EXPECT_TRUE(calls.empty());
}

// The first `digits` digits of a frame whose header announces `total` digits in all.
std::string announcedFrame(const std::string& head, std::size_t total, std::size_t digits) {
  const std::string length = padZeros(convertRadix(std::to_string((total - 40) / 2), 10, 16), 8);
  return pad(head + kUinHex + "00000000" + length, digits);
}

TEST_F(DispatcherTest, LongStoragePageIsParsedWholeOrWaitsForTheRestItAnnounces) {
  openStorageWindow();
  const std::string head = "95270000000B0067";
  // Whole pages are parsed at once, however long.
  for (std::size_t digits : {2878u, 2880u, 6000u}) {
    calls.clear();
    const std::string page = announcedFrame(head, digits, digits);
    dispatchChunk(page);
    EXPECT_EQ(calls, (std::vector<Call>{{ReceiveSlot::StoragePage, page}})) << digits;
    EXPECT_FALSE(storagePagePending());
  }
  // A short piece of a page is parsed as it is (below 2880 digits).
  calls.clear();
  const std::string shortPiece = announcedFrame(head, 4000, 2879);
  dispatchChunk(shortPiece);
  EXPECT_EQ(calls, (std::vector<Call>{{ReceiveSlot::StoragePage, shortPiece}}));

  // A peer that really sends a long page in two pieces: 2880 digits of more announced are
  // kept, and the next chunk, which starts in the middle of the page, is joined.
  calls.clear();
  const std::string longPiece = announcedFrame(head, 2896, 2880);
  dispatchChunk(longPiece);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(storagePagePending());
  const std::string rest = "0001000200030004";
  receiveRoutes().islandMode = true;  // a mid-frame chunk reaches no other handler
  dispatchChunk(rest);
  EXPECT_EQ(calls, (std::vector<Call>{{ReceiveSlot::StoragePage, longPiece + rest}}));

  // The parser clears the pending page when it starts; then a mid-frame chunk is dropped again.
  clearPendingStoragePage();
  calls.clear();
  dispatchChunk(rest);
  EXPECT_TRUE(calls.empty());
}

TEST_F(DispatcherTest, PendingStoragePageWaitsWhileTheParserRunsOrTheWindowIsGone) {
  openStorageWindow();
  dispatchChunk(announcedFrame("95270000000B0067", 3200, 3000));
  ASSERT_TRUE(storagePagePending());
  calls.clear();
  receiveRoutes().storageParsing = true;
  dispatchChunk("0102");
  runtime().model.form(kStorageForm).setExists(false);
  receiveRoutes().storageParsing = false;
  dispatchChunk("0304");
  EXPECT_TRUE(calls.empty());
  // A long page while a page is parsed is neither parsed nor kept.
  clearPendingStoragePage();
  openStorageWindow();
  receiveRoutes().storageParsing = true;
  dispatchChunk(frameOf("95270000000B0067", 3000));
  EXPECT_FALSE(storagePagePending());
}

TEST_F(DispatcherTest, IslandSignUpIsAnnouncedOnTheStatusLine) {
  const std::string text = gbkHex("周四的谜之岛开始啦");
  const std::string tail = pad(text, 124);  // the last 124 digits: the text, zero-filled
  const std::string announce = headWithUin(rx::kIslandAnnounce, kUinHex) + "0000" +
                               std::string(rx::kIslandSignUp) + tail;
  dispatchChunk(announce);
  EXPECT_EQ(mainForm().get("状态条1").items[1], "迷之岛答题开启提示[周四的谜之岛开始啦]");

  // The sign-up text alone, or addressed to another player, is not announced.
  setStatus("");
  dispatchChunk(headWithUin(rx::kIslandAnnounce, "00000001") + "0000" + std::string(rx::kIslandSignUp) + tail);
  dispatchChunk(frameOf("9527000000030025", 48) + std::string(rx::kIslandSignUp) + tail);
  EXPECT_EQ(mainForm().get("状态条1").items[1], "");
}

// Each handler that pauses lets the next frame arrive inside it, as a flood does: the nesting
// stays shallow and every frame is still handled, in order.
TEST_F(DispatcherTest, NestedArrivalsStayShallowAndKeepTheirOrder) {
  constexpr int kFrames = 200;
  int depth = 0, deepest = 0, sent = 0;
  std::vector<int> handled;
  auto frameNo = [](int i) {
    return hexToBytes(announcedFrame("9527000000030015", 48, 40) + padZeros(convertRadix(std::to_string(i), 10, 16), 8));
  };
  setReceiveHandler(ReceiveSlot::CharacterInfo, [&](const std::string& hex) {
    deepest = std::max(deepest, ++depth);
    handled.push_back(std::stoi(hex.substr(40), nullptr, 16));
    if (sent < kFrames) receivePieces({frameNo(sent++)});  // arrives during this handler's pause
    --depth;
  });
  receivePieces({frameNo(sent++)});
  EXPECT_LE(deepest, 3);
  std::vector<int> want(kFrames);
  for (int i = 0; i < kFrames; ++i) want[i] = i;
  EXPECT_EQ(handled, want);
  EXPECT_EQ(receiveBacklog(), 0u);
}

// Pieces that arrive before the main window has opened wait, in order, until it has.
TEST_F(DispatcherTest, HeldPiecesRunInOrderOnRelease) {
  holdReceived(true);
  receivePieces({hexToBytes(announcedFrame("9527000000030001", 48, 48)),
                 hexToBytes(announcedFrame("9527000000030015", 48, 48))});
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(receiveBacklog(), 2u);
  holdReceived(false);
  delayMs(0);  // the release is queued for the event loop
  EXPECT_EQ(slots(), (std::vector{ReceiveSlot::LoginResult, ReceiveSlot::CharacterInfo}));
}

// Frames of one read are handled one by one, but each sees what came with it.
TEST_F(DispatcherTest, EachFrameOfAReadKnowsItsCompanions) {
  const std::string scene = announcedFrame(std::string(rx::kSceneEnter), 48, 48);
  const std::string battle = announcedFrame(std::string(rx::kBattleEnter), 48, 48);
  std::vector<std::string> seen;
  setReceiveHandler(ReceiveSlot::BattleState, [&](const std::string& hex) {
    seen.push_back(hex);
    EXPECT_NE(currentDelivery().find(scene), std::string::npos);
  });
  receivePieces({hexToBytes(scene), hexToBytes(battle)});
  EXPECT_EQ(seen, std::vector<std::string>{battle});
}

TEST_F(DispatcherTest, DefaultHandlersDoNothing) {
  resetReceiveTable();
  receiveRoutes().contestMode = true;
  receiveRoutes().islandMode = true;
  dispatchChunk(rp::login(scenario(), kUin, 79, 144));
  dispatchChunk(rp::battleResult(scenario(), kUin, false));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(mainForm().get("状态条1").items[1], "");
}

}  // namespace
}  // namespace jc

namespace jc {
namespace {

// Every tap hears frames sent (a lost one too) and pieces read, in order, until removed.
TEST_F(DispatcherTest, FrameTapsHearBothDirectionsUntilRemoved) {
  std::vector<std::string> first, second;
  const int a = addFrameTap([&](Direction d, std::string_view hex) {
    first.push_back((d == Direction::Sent ? "> " : "< ") + std::string(hex));
  });
  const int b = addFrameTap([&](Direction, std::string_view hex) { second.emplace_back(hex); });
  const std::string login = rp::login(standin::Scenario{}, kUin, 79, 144);
  sendFrame("95270000000B000E");  // no connection: lost, still heard
  receiveBytes(hexToBytes(login));
  removeFrameTap(a);
  sendFrame("95270000000B0001");
  removeFrameTap(b);
  sendFrame("95270000000B0002");
  EXPECT_EQ(first, (std::vector<std::string>{"> 95270000000B000E", "< " + login}));
  EXPECT_EQ(second, (std::vector<std::string>{"95270000000B000E", login, "95270000000B0001"}));
}

}  // namespace
}  // namespace jc

namespace jc {
namespace {

// A frame whose length field disagrees with its bytes trips the guard: registered stops run
// and the status says why; switched off, the difference is only noted.
TEST_F(DispatcherTest, LengthFieldThatDisagreesTripsTheProtocolGuard) {
  installProtocolGuard(runtime());
  int stops = 0;
  addAutomationStop([&stops] { ++stops; });
  std::vector<std::string> notes;
  const int tap = addFrameTap([&](Direction d, std::string_view text) {
    if (d == Direction::Note) notes.emplace_back(text);
  });
  const std::uint64_t trips = protocolGuardTrips();
  // Whole frames pass; the same head with four bytes more than its field says does not.
  receiveBytes(hexToBytes(buildFrame("95270000000B0069", kUinHex, "00000000", "00000002", "ABCD")));
  EXPECT_EQ(stops, 0);
  receiveBytes(hexToBytes(buildFrame("95270000000B0069", kUinHex, "00000000", "00000002", "ABCD00000000")));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(protocolGuardTrips(), trips + 1);
  EXPECT_EQ(mainForm().get("状态条1").items[1], kProtocolChangedText);
  EXPECT_EQ(notes, (std::vector<std::string>{"长度字段与数据不符: 95270000000B0069 长度2 实际6"}));

  mainForm().setChecked(kGuardSwitch, false);
  receiveBytes(hexToBytes(buildFrame("95270000000B0069", kUinHex, "00000000", "00000009", "")));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(protocolGuardTrips(), trips + 1);
  EXPECT_EQ(notes.size(), 2u);
  removeFrameTap(tap);
}

}  // namespace
}  // namespace jc
