#pragma once
// Flags and hooks shared between the receive handlers (GUI thread) and the features' worker
// threads. Worker threads poll the flags at their own checkpoints.
#include <atomic>
#include <functional>

namespace jc {

// False from the moment a battle is reported started, true once it is reported won or lost
// (and after an escape while auto-heal is on). Battle loops may reset it themselves.
inline std::atomic<bool> battleOver{false};
// Mirrors the check box `vip自动回血`; its click handler belongs to the heal commands.
inline std::atomic<bool> autoHeal{false};

// Right and wrong answers of the current island quiz; reset on arrival at map 5000.
struct IslandProgress {
  std::atomic<int> right{0};
  std::atomic<int> wrong{0};
};
IslandProgress& islandProgress();

// Filled by later features; an empty hook does nothing.
struct StatusHooks {
  std::function<void()> vipHeal;      // auto-heal of a VIP player
  std::function<void()> coinHealAll;  // auto-heal otherwise: all six pets with 岚朵贝
  std::function<void()> loadAvatar;   // run on a worker after the avatar ids are read
};
// Each feature fills its own hooks: updateStatusHooks([](StatusHooks& h) { h.vipHeal = ...; }).
void updateStatusHooks(const std::function<void(StatusHooks&)>& change);
StatusHooks statusHooks();

}  // namespace jc
