#include "battle/battle.h"

#include "battle/heals.h"
#include "battle/smart_levelling.h"

namespace jc {

void installBattle(Runtime& rt) {
  installSmartLevelling(rt);
  installHeals(rt);
}

}  // namespace jc
