#pragma once
// The daily buttons and the event check boxes: 26 boxes played by `活动` on a worker, and the
// single buttons (turtle cards, medals, boxing, VIP gifts, blue-diamond suit, endless maze,
// gymnastics, online gift, discovery journey). Each plays step tables on the one runner.
#include <optional>
#include <string_view>

#include "activities/steps.h"
#include "shell/runtime.h"

namespace jc::act {

struct EventBox {
  std::string_view name;
  std::string_view caption;
};
inline constexpr int kEventBoxes = 26;
const EventBox& eventBox(int index);

void runEventBoxes();
void drawTurtleCards();
void claimDragonMedal();
void claimMachineMedal();
void playBoxingGame();
void claimVipLevelGifts();
void claimBlueDiamondSuit();
void runEndlessMaze();
void runGymnastics();
void toggleOnlineGift();
void onlineGiftTick();
void runDiscoveryJourney();

// The text of a count box: all digits, from 1 to `max`; nullopt for anything else.
std::optional<int> countOf(std::string_view text, int max);

// Declares the boxes and buttons, binds them and checks every table.
void installDaily(Runtime& rt);

}  // namespace jc::act
