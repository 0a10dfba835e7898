// The pet windows run by the whole program, headless, against the stand-in, which really
// moves the pets: the pages asked for after each command show the move.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/codec.h"
#include "core/frames.h"
#include "program_run.h"

namespace jc {
namespace {

// After log-in the avatar is drawn and, a second later, the backpack page asked for (which
// selects pet 1 again); the commands start once that has passed.
const std::string kLoggedInAndSettled = std::string(kLoggedIn) + R"(waitfor 10000 动画框 picture 6x36
wait 1500
)";

class PetWindowsE2E : public ProgramRun {
 protected:
  void SetUp() override { start(); }
  long framesStartingWith(const std::string& head) {
    const auto f = server->framesReceived();
    return std::count_if(f.begin(), f.end(), [&](const std::string& x) { return x.rfind(head, 0) == 0; });
  }
};

// Bag 7, 12, 101 and three stored pets: pet 2 goes to storage and comes back.
TEST_F(PetWindowsE2E, MoveAPetToStorageAndTakeItBack) {
  const Outcome r = ProgramRun::run(kLoggedInAndSettled + R"(click 按钮_打开仓库
waitfor 10000 @宠物仓库 visible
form 宠物仓库
waitfor 10000 超级列表框1 rows 3
form main
click 按钮_打开背包
waitfor 10000 @宠物背包 visible
form 宠物背包
waitfor 10000 宠物_序号 text "007"
click 图片框3
waitfor 10000 宠物_序号 text "012"
assert 图片框3 checked
assert 图片框2 unchecked
click 按钮6
form 宠物仓库
waitfor 10000 超级列表框1 rows 4
form 宠物背包
waitfor 10000 宠物等级_3 text "LV:|HP:"
form 宠物仓库
waitfor 10000 超级列表框1 cell 3 1 "012"
row 超级列表框1 3
menu 超级列表框1 带走
waitfor 10000 超级列表框1 rows 3
form main
click 按钮_打开背包
form 宠物背包
waitfor 10000 宠物等级_3 contains "LV:25|"
)",
                                    {"--time-scale", "0.05"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(framesStartingWith("95270000000B0014"), 1);
  EXPECT_EQ(framesStartingWith("95270000000B0013"), 1);
}

// After log-in the character's nine avatar layers are drawn (36 wide, less the 30 columns
// left of the box), then the player is moved to map 144 and the backpack page is asked for.
// Pet 2 (number 12) learns 寒冰箭 into its second slot; stored pet 999, right-clicked while
// another row is current, is released and stays gone when the page is asked for again.
TEST_F(PetWindowsE2E, ReplaceASkillAndReleaseAStoredPet) {
  const Outcome r = ProgramRun::run(kLoggedInAndSettled + R"(click 按钮_打开背包
waitfor 10000 @宠物背包 visible
form 宠物背包
click 图片框3
waitfor 10000 宠物_序号 text "012"
assert 宠物_技能_名称2 text ""
click 按钮1
waitfor 10000 超级列表框1 visible
waitfor 10000 超级列表框1 rows 4
row 超级列表框1 0
tick 单选框2
click 按钮2
waitfor 10000 宠物_技能_名称2 text "寒冰箭"
form main
click 按钮_打开仓库
waitfor 10000 @宠物仓库 visible
form 宠物仓库
waitfor 10000 超级列表框1 rows 3
row 超级列表框1 0
menu 超级列表框1 放生 2
assert 超级列表框1 rows 2
menu 超级列表框1 刷新
wait 1000
waitfor 10000 超级列表框1 rows 2
assert 超级列表框1 cell 0 1 "001"
assert 超级列表框1 cell 1 1 "042"
assert 图片框1 picture none
dblclick 超级列表框1 1
waitfor 10000 图片框1 picture 32x32
waitfor 10000 宠物_技能_名称1 text "水流冲击"
)",
                                    {"--time-scale", "0.05"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(framesStartingWith("95270000000B000E"), 1);
  EXPECT_EQ(framesStartingWith("95270000000B0015"), 1);
}

class AvatarE2E : public ProgramRun {};

TEST_F(AvatarE2E, DrawnAfterLogInThenMapOneFortyFourAndTheBackpack) {
  standin::Scenario scenario;
  scenario.map = 26;
  start(scenario);
  const Outcome r = run(std::string(kLoggedIn) + R"(waitfor 10000 动画框 picture 6x36
wait 3000
)",
                          {"--time-scale", "0.05"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string uinHex = padZeros(convertRadix(std::to_string(scenario.uin), 10, 16), 8);
  const std::string toMap144 = teleportFrame(uinHex, "001A", 144, teleportVariant(144));
  std::vector<std::string> frames;
  for (int i = 0; i < 100; ++i) {  // the last frames may still be on their way
    frames = this->frames();
    auto at = std::find(frames.begin(), frames.end(), toMap144);
    if (at != frames.end() && std::find(at, frames.end(), backpackFrame(uinHex)) != frames.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto at = std::find(frames.begin(), frames.end(), toMap144);
  ASSERT_NE(at, frames.end());
  EXPECT_NE(std::find(at, frames.end(), backpackFrame(uinHex)), frames.end());
}

}  // namespace
}  // namespace jc
