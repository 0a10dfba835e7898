#pragma once
// Battle automation: heals, escape, positions, skills and the battle loops.
namespace jc {

struct Runtime;

// Declares every battle control and binds its handlers. After the shell windows; the
// global heal policy `全局回血` is declared here unless the player status did it first.
void installBattle(Runtime& rt);

}  // namespace jc
