/*
 * Installs the quest catalogues first, then the web activity lists, into the runtime.
 */
#include "activities/activities.h"

#include "activities/quests.h"
#include "activities/web_activities.h"

namespace jc {

void installActivities(Runtime& rt) {
  act::installQuests(rt);
  act::installWebActivities(rt);
}

}  // namespace jc
