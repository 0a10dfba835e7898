/*
 * Brings every feature into the runtime: declareFeatures runs each installer once, in a fixed
 * order, so that parents are declared before their children. The order runs from connection,
 * dispatch and session handling through the views, battle, activities, inspector and statistics to
 * the scheduler. After that it routes each scheduled run into the statistics, and only when there
 * are no windows does it add the headless browser.
 */
#include "app/features.h"

#include "activities/activities.h"
#include "activities/collection.h"
#include "activities/daily.h"
#include "activities/farm.h"
#include "activities/treasure.h"
#include "battle/battle.h"
#include "schedule/scheduler.h"
#include "session/chat_teleport.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/headless_browser.h"
#include "session/login.h"
#include "session/player_status.h"
#include "session/protocol_guard.h"
#include "session/update_check.h"
#include "stats/recorder.h"
#include "stats/stats.h"
#include "views/avatar.h"
#include "views/guess_contest.h"
#include "views/handheld.h"
#include "views/island_quiz.h"
#include "views/pets.h"
#include "views/scene.h"
#include "views/trade.h"
#include "workbench/inspector.h"
#include "workbench/workbench.h"

namespace jc {

void declareFeatures(Runtime& rt, bool withWindows) {
  installConnection(rt);
  installDispatcher(rt);
  installProtocolGuard(rt);
  installPlayerStatus(rt);
  installChatTeleport(rt);
  installUpdateCheck(rt);
  installLogin(rt);
  installPets(rt);
  installAvatar(rt);
  installBattle(rt);
  installScene(rt);
  installIslandQuiz(rt);
  installGuessContest(rt);
  installTrade(rt);
  installHandheld(rt);
  installWorkbench(rt);
  installActivities(rt);
  act::installCollection(rt);
  act::installTreasure(rt);
  act::installDaily(rt);
  act::installFarm(rt);
  installInspector(rt);
  installStats(rt);
  schedule::installSchedule(rt);
  // Each scheduled run also goes into the account's statistics.
  schedule::setRunRecorder([](const schedule::RunRecord& r) {
    // The task name is the action, with the parameter after one space when there is one. For
    // example, action "a" with param "b" is recorded as "a b", and with an empty param as just
    // "a".
    stats::recordTaskRun(r.param.empty() ? r.action : r.action + " " + r.param, r.startMs, r.endMs, r.result);
  });
  // With windows, the GUI's own browser serves the browser controls, so the headless browser is
  // installed only for windowless runs.
  if (!withWindows) installHeadlessBrowser(rt);
}

}  // namespace jc
