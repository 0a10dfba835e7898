#pragma once
// The farm buttons, the mini-game award loop and the one-key diamond tasks, on the one step
// runner. The diamond run drives the mini-game loop and smart levelling through their buttons.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "activities/steps.h"
#include "shell/runtime.h"

namespace jc::act {

inline constexpr std::string_view kHarvestTokenMissing = "收菜需要农场令牌(部署配置[keys] farmHarvestToken),未发送";
inline constexpr std::string_view kScarecrowTokenMissing =
    "打稻草人需要农场令牌(部署配置[keys] farmScarecrowToken),未发送";
inline constexpr std::string_view kGameNumberWrong = "您输入的游戏编号有误，请重新输入！";
inline constexpr std::string_view kGameLengthWrong = "游戏间隔必须是1到3600之间的整数秒,请重新输入！";

// A farm token as it goes into a frame: its 44 characters as ASCII hex (88 digits); empty
// when the text is not 44 characters of letters, digits, "*", "-" and "_".
std::string farmTokenHex(std::string_view token);

// The custom game number: all digits, 2000 to 4294967295; otherwise none.
std::optional<std::uint32_t> customGameNumber(std::string_view text);

// The five reward sums of one mini-game run, as the status lines show them (empty until the
// first award): each award reply's <xml> money, exp, power, charm and intellect added up.
struct MiniGameTotals {
  std::array<std::string, 5> sums;  // 岚朵贝, 学分, 体能, 魅力, 智慧

  void add(const std::string& reply);
  std::string line() const;
};

void harvestFarm();
void clearFarm();
void strikeScarecrow();
void claimToys();

// The click of 开始刷小游戏: checks the length and the game number on the GUI thread (a
// refusal changes nothing and starts nothing), then runs the loop on a worker.
void startMiniGames();
void stopMiniGames();

void runDiamondTasks();

// Declares the farm, mini-game and diamond controls, binds them and checks every table.
void installFarm(Runtime& rt);

}  // namespace jc::act
