#pragma once
// Fast levelling on small monsters (代刷小怪): fixed monsters, teleports before each battle.
namespace jc {

struct Runtime;

// Declares the page "代刷小怪" and binds its buttons.
void installSmallMonsters(Runtime& rt);

}  // namespace jc
