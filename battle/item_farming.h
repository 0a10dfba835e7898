#pragma once
// Item farming (普通刷物) and multi farming (多元刷物): fixed monsters fought with fixed skills
// for their drops, in heal cycles.
namespace jc {

struct Runtime;

// Declares the pages "普通刷物" and "多元刷物" and binds their buttons.
void installItemFarming(Runtime& rt);

}  // namespace jc
