/*
 * Defines two check lists on the main form, 活动_列表 and 超级列表框4. Each row's text and note label a
 * step table that runSteps plays against the game server. Row indexes are fixed: the workers and
 * loops below pick rows by number, so reordering kActivities or kEvents changes which table a tick
 * runs. 活动_开始 runs runActivityList on a worker. That run starts a five-pass worker and, when
 * needed, a ten-pass worker for the rows played several times, then plays the other ticked rows
 * once each in a fixed order. 活动_一般开始 plays each ticked event row, on its own worker when the
 * row's flag is set.
 */
#include "activities/web_activities.h"

#include <array>

#include "core/session.h"

namespace jc::act {

namespace {

// Each request names one of these tails; the activity tables use C except a9, and the event tables
// use A, B or U.
constexpr Tail A = Tail::A, B = Tail::B, C = Tail::C, U = Tail::U;

// --- 活动_列表 -------------------------------------------------------------------------
constexpr Step a0[] = {get("/cgi-bin/fantasy_world?cmd=1&unkown=", C),
                       get("/cgi-bin/fantasy_world?cmd=2&score1=324&score2=300&unkown=", C),
                       message("幻想世界活动进行中。。。")};
// cmd=1 goes once, and cmd=2 and cmd=3 each sit in their own repeat(2) block.
constexpr Step a1[] = {get("/cgi-bin/send_flower_2015?cmd=1&unkown=", C),
                       repeat(2), get("/cgi-bin/send_flower_2015?cmd=2&unkown=", C), end(),
                       repeat(2), get("/cgi-bin/send_flower_2015?cmd=3&unkown=", C), end()};
// Row 2, played by fivePassWorker in passes 1 to 3, so {pass} in the message is filled.
constexpr Step a2[] = {get("/cgi-bin/fly_away?cmd=1&unkown=", C), get("/cgi-bin/fly_away?cmd=2&score=25&unkown=", C),
                       message("乘风破浪活动已经完成了{pass}次了")};
// A block of five three-request rounds is nested in a block of two, with a wait after each inner
// block.
constexpr Step a3[] = {repeat(2),
                       repeat(5),
                       get("/cgi-bin/lobster_goku?cmd=0&unkown=", C),
                       get("/cgi-bin/lobster_goku?cmd=1&unkown=", C),
                       get("/cgi-bin/lobster_goku?cmd=2&type=1&unkown=", C),
                       end(),
                       wait(60, 500),
                       end(),
                       message("龙虾悟空活动已经完成！")};
// Row 4, played in five-pass passes 1 to 3; each of its two games is followed by its own {pass}
// message.
constexpr Step a4[] = {get("/cgi-bin/superior_fisher?cmd=1&score=30&unkown=", C),
                       message("乱花眯眼活动已经完成了{pass}次了"), get("/cgi-bin/lhmy?cmd=1&score=12&unkown=", C),
                       message("乱花眯眼活动已经完成了{pass}次了")};
// Frames only; each takes a third argument of 100, as do the frames of a21 and e18.
constexpr Step a5[] = {repeat(5),
                       frame("952700000003241E", "000000400000000308FE0F", 100),
                       frame("952700000003241F", "000000410000000308FE0F", 100),
                       frame("9527000000032530", "0000004200000000", 100),
                       end(),
                       message("挑战幼蟹活动已经完成！")};
constexpr Step a6[] = {repeat(10), get("/cgi-bin/unseal_memories?cmd=2&choice=0&unkown=", C),
                       get("/cgi-bin/unseal_memories?cmd=2&choice=1&unkown=", C), end(), message("解封回忆活动已经完成！")};
// Row 7 has no message step, so a pass of it reports nothing on the status line.
constexpr Step a7[] = {get("/cgi-bin/fresh_juice?cmd=1&unkown=", C), get("/cgi-bin/fresh_juice?cmd=2&score=10&unkown=", C)};
// Row 8, the last row in fivePassWorker's passes 1 to 3.
constexpr Step a8[] = {get("/cgi-bin/i_follow_you?cmd=1&unkown=", C),
                       get("/cgi-bin/i_follow_you?cmd=2&score=10&unkown=", C), message("你追我跑活动已经完成了{pass}次了")};
// Row 9 is the only activity request with tail U and without the unkown parameter.
constexpr Step a9[] = {get("/cgi-bin/get_christmas_gift?cmd=2&score=50&platfrom=2", U)};
// Opens with keyFetch(), then runs a block of five rounds that mix requests and frames and a block
// of three rounds of two games with a wait.
constexpr Step a10[] = {keyFetch(),
                        repeat(5),
                        get("/cgi-bin/myriad_favor?cmd=3&unkown=", C),
                        get("/cgi-bin/myriad_favor?cmd=1&type=0&unkown=", C),
                        frame("952700000003241E", "000000810000000308FF0E", 200),
                        frame("952700000003241F", "000000820000000308FF0E", 200),
                        frame("9527000000032520", "0000008300000000", 200),
                        end(),
                        repeat(3),
                        get("/cgi-bin/do_not_move?cmd=1&unkown=", C),
                        get("/cgi-bin/do_not_move?cmd=2&score=60&unkown=", C),
                        get("/cgi-bin/body_building?cmd=1&unkown=", C),
                        get("/cgi-bin/body_building?cmd=2&score=36&unkown=", C),
                        wait(60, 5000),
                        end(),
                        message("四大名模活动完成！")};
// Row 11, played by tenPassWorker in passes 1 to 5.
constexpr Step a11[] = {get("/cgi-bin/rebuild_army?cmd=1&succ=0&unkown=", C)};
// Four blocks of ten, one for each cmd value, with the same add_num.
constexpr Step a12[] = {repeat(10), get("/cgi-bin/dimo_backup?cmd=1&add_num=30&unkown=", C), end(),
                        repeat(10), get("/cgi-bin/dimo_backup?cmd=2&add_num=30&unkown=", C), end(),
                        repeat(10), get("/cgi-bin/dimo_backup?cmd=3&add_num=30&unkown=", C), end(),
                        repeat(10), get("/cgi-bin/dimo_backup?cmd=4&add_num=30&unkown=", C), end(),
                        message("国际后援会活动已经完成！")};
// Row 13, played by tenPassWorker in passes 1 to 5.
constexpr Step a13[] = {get("/cgi-bin/carnival_soiree?cmd=1&score=36&unkown=", C)};
// Row 14's full table of three requests, played once from runActivityList only for VIP sessions.
constexpr Step a14[] = {repeat(3), get("/cgi-bin/ball_feather?cmd=1&score=993&unkown=", C), end()};
// The single-request form of row 14 that tenPassWorker plays in passes 1 to 3; no row holds it, so
// installWebActivities registers it on its own.
constexpr Step a14Ten[] = {get("/cgi-bin/ball_feather?cmd=1&score=993&unkown=", C)};
constexpr Step a15[] = {repeat(5), get("/cgi-bin/ghost_trace?cmd=1&score=180&unkown=", C), end(),
                        message("诡影迷踪活动已经完成！")};
// Row 16, played in all ten passes of tenPassWorker.
constexpr Step a16[] = {get("/cgi-bin/memory_test?cmd=1&score=10&unkown=", C)};
constexpr Step a17[] = {get("/cgi-bin/blooded_game?cmd=1&team_id=0&unkown=", C), get("/cgi-bin/blooded_game?cmd=3&unkown=", C)};
constexpr Step a18[] = {repeat(10), get("/cgi-bin/dive_monkey?cmd=1&score=20&unkown=", C), end(),
                        message("跳水猴跳水梦活动已经完成！")};
constexpr Step a19[] = {frame("9527000000032596", "0000002900000000"), frame("952700000003252B", "0000002A00000000"),
                        message("王者争霸赛活动已经完成！")};
// Row 20 uses the same cgi as row 14 with a different score and is played in ten-pass passes 1 to
// 3.
constexpr Step a20[] = {get("/cgi-bin/ball_feather?cmd=1&score=231&unkown=", C)};
constexpr Step a21[] = {repeat(5), frame("952700000003241E", "000001530000000308C910", 100),
                        frame("952700000003241F", "000001540000000308C910", 100),
                        frame("95270000000325A8", "0000015500000000", 100), end()};
// Seven rounds of five frames, none with a third argument.
constexpr Step a22[] = {repeat(7),
                        frame("9527000000032590", "0000006100000000"),
                        frame("9527000000032416", "00000039000000020801"),
                        frame("952700000003241E", "000000620000000308AA10"),
                        frame("952700000003241F", "000000630000000308AA10"),
                        frame("9527000000032590", "0000003C00000000"),
                        end(),
                        message("系铃妖狐活动已经完成！")};
constexpr Step a23[] = {repeat(5), get("/cgi-bin/serve_god?cmd=1&unkown=", C), get("/cgi-bin/serve_god?cmd=3&unkown=", C),
                        end(), message("侍奉神明活动已经完成！")};
// One request, then four frames, the first three with a third argument of 200.
constexpr Step a24[] = {get("/cgi-bin/vemo_mobilize?cmd=0&type=0&unkown=", C),
                        frame("95270000000325B6", "00000035000000020800", 200),
                        frame("952700000003241E", "0000003800000003089910", 200),
                        frame("952700000003241F", "0000003900000003089910", 200),
                        frame("95270000000325B5", "0000003A00000000"),
                        message("岚朵总动员活动已经完成！")};
constexpr Step a25[] = {repeat(5), get("/cgi-bin/color_infect?cmd=1&unkown=", C),
                        get("/cgi-bin/color_infect?cmd=2&num=1&unkown=", C), end(), message("颜色感染活动已经完成！")};

// Columns are name, note and table; the note appears in the 说明 column. Rows 14 and 20 share the
// name 球过留毛, so only the index tells them apart.
const std::array<ActivityRow, kActivityRows> kActivities{{
    {"幻想世界", "", a0},
    {"彩色礼物", "", a1},
    {"乘风破浪", "", a2},
    {"龙虾悟空", "", a3},
    {"乱花眯眼", "", a4},
    {"挑战幼蟹", "背包带上6只最厉害宠物", a5},
    {"解封回忆", "", a6},
    {"鲜榨果汁", "", a7},
    {"你追我跑", "", a8},
    {"一拳超人", "", a9},
    {"四大名模", "", a10},
    {"重建部队", "", a11},
    {"国际后援会", "", a12},
    {"狂欢晚会", "", a13},
    {"球过留毛", "", a14},
    {"诡影迷踪", "需要灯火烛台道具", a15},
    {"记忆挑战", "", a16},
    {"热血运动会", "随机加入,自动领奖", a17},
    {"跳水猴跳水梦", "", a18},
    {"王者争霸赛", "领取魔法", a19},
    {"球过留毛", "", a20},
    {"碧瞳妞妞", "", a21},
    {"系铃妖狐", "自动挑战5次,背包带上6个最厉害宠物", a22},
    {"侍奉神明", "自动5次任务", a23},
    {"岚朵总动员", "", a24},
    {"颜色感染", "", a25},
}};

// --- 超级列表框4 ------------------------------------------------------------------------
constexpr Step e0[] = {get("/cgi-bin/poster_gift?cmd=1&unkown=", A),
                       repeat(25), range(800304, 800308), get("/cgi-bin/poster_gift?cmd=2&npc={k}", U), end(), end(),
                       message("形象大使活动完成！")};
// Sends the same first request as e0 and nothing more.
constexpr Step e1[] = {get("/cgi-bin/poster_gift?cmd=1&unkown=", A), message("领取风笛魔法完成！")};
// Two nested blocks: three rounds, each with three cmd=1 requests, a cmd=0 request, a message and
// a wait.
constexpr Step e2[] = {get("/cgi-bin/sweet_pot?cmd=0&unkown=", A),
                       repeat(3),
                       repeat(3), get("/cgi-bin/sweet_pot?cmd=1&which=2&unkown=", A), end(),
                       get("/cgi-bin/sweet_pot?cmd=0&unkown=", A),
                       message("正在进行妖精香锅活动中..."),
                       wait(60, 5000),
                       end(),
                       message("妖精香锅活动完成!")};
constexpr Step e3[] = {get("/cgi-bin/card_game?cmd=0&unkown=", A),
                       repeat(3),
                       get("/cgi-bin/card_game?cmd=1&num=999&unkown=", A),
                       message("正在进行嫉妒之炎活动中...."),
                       wait(60, 5000),
                       end(),
                       get("/cgi-bin/card_game?cmd=2&unkown=", A),
                       message("嫉妒之炎活动完成！")};
// keyFetch() comes first, then three rounds of the two tail-B requests.
constexpr Step e4[] = {keyFetch(), repeat(3), get("/cgi-bin/luoyin_awake?cmd=2&unkown=", B),
                       get("/cgi-bin/luoyin_awake?cmd=3&score=6&unkown=", B), end(), message("积土成山活动完成！")};
constexpr Step e5[] = {get("/cgi-bin/conceal_take_photo?cmd=0&unkown=", A),
                       repeat(3),
                       get("/cgi-bin/conceal_take_photo?cmd=1&num=99&unkown=", A),
                       message("正在进行潜伏抓拍活动中..."),
                       wait(60, 5000),
                       end(),
                       message("潜伏抓拍活动完成！")};
constexpr Step e6[] = {get("/cgi-bin/rebuild_tube?cmd=1&placeindex=1&type=0&unkown=", A),
                       get("/cgi-bin/rebuild_tube?cmd=1&placeindex=0&type=1&unkown=", A),
                       get("/cgi-bin/rebuild_tube?cmd=1&placeindex=2&type=0&unkown=", A),
                       get("/cgi-bin/rebuild_tube?cmd=1&placeindex=1&type=2&unkown=", A),
                       message("通渠灌溉活动完成！")};
constexpr Step e7[] = {repeat(5),
                       get("/cgi-bin/temple_meet?cmd=0&unkown=", B),
                       get("/cgi-bin/temple_meet?cmd=1&unkown=", B),
                       get("/cgi-bin/temple_meet?cmd=2&pass=1&unkown=", B),
                       get("/cgi-bin/stick_together?cmd=0&unkown=", B),
                       get("/cgi-bin/stick_together?cmd=1&succ=0&unkown=", B),
                       get("/cgi-bin/kill_ghost?cmd=0&unkown=", B),
                       get("/cgi-bin/kill_ghost?cmd=1&type=1&unkown=", B),
                       message("正在进行天书奇缘活动中。。。"),
                       wait(60, 3000),
                       end(),
                       get("/cgi-bin/temple_meet?cmd=4&unkown=", B),
                       message("天书奇缘活动完成！")};
// Inside each of the three rounds, range(1, 8) fills {k} for the cmd=2 request between cmd=1 and
// cmd=6.
constexpr Step e8[] = {get("/cgi-bin/arrest_him?cmd=0&unkown=", B),
                       repeat(3),
                       get("/cgi-bin/arrest_him?cmd=1&unkown=", B),
                       range(1, 8), get("/cgi-bin/arrest_him?cmd=2&id={k}&unkown=", B), end(),
                       get("/cgi-bin/arrest_him?cmd=6&unkown=", B),
                       end(),
                       message("穷追不舍活动完成！")};
// One opening request, then a block of 13 identical requests.
constexpr Step e9[] = {get("/cgi-bin/pin_game?cmd=0&unkown=", B), repeat(13), get("/cgi-bin/pin_game?cmd=1&unkown=", B),
                       end(), message("见缝插针活动完成！")};
// Uses tail U and puts {token} into both unkown and skey; only playEvent fills {token}, and only
// for row 10.
constexpr Step e10[] = {repeat(5),
                        get("/cgi-bin/bossy_president?cmd=1&answer=1&unkown={token}&skey={token}&platfrom=2", U),
                        get("/cgi-bin/bossy_president?cmd=2&type=1&unkown={token}&skey={token}&platfrom=2", U),
                        message("正在进行霸道总裁活动。。。"),
                        wait(60, 5000),
                        end(),
                        message("霸道总裁活动完成！")};
// Four rounds of cmd=1 over ids 2, 0, 1, 3, then one cmd=2 for each id in the same order.
constexpr Step e11[] = {get("/cgi-bin/get_pet_hqg?cmd=0&unkown=", B),
                        repeat(4),
                        get("/cgi-bin/get_pet_hqg?cmd=1&id=2&unkown=", B),
                        get("/cgi-bin/get_pet_hqg?cmd=1&id=0&unkown=", B),
                        get("/cgi-bin/get_pet_hqg?cmd=1&id=1&unkown=", B),
                        get("/cgi-bin/get_pet_hqg?cmd=1&id=3&unkown=", B),
                        end(),
                        get("/cgi-bin/get_pet_hqg?cmd=2&id=2&unkown=", B),
                        get("/cgi-bin/get_pet_hqg?cmd=2&id=0&unkown=", B),
                        get("/cgi-bin/get_pet_hqg?cmd=2&id=1&unkown=", B),
                        get("/cgi-bin/get_pet_hqg?cmd=2&id=3&unkown=", B),
                        message("召唤神器完成！并且自动领奖完成！")};
// Two cmd=2 requests, then a single cmd=3.
constexpr Step e12[] = {repeat(2), get("/cgi-bin/call_boy?cmd=2&unkown=", B), end(), get("/cgi-bin/call_boy?cmd=3&unkown=", B),
                        message("召唤太鼓小子完成！")};
constexpr Step e13[] = {repeat(5), get("/cgi-bin/alpha_go?cmd=1&type=1&unkown=", B), end(), message("超级赛亚狗活动完成！")};
// Three chained games; the last posts a form body that needs {angelKey} and {uin}, with a 300000
// ms pause in each of its three rounds before the final cmd=2 post.
constexpr Step e14[] = {
    keyFetch(),
    repeat(3),
    message("正在进行奔跑吧大黑牛活动。。。"),
    get("/cgi-bin/run_cow?cmd=1&unkown=", A),
    get("/cgi-bin/run_cow?cmd=2&game_time=1&unkown=", A),
    end(),
    get("/cgi-bin/run_cow?cmd=3&unkown=", A),
    message("奔跑吧黑牛活动完成！"),
    get("/cgi-bin/run_baby?cmd=0&unkown=", A),
    repeat(5), get("/cgi-bin/run_baby?cmd=2&flag=15&unkown=", A), end(),
    get("/cgi-bin/run_baby?cmd=3&unkown=", A),
    message("奔跑吧宝贝桃心获取完成！"),
    repeat(3),
    post("/cgi-bin/go_super_man", "angel%5Fkey={angelKey}&unkown=&angel%5Fuin={uin}&cmd=1&skey=&time=&succ=1"),
    message("正在进行奔跑吧超人活动,自动等待中"),
    pause(300000),
    end(),
    message("正在领取奖励中。。。"),
    post("/cgi-bin/go_super_man", "angel%5Fkey={angelKey}&unkown=&angel%5Fuin={uin}&cmd=2&skey=&time="),
    message("奔跑吧活动完成！")};
constexpr Step e15[] = {repeat(5),
                        get("/cgi-bin/dancing?cmd=0&unkown=", A),
                        get("/cgi-bin/dancing?cmd=3&unkown=", A),
                        get("/cgi-bin/dancing?cmd=1&succ=1&unkown=", A),
                        get("/cgi-bin/high_fly?cmd=3&unkown=", A),
                        get("/cgi-bin/high_fly?cmd=1&unkown=", A),
                        get("/cgi-bin/high_fly?cmd=2&num=2&unkown=", A),
                        get("/cgi-bin/high_fly?cmd=4&unkown=", A),
                        get("/cgi-bin/get_fish_2015?cmd=0&unkown=", A),
                        get("/cgi-bin/get_fish_2015?cmd=1&unkown=", A),
                        get("/cgi-bin/get_fish_2015?cmd=2&type=1&unkown=", A),
                        get("/cgi-bin/get_fish_2015?cmd=3&unkown=", A),
                        message("正在进行宴会厅系列动活动中。。。"),
                        wait(60, 5000),
                        end(),
                        message("宴会厅系列活动完成！")};
constexpr Step e16[] = {repeat(5),
                        get("/cgi-bin/protect_tower?cmd=2&unkown=", B),
                        get("/cgi-bin/protect_tower?cmd=3&life=5&unkown=", B),
                        get("/cgi-bin/fatal_attack?cmd=0&unkown=", B),
                        get("/cgi-bin/fatal_attack?cmd=1&delta=20&unkown=", B),
                        get("/cgi-bin/xiaosuo_exercise?cmd=0&unkown=", B),
                        get("/cgi-bin/xiaosuo_exercise?cmd=1&score=20&unkown=", B),
                        get("/cgi-bin/sword_master?cmd=0&unkown=", B),
                        get("/cgi-bin/sword_master?cmd=1&score=20&unkown=", B),
                        message("正在进行联盟学院活动中。。。"),
                        wait(60, 5000),
                        end(),
                        message("联盟学院活动完成!")};
// Two requests, one with a fixed schedule value.
constexpr Step e17[] = {get("/cgi-bin/destory_virus?cmd=0&unkown=", B),
                        get("/cgi-bin/destory_virus?cmd=1&schedule=45&unkown=", B), message("消灭病毒完成！")};
// Frames only, with no block and no message.
constexpr Step e18[] = {frame("95270000000324B4", "000000E300000000", 100),
                        frame("952700000003241E", "0066F4A094798C0576AF76", 100),
                        frame("952700000003241F", "004633E0A1453469E75EA6", 100),
                        frame("9527000000000002", "0000000000000000", 100),
                        frame("95270000000324B4", "000000E600000000", 100)};
constexpr Step e19[] = {repeat(5),
                        get("/cgi-bin/binary_one?cmd=1&type=0&unkown=", C),
                        get("/cgi-bin/binary_one?cmd=1&type=1&unkown=", C),
                        get("/cgi-bin/binary_one?cmd=1&type=2&unkown=", C),
                        wait(60, 5000),
                        message("正在进行战士的锻炼中。。。"),
                        end()};
// range fills {k} for the step value, and the requests use tail U.
constexpr Step e20[] = {range(0, 9), get("/cgi-bin/star_guide?cmd=2&step={k}&suc=3", U), end(),
                        message("星空指引1-10关全部完成")};
// range fills {k} for the chapter, and the requests use tail U.
constexpr Step e21[] = {range(1, 19), get("/cgi-bin/vemo_legends?cmd=1&chapter={k}", U), end(),
                        message("阅读岚朵传奇1-19章完成")};
// Three parts: four rounds of four cmd=2 requests and one cmd=3, then ten cmd=1 requests, then one
// cmd=4.
constexpr Step e22[] = {repeat(4), repeat(4), get("/cgi-bin/rock_style?cmd=2&unkown=", B), end(),
                        get("/cgi-bin/rock_style?cmd=3&unkown=", B), end(),
                        repeat(10), get("/cgi-bin/rock_style?cmd=1&score=9900&unkown=", B), end(),
                        get("/cgi-bin/rock_style?cmd=4&unkown=", B), message("浪子活动材料获取完成。")};
// The range sits inside repeat(5), so the message is shown once per outer round.
constexpr Step e23[] = {repeat(5), range(0, 9), get("/cgi-bin/soul_singer?cmd=1&index={k}&score=1&unkown=", B), end(),
                        message("灵魂歌手完成！"), end()};

// A fourth field of true makes runEventList start that row on its own worker; other rows run in
// turn on the calling thread.
const std::array<ActivityRow, kEventRows> kEvents{{
    {"形象大使", "挑战20次", e0},
    {"领取风笛魔法", "", e1},
    {"妖精香锅", "", e2, true},
    {"嫉妒之炎", "", e3, true},
    {"积土成山", "自动18积分", e4},
    {"潜伏抓拍", "自动3次", e5, true},
    {"通渠灌溉", "需3个部件", e6},
    {"天数奇缘", "", e7, true},
    {"穷追不舍", "", e8},
    {"见缝插针", "自动12关", e9},
    {"霸道总裁", "", e10, true},
    {"召唤神器", "", e11},
    {"太鼓小子", "", e12},
    {"超级赛亚狗", "", e13},
    {"奔跑吧系列", "包括奔跑吧黑牛、超人、宝贝", e14, true},
    {"舞会厅系列", "包括舞会厅所有活动", e15, true},
    {"联盟学院系列", "包括守卫宝塔、致命一击、小索运动记、神剑大师", e16, true},
    {"消灭入侵病毒", "", e17},
    {"草原守护", "", e18},
    {"战士的锻炼", "背包需带上6只最厉害宠物", e19, true},
    {"星空指引", "自动10关", e20},
    {"岚朵阅读传奇", "完成1-19章", e21},
    {"浪子回头", "", e22},
    {"灵魂歌手", "", e23},
}};

constexpr const char* kActivityList = "活动_列表";
constexpr const char* kActivityStart = "活动_开始";
constexpr const char* kEventList = "超级列表框4";
constexpr const char* kEventStart = "活动_一般开始";

// Reads the tick at call time, so a worker sees rows ticked or unticked while it runs.
bool ticked(const char* list, int row) { return mainForm().row(list, row).checked; }

// {pass} is set only for a positive pass, so plays from runActivityList's single loop leave it
// unset.
void play(Steps steps, int pass = 0) {
  RunContext context;
  if (pass > 0) context.vars["pass"] = std::to_string(pass);
  runSteps(steps, context);
}

void playIfTicked(int row, int pass) {
  if (ticked(kActivityList, row)) play(kActivities[row].steps, pass);
}

// Passes 1 to 5 play row 1; passes 1 to 3 also play rows 2, 4, 7, 9 and 8, in that order.
void fivePassWorker() {
  for (int pass = 1; pass <= 5; ++pass) {
    playIfTicked(1, pass);
    if (pass <= 3)
      for (int row : {2, 4, 7, 9, 8}) playIfTicked(row, pass);
    // 60 waits of 5000 ms give 5 minutes after every pass, the fifth included, so the worker lasts
    // at least 25 minutes.
    for (int i = 0; i < 60; ++i) delayMs(5000);
  }
}

// Passes 1 to 5 play rows 0, 11 and 13; passes 1 to 3 play rows 14 and 20; all ten passes play row
// 16.
void tenPassWorker() {
  for (int pass = 1; pass <= 10; ++pass) {
    if (pass <= 5)
      for (int row : {0, 11, 13}) playIfTicked(row, pass);
    if (pass <= 3) {
      // Row 14 is played here from a14Ten, not from its own row table.
      if (ticked(kActivityList, 14)) play(a14Ten, pass);
      playIfTicked(20, pass);
    }
    playIfTicked(16, pass);
    // 60 waits of 3000 ms give 3 minutes after each pass, so 30 minutes over ten passes.
    for (int i = 0; i < 60; ++i) delayMs(3000);
  }
}

// Only row 10 needs extra context; a missing token skips that row alone and leaves the other
// ticked rows to run.
void playEvent(int row) {
  RunContext context;
  if (row == 10) {
    // The event wants its own fixed token, never the player's skey nor anyone else's.
    const std::string token = runtime().config.bossyToken;
    if (token.empty()) {
      setStatus(std::string(kBossyTokenMissing));
      return;
    }
    context.vars["token"] = token;
  }
  runSteps(kEvents[row].steps, context);
}

}  // namespace

// at() throws std::out_of_range for an index outside the table.
const ActivityRow& activityRow(int index) { return kActivities.at(index); }
const ActivityRow& eventRow(int index) { return kEvents.at(index); }
Steps activityRow14TenPass() { return a14Ten; }

// Starts the pass workers and plays the rows they do not cover once each on the current thread.
void runActivityList() {
  mainForm().setEnabled(kActivityStart, false);
  // The five-pass worker starts even when none of its rows are ticked; it then only waits.
  startWorker(fivePassWorker);
  // The ten-pass worker starts at most once, when any of the rows it plays is ticked.
  for (int row : {0, 11, 13, 14, 16, 20})
    if (ticked(kActivityList, row)) {
      startWorker(tenPassWorker);
      break;
    }
  // Rows in the pass workers are left out, apart from 14, which runs here in its three-request
  // form only for VIP sessions.
  for (int row : {25, 24, 14, 19, 23, 22, 18, 17, 15, 10, 3, 5, 6, 12, 21}) {
    if (!ticked(kActivityList, row)) continue;
    if (row == 14 && !sessionState().session.read([](const Session& s) { return s.vip; })) continue;
    play(kActivities[row].steps);
  }
  // The button comes back once these single plays end, while either pass worker may still be
  // running.
  mainForm().setEnabled(kActivityStart, true);
}

// Threaded rows return at once, so several can run together; 活动_一般开始 is never disabled, so a
// second click starts the ticked rows again.
void runEventList() {
  for (int row = 0; row < kEventRows; ++row) {
    if (!ticked(kEventList, row)) continue;
    if (kEvents[row].thread)
      startWorker([row] { playEvent(row); });
    else
      playEvent(row);
  }
}

void installWebActivities(Runtime& rt) {
  // Rows are registered by their display text, so both 球过留毛 rows use the same name.
  for (const ActivityRow& r : kActivities) requireSound(r.text, r.steps);
  for (const ActivityRow& r : kEvents) requireSound(r.text, r.steps);
  requireSound("球过留毛", a14Ten);

  // Builds one two-column row, name then note, for each table entry, in table order, so list row i
  // matches table index i.
  auto rowsOf = [](const auto& table) {
    std::vector<ListRow> rows;
    for (const ActivityRow& r : table) rows.push_back({{std::string(r.text), std::string(r.note)}});
    return rows;
  };
  Form& main = rt.model.form(kMainForm);
  const std::string pastPage = pageName("每周", "往期活动");
  const std::string otherPage = pageName("高级选择夹7", "其它活动");
  main.declare({
      {.name = "活动列表", .kind = Kind::Group, .parent = pastPage, .text = "活动列表 [用鼠标选中即可]"},
      // The ticked rows of both lists are the player's choice, kept in his profile.
      {.name = kActivityList, .kind = Kind::ListView, .parent = "活动列表", .columns = {"活动", "说明"},
       .remember = Remember::Yes},
      {.name = kActivityStart, .kind = Kind::Button, .parent = "活动列表", .text = "开始操作"},
      {.name = kEventList, .kind = Kind::ListView, .parent = otherPage, .columns = {"活动", "说明"},
       .remember = Remember::Yes},
      {.name = kEventStart, .kind = Kind::Button, .parent = otherPage, .text = "开始操作"},
  });
  // The rows are set after declare, in table order, which keeps each tick's row number equal to
  // its table index.
  main.setRows(kActivityList, rowsOf(kActivities));
  main.setRows(kEventList, rowsOf(kEvents));
  // Disabled before the worker starts, so a double click starts one run.
  rt.events.on(kMainForm, kActivityStart, EventKind::Click, [](const Event&) {
    mainForm().setEnabled(kActivityStart, false);
    startWorker(runActivityList);
  });
  // Runs runEventList directly from the click handler; only the flagged rows move to workers.
  rt.events.on(kMainForm, kEventStart, EventKind::Click, [](const Event&) { runEventList(); });
}

}  // namespace jc::act
