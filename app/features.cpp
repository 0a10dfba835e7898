#include "app/features.h"

#include "activities/activities.h"
#include "battle/battle.h"
#include "session/chat_teleport.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/headless_browser.h"
#include "session/login.h"
#include "session/player_status.h"
#include "session/update_check.h"
#include "views/pets.h"
#include "views/scene.h"
#include "workbench/workbench.h"

namespace jc {

void declareFeatures(Runtime& rt, bool withWindows) {
  installConnection(rt);
  installDispatcher(rt);
  installPlayerStatus(rt);
  installChatTeleport(rt);
  installUpdateCheck(rt);
  installLogin(rt);
  installPets(rt);
  installBattle(rt);
  installScene(rt);
  installWorkbench(rt);
  installActivities(rt);
  if (!withWindows) installHeadlessBrowser(rt);
}

}  // namespace jc
