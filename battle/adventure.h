#pragma once
// The barrier adventure (冒险章程): a counted run of barrier stages under the battle lock,
// without a stop button.
namespace jc {

struct Runtime;

// Said when a stage would not fit the frames' one-byte stage field (1-255), or the chosen
// monster number is below 1.
inline constexpr const char* kStageOutOfRange = "挑战的关数超出范围(第1关到第255关),请重新输入";

// Declares the barrier controls of the page "冒险章程" of 高级选择夹3 and binds them.
void installAdventure(Runtime& rt);

}  // namespace jc
