#pragma once
// Boss farming (刷BOSS): one boss of a fixed list, or a boss id typed in, with the skill chosen
// on the boss page.
#include <string>

namespace jc {

struct Runtime;

// The 8-digit id of the boss at `item` of `boss列表`; the last item takes "000" + the five hex
// digits typed in (upper-cased). Empty when the typed id is not five hex digits.
std::string bossId(int item, const std::string& customId);

// Declares the page "刷BOSS" (the skill radios come with smart levelling) and binds it.
void installBossFarming(Runtime& rt);

}  // namespace jc
