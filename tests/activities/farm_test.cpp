// The farm buttons with their tokens from the deployment settings, the mini-game loop's start
// checks, countdown and sums, and the diamond run driving other features through their buttons.
#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "activities/farm.h"
#include "battle/battle.h"
#include "battle/loop.h"
#include "battle/smart_levelling.h"
#include "core/frames.h"
#include "core/pets.h"
#include "session/chat_teleport.h"
#include "support/pump.h"
#include "trace.h"

namespace jc::testing {
namespace {

using namespace act;
using Trace = std::vector<std::string>;
const std::string me = "00BC614E";
// 44 characters of the token alphabet.
const std::string kToken = "Ab0*-_Ab0*-_Ab0*-_Ab0*-_Ab0*-_Ab0*-_Ab0*-_Ab";

// Fixture for the farm buttons. It runs the base FightingActivity setup and then installs the farm
// handlers into the same runtime.
class Farm : public FightingActivity {
 protected:
  void SetUp() override {
    FightingActivity::SetUp();
    installFarm(runtime());
  }
  // Starts-with filter over the wire log, in log order. Passing "9527" gives frames, "pause" gives
  // pauses and "status" gives status lines.
  Trace only(const std::string& prefix) {
    Trace out;
    for (const auto& e : wire->get())
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
  // Starts the loop, waits for `awards` award requests, stops it and waits for the totals.
  void playAwards(std::size_t awards) {
    click("开始刷小游戏");
    // The [&] capture re-reads the log on every poll. The loop keeps running until the stop click
    // is handled, so more than `awards` award requests can be in the log.
    ASSERT_TRUE(pumpUntil([&] { return only("GET /cgi-bin/hurdle_game_award").size() >= awards; }, 60000));
    click("停止刷小游戏");
    // The totals status is written when the loop ends, so the helper waits for every worker to
    // exit before returning.
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 60000));
  }
};

TEST(FarmToken, FortyFourCharactersOfItsAlphabet) {
  // Each of the 44 characters becomes two hex digits, giving 88. The first six characters "Ab0*-_"
  // give the twelve digits shown.
  EXPECT_EQ(farmTokenHex(kToken).size(), 88u);
  EXPECT_EQ(farmTokenHex(kToken).substr(0, 12), "4162302A2D5F");
  // These inputs give an empty result: an empty token, 43 characters, 45 characters, and 44
  // characters that begin with '=', which is outside the alphabet.
  for (const std::string& bad : {std::string(), kToken.substr(1), kToken + "A", "=" + kToken.substr(1)})
    EXPECT_EQ(farmTokenHex(bad), "") << bad;
}

TEST(GameNumber, AllDigitsFrom2000To4294967295) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"2022", 2022},   {"02022", 2022},    {"2000", 2000},      {"1999", std::nullopt},   {"4294967295", 4294967295u},
      {"4294967296", std::nullopt}, {"99999999999", std::nullopt}, {"20a2", std::nullopt}, {"+2022", std::nullopt},
      {" 2022", std::nullopt}, {"", std::nullopt}};
  // The number must be plain digits from 2000 up to the 32-bit maximum 4294967295, and leading
  // zeros are allowed ("02022" gives 2022). A sign, a leading space, letters, an empty string and
  // values past the maximum all give nullopt.
  for (const auto& [text, n] : cases) EXPECT_EQ(customGameNumber(text), n) << text;
}

TEST_F(Farm, HarvestNeedsItsTokenThenSendsSeventeenFrames) {
  click("一键收获");
  EXPECT_EQ(wire->get(), (Trace{"status " + std::string(kHarvestTokenMissing)}));

  // The token is set between two clicks, so it is read from the config at click time.
  runtime().config.farmHarvestToken = kToken;
  wire->log.clear();
  click("一键收获");
  const Trace f = only("9527");
  // The harvest sends 17 frames and no pauses at all.
  ASSERT_EQ(f.size(), 17u);
  EXPECT_EQ(f.front(), "9527000000120002" + me + "0000000000000004" + me);
  EXPECT_EQ(f[5], "9527000000120005" + me + "0000000000000033" + me + "07" "00" "2C" + farmTokenHex(kToken));
  EXPECT_EQ(f.back(), "9527000000120005" + me + "0000000000000033" + me + "0C" "00" "2C" + farmTokenHex(kToken));
  EXPECT_EQ(only("pause").size(), 0u);
  EXPECT_EQ(wire->get().back(), "status 自己农场收菜完毕...");
  EXPECT_TRUE(mainForm().enabled("一键收获"));
}

TEST_F(Farm, ScarecrowNeedsItsOwnToken) {
  runtime().config.farmHarvestToken = kToken;
  // A harvest token alone does not satisfy the scarecrow, which checks its own config field.
  click("打稻草");
  EXPECT_EQ(wire->get(), (Trace{"status " + std::string(kScarecrowTokenMissing)}));
  runtime().config.farmScarecrowToken = kToken;
  wire->log.clear();
  click("打稻草");
  // With its token set, the scarecrow sends exactly two frames: its own frame carrying the token
  // hex, then a 0002 frame with no token.
  EXPECT_EQ(wire->get(), (Trace{"9527000000120017" + me + "0000000000000033" + me + "01002C" + farmTokenHex(kToken),
                                "9527000000120002" + me + "0000000000000004" + me}));
}

TEST_F(Farm, ClearGoesThroughPlotsInOrder) {
  click("一键全产");
  const Trace f = only("9527");
  // The first frame is followed by 16 plot frames. Their last byte runs from 00 at f[1] to 0F at
  // f[16], with a 100 ms pause between frames, 16 in all.
  ASSERT_EQ(f.size(), 17u);
  EXPECT_EQ(f[1], "9527000000120006" + me + "000000000000000100");
  EXPECT_EQ(f[16], "9527000000120006" + me + "00000000000000010F");
  EXPECT_EQ(only("pause 100").size(), 16u);
  EXPECT_EQ(only("status 正在铲除16块地的作物...").size(), 1u);
  EXPECT_EQ(wire->get().back(), "status 铲除完毕");
}

TEST_F(Farm, StartRefusesABadLengthOrGameNumber) {
  struct Case {
    int item;
    const char* number;
    const char* length;
    std::string_view status;
  };
  // A length of 0, "-5" or empty is refused with the length text. With item 4 the custom number is
  // checked: "1999" is below 2000, "20x2" has a letter, and 4294967296 is past 32 bits.
  const Case cases[] = {{0, "0000", "0", kGameLengthWrong},  {0, "0000", "-5", kGameLengthWrong},
                        {0, "0000", "", kGameLengthWrong},   {4, "1999", "8", kGameNumberWrong},
                        {4, "20x2", "8", kGameNumberWrong},  {4, "4294967296", "8", kGameNumberWrong}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + "/" + c.length);
    wire->log.clear();
    mainForm().setSelected("游戏列表", c.item);
    mainForm().setText("游戏编号", c.number);
    mainForm().setText("游戏间隔", c.length);
    click("开始刷小游戏");
    // A refused start leaves no worker running, logs only the status, and keeps start enabled and
    // stop disabled.
    EXPECT_EQ(runningWorkers(), 0);
    EXPECT_EQ(wire->get(), (Trace{"status " + std::string(c.status)}));
    EXPECT_TRUE(mainForm().enabled("开始刷小游戏"));
    EXPECT_FALSE(mainForm().enabled("停止刷小游戏"));
  }
}

// A one-second game claims after each step; the custom number goes parsed into frame and URL.
TEST_F(Farm, CountdownOfOneClaimsEverySecondAndAddsTheRewards) {
  standIn->updateScenario([](standin::Scenario& s) {
    // Each award reply is worth 5 of the first sum and 2 of the second, so the totals grow by
    // those amounts per claim.
    s.cgiReplies["hurdle_game_award"] = {"", "<xml><money>5</money><exp>2</exp></xml>"};
  });
  mainForm().setSelected("游戏列表", 4);
  // Item 4 takes the custom number. "02022" parses to 2022, which is id=2022 in the URL and
  // 000007E6 (2022 in eight hex digits) at the end of the enter frame.
  mainForm().setText("游戏编号", "02022");
  mainForm().setText("游戏间隔", "1");
  playAwards(2);
  const Trace awards = only("GET /cgi-bin/hurdle_game_award");
  // The keys are fetched again before each game, so the tail's key is the stand-in's.
  EXPECT_EQ(awards.front().rfind("GET /cgi-bin/hurdle_game_award?id=2022&score=99999&type=2&angel_uin=", 0), 0u);
  const Trace enters = only("9527000000030025");
  // Each game enters before it claims, so there are at least as many enter frames as awards.
  ASSERT_GE(enters.size(), awards.size());
  EXPECT_EQ(enters.front(), "9527000000030025" + me + "0000000000000004" "000007E6");
  // Between two awards: one countdown step of one second and the pause after the claim.
  const Trace log = wire->get();
  const auto first = std::find(log.begin(), log.end(), awards[0]);
  // The search starts at first + 1 because the two award requests can be identical strings.
  const auto second = std::find(first + 1, log.end(), awards[1]);
  EXPECT_EQ(std::count(first, second, std::string("pause 1000")), 2);
  const std::string n = std::to_string(awards.size());
  // The totals come from the actual number of awards, since the loop may claim more than two
  // before it stops. For example, 3 awards give 15 and 6.
  const std::string money = std::to_string(5 * awards.size()), exp = std::to_string(2 * awards.size());
  EXPECT_EQ(log.back(), "status 刷小游戏已经停止,总共获得：岚朵贝：" + money + "个,学分：" + exp +
                            "个,体能：0个,魅力：0个,智慧：0个");
  EXPECT_TRUE(mainForm().enabled("开始刷小游戏"));
  EXPECT_TRUE(mainForm().enabled("游戏编号"));
}

TEST_F(Farm, ListedGameWritesItsNumberAndCountsDownItsLength) {
  mainForm().setSelected("游戏列表", 1);
  mainForm().setText("游戏间隔", "8");
  playAwards(1);
  // Listed game 1 writes its own number, 2058, into the number field.
  EXPECT_EQ(mainForm().text("游戏编号"), "2058");
  const Trace log = wire->get();
  const auto award = std::find_if(log.begin(), log.end(), [](const std::string& e) {
    return e.rfind("GET /cgi-bin/hurdle_game_award?id=2058&", 0) == 0;
  });
  ASSERT_NE(award, log.end());
  // Everything before the first award counts: 8 one-second countdown steps for a length of 8.
  EXPECT_EQ(std::count(log.begin(), award, std::string("pause 1000")), 8);
  // With a listed game the number field stays disabled after the stop, unlike the custom game
  // above, where it is enabled again.
  EXPECT_FALSE(mainForm().enabled("游戏编号"));
}

TEST_F(Farm, DiamondRunWithTrainingOnly) {
  // The map is set to 0039 because the teleport frame expected below embeds it.
  sessionState().map.update([](MapPosition& m) { m.mapHex = "0039"; });
  // Only box 6 is ticked. Its run sends a 0052 frame and then a teleport to 144 on the current
  // map.
  mainForm().setChecked("钻石_6", true);
  click("钻石任务");
  EXPECT_EQ(only("9527"), (Trace{"95270000000B0052" + me + "000000000000000102",
                                 teleportFrame(me, "0039", 144, teleportVariant(144))}));
  EXPECT_EQ(only("status").back(), "status 钻石任务已经完成！");
  EXPECT_TRUE(mainForm().enabled("钻石任务"));
}

// Without a usable skill only the adventure is left out: the other ticked tasks run, and the
// closing message says what was skipped and why.
TEST_F(Farm, DiamondAdventureAloneIsSkippedWithoutAUsableSkill) {
  sessionState().map.update([](MapPosition& m) { m.mapHex = "0039"; });
  mainForm().setChecked("钻石_7", true);
  mainForm().setChecked("钻石_6", true);
  const std::string why = "自动冒险未执行:" + std::string(kNoSkillText);
  // Two unusable skills: an empty code and one with non-hex letters.
  for (const char* code : {"", "XYZW"}) {
    SCOPED_TRACE(code);
    setSkill(code);
    wire->log.clear();
    click("钻石任务");
    const Trace statuses = only("status");
    ASSERT_FALSE(statuses.empty());
    // The first status already names what was skipped and why. The same text is appended to the
    // closing status.
    EXPECT_EQ(statuses.front(), "status " + why);
    EXPECT_EQ(statuses.back(), "status 钻石任务已经完成！" + why);
    EXPECT_EQ(only("9527"), (Trace{"95270000000B0052" + me + "000000000000000102",
                                   teleportFrame(me, "0039", 144, teleportVariant(144))}));
    EXPECT_TRUE(mainForm().enabled("钻石任务"));
  }
}

// Another loop holds the battle lock and the last run left the counter at 15: the task must
// wait for this run's battles, not stop at once on the old count.
TEST_F(Farm, DiamondLevellingWaitsForItsOwnBattles) {
  setSkill("01B7");
  // The counter starts at 15 to mimic a previous run. The test expects this run's own 30 pauses of
  // 3000 ms, not an immediate stop on the old count.
  smartBattleCounter() = 15;
  std::promise<void> held, release;
  // The holder thread takes the battle lock and signals through `held`. The main thread waits for
  // that signal, so the lock is surely held before the click.
  std::thread holder([&] {
    std::lock_guard<std::recursive_mutex> lock(battleLock());
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  mainForm().setChecked("钻石_3", true);
  click("钻石任务");
  // `release` is set only after click returns, so the click has to come back while the other
  // thread still holds the lock.
  release.set_value();
  holder.join();
  EXPECT_EQ(only("pause 3000").size(), 30u);
  // Afterwards the custom battle number is 10, the custom box is ticked and the stop button is
  // disabled.
  EXPECT_EQ(mainForm().text("对战编号"), "10");
  EXPECT_TRUE(mainForm().checked("是否自定义对战"));
  EXPECT_FALSE(mainForm().enabled("停止刷级"));
  EXPECT_EQ(only("status 钻石任务已经完成！").size(), 1u);
}

}  // namespace
}  // namespace jc::testing
