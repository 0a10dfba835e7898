#pragma once
// Brave-boss farming: one of eighteen brave bosses fought a set number of times.
namespace jc {

struct Runtime;

inline constexpr int kBraveBosses = 18;

// Declares the page "勇者BOSS" and binds its handlers; the scripts are parsed here.
void installBraveBoss(Runtime& rt);

}  // namespace jc
