#pragma once
// Smart levelling: one chosen monster, the chosen skill, heal cycles, on the battle engine.
#include <atomic>
#include <string>

namespace jc {

struct Runtime;

// The number of the smart-levelling battle in progress (1, 2, ... across heal cycles); 0
// before the first run. Written by the loop, read by any thread.
std::atomic<int>& smartBattleCounter();

// The click handlers of `开始刷级` and `停止刷级`; other features start and stop smart
// levelling through them. GUI thread.
void startSmartLevelling();
void stopSmartLevelling();

// Decimal monster number → the 8-digit id of enter-battle kind 01: "0000" + the number as at
// least 4 hex digits ("42" → "0000002A"). Text that is not a decimal number gives "00000000";
// so does a number too large for the field.
std::string smartBattleId(const std::string& caption);

// The battle scripts: plain, and with the proxy swap before the skills.
inline constexpr const char* kSmartScript = "E(01,{id})/ S/ [K1:{skill}·500 C·400]×{uses}";
inline constexpr const char* kSmartProxyScript =
    "E(01,{id})/ S/ W1>2·500 \"正在进行替换宠物...\" C·300 [K1:{skill}·500 C·400]×{uses}";

// Declares the page "智能刷级" (and the skill radios of the boss page) and binds its handlers.
void installSmartLevelling(Runtime& rt);

}  // namespace jc
