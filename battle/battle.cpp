/*
 * Gathers every battle feature behind one installBattle call, which declares and binds each of
 * them in a fixed order, from smart levelling through the barrier adventure to the dark prison.
 */
#include "battle/battle.h"

#include "battle/adventure.h"
#include "battle/boss_farming.h"
#include "battle/brave_boss.h"
#include "battle/coin_farming.h"
#include "battle/dark_prison.h"
#include "battle/experience.h"
#include "battle/heals.h"
#include "battle/item_farming.h"
#include "battle/proxy_levelling.h"
#include "battle/small_monsters.h"
#include "battle/smart_levelling.h"

namespace jc {

void installBattle(Runtime& rt) {
  installSmartLevelling(rt);
  installHeals(rt);
  installSmallMonsters(rt);
  installBossFarming(rt);
  installItemFarming(rt);
  installBraveBoss(rt);
  installCoinFarming(rt);
  installProxyLevelling(rt);
  installExperience(rt);
  installAdventure(rt);
  installDarkPrison(rt);
}

}  // namespace jc
