// The pet pages end to end: the program's connection and dispatcher against the stand-in game
// server, with the pet windows declared.
#include <gtest/gtest.h>

#include "core/codec.h"
#include "pet_fixture.h"
#include "standin/pet_pages.h"
#include "standin/standin.h"

namespace jc::testing {
namespace {

// Fixture that runs a StandIn game server for each test and keeps every piece the connection hands
// over, as hex, in `chunks`. `chunks` is only read or written under `chunksMutex`, so counts and
// slices taken while pumping never see a half-appended vector.
class PetsAgainstStandIn : public PetTest {
 protected:
  // Order matters: the server must be started and its ports written into the config and session
  // before `connectGameServer`, which reads them. A failed ASSERT here leaves only `start`, not
  // the test.
  void start(standin::Scenario scenario) {
    server = std::make_unique<standin::StandIn>(scenario);
    ASSERT_TRUE(server->start());
    DeploymentConfig& c = runtime().config;
    c.gatewayA = "127.0.0.1";
    c.port = server->ports().game;
    c.resources = server->baseUrl(server->ports().res);
    // The session takes the scenario's effective key, so both ends use the same key for the
    // connection.
    sessionState().session.update(
        [&](Session& s) { s.angelKeyHex = bytesToHex(scenario.effectiveAngelKey()); });
    // Each piece is logged before it is handed on, so a `pumpUntil` on `chunkCount` can see the
    // piece even if its handler sends nothing.
    setReceiver([this](std::vector<std::string> pieces) {
      {
        std::lock_guard lock(chunksMutex);
        for (const auto& p : pieces) chunks.push_back(bytesToHex(p));
      }
      // The pieces are moved only after the hex copies have been taken from them.
      receivePieces(std::move(pieces));
    });
    connectGameServer(1);
    // Waiting for the log-in reply keeps it out of the baselines that later tests take with
    // `chunkCount()`.
    ASSERT_TRUE(pumpUntil([&] { return chunkCount() >= 1; })) << "no log-in reply";
    // Drops the log-in traffic from `sent()`, so each test's expected list starts with its own
    // requests.
    clearLog();
  }
  void TearDown() override {
    // The client connection is closed before the server stops, and the base teardown runs last.
    closeGameConnection();
    if (server) server->stop();
    PetTest::TearDown();
  }
  std::size_t chunkCount() {
    std::lock_guard lock(chunksMutex);
    return chunks.size();
  }
  std::vector<std::string> chunksSince(std::size_t from) {
    std::lock_guard lock(chunksMutex);
    // `from` is clamped to the size, so a baseline past the end gives an empty list instead of an
    // invalid iterator.
    return {chunks.begin() + static_cast<std::ptrdiff_t>(std::min(from, chunks.size())), chunks.end()};
  }

  std::unique_ptr<standin::StandIn> server;
  std::mutex chunksMutex;
  std::vector<std::string> chunks;
};

TEST_F(PetsAgainstStandIn, BackpackSkillListAndIcons) {
  standin::Scenario s;
  s.bag = {{7, 30, 5000, true, 320, 350, {{0x01B7, 25}, {0x0001, 30}, {0x000A, 15}, {0x0042, 10}}, 1},
           {42, 100, 10, false, 99, 100, {{0x0405, 5}}, 2}};
  // 0x0999 is not in the skill bank, so its row has an empty name cell.
  s.learnableSkills = {0x0002, 0x01B7, 0x0999};
  start(s);
  declareSkillChoosers();
  Form& bp = declareBackpackWindow();

  requestBackpackPage();
  ASSERT_TRUE(pumpUntil([] { return petState().bag.get().count == 2; }));
  EXPECT_EQ(petState().bag.get().pets[1].name, "小木偶");
  // The fourth skill of the first pet (0x0042) fills both fourth-skill controls on the main form.
  EXPECT_EQ(mainForm().text("技能4"), "水流冲击");
  EXPECT_EQ(mainForm().text("四号技能"), "水流冲击");
  EXPECT_EQ(bp.text("宠物等级_2"), "LV:100|HP:99\\100");

  // Selecting pet 1 asked for its skill list; the reply fills the list.
  ASSERT_TRUE(pumpUntil([&] { return bp.get("超级列表框1").rows.size() == 3; }));
  const ControlState list = bp.get("超级列表框1");
  EXPECT_EQ(cells(list, 0), (std::vector<std::string>{"抓挠", "0002"}));
  EXPECT_EQ(cells(list, 2), (std::vector<std::string>{"", "0999"}));
  // The server's own record of received frames shows that selecting the first pet sent the
  // skill-list request.
  const auto frames = server->framesReceived();
  EXPECT_NE(std::find(frames.begin(), frames.end(),
                      "95270000000B000D" + kUinHex + "00000000000000050000000701"),
            frames.end());

  // Icons come from the resource server into the cache and onto the picture boxes.
  ASSERT_TRUE(pumpUntil([&] { return !bp.get("图片框3").picture.empty(); }));
  // The unnumbered box mirrors the selected pet, pet 1, in box 2. Box 4 stays empty because only
  // two pets exist.
  EXPECT_EQ(bp.get("图片框").picture, bp.get("图片框2").picture);
  EXPECT_FALSE(bp.get("图片框2").picture.empty());
  EXPECT_TRUE(bp.get("图片框4").picture.empty());
  // Icons are cached under the pet number padded to three digits.
  EXPECT_TRUE(std::filesystem::exists(cacheDir / "007.jpg"));
  EXPECT_TRUE(std::filesystem::exists(cacheDir / "042.jpg"));
}

TEST_F(PetsAgainstStandIn, FailureReplyLeavesTheBagAlone) {
  standin::Scenario s;
  s.bagFailure = true;
  start(s);
  // The baseline is taken after the log-in, so the wait below is for the failure reply only.
  const std::size_t before = chunkCount();
  requestBackpackPage();
  ASSERT_TRUE(pumpUntil([&] { return chunkCount() > before; }));
  EXPECT_FALSE(petState().bag.get().hasSlots);
}

TEST_F(PetsAgainstStandIn, LongStoragePageSentInTwoPiecesArrivesWholeAndIsListed) {
  standin::Scenario s;
  s.storage = standin::petpages::storedPets(150);
  s.frameGapMs = 100;  // the two pieces reach the socket apart
  start(s);
  Form& st = declareStorageWindow();
  const std::size_t before = chunkCount();

  requestStoragePage();
  ASSERT_TRUE(pumpUntil([&] { return st.get("超级列表框1").rows.size() == 150; }));
  const auto got = chunksSince(before);
  // A single chunk means the two pieces sent 100 ms apart were joined before the receiver saw
  // them.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_GE(got[0].size(), kLongStoragePage);
  EXPECT_EQ(got[0].substr(0, 16), "95270000000B0067");
  const ControlState list = st.get("超级列表框1");
  // Rows are numbered downward, so the first of 150 rows is "150" and the last is "1".
  EXPECT_EQ(cells(list, 0)[0], "150");
  EXPECT_EQ(cells(list, 149), (std::vector<std::string>{"1", "007", "小叶子", "50", "6B000095", "000005D2", "母"}));
  // No backpack window: no pause and no backpack request follow.
  EXPECT_EQ(sent(), (std::vector<std::string>{"95270000000B0067" + kUinHex + "000000000000000400000000"}));
}

TEST_F(PetsAgainstStandIn, ShortStoragePageThenBackpackAndAStoredPetView) {
  start({});
  declareBackpackWindow();
  Form& st = declareStorageWindow();

  requestStoragePage();
  ASSERT_TRUE(pumpUntil([&] { return st.get("超级列表框1").rows.size() == 3; }));
  const ControlState list = st.get("超级列表框1");
  EXPECT_EQ(cells(list, 0), (std::vector<std::string>{"3", "001", "小火苗", "12", "5A000001", "0000012C", "公"}));
  EXPECT_EQ(cells(list, 2)[0], "1");
  // The storage parser pauses 10 ms, then asks for the backpack, whose page arrives.
  ASSERT_TRUE(pumpUntil([] { return petState().bag.get().count == 3; }));
  const auto log = sent();
  const auto pause = std::find(log.begin(), log.end(), "pause 10");
  ASSERT_NE(pause, log.end());
  ASSERT_NE(pause + 1, log.end());
  // The backpack request must come directly after the 10 ms pause.
  EXPECT_EQ(*(pause + 1), "95270000000B0069" + kUinHex + "000000000000000400000000");

  // View stored pet 42 by number and key.
  sendFrame("95270000000B0012" + kUinHex + "000000000000000A00010000" + "002A" + "5A000002");
  ASSERT_TRUE(pumpUntil([&] { return !st.get("图片框1").picture.empty(); }));
  EXPECT_EQ(st.text("宠物_技能_名称1"), "水流冲击");
  EXPECT_EQ(st.text("宠物_技能_PP1"), "15");
  EXPECT_EQ(st.text("宠物_技能_名称2"), "");
}

}  // namespace
}  // namespace jc::testing
