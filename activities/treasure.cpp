/*
 * Drives two features of the main form: digging for treasure at one of four places, and the
 * treasure hunter task. Each server request is a constexpr step table played by runSteps; ask()
 * collects the reply of a table's read steps, and the C++ around it picks fields out with
 * textBetween. Digging needs 更换奖励 first: loadDigRewards stores the reward string in g_reward under
 * a mutex and enables 开始挖宝, and dig() sends that string back as {reward}. The hunter keeps its
 * state in the 任务信息 label: refresh and re-roll write it through hunterLabel, and the automatic run
 * reads the task and multiple back with labelTask and labelMultiple.
 */
#include "activities/treasure.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>

#include "core/text.h"
#include "session/login.h"
#include "shell/stats_hook.h"
#include "views/icons.h"

namespace jc::act {

namespace {

constexpr Tail U = Tail::U;

// --- digging: per place, the enter-game frame and load, and the dig ---------------------------
constexpr Step kLoad0[] = {frame("9527000000030025", "000000000000000400000826"),
                           read("/cgi-bin/normaldigtreasure?cmd=0", U)};
// Each load table sends its place's enter-game frame and then reads cmd=0, whose reply carries the
// reward string inside <angel><gamestr>.
constexpr Step kLoad1[] = {frame("9527000000030025", "00000000000000040000080D"), read("/cgi-bin/digtreasure?cmd=0", U)};
constexpr Step kLoad2[] = {frame("9527000000030025", "000000000000000400000821"),
                           read("/cgi-bin/digtreasureinmine?cmd=0", U)};
constexpr Step kLoad3[] = {frame("9527000000030025", "00000000000000040000083D"),
                           read("/cgi-bin/digtreasuregeneral?cmd=0&type=1", U)};
// A dig re-reads the place's state, waits 30000 ms, then sends cmd=1 with the stored reward
// string; dig()'s reader treats the first reply as state and the second as the prize.
constexpr Step kDig0[] = {read("/cgi-bin/normaldigtreasure?cmd=0", U), pause(30000),
                          read("/cgi-bin/normaldigtreasure?cmd=1&gamestr={reward}", U)};
constexpr Step kDig1[] = {read("/cgi-bin/digtreasure?cmd=0", U), pause(30000),
                          read("/cgi-bin/digtreasure?cmd=1&gamestr={reward}", U)};
constexpr Step kDig2[] = {read("/cgi-bin/digtreasureinmine?cmd=0", U), pause(30000),
                          read("/cgi-bin/digtreasureinmine?cmd=1&gamestr={reward}", U)};
// This place passes the string as str= and adds type=1, where the other three use gamestr=.
constexpr Step kDig3[] = {read("/cgi-bin/digtreasuregeneral?cmd=0&type=1", U), pause(30000),
                          read("/cgi-bin/digtreasuregeneral?cmd=1&type=1&str={reward}", U)};
// Both arrays are indexed by place(), so element i must stay the table for item i of 挖宝方式: 0 冰山, 1
// 呱呱, 2 矿山, 3 海豚.
constexpr std::array<Steps, 4> kLoads{kLoad0, kLoad1, kLoad2, kLoad3};
constexpr std::array<Steps, 4> kDigs{kDig0, kDig1, kDig2, kDig3};

// --- treasure hunter ---------------------------------------------------------------------------
constexpr Step kRefresh[] = {read("/cgi-bin/treasure_hunter?cmd=1", U)};
// The paid re-roll; its reply carries the new id and double attributes that writeTask reads.
constexpr Step kReroll[] = {read("/cgi-bin/treasure_hunter?cmd=2", U)};
// kAccept sends cmd=3 without reading it; kAcceptCheck sends the same request as a read so its
// CDATA can be compared with kHunterDoneToday.
constexpr Step kAccept[] = {get("/cgi-bin/treasure_hunter?cmd=3", U)};
constexpr Step kAcceptCheck[] = {read("/cgi-bin/treasure_hunter?cmd=3", U)};
// Needs {task} in the context; the four results sit between repeat(2) and end(), and result=4
// follows once after that block.
constexpr Step kPlay[] = {get("/cgi-bin/treasure_hunter?cmd=1", U),
                          repeat(2),
                          get("/cgi-bin/treasure_hunter?cmd=5&id={task}&result=1", U),
                          get("/cgi-bin/treasure_hunter?cmd=5&id={task}&result=0", U),
                          get("/cgi-bin/treasure_hunter?cmd=5&id={task}&result=2", U),
                          get("/cgi-bin/treasure_hunter?cmd=5&id={task}&result=3", U),
                          end(),
                          get("/cgi-bin/treasure_hunter?cmd=5&id={task}&result=4", U)};

constexpr const char* kPlace = "挖宝方式";
constexpr const char* kLoadButton = "更换奖励";
constexpr const char* kDigButton = "开始挖宝";
// Reward id i is shown in box i, so id 0 goes to 图片框5 and id 2 to 图片框3.
constexpr std::array<const char*, 4> kRewardBoxes{"图片框5", "图片框6", "图片框3", "图片框4"};
constexpr const char* kLabel = "任务信息";
constexpr const char* kCount = "宝藏次数";
constexpr const char* kMultiple = "宝藏倍数";
constexpr const char* kRefreshButton = "刷新宝藏";
constexpr const char* kRerollButton = "更新奖励";
constexpr const char* kAutoButton = "自动宝藏";
// hunterLabel writes both heads and labelTask and labelMultiple search for them, so changing
// either text changes what the automatic run reads back.
constexpr std::string_view kTaskHead = "当前任务：";
constexpr std::string_view kMultipleHead = "当前倍数：";

// Guards g_reward, which loadDigRewards writes and rewardString copies out.
std::mutex g_rewardMutex;
std::string g_reward;


// The clamp keeps the index inside kLoads and kDigs; for example a selection of -1 becomes 0 and a
// selection of 5 becomes 3.
int place() { return std::clamp(mainForm().selected(kPlace), 0, 3); }

std::string cdata(std::string_view text) { return textBetween(text, "<![CDATA[", "]]>"); }

// Plays a one-request table and gives its reply.
std::string ask(Steps steps, RunContext context = {}) {
  std::string reply;
  // The reader keeps only the last text handed to it, so reply is the last read step's reply, or
  // empty when no read step replied; any reader already in context is replaced.
  context.reader = [&reply](const std::string& text) { reply = text; };
  runSteps(steps, context);
  return reply;
}

// Both fields come from the reply's id and double attributes; the label is rebuilt whole, so the
// task and the multiple always come from the same reply.
void writeTask(const std::string& reply) {
  const std::string id = textBetween(reply, "id=#引号", "#引号");
  const std::string multiple = textBetween(reply, "double=#引号", "#引号");
  mainForm().setText(kLabel, hunterLabel(id, multiple));
}

// Whether the label's multiple still calls for a re-roll toward item `want` of 宝藏倍数.
bool belowWanted(int want) {
  // want is the 宝藏倍数 index: 0 never re-rolls, 1 re-rolls only while the multiple is "1", and 2
  // re-rolls while it is not "3"; an empty multiple stops both cases.
  const std::string m = labelMultiple(mainForm().text(kLabel));
  if (want == 1) return m == "1";
  if (want == 2) return m != "3" && !m.empty();
  return false;
}

// Re-rolls until the wanted multiple; false (with the reason on the status line) when a
// re-roll leaves the task as it was or the re-rolls run out, since each one is paid.
bool rerollToWanted(int want) {
  // The limit is checked before each re-roll, so at most kMaxRerolls paid re-rolls happen and a
  // need for one more returns false.
  for (int rolls = 0; belowWanted(want); ++rolls) {
    if (rolls == kMaxRerolls) {
      setStatus(std::string(kRerollLimit));
      return false;
    }
    // rerollHunterTask also refreshes, so identical label text afterwards means neither the
    // re-roll nor the refresh brought a different task.
    const std::string before = mainForm().text(kLabel);
    rerollHunterTask();
    if (mainForm().text(kLabel) == before) {
      setStatus(std::string(kRerollUnchanged));
      return false;
    }
    delayMs(1400);
  }
  return true;
}

// Plays up to the typed count of passes; each pass re-rolls toward the chosen multiple, accepts
// the task, plays it, and records the reward.
void hunterPasses() {
  Form& f = mainForm();
  // The task shown may be an old one: a pass plays only a task the server has just reported.
  bool fresh = refreshHunterInfo();
  // With a count below 1 the loop does not run and the status jumps straight to completion.
  const int n = typedCount(f.text(kCount));
  const int want = f.selected(kMultiple);
  for (int i = 1; i <= n; ++i) {
    setStatus("正在进行第" + std::to_string(i) + "次宝藏猎人中");
    if (!rerollToWanted(want)) return;
    RunContext context;
    context.vars["task"] = labelTask(f.text(kLabel));
    // Without a task every request would go out with an empty id, and the run end as done.
    if (!fresh || context.vars["task"].empty()) {
      setStatus(std::string(kHunterNoTask));
      return;
    }
    runSteps(kAccept, context);
    std::string text = cdata(ask(kAcceptCheck));
    // An empty check reply is asked once more before it is compared.
    if (text.empty()) text = cdata(ask(kAcceptCheck));
    // The done-today reply ends the loop early, and the completion status is still set below.
    if (text == kHunterDoneToday) break;
    runSteps(kPlay, context);
    statrec::reward("宝藏猎人", context.vars["task"], 1);
    // The count box is read again on each pass, so editing it during the run can end the run
    // sooner.
    if (typedCount(f.text(kCount)) == i) break;
    // Two minutes pass between passes, and the refresh afterwards decides whether the next pass
    // has a fresh task.
    delayMs(120000);
    fresh = refreshHunterInfo();
  }
  setStatus("宝藏猎人完成");
}

}  // namespace

// Ids are 8 characters at offsets 0, 9, 18 and 27; a 35-character string yields four ids, while a
// 20-character one gives a 2-character third id and an empty fourth.
RewardIds rewardIds(std::string_view reward) {
  RewardIds out;
  for (std::size_t i = 0; i < 4; ++i)
    if (reward.size() > i * 9) out.ids[i] = std::string(reward.substr(i * 9, 8));
  return out;
}

std::string rewardString() {
  std::lock_guard lock(g_rewardMutex);
  return g_reward;
}

std::string hunterLabel(std::string_view task, std::string_view multiple) {
  // For example, task "12" with multiple "2" gives "当前任务：12       当前倍数：2倍", which labelTask reads
  // back as "12" and labelMultiple as "2".
  return std::string(kTaskHead) + std::string(task) + "       " + std::string(kMultipleHead) + std::string(multiple) + "倍";
}

// Returns empty when the task head is missing; the text before the multiple head loses its
// trailing spaces, so the initial label yields an empty task.
std::string labelTask(std::string_view label) {
  const std::size_t from = label.find(kTaskHead);
  if (from == std::string_view::npos) return {};
  std::string_view rest = label.substr(from + kTaskHead.size());
  rest = rest.substr(0, rest.find(kMultipleHead));
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  return std::string(rest);
}

std::string labelMultiple(std::string_view label) { return textBetween(label, kMultipleHead, "倍"); }

// Fetches the chosen place's reward string, stores it for dig(), and shows the four reward
// pictures.
void loadDigRewards() {
  Form& f = mainForm();
  // 开始挖宝 is declared disabled and only becomes usable here, so a dig always follows at least one
  // load.
  f.setEnabled(kDigButton, true);
  fetchSessionKeys();
  const std::string reply = ask(kLoads[place()]);
  std::string reward = textBetween(textBetween(reply, "<angel>", "</angel>"), "<gamestr>", "</gamestr>");
  // Spaces are removed before the string is stored and split, so the 9-character id stride counts
  // only the remaining characters.
  std::erase(reward, ' ');
  {
    std::lock_guard lock(g_rewardMutex);
    g_reward = reward;
  }
  const RewardIds ids = rewardIds(reward);
  std::array<std::string, 4> pictures;
  // Converted in memory, and only for plain numbers: ids come from the server's reply.
  for (std::size_t i = 0; i < 4; ++i)
    if (isResourceId(ids.ids[i])) pictures[i] = fetchResourcePicture("/res/item/" + ids.ids[i] + ".png", 100);
  // A box whose id fails isResourceId gets the empty string, which replaces whatever picture it
  // showed before.
  for (std::size_t i = 0; i < 4; ++i)
    f.update(kRewardBoxes[i], [&](ControlState& s) { s.picture = std::move(pictures[i]); });
}

// Sends the stored reward string for the selected place and shows each reply on the status line;
// the place controls stay disabled for the whole dig.
void dig() {
  Form& f = mainForm();
  for (const char* c : {kDigButton, kLoadButton, kPlace}) f.setEnabled(c, false);
  // The place is read once, so the whole dig uses one table even if the combo changes.
  const int at = place();
  fetchSessionKeys();
  RunContext context;
  context.vars["reward"] = rewardString();
  bool first = true;
  // The first reply is the cmd=0 state inside <angel>; any later non-empty CDATA is recorded as a
  // reward.
  context.reader = [&first](const std::string& reply) {
    const std::string text = cdata(first ? textBetween(reply, "<angel>", "</angel>") : reply);
    setStatus("挖宝状态：" + text);
    if (!first && !text.empty()) statrec::reward("挖宝", text, 1);  // the first is the dig's state
    first = false;
  };
  runSteps(kDigs[at], context);
  for (const char* c : {kDigButton, kLoadButton, kPlace}) f.setEnabled(c, true);
}

// Asks once more when the first reply has no task id, and rewrites the label only from a reply
// that has one.
bool refreshHunterInfo() {
  Form& f = mainForm();
  f.setEnabled(kRefreshButton, false);
  fetchSessionKeys();
  std::string reply = ask(kRefresh);
  if (textBetween(reply, "id=#引号", "#引号").empty()) reply = ask(kRefresh);
  // A refresh that brings no task leaves the last one shown.
  const bool read = !textBetween(reply, "id=#引号", "#引号").empty();
  if (read) writeTask(reply);
  f.setEnabled(kRefreshButton, true);
  return read;
}

// The refresh runs after every re-roll, including a refused one, so the label shows the server's
// current task either way.
void rerollHunterTask() {
  Form& f = mainForm();
  f.setEnabled(kRerollButton, false);
  fetchSessionKeys();
  // One paid request; the task and its multiple both come from its reply. A reply without a
  // task (refused) leaves the label to the refresh below.
  const std::string reply = ask(kReroll);
  if (!textBetween(reply, "id=#引号", "#引号").empty()) writeTask(reply);
  f.setEnabled(kRerollButton, true);
  refreshHunterInfo();
}

void runTreasureHunter() {
  // Re-enables the controls the 自动宝藏 click disabled, once all passes have ended for any reason.
  hunterPasses();
  for (const char* c : {kAutoButton, kCount, kMultiple}) mainForm().setEnabled(c, true);
}

void installTreasure(Runtime& rt) {
  // Every table is registered under its feature name: the load and dig tables under 挖宝, and the
  // five hunter tables under 宝藏猎人.
  for (Steps s : kLoads) requireSound("挖宝", s);
  for (Steps s : kDigs) requireSound("挖宝", s);
  for (Steps s : {Steps(kRefresh), Steps(kReroll), Steps(kAccept), Steps(kAcceptCheck), Steps(kPlay)})
    requireSound("宝藏猎人", s);

  Form& main = rt.model.form(kMainForm);
  const std::string digPage = pageName("高级选择夹5", "挖宝");
  const std::string hunterPage = pageName("每周", "宝藏猎人");
  const std::string rewardGroup = "挖宝奖励物品（可更换）";
  std::vector<ControlDecl> d{
      {kPlace, Kind::Combo, digPage, "冰山挖宝", {"冰山挖宝", "呱呱挖宝", "矿山挖宝", "海豚挖宝"}},
      {kLoadButton, Kind::Button, digPage, "更换奖励"},
      {.name = kDigButton, .kind = Kind::Button, .parent = digPage, .text = "开始挖宝", .enabled = false},
      {"标签39", Kind::Label, digPage, "挖宝需求：\n矿山挖宝需要有电力之石\n呱呱挖宝需要有呱呱"},
      {rewardGroup, Kind::Group, digPage, rewardGroup},
  };
  // One picture box per reward id, placed inside the reward group.
  for (const char* box : kRewardBoxes) d.push_back({box, Kind::Picture, rewardGroup});
  d.insert(d.end(), {
      {"宝藏猎人信息", Kind::Group, hunterPage, "宝藏猎人信息"},
      {kLabel, Kind::Label, "宝藏猎人信息", "当前任务：         当前倍数："},
      {"次数设置", Kind::Group, hunterPage, "次数设置"},
      {kCount, Kind::Edit, "次数设置", "1"},
      {"倍数设置", Kind::Group, hunterPage, "倍数设置"},
      {kMultiple, Kind::Combo, "倍数设置", "", {"一倍经验", "二倍经验", "三倍经验"}},
      {kRefreshButton, Kind::Button, hunterPage, "刷新信息"},
      {kRerollButton, Kind::Button, hunterPage, "更换奖励\n[需100岚朵币]"},
      {kAutoButton, Kind::Button, hunterPage, "自动宝藏"},
      {"宝藏说明", Kind::Label, hunterPage,
       "使用说明：你可以手动操作,也可以自动操作,输入次数,选择好倍数[花费岚朵币]如果经验倍数为一倍则不需要岚朵币哦,"
       "使用前背包要有一只40级的宠物。"},
  });
  main.declare(d);
  // Both combos start at index 0, so place() and the wanted multiple have a value before the
  // player chooses.
  main.setSelected(kPlace, 0);
  main.setSelected(kMultiple, 0);

  Events& ev = rt.events;
  ev.on(kMainForm, kLoadButton, EventKind::Click, [](const Event&) { loadDigRewards(); });
  ev.on(kMainForm, kDigButton, EventKind::Click, [](const Event&) { dig(); });
  ev.on(kMainForm, kRefreshButton, EventKind::Click, [](const Event&) { refreshHunterInfo(); });
  ev.on(kMainForm, kRerollButton, EventKind::Click, [](const Event&) { rerollHunterTask(); });
  // Disabled before the worker starts, so a double click starts one run.
  ev.on(kMainForm, kAutoButton, EventKind::Click, [](const Event&) {
    for (const char* c : {kAutoButton, kCount, kMultiple}) mainForm().setEnabled(c, false);
    startWorker(runTreasureHunter);
  });
}

}  // namespace jc::act
