/*
 * Runs the weekly event boxes, the single-button daily claims, the endless maze, the gymnastics
 * farming loop and the online-gift timer on the main form. Each claim is a constant step table
 * played by runSteps through play. runEventBoxes plays an opening call, then the ticked kBefore
 * tables once each, then eight passes over kPass with a wait after each pass, then the nut table.
 * The maze and gym handlers check their typed counts with countOf before anything is sent.
 * installDaily checks every table with requireSound, declares the controls and binds clicks and
 * the timer tick. The event and turtle buttons are disabled before their work is handed to
 * startWorker.
 */
#include "activities/daily.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>

#include "battle/heals.h"
#include "battle/loop.h"
#include "core/session.h"
#include "session/flags.h"
#include "session/chat_teleport.h"
#include "session/login.h"

namespace jc::act {

namespace {

// Short aliases for the Tail values passed to get in the tables below.
constexpr Tail B = Tail::B, C = Tail::C, U = Tail::U;

// --- event boxes -----------------------------------------------------------------------
const std::array<EventBox, kEventBoxes> kBoxes{{
    {"魔窟", "魔窟宝钻"}, {"力量", "力量之拳"}, {"价值", "价值鉴定"}, {"弱点", "洞悉弱点"},
    {"铁蹄", "铁蹄踏破"}, {"绿宝石", "寻绿宝石"}, {"坚果", "获取坚果"}, {"圣剑", "王者圣剑"},
    {"王者", "王者归来"}, {"公主", "公主育成"}, {"水之", "水之领域"}, {"火花石", "获火花石"},
    {"by", "冰翼邪神"}, {"登陆", "登陆礼包"}, {"神秘", "神秘图形"}, {"电闪", "电闪雷鸣"},
    {"暴君", "暴君之怒"}, {"破影杀", "破影杀"}, {"极限", "极限跳跃"}, {"超能", "超能光波"},
    {"舍命", "舍命旁听"}, {"解开", "揭开真相"}, {"清扫", "清扫病毒"}, {"钛金", "钛金培养藏"},
    {"加固", "加固封印"}, {"火眼", "火眼金睛"},
}};

// Played unconditionally at the start of runEventBoxes, even when no box is ticked.
constexpr Step opening[] = {get("/cgi-bin/fiery_eyes?cmd=0&unkown=", B)};
constexpr Step den[] = {get("/cgi-bin/den_gem?cmd=0&unkown=", B), get("/cgi-bin/den_gem?cmd=1&unkown=", B)};
constexpr Step fist[] = {repeat(5), get("/cgi-bin/mouse_tyson?cmd=1&score=10&unkown=", B), end()};
// The table has two separate loops: five passes of five frames, then ten passes of two tttp
// requests.
constexpr Step hoof[] = {repeat(5),
                         frame("95270000000324B4", "000000AC00000000", 200),
                         frame("952700000003241E", "000000AD0000000308BA0F", 200),
                         frame("952700000003241F", "000000AE0000000308BA0F", 200),
                         frame("95270000000324F6", "000000AF00000000", 200),
                         frame("95270000000324B4", "000000B000000000", 200),
                         end(),
                         repeat(10), get("/cgi-bin/tttp?cmd=1&unkown=", B), get("/cgi-bin/tttp?cmd=3&unkown=", B), end()};
// The range step brackets the request up to end(), and {k} stands for the range's counter in the
// query.
constexpr Step king[] = {range(1, 6), get("/cgi-bin/king_come_back?cmd=1&index={k}&unkown=", B), end()};
constexpr Step spark[] = {repeat(20), get("/cgi-bin/point_lantern?cmd=2&unkown=", B),
                          get("/cgi-bin/point_lantern?cmd=3&unkown=", B), end()};
// Three frames, each followed by a 200 value, with no loop.
constexpr Step loginGift[] = {frame("952700000003243F", "0000002800000000", 200),
                              frame("9527000000032439", "0000002900000000", 200),
                              frame("95270000000324A9", "0000002A00000000", 200)};
constexpr Step mystery[] = {range(1, 10), get("/cgi-bin/mysterious_graph?cmd=1&index={k}&unkown=", B), end()};
constexpr Step thunder[] = {repeat(10), frame("95270000000324EA", "00000049000000020802", 200), end()};
constexpr Step jump[] = {get("/cgi-bin/ultimate_jump?cmd=1&count=3&unkown=", B)};
constexpr Step truth[] = {repeat(5),
                          frame("952700000003241E", "000000A20000000308890F", 200),
                          frame("952700000003241F", "000000A30000000308890F", 200),
                          frame("95270000000324CA", "000000A400000000", 200),
                          end()};
// Each of the three passes sends a num=0 request, then a num=9999 request.
constexpr Step seal[] = {repeat(3), get("/cgi-bin/consolidate_seal?cmd=1&num=0&unkown=", B),
                         get("/cgi-bin/consolidate_seal?cmd=2&num=9999&unkown=", B), end()};
constexpr Step titan[] = {repeat(5), get("/cgi-bin/tjpyc?cmd=1&type=1&unkown=", B), end()};

// What each box plays in every pass.
constexpr Step fieryEyes[] = {get("/cgi-bin/fiery_eyes?cmd=3&unkown=", B), get("/cgi-bin/fiery_eyes?cmd=1&score=5&unkown=", B)};
constexpr Step virus[] = {get("/cgi-bin/clean_virus?cmd=0&unkown=", B), get("/cgi-bin/clean_virus?cmd=1&delta=50&unkown=", B)};
constexpr Step listenIn[] = {get("/cgi-bin/smpt?cmd=1&score=10&unkown=", B)};
// Three cmd=1 requests per pass, then a single cmd=2 request.
constexpr Step wave[] = {repeat(3), get("/cgi-bin/super_light?cmd=1&score=499&unkown=", B), end(),
                         get("/cgi-bin/super_light?cmd=2&unkown=", B)};
constexpr Step shadow[] = {get("/cgi-bin/kill_shadow?cmd=1&delta=3&unkown=", B)};
constexpr Step tyrant[] = {frame("9527000000000001", "0000001C0000000408011043", 200),
                           frame("952700000003241E", "000000800000000308F30E", 200),
                           frame("952700000003241F", "000000810000000308F30E", 200),
                           frame("95270000000324B0", "0000008200000000", 200)};
constexpr Step princess[] = {get("/cgi-bin/princess_form_plan?cmd=0&unkown=", B),
                             get("/cgi-bin/princess_form_plan?cmd=1&score=40&index=0&unkown=", B)};
constexpr Step iceWing[] = {get("/cgi-bin/byxscjh?cmd=1&unkown=", B)};
constexpr Step water[] = {get("/cgi-bin/water_area?cmd=1&item_num=7&unkown=", B)};
constexpr Step sword[] = {get("/cgi-bin/szwj?cmd=0&unkown=", B), get("/cgi-bin/szwj?cmd=1&unkown=", B)};
constexpr Step horse[] = {get("/cgi-bin/person_horse_two?cmd=1&power=30&unkown=", B)};
constexpr Step emerald[] = {get("/cgi-bin/emerald_in_sea?cmd=1&stone=3&unkown=", B)};
constexpr Step weakness[] = {get("/cgi-bin/master_forging?cmd=1&unkown=", B)};
constexpr Step judge[] = {get("/cgi-bin/spirit_judge?cmd=0&unkown=", B), get("/cgi-bin/spirit_judge?cmd=1&answer=772&unkown=", B),
                          get("/cgi-bin/spirit_judge?cmd=2&unkown=", B)};
constexpr Step passWait[] = {wait(60, 2500)};
// Each of the ten passes goes to map 179, pauses 400 ms, sends one frame and goes on to map 180.
// The next pass then teleports back to 179.
constexpr Step nuts[] = {repeat(10), teleportTo(179), pause(400), frame("952700000003250D", "000000C000000000", 200),
                         teleportTo(180), end()};
constexpr Step eventsDone[] = {message("活动完成！")};

// Ties a check-box name to the table it plays. firstThreePasses limits a kPass entry to passes 1
// to 3.
struct BoxSteps {
  std::string_view box;
  Steps steps;
  bool firstThreePasses = false;
};
// Before the passes, in this order.
const BoxSteps kBefore[] = {{"魔窟", den},      {"力量", fist},    {"铁蹄", hoof},  {"王者", king},   {"火花石", spark},
                            {"登陆", loginGift}, {"神秘", mystery}, {"电闪", thunder}, {"极限", jump}, {"解开", truth},
                            {"加固", seal},      {"钛金", titan}};
// This order is the play order within each pass. 火眼 and 公主 stop after pass 3. 极限 appears twice, so
// a ticked 极限 plays jump once before the passes and 2 × 8 = 16 times during them, 17 times in all.
const BoxSteps kPass[] = {{"火眼", fieryEyes, true}, {"清扫", virus},   {"舍命", listenIn},       {"超能", wave},
                          {"极限", jump},            {"破影杀", shadow}, {"暴君", tyrant},         {"公主", princess, true},
                          {"by", iceWing},           {"水之", water},   {"圣剑", sword},          {"铁蹄", horse},
                          {"绿宝石", emerald},       {"极限", jump},    {"弱点", weakness},       {"价值", judge}};

// --- single buttons ----------------------------------------------------------------------
constexpr Step turtle[] = {teleportTo(144),
                           pause(1000),
                           repeat(15),
                           message("正在乌龟抽卡牌中..."),
                           frame("9527000000032135", "0000008400000000", 20000),
                           frame("9527000000032138", "000000850000000508C2111002"),
                           repeat(5), pause(5000), frame("9527000000032138", "000000850000000508C2111002"), end(),
                           pause(5000),
                           frame("9527000000032138", "000000850000000508C2111002", 20000),
                           frame("9527000000032138", "000000850000000508C2111002", 5000),
                           end(),
                           message("乌龟抽卡牌完成")};
// The keys are fetched as the table's first step. Then one medal step request is sent per value of
// the range.
constexpr Step dragon[] = {keyFetch(), range(1, 5), get("/cgi-bin/dragon_medal_task?cmd=2&step={k}", U), end(),
                           message("领取龙系徽章完成。")};
constexpr Step machine[] = {keyFetch(), range(1, 6), get("/cgi-bin/machine_medal_task?cmd=2&step={k}", U), end(),
                            message("领取机械系徽章完成！")};
// Played by playBoxingGame before the button is disabled; the game table itself follows
// separately.
constexpr Step boxingWay[] = {teleportTo(238), pause(1000)};
// After the level=0 start request, one three-star request is sent per level counter with a 10 ms
// pause, followed by the final cmd=4.
constexpr Step boxing[] = {message("正在游戏中...."),
                           keyFetch(),
                           get("/cgi-bin/ivincibel_boxer?cmd=2&level=0", U),
                           pause(10),
                           range(0, 10), get("/cgi-bin/ivincibel_boxer?cmd=3&level={k}&star=3", U), pause(10), end(),
                           get("/cgi-bin/ivincibel_boxer?cmd=4", U),
                           message("游戏已经完成")};
constexpr Step vipGifts[] = {range(0, 4), get("/cgi-bin/vip_level_gift?cmd=1&index={k}", U), end()};
constexpr Step blueSuit[] = {keyFetch(), get("/cgi-bin/week_reward_3366?cmd=1&blue=1", U),
                             message("领取蓝钻套装完成！如果失败,请检查自己是否为蓝钻用户！")};
// A fixed walk of cmd=2 moves with two cmd=3 requests among them. Every maze run repeats the whole
// walk.
constexpr Step maze[] = {get("/cgi-bin/endless_maze?cmd=1&unkown=", C),
                         get("/cgi-bin/endless_maze?cmd=2&direct=3&unkown=", C),
                         get("/cgi-bin/endless_maze?cmd=2&direct=3&unkown=", C),
                         get("/cgi-bin/endless_maze?cmd=2&direct=0&unkown=", C),
                         get("/cgi-bin/endless_maze?cmd=2&direct=0&unkown=", C),
                         get("/cgi-bin/endless_maze?cmd=2&direct=3&unkown=", C),
                         get("/cgi-bin/endless_maze?cmd=3&unkown=", C),
                         get("/cgi-bin/endless_maze?cmd=2&direct=2&unkown=", C),
                         get("/cgi-bin/endless_maze?cmd=2&direct=0&unkown=", C),
                         get("/cgi-bin/endless_maze?cmd=3&unkown=", C)};
// {label}, {item}, {skill} and {index} are filled from the vars set in runGymnastics. {item} is
// always a single digit, 3 to 6, so the hex payload of the first frame keeps its length.
constexpr Step gymEnter[] = {message("正在进行刷{label}中。。。"),
                             frame("95270000000B0001", "000000000000000902000C396{item}00000000", 900),
                             frame("95270000000B0002", "000000000000000400000000", 500)};
// Played once per turn, up to kGymTurns times per run.
constexpr Step gymTurn[] = {frame("95270000000B0003", "000000000000000601010000{skill}", 500),
                            frame("95270000000B0006", "000000000000000400000000", 500)};
// {index} is the combo index, 0 to 3, that picked the item.
constexpr Step gymReward[] = {get("/cgi-bin/gymnastics_princess?cmd=1&id={index}&unkown=", C)};
constexpr Step onlineGift[] = {frame("95270000000324F7", "0000003C00000000")};
// Two nested loop groups: the first sends cmd=1 for each combination of three counters, the second
// sends cmd=2 for each combination of two. Each end() closes the innermost range still open.
constexpr Step discovery[] = {message("正在进行发现之旅中..."),
                              range(1, 4), range(0, 2), range(0, 3), get("/cgi-bin/discovery?cmd=1&page={k2}&series={k1}&icon={k}", U),
                              end(), end(), end(),
                              range(1, 4), range(0, 2), get("/cgi-bin/discovery?cmd=2&page={k1}&series={k}", U), end(), end(),
                              message("发现之旅完成")};

// Control names shared between the declarations in installDaily and the handlers.
constexpr const char* kEventsStart = "活动";
constexpr const char* kTurtle = "抽乌龟";
constexpr const char* kDragon = "龙系";
constexpr const char* kMachine = "机械";
constexpr const char* kBoxing = "无敌神掌";
constexpr const char* kVipGifts = "vip等级礼包";
constexpr const char* kBlueSuit = "蓝钻套装";
constexpr const char* kMazeStart = "开始迷宫";
constexpr const char* kMazeCount = "迷宫次数";
constexpr const char* kGymStart = "练兵_开始";
constexpr const char* kGymCount = "练兵_次数";
constexpr const char* kGymList = "练兵_列表";
constexpr const char* kOnlineGift = "在线礼包";
constexpr const char* kOnlineTimer = "时钟_在线礼包";
constexpr const char* kDiscovery = "发现之旅";

// The button's text doubles as its state. toggleOnlineGift compares the current text with
// kOnlineOn to decide whether to start or stop.
constexpr const char* kOnlineOn = "开始领取在线礼包";
constexpr const char* kOnlineOff = "停止领取在线礼包";
// 500000 ms between timer ticks, that is 500 s, or 8 min 20 s.
constexpr int kOnlinePeriodMs = 500000;
// Counts beyond these are typing slips, not a day's plays.
constexpr int kMaxMazeRuns = 100;
constexpr int kMaxGymRuns = 100;
// The most turns a single gym battle may take before the heal and the reward.
constexpr int kGymTurns = 10;

constexpr const char* kMazeQuestion = "你确认开始吗？VIP每天5次，非VIP或无次数则消耗岚朵钻哦！";
constexpr const char* kGymHelp =
    "1.选择你要刷取的物品即可,每天可挑战5次哦！物品上限是20个,满了请手动切换\r\n"
    "2.使用前请到智能刷级设置号要使用的技能\r\n3.首选宠物必须可以打败怪物才可以哦！";
// The index order matches the combo items, and the item digit in gymEnter is the index + 3; for
// example 鹿茸 at index 2 gives 5.
const std::array<const char*, 4> kGymItems = {"当归", "红花", "鹿茸", "冬虫夏草"};

// Thin wrappers that keep the handlers below short; the second passes a caller-owned context
// through.
void play(Steps steps) { runSteps(steps); }

void play(Steps steps, RunContext& context) { runSteps(steps, context); }

// checked takes a std::string, so the box name is copied.
bool ticked(std::string_view box) { return mainForm().checked(std::string(box)); }

void enable(const char* control, bool on) { mainForm().setEnabled(control, on); }

}  // namespace

// std::array::at throws std::out_of_range for an index outside 0 to kEventBoxes - 1.
const EventBox& eventBox(int index) { return kBoxes.at(std::size_t(index)); }

// Accepts only the whole text as a decimal integer from 1 to max. For example, with max 100, "5"
// and "05" give 5, while "", "0", "101", "5x", " 5" and "-3" give nullopt. A value too large for
// int makes from_chars report an error, which also gives nullopt.
std::optional<int> countOf(std::string_view text, int max) {
  int value = 0;
  // Any leading sign is refused before parsing, so only bare digits reach from_chars.
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > max) return std::nullopt;
  return value;
}

namespace {

// The count in `box`, or the status naming the range and nullopt: a count that cannot be run
// is refused before anything is sent, not run zero times and reported done.
std::optional<int> typedRuns(const char* box, const char* what, int max) {
  // The status names the exact accepted range, for example 1到100 for both the maze and the gym.
  const std::optional<int> runs = countOf(mainForm().text(box), max);
  if (!runs) setStatus(std::string(what) + "次数请输入1到" + std::to_string(max) + "之间的整数");
  return runs;
}

}  // namespace

// Only one pass loop runs, and the start button is re-enabled before the final message. The click
// handler disabled it before starting this worker.
void runEventBoxes() {
  play(opening);
  for (const BoxSteps& b : kBefore)
    if (ticked(b.box)) play(b.steps);
  // Each of the eight passes plays the ticked kPass tables in order, then passWait.
  for (int pass = 1; pass <= 8; ++pass) {
    for (const BoxSteps& b : kPass)
      if ((!b.firstThreePasses || pass <= 3) && ticked(b.box)) play(b.steps);
    // The wait follows every pass, including the last, so it plays eight times before the nut
    // table.
    play(passWait);
  }
  if (ticked("坚果")) play(nuts);
  enable(kEventsStart, true);
  play(eventsDone);
}

// The pause() steps alone in the turtle table make 5 × 5000 + 5000 = 30000 ms per outer pass.
// Fifteen passes therefore take at least 450000 ms, seven and a half minutes.
void drawTurtleCards() { play(turtle); }

// This and the three handlers below all follow the same shape: disable the button, play the table,
// re-enable it.
void claimDragonMedal() {
  enable(kDragon, false);
  play(dragon);
  enable(kDragon, true);
}

void claimMachineMedal() {
  enable(kMachine, false);
  play(machine);
  enable(kMachine, true);
}

// The teleport to map 238 and its 1000 ms pause run before the button is disabled; only the game
// table runs with it off.
void playBoxingGame() {
  play(boxingWay);
  enable(kBoxing, false);
  play(boxing);
  enable(kBoxing, true);
}

// The vipGifts table has no keyFetch step, so the keys are fetched here, before the button is
// disabled.
void claimVipLevelGifts() {
  fetchSessionKeys();
  enable(kVipGifts, false);
  play(vipGifts);
  enable(kVipGifts, true);
}

void claimBlueDiamondSuit() {
  enable(kBlueSuit, false);
  play(blueSuit);
  enable(kBlueSuit, true);
}

// An invalid count or a cancelled confirmation returns before the button is disabled and before
// any request is sent.
void runEndlessMaze() {
  const std::optional<int> runs = typedRuns(kMazeCount, "无尽迷宫", kMaxMazeRuns);
  if (!runs) return;
  if (messageBox(kMazeQuestion, "", MsgIcon::Warning, MsgButtons::OkCancel) != kAnswerOk) {
    setStatus("请重新选择。");
    return;
  }
  enable(kMazeStart, false);
  // Each run repeats the whole fixed maze walk.
  for (int i = 0; i < *runs; ++i) play(maze);
  setStatus("无尽迷宫完成！");
  enable(kMazeStart, true);
}

// The count is checked before the controls are disabled, so a refusal leaves them as they were.
void runGymnastics() {
  const std::optional<int> runs = typedRuns(kGymCount, "体操公主", kMaxGymRuns);
  if (!runs) return;
  const auto controls = {kGymStart, kGymList, kGymCount};
  for (const char* c : controls) enable(c, false);
  // A missing or malformed skill would make the skill frame shorter than its length field.
  const std::string skill = chosenSkillCode();
  // When the skill is refused, the controls are re-enabled before returning, and no frame is sent.
  if (const auto refused = skillRefusal(skill)) {
    setStatus(refused->status);
    for (const char* c : controls) enable(c, true);
    return;
  }
  for (int run = 0; run < *runs; ++run) {
    // The selection is read again on each run and clamped into 0 to 3, so a selection of -1,
    // meaning none, plays the first item.
    const int index = std::clamp(mainForm().selected(kGymList), 0, int(kGymItems.size()) - 1);
    RunContext context;
    // Built anew for each run. item and index are the digit and the number that the gym tables
    // substitute.
    context.vars = {{"label", kGymItems[std::size_t(index)]},
                    {"item", std::to_string(index + 3)},
                    {"index", std::to_string(index)},
                    {"skill", skill}};
    play(gymEnter, context);
    // Stops early once battleOver is set, and never takes more than kGymTurns turns.
    for (int turn = 0; turn < kGymTurns; ++turn) {
      play(gymTurn, context);
      if (battleOver) break;
    }
    // A heal follows every battle, whether it ended early or ran all its turns, and comes before
    // the reward claim.
    vipOrCoinHeal();
    play(gymReward, context);
  }
  setStatus("完成！");
  for (const char* c : controls) enable(c, true);
}

// One gift claim is played at once, whichever way the button turns. Then the text and the timer
// are flipped together.
void toggleOnlineGift() {
  play(onlineGift);
  if (mainForm().text(kOnlineGift) == kOnlineOn) {
    setStatus("正在开始领取在线礼包中。。。");
    mainForm().setText(kOnlineGift, kOnlineOff);
    mainForm().update(kOnlineTimer, [](ControlState& c) { c.timerMs = kOnlinePeriodMs; });
  } else {
    mainForm().setText(kOnlineGift, kOnlineOn);
    // A period of 0 stops the ticks that call onlineGiftTick.
    mainForm().update(kOnlineTimer, [](ControlState& c) { c.timerMs = 0; });
    setStatus("已经停止领取在线礼包。");
  }
}

// Called on each timer tick while the button reads kOnlineOff.
void onlineGiftTick() { play(onlineGift); }

void runDiscoveryJourney() {
  fetchSessionKeys();
  enable(kDiscovery, false);
  play(discovery);
  enable(kDiscovery, true);
}

// The single-button tables are all checked under the label "daily". The box tables are checked
// under their box names.
void installDaily(Runtime& rt) {
  for (Steps s : {Steps(opening), Steps(passWait), Steps(nuts), Steps(eventsDone), Steps(turtle), Steps(dragon),
                  Steps(machine), Steps(boxingWay), Steps(boxing), Steps(vipGifts), Steps(blueSuit), Steps(maze),
                  Steps(gymEnter), Steps(gymTurn), Steps(gymReward), Steps(onlineGift), Steps(discovery)})
    requireSound("daily", s);
  for (const BoxSteps& b : kBefore) requireSound(b.box, b.steps);
  for (const BoxSteps& b : kPass) requireSound(b.box, b.steps);

  Form& main = rt.model.form(kMainForm);
  const std::string eventPage = pageName("每周", "最新活动[1]");
  const std::string dailyPage = pageName("高级选择夹7", "日常活动");
  const std::string longPage = pageName("高级选择夹7", "长久活动");
  const std::string discoveryPage = pageName("高级选择夹5", "发现之旅");
  // The group is declared first, so the event check boxes can name it as their parent.
  std::vector<ControlDecl> decls = {{"活动操作", Kind::Group, eventPage, "活动操作"}};
  for (const EventBox& b : kBoxes) decls.push_back({std::string(b.name), Kind::CheckBox, "活动操作", std::string(b.caption)});
  std::vector<ControlDecl> rest = {
      {kEventsStart, Kind::Button, eventPage, "一键完成"},
      {kTurtle, Kind::Button, dailyPage, "抽乌龟"},
      {kDragon, Kind::Button, dailyPage, "领取龙系徽章"},
      {kMachine, Kind::Button, dailyPage, "领取机械系徽章"},
      {kBoxing, Kind::Button, dailyPage, "  无敌神掌\r\n[特鲁伊套装]"},
      {kVipGifts, Kind::Button, dailyPage, "VIP等级礼包\r\n[仅限VIP]"},
      {kBlueSuit, Kind::Button, dailyPage, "领取蓝钻套装\r\n[需是蓝钻]"},
      {kOnlineGift, Kind::Button, dailyPage, kOnlineOn},
      {kOnlineTimer, Kind::Timer, dailyPage},
      {"无尽迷宫", Kind::Group, longPage, "无尽迷宫"},
      {kMazeStart, Kind::Button, "无尽迷宫", "开始"},
      {kMazeCount, Kind::Edit, "无尽迷宫", "5"},
      {"体操公主", Kind::Group, longPage, "体操公主"},
      {kGymStart, Kind::Button, "体操公主", "开始"},
      {kGymCount, Kind::Edit, "体操公主", "3"},
      {kGymList, Kind::Combo, "体操公主", "", {kGymItems.begin(), kGymItems.end()}},
      {"超级链接框2", Kind::Link, "体操公主", "说明"},
      {kDiscovery, Kind::Button, discoveryPage, "一键完成所有发现之旅(1-12)共48个并领取所有奖励"},
  };
  // The event check boxes come first, so the controls keep the same order as kBoxes, followed by
  // the rest.
  decls.insert(decls.end(), rest.begin(), rest.end());
  main.declare(decls);
  main.setSelected(kGymList, 0);

  // body is moved into the handler, which keeps its own copy. rt is captured by reference only for
  // the calls made while installDaily runs.
  auto click = [&rt](const char* control, std::function<void()> body) {
    rt.events.on(kMainForm, control, EventKind::Click, [body = std::move(body)](const Event&) { body(); });
  };
  // Disabled before the worker starts, so a double click starts one run.
  click(kEventsStart, [] {
    enable(kEventsStart, false);
    startWorker(runEventBoxes);
  });
  click(kTurtle, [] {
    enable(kTurtle, false);
    startWorker(drawTurtleCards);
  });
  // These handlers run their tables directly in the click handler, not through startWorker.
  click(kDragon, claimDragonMedal);
  click(kMachine, claimMachineMedal);
  click(kBoxing, playBoxingGame);
  click(kVipGifts, claimVipLevelGifts);
  click(kBlueSuit, claimBlueDiamondSuit);
  click(kMazeStart, runEndlessMaze);
  click(kGymStart, runGymnastics);
  // The link shows the gym instructions in a message box.
  click("超级链接框2", [] { messageBox(kGymHelp); });
  click(kOnlineGift, toggleOnlineGift);
  click(kDiscovery, runDiscoveryJourney);
  // Each tick of the online-gift timer plays one gift claim.
  rt.events.on(kMainForm, kOnlineTimer, EventKind::Tick, [](const Event&) { onlineGiftTick(); });
}

}  // namespace jc::act
