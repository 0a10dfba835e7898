#pragma once
// The protocol-change guard: when received frames stop matching what the program relies on,
// automation stops instead of sending frames blind. The switch `协议保护` in 设置 turns it off.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace jc {

struct Runtime;

inline constexpr const char* kProtocolChangedText = "游戏协议可能已更新,已暂停自动操作";
inline constexpr const char* kGuardSwitch = "协议保护";
// Battles in a row without a battle reply that count as a change.
inline constexpr int kMissingBattleReplies = 3;

// Reports what differed (any thread): the inspector's record gets a note; with the guard on,
// every registered stop runs, the count of trips goes up and the status line says so.
void protocolMismatch(const std::string& what);
// Changes each time the guard stops automation; a loop compares it with its value at start.
std::uint64_t protocolGuardTrips();
// How a feature stops its running automation (disables its stop button, say).
void addAutomationStop(std::function<void()> stop);

// Battle replies seen so far (the battle state handler counts them).
inline std::atomic<std::uint64_t> battleReplies{0};
// Battle-entry frames given to sendFrame so far: a pass of a loop that sent none (a challenge
// finished by other frames) was no battle and expects no battle reply.
inline std::atomic<std::uint64_t> battleEntriesSent{0};

// Declares the switch in 设置, on by default.
void installProtocolGuard(Runtime& rt);

}  // namespace jc
