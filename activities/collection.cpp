/*
 * Builds the one-key collection page, the shooting-machine page and the daily list, and binds
 * their buttons. Every claim is a constant table of steps handed to runSteps. collectAll walks
 * kBoxes in order and plays the table of each ticked box; the mining and scene-item boxes have
 * empty tables and are routed to mine and sceneTour instead. mine and runShootingMachine pass a
 * RunContext whose reader receives each reply, and parse those replies for statuses, prize
 * pictures and reward records. installCollection has to run before any handler fires: it checks
 * every table with requireSound, declares the controls the handlers look up by name, fills the
 * daily list and binds the clicks.
 */
#include "activities/collection.h"

#include <array>
#include <charconv>

#include "core/text.h"
#include "session/chat_teleport.h"
#include "session/login.h"
#include "shell/stats_hook.h"
#include "views/icons.h"

namespace jc::act {

namespace {

// Short aliases for the Tail values passed to get; this file uses only C and U.
constexpr Tail C = Tail::C, U = Tail::U;

// A scene claim, and a visit: the map first, then the claim once the map has loaded.
#define JC_CLAIM(award) get("/cgi-bin/scene_game_award?id=" #award "&condition=1&type=1", U)
// #award stringizes the argument, so JC_CLAIM(134) becomes the query id=134, and the argument must
// be a literal token rather than a named constant. JC_VISIT expands to three comma-separated
// steps, so both macros only work inside a Step array initializer.
#define JC_VISIT(map, award) teleportTo(map), pause(2300), JC_CLAIM(award)

// --- 一键操作, in the order they are played ------------------------------------------------
constexpr Step kJobs[] = {message("正在进行五职打工..."),
                          range(1, 5), get("/cgi-bin/career_work?cmd=1&type={k}", U), end(),
                          get("/cgi-bin/weektaskwork?cmd=0&type=80", U), get("/cgi-bin/weektaskwork?cmd=1&type=80", U),
                          message("五职打工和安格完成完成!")};
// The teleport plays once. The block between repeat(32) and end() plays 32 times, two frames and
// one award request per pass, which matches the 领取32个游戏币 caption on the button that plays this
// table alone.
constexpr Step kCoins[] = {teleportTo(18),
                           repeat(32),
                           message("正在领取游戏币中..."),
                           frame("9527000000030025", "000000000000000400000BBA", 200),
                           frame("9527000000050001", "00000000000000050C730BBA03", 200),
                           get("/cgi-bin/hurdle_game_award?id=3002&score=5000&type=3", U),
                           end(),
                           message("领取游戏币完成!")};
// Each of the three passes sends a cmd=0 request, then a cmd=1 request.
constexpr Step kShoot3[] = {repeat(3), get("/cgi-bin/new_shoot_machine?cmd=0", U),
                            get("/cgi-bin/new_shoot_machine?cmd=1", U), end(), message("弹弹机完成!")};
// The three ship investments all send address=9; only the ship number changes.
constexpr Step kSea[] = {get("/cgi-bin/newhorizons?cmd=1", U), get("/cgi-bin/newhorizons?cmd=4", U),
                         get("/cgi-bin/newhorizons?cmd=3&ship=1&address=9", U),
                         get("/cgi-bin/newhorizons?cmd=3&ship=2&address=9", U),
                         get("/cgi-bin/newhorizons?cmd=3&ship=3&address=9", U), message("航海投资完成!")};
// Each of the three training types is preceded by its own frame, and then gets its cmd=1 and cmd=2
// requests.
constexpr Step kTraining[] = {
    frame("9527000000030025", "0000000000000004000007F5"), get("/cgi-bin/pet_training?cmd=1&type=1", U),
    get("/cgi-bin/pet_training?cmd=2&type=1", U),          frame("9527000000030025", "0000000000000004000007F6"),
    get("/cgi-bin/pet_training?cmd=1&type=2", U),          get("/cgi-bin/pet_training?cmd=2&type=2", U),
    frame("9527000000030025", "0000000000000004000007F7"), get("/cgi-bin/pet_training?cmd=1&type=3", U),
    get("/cgi-bin/pet_training?cmd=2&type=3", U),          message("宠物三宠训练完成!")};
// The same scene claim, 134, is sent twice in a row.
constexpr Step kSeed[] = {JC_CLAIM(134), JC_CLAIM(134), message("领取爱心种子完成!")};
constexpr Step kEggs[] = {get("/cgi-bin/spirit_incubation?flag=2&which=1&type=0", U),
                          get("/cgi-bin/spirit_incubation?flag=2&which=2&type=0", U),
                          get("/cgi-bin/spirit_incubation?flag=2&which=3&type=0", U), message("宠物蛋教完成!")};
// The claim for award 118 is sent after map 111 and a 1000 ms pause, not through JC_VISIT, so it
// waits less than the 2300 ms a visit uses.
constexpr Step kUnicorn[] = {teleportTo(111), pause(1000), JC_CLAIM(118), get("/cgi-bin/unicorn?cmd=3", U),
                             get("/cgi-bin/unicorn?cmd=1", U), message("浇灌独角兽完成!")};
constexpr Step kLewei[] = {repeat(3), get("/cgi-bin/challenge_lewei?cmd=0", U), end(), message("打乐维完成!")};
// The third sign-in claim is the monthly VIP gift the daily list's sign-in also asks for.
constexpr Step kSignIn[] = {get("/cgi-bin/vip_gift_of_month?cmd=1", U), get("/cgi-bin/vemo_shortcut_fourth?cmd=1", U),
                            get("/cgi-bin/vip_gift_of_month_2015?cmd=1", U)};
// Its first three requests are the same as daily row d1; this table adds src=2 and the VIP weekly
// award.
constexpr Step kWeekly[] = {get("/cgi-bin/week_reward_3366?cmd=1&blue=0", U), get("/cgi-bin/freedom_gift?cmd=1&src=1", U),
                            get("/cgi-bin/freedom_gift?cmd=1&src=0", U), get("/cgi-bin/freedom_gift?cmd=1&src=2", U),
                            get("/cgi-bin/vipweeklyaward?cmd=1", U)};
// The same request as kGoldDraw, but sent with get, so its reply reaches no reader and no prize is
// shown or recorded.
constexpr Step kGold[] = {get("/cgi-bin/vip_shoot_machine?flag=1", U)};
// The pause() steps alone add up to 1000 + 1500 + 30000 + 1500 = 34000 ms, so this box holds
// collectAll for at least 34 seconds.
constexpr Step kLamp[] = {frame("9527000000030025", "00000000000000040000080B"),
                          message("进入游戏初始化"),
                          pause(1000),
                          get("/cgi-bin/lulumagiclampgame?cmd=0", U),
                          pause(1500),
                          message("初始化完成，延迟30秒结束游戏"),
                          pause(30000),
                          get("/cgi-bin/lulumagiclampgame?cmd=1&score=1660", U),
                          pause(1500),
                          message("游戏结束，请打开背包查看")};
constexpr Step kWine[] = {get("/cgi-bin/hitmonster?cmd=1", U), message("VIP小酒坛完成!")};

// Each mine: the map, then the look (its reply shown) and the dig (its reply read).
constexpr Step kMine1[] = {teleportTo(40), pause(1000), read("/cgi-bin/mining?cmd=1&type=1", U),
                           read("/cgi-bin/mining?cmd=2&type=1", U)};
constexpr Step kMine2[] = {teleportTo(42), pause(1000), read("/cgi-bin/mining?cmd=1&type=2", U),
                           read("/cgi-bin/mining?cmd=2&type=2", U)};
constexpr Step kMine3[] = {teleportTo(43), pause(1000), read("/cgi-bin/mining?cmd=1&type=3", U),
                           read("/cgi-bin/mining?cmd=2&type=3", U)};
// mine() counts replies across all three tables in this order. Each table sends exactly two reads,
// so if each read yields one reply, replies 0, 2 and 4 are looks and 1, 3 and 5 are digs.
constexpr std::array<Steps, 3> kMines{kMine1, kMine2, kMine3};

// JC_CLAIM(54) has no visit of its own, so it is claimed while still on map 66, the map the
// previous visit loaded.
constexpr Step kSky[] = {JC_VISIT(62, 11), JC_VISIT(66, 37), JC_CLAIM(54), JC_VISIT(140, 132)};
constexpr Step kVip[] = {JC_VISIT(104, 113), JC_CLAIM(112), JC_VISIT(159, 144), JC_VISIT(94, 130)};
// The frame is sent on map 47 after a 1000 ms pause, before the two visits.
constexpr Step kUndersea[] = {teleportTo(47), pause(1000),
                              frame("9527000000030009", "000000000000000E0101000000000000000000000000"),
                              JC_VISIT(147, 138), JC_VISIT(148, 139), JC_CLAIM(140)};
// Each standalone JC_CLAIM is sent on the map the previous visit loaded. For example, JC_CLAIM(15)
// and JC_CLAIM(13) are both claimed on map 10. Every visit adds a 2300 ms pause, so this tour is
// the longest table in the file.
constexpr Step kTour[] = {
    JC_VISIT(1, 14),    JC_VISIT(9, 3),     JC_VISIT(10, 16),   JC_CLAIM(15),       JC_CLAIM(13),
    JC_VISIT(11, 9),    JC_CLAIM(24),       JC_VISIT(16, 20),   JC_CLAIM(44),       JC_VISIT(17, 31),
    JC_CLAIM(5),        JC_VISIT(18, 21),   JC_CLAIM(10),       JC_CLAIM(38),       JC_VISIT(19, 17),
    JC_CLAIM(4),        JC_VISIT(22, 22),   JC_VISIT(24, 43),   JC_VISIT(25, 42),   JC_VISIT(26, 18),
    JC_CLAIM(30),       JC_CLAIM(19),       JC_CLAIM(303),      JC_CLAIM(302),      JC_VISIT(27, 27),
    JC_VISIT(28, 45),   JC_CLAIM(34),       JC_VISIT(40, 48),   JC_VISIT(43, 49),   JC_VISIT(56, 46),
    JC_VISIT(70, 56),   JC_VISIT(73, 84),   JC_VISIT(74, 85),   JC_VISIT(87, 107),  JC_CLAIM(106),
    JC_VISIT(93, 108),  JC_VISIT(97, 110),  JC_VISIT(100, 111), JC_VISIT(103, 114), JC_CLAIM(137),
    JC_VISIT(125, 122), JC_VISIT(128, 126), JC_VISIT(134, 128), JC_VISIT(135, 129), JC_VISIT(137, 131),
    JC_VISIT(202, 1666), JC_VISIT(165, 145), JC_CLAIM(147),     JC_VISIT(166, 146), JC_VISIT(168, 149),
    JC_VISIT(169, 150), JC_VISIT(179, 155), JC_VISIT(185, 162), JC_VISIT(203, 168), JC_VISIT(171, 152),
    JC_VISIT(174, 154), JC_VISIT(173, 153), JC_VISIT(194, 164), JC_VISIT(198, 165), JC_VISIT(220, 307),
    JC_VISIT(222, 308), JC_VISIT(287, 309)};

#undef JC_VISIT
#undef JC_CLAIM

// collectAll compares box names with these two views by value to route their boxes away from
// runSteps. installCollection uses the same names as the requireSound labels for the tables those
// boxes play.
constexpr std::string_view kMining = "一键挖矿";
constexpr std::string_view kSceneItems = "每日物品";

// This order is both the play order of collectAll and the declaration order of the check boxes.
// kCollectBoxes sizes the array, so adding a box means raising that constant, because an extra
// initializer does not compile. The two entries with {} steps are the ones played in C++.
const std::array<CollectBox, kCollectBoxes> kBoxes{{
    {"五职打工", "五职打工", kJobs},
    {"领取弹珠", "领取游戏币", kCoins},
    {"弹弹机", "弹弹机(3次)", kShoot3},
    {"航海投资", "航海投资", kSea},
    {"三宠训练", "三宠训练", kTraining},
    {"爱心种子", "爱心种子", kSeed},
    {"宠物蛋教", "宠物蛋教", kEggs},
    {kMining, "一键挖矿", {}},
    {"浇灌独角兽", "浇灌独角兽", kUnicorn},
    {"打乐维", "打乐维(3次)", kLewei},
    {"每日签到", "每日签到", kSignIn},
    {"每周礼包", "每周礼包", kWeekly},
    {"黄金弹弹机", "黄金弹弹机", kGold},
    {"魔法灯", "lulu魔法灯", kLamp},
    {"小酒坛", "VIP小酒坛", kWine},
    {kSceneItems, "每日物品", {}},
}};

// --- 超级列表框5 --------------------------------------------------------------------------
constexpr Step d0[] = {frame("9527000000032359", "0000002B00000000"),
                       frame("9527000000032359", "0000004100000000", 200),
                       frame("95270000000324A9", "0000001D00000000", 100),
                       frame("952700000003228D", "0000001E00000000", 100),
                       frame("9527000000030085", "0000001F00000000", 100),
                       frame("95270000000324F6", "0000002000000000", 100),
                       frame("9527000000000001", "00000007000000050801109602"),
                       message("每日签到已经完成"),
                       frame("952700000016001D", "0000003800000000", 50),
                       get("/cgi-bin/vemo_back_gift?cmd=0&unkown=", C),
                       get("/cgi-bin/copy_stone?cmd=0", U),
                       get("/cgi-bin/vip_gift_of_month_2015?cmd=1", U)};
constexpr Step d1[] = {get("/cgi-bin/week_reward_3366?cmd=1&blue=0", U), get("/cgi-bin/freedom_gift?cmd=1&src=1", U),
                       get("/cgi-bin/freedom_gift?cmd=1&src=0", U)};
// The first frame is followed by a 1000 ms value, and the second frame has none.
constexpr Step d2[] = {frame("9527000000120404", "000001D00000000400000000", 1000),
                       frame("9527000000120404", "000001D10000000400000001"), message("神奇的可可树已经完成")};
constexpr Step d3[] = {frame("9527000000032231", "000000C400000000"), frame("9527000000032231", "000000C500000000"),
                       frame("9527000000032231", "000000C600000000"), frame("9527000000032231", "000000C700000000"),
                       frame("9527000000032231", "000000C800000000"), frame("9527000000032231", "000000C900000000"),
                       message("恭喜你！岚朵探宝已经完成")};
// The repeat(5) block sends one pair of use frames per pill, which matches the note 自动领取并使用5个 on
// this row.
constexpr Step d4[] = {frame("952700000003227F", "0000004000000000", 500),
                       frame("952700000003227F", "0000005E00000000", 500),
                       message("领取灵兽丹完成"),
                       message("正在使用灵兽丹中..."),
                       repeat(5),
                       frame("952700000003227D", "00000056000000020800", 100),
                       frame("952700000003227D", "00000056000000020801", 100),
                       end(),
                       message("使用灵兽丹完成")};
// The first frame of this row as captured carries another player's name; it is left out.
constexpr Step d5[] = {
    message("正在领取每日福利中..."),
    frame("9527FC7000032287", "00000024000000210A04080012001207088A879020100F1207088B87902010051207088C8790201003", 500),
    frame("9527FC7000032281", "000000250000001B0A040800120010001801200F2005200328003000380140FF014801", 500),
    message("每日福利领取完成")};
// The repeat(10) block sends nine frames per fight, which matches the 10 fights in the closing
// message. The three frames after end() are sent only once, after all fights.
constexpr Step d6[] = {message("使用本功能时,背包尽量放满6个宠物,况且宠物的魔攻越高越好！"),
                       repeat(10),
                       message("正在与魔兽战斗中..."),
                       frame("9527000000032340", "0000007C000000020800", 20),
                       frame("9527000000181002", "0000007D00000000", 20),
                       frame("9527000000032342", "0000007E00000000", 20),
                       frame("9527000000032343", "0000007F00000000", 20),
                       frame("9527000000032343", "0000008000000000", 20),
                       frame("9527000000030017", "0000000000000000", 20),
                       frame("9527000000032343", "0000008100000000", 20),
                       frame("9527000000032343", "0000008200000000", 20),
                       frame("9527000000032340", "00000083000000020801", 20),
                       end(),
                       frame("9527000000032341", "0000002A000000020800", 500),
                       frame("9527000000032346", "0000002B00000000", 500),
                       frame("9527000000030017", "0000000000000000", 500),
                       message("每日战斗魔兽10次已经完成且领取战斗经验完成！")};
constexpr Step d7[] = {get("/cgi-bin/vip_in_trust?cmd=2", U), message("领取LULU助手托管奖励完成！")};

// runDailyList plays kDaily[row] for list row row, and installCollection fills the list from this
// array in order. Reordering here therefore changes both the list and the tables together, and
// they stay in step.
const std::array<DailyRow, kDailyRows> kDaily{{
    {"每日签到", "包括VIP签到、快打、每日礼包", d0},
    {"每周礼包", "包括4399、3366、7k7k游戏礼包", d1},
    {"神奇的可可树", "自动收获可可果", d2},
    {"岚朵寻宝", "", d3},
    {"灵兽丹", "自动领取并使用5个", d4},
    {"每日福利", "", d5},
    {"魔兽入侵", "带上6只最厉害的宠物", d6},
    {"领取lulu助手奖励", "", d7},
}};

// Both draws use read instead of get so that the reply reaches the RunContext reader in
// runShootingMachine.
constexpr Step kGoldDraw[] = {read("/cgi-bin/vip_shoot_machine?flag=1", U)};
constexpr Step kNormalDraw[] = {read("/cgi-bin/new_shoot_machine?cmd=1", U)};

// These are control names shared by the declarations in installCollection and by the handlers that
// look controls up by them. A rename has to change both places, which these constants keep in one
// spot.
constexpr const char* kCollect = "一键取物";
constexpr const char* kCoinButton = "获取游戏币";
constexpr const char* kShootStart = "弹弹机_操作";
constexpr const char* kShootCount = "弹弹机_次数";
constexpr const char* kShootType = "弹弹机_类型";
constexpr const char* kShootPicture = "弹弹机_图片";
constexpr const char* kDailyList = "超级列表框5";
constexpr const char* kDailyStart = "日常活动";
constexpr const char* kDailyAll = "日常_选中";


// The ticked groups play in the order sky, VIP, undersea, whatever order the check boxes are
// declared in. The fixed tour always plays, even when no group is ticked.
void sceneTour() {
  Form& f = mainForm();
  if (f.checked("天空场景")) runSteps(kSky);
  if (f.checked("VIP场景")) runSteps(kVip);
  if (f.checked("海底场景")) runSteps(kUndersea);
  runSteps(kTour);
}

}  // namespace

// std::array::at throws std::out_of_range for an index outside 0 to kCollectBoxes - 1; dailyRow
// below does the same for 0 to kDailyRows - 1.
const CollectBox& collectBox(int index) { return kBoxes.at(index); }
const DailyRow& dailyRow(int index) { return kDaily.at(index); }
// Each of these returns a view of the constant table for its scene group.
Steps sceneTourSky() { return kSky; }
Steps sceneTourVip() { return kVip; }
Steps sceneTourUndersea() { return kUndersea; }
Steps sceneTourFixed() { return kTour; }

// Builds the prize from one reply. A normal-machine reply that contains <pet> takes its id from
// between <pet> and the next <, and its picture goes under /res/combat/icons/ with a "-.png"
// suffix. Any other reply takes its id from between the two 引号 markers. Gold keeps the combat icon
// path, while normal switches to /res/item/ and ".png". For example, id 12345 gives
// /res/item/12345.png for a normal item and /res/combat/icons/12345-.png for gold.
Prize shootingPrize(std::string_view reply, bool gold) {
  Prize p;
  std::string dir = "/res/combat/icons/", suffix = "-.png";
  if (!gold && reply.find("<pet>") != std::string_view::npos) {
    p.id = textBetween(reply, "<pet>", "<");
  } else {
    p.id = textBetween(reply, "id=#引号", "#引号");
    if (!gold) dir = "/res/item/", suffix = ".png";
  }
  // The id comes from the server: only a plain number may go into a resource path.
  if (isResourceId(p.id)) p.picture = dir + p.id + suffix;
  return p;
}

// reply counts the reader's calls. Both the counter and the context are declared here, so they
// outlive every runSteps call that uses them.
void mine() {
  int reply = 0;
  RunContext context;
  context.reader = [&reply](const std::string& text) {
    const std::string item = textBetween(text, "<item id=", "/>");
    // Even-numbered replies are the looks: their item text is only shown as the status.
    // Odd-numbered replies are the digs and are parsed below.
    if (reply++ % 2 == 0) {
      setStatus(item);
      return;
    }
    // The id skips the first character of the item text and takes at most the next eight. An item
    // text of one character or none gives an empty id.
    const std::string id = item.size() > 1 ? item.substr(1, 8) : std::string();
    static constexpr std::array<std::pair<std::string_view, const char*>, 3> kOres = {
        {{"67239982", "水晶矿"}, {"67239980", "铁矿"}, {"67239981", "金矿"}}};
    // The loop has no break, but the three ids are distinct, so at most one ore is shown and
    // recorded per dig.
    for (const auto& [oreId, ore] : kOres)
      if (id == oreId) {
        setStatus(std::string("获得") + ore + "！还有其他矿，请自己打开背包检查。");
        statrec::reward("挖矿", ore, 1);
      }
    // An empty id sets the limit status. A non-empty id that matches no ore changes nothing, so
    // the look's status stays on screen.
    if (id.empty()) setStatus("挖矿已经到极限。");
  };
  // All three mines share one context, so the reply counter carries on from one mine to the next.
  for (Steps steps : kMines) runSteps(steps, context);
}

// The button stays disabled from the first line to the last, and there is no early return, so it
// is always re-enabled. Session keys are fetched once, before the first table.
void collectAll() {
  Form& f = mainForm();
  f.setEnabled(kCollect, false);
  fetchSessionKeys();
  for (const CollectBox& box : kBoxes) {
    // checked takes a std::string, so the view is copied for each box.
    if (!f.checked(std::string(box.name))) continue;
    if (box.name == kMining)
      mine();
    else if (box.name == kSceneItems)
      sceneTour();
    else
      runSteps(box.steps);
  }
  setStatus("一键取物完成");
  // Every run ends with teleport(144), whichever boxes were ticked.
  teleport(144);
  f.setEnabled(kCollect, true);
}

// Plays kCoins on its own, with the coin button disabled for the whole run.
void collectGameCoins() {
  mainForm().setEnabled(kCoinButton, false);
  runSteps(kCoins);
  mainForm().setEnabled(kCoinButton, true);
}

// The count box, the type combo and the start button are all disabled for the whole run. Each draw
// goes through read, parse, picture fetch, status, reward record and preview, followed by a 500 ms
// delay.
void runShootingMachine() {
  Form& f = mainForm();
  for (const char* c : {kShootStart, kShootCount, kShootType}) f.setEnabled(c, false);
  setStatus("正在进行弹弹机中...");
  fetchSessionKeys();
  // The count comes from typedCount, not from the countOf used in daily.cpp. The loop simply does
  // not run when the count is zero or less.
  const int count = typedCount(f.text(kShootCount));
  for (int i = 0; i < count; ++i) {
    // Index 1 is 黄金弹弹机, following the item order of the combo declared in installCollection.
    const bool gold = f.selected(kShootType) == 1;
    std::string reply;
    RunContext context;
    // Each reader call overwrites reply, so the last reply of the draw wins. If no reply arrives,
    // reply stays empty and shootingPrize yields empty fields.
    context.reader = [&reply](const std::string& text) { reply = text; };
    runSteps(gold ? Steps(kGoldDraw) : Steps(kNormalDraw), context);
    const Prize prize = shootingPrize(reply, gold);
    // Converted in memory: nothing named after the server's id touches the disk.
    std::string jpeg = prize.picture.empty() ? std::string() : fetchResourcePicture(prize.picture, 100);
    setStatus(textBetween(reply, "<![CDATA[", "]]>"));
    // A reward is recorded only when an id was found, labelled by machine type.
    if (!prize.id.empty()) statrec::reward(gold ? "黄金弹弹机" : "弹弹机", prize.id, 1);
    // jpeg is moved into the control's state, so it must not be used after this line.
    f.update(kShootPicture, [&](ControlState& s) { s.picture = std::move(jpeg); });
    delayMs(500);
  }
  for (const char* c : {kShootStart, kShootCount, kShootType}) f.setEnabled(c, true);
  setStatus("弹弹机操作完成！");
}

void runDailyList() {
  Form& f = mainForm();
  f.setEnabled(kDailyStart, false);
  for (int row = 0; row < kDailyRows; ++row)
    if (f.row(kDailyList, row).checked) runSteps(kDaily[row].steps);
  f.setEnabled(kDailyStart, true);
  setStatus("日常活动完成！");
}

// Empty box tables are skipped here, because their real tables are checked through kMines and the
// scene-tour tables below with the same labels.
void installCollection(Runtime& rt) {
  for (const CollectBox& b : kBoxes)
    if (!b.steps.empty()) requireSound(b.name, b.steps);
  for (const DailyRow& r : kDaily) requireSound(r.text, r.steps);
  for (Steps s : kMines) requireSound(kMining, s);
  for (Steps s : {Steps(kSky), Steps(kVip), Steps(kUndersea), Steps(kTour)}) requireSound(kSceneItems, s);
  requireSound("弹弹机", kGoldDraw);
  requireSound("弹弹机", kNormalDraw);

  // Groups are declared before the controls that name them as parent, such as 一键操作 and 物品预览.
  Form& main = rt.model.form(kMainForm);
  const std::string collectPage = pageName("高级选择夹5", "取物");
  const std::string shootPage = pageName("高级选择夹5", "弹弹/黄金机");
  const std::string dailyPage = pageName("高级选择夹7", "日常活动");
  std::vector<ControlDecl> d{
      {"一键操作", Kind::Group, collectPage, "一键操作"},
      {"物品场景", Kind::Group, collectPage, "物品场景"},
  };
  for (const CollectBox& b : kBoxes) d.push_back({std::string(b.name), Kind::CheckBox, "一键操作", std::string(b.caption)});
  for (const char* scene : {"VIP场景", "天空场景", "海底场景"}) d.push_back({scene, Kind::CheckBox, "物品场景", scene});
  d.push_back({kCollect, Kind::Button, collectPage, "一键取物"});
  d.push_back({kCoinButton, Kind::Button, collectPage, "领取32个游戏币"});
  d.push_back({kShootCount, Kind::Edit, shootPage, "1"});
  // The item order sets the index runShootingMachine reads: 0 is normal, 1 is gold.
  d.push_back({kShootType, Kind::Combo, shootPage, "", {"普通弹弹机", "黄金弹弹机"}});
  d.push_back({kShootStart, Kind::Button, shootPage, "开始操作"});
  d.push_back({"物品预览", Kind::Group, shootPage, "物品预览"});
  d.push_back({kShootPicture, Kind::Picture, "物品预览"});
  d.push_back({.name = kDailyList, .kind = Kind::ListView, .parent = dailyPage, .columns = {"活动", "说明"},
               .remember = Remember::Yes});  // its ticked rows are the player's choice
  d.push_back({kDailyStart, Kind::Button, dailyPage, "完成操作"});
  // Not remembered, unlike the list, so the select-all box never restores a state that could
  // disagree with the remembered rows.
  d.push_back({.name = kDailyAll, .kind = Kind::CheckBox, .parent = dailyPage, .text = "全选/反选", .remember = Remember::No});
  main.declare(d);
  // Starts on the normal machine.
  main.setSelected(kShootType, 0);
  std::vector<ListRow> rows;
  // Each row gets the activity text and its note as its two columns, in kDaily order.
  for (const DailyRow& r : kDaily) rows.push_back({{std::string(r.text), std::string(r.note)}});
  main.setRows(kDailyList, rows);

  Events& ev = rt.events;
  ev.on(kMainForm, kCollect, EventKind::Click, [](const Event&) { collectAll(); });
  ev.on(kMainForm, kCoinButton, EventKind::Click, [](const Event&) { collectGameCoins(); });
  ev.on(kMainForm, kShootStart, EventKind::Click, [](const Event&) { runShootingMachine(); });
  ev.on(kMainForm, kDailyStart, EventKind::Click, [](const Event&) { runDailyList(); });
  // The handler reads the box after the click, so the rows follow its new state: ticking it checks
  // every row, unticking clears every row.
  ev.on(kMainForm, kDailyAll, EventKind::Click, [](const Event&) {
    const bool on = mainForm().checked(kDailyAll);
    mainForm().update(kDailyList, [on](ControlState& s) {
      for (std::size_t r = 0; r < s.rows.size(); ++r) s.rows.setChecked(r, on);
    });
  });
}

}  // namespace jc::act
