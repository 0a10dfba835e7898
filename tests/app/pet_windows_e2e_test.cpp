// The pet windows run by the whole program, headless, against the stand-in, which really
// moves the pets: the pages asked for after each command show the move.
#include <gtest/gtest.h>

#include <algorithm>

#include "program_run.h"

namespace jc {
namespace {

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
  const Outcome r = ProgramRun::run(R"(waitfor 30000 @main visible
form main
waitstatus 1 "登录成功" 30000
click 按钮_打开仓库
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

}  // namespace
}  // namespace jc
