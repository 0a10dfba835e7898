#pragma once
// The dragon experience challenge (每日经验): a counted run of challenges on a worker, without
// the battle lock or a stop button.
namespace jc {

struct Runtime;

// Declares the page "每日经验" of 高级选择夹3 and binds its start button.
void installExperience(Runtime& rt);

}  // namespace jc
