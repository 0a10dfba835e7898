#include "battle/battle.h"

#include "battle/adventure.h"
#include "battle/dark_prison.h"
#include "battle/experience.h"
#include "battle/heals.h"
#include "battle/proxy_levelling.h"
#include "battle/smart_levelling.h"

namespace jc {

void installBattle(Runtime& rt) {
  installSmartLevelling(rt);
  installHeals(rt);
  installProxyLevelling(rt);
  installExperience(rt);
  installAdventure(rt);
  installDarkPrison(rt);
}

}  // namespace jc
