#include "battle/battle.h"

#include "battle/brave_boss.h"
#include "battle/coin_farming.h"
#include "battle/heals.h"
#include "battle/smart_levelling.h"

namespace jc {

void installBattle(Runtime& rt) {
  installSmartLevelling(rt);
  installHeals(rt);
  installBraveBoss(rt);
  installCoinFarming(rt);
}

}  // namespace jc
