#include "activities/farm.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>

#include "battle/heals.h"
#include "battle/loop.h"
#include "battle/smart_levelling.h"
#include "core/session.h"
#include "core/text.h"
#include "session/chat_teleport.h"
#include "session/login.h"
#include "shell/stats_hook.h"

namespace jc::act {

namespace {

constexpr Tail U = Tail::U;

// --- farm ------------------------------------------------------------------------------
constexpr Step enterFarm[] = {frame("9527000000120002", "0000000000000004{uinHex}")};
constexpr Step harvestPlot[] = {frame("9527000000120005", "0000000000000033{uinHex}{plot}002C{tokenHex}")};
constexpr Step clearPlot[] = {frame("9527000000120006", "0000000000000001{plot}"),
                              message("正在铲除{label}块地的作物..."), pause(100)};
constexpr Step scarecrow[] = {frame("9527000000120017", "0000000000000033{uinHex}01002C{tokenHex}"),
                              frame("9527000000120002", "0000000000000004{uinHex}")};
constexpr Step toys[] = {frame("9527000000120022", "0000000000000000"), message("领取玩具完成")};
constexpr std::array<int, 16> kHarvestOrder = {0x00, 0x01, 0x02, 0x03, 0x07, 0x06, 0x04, 0x05,
                                               0x08, 0x09, 0x0A, 0x0B, 0x0F, 0x0E, 0x0D, 0x0C};

// --- mini-games ------------------------------------------------------------------------
constexpr Step enterGame[] = {keyFetch(), frame("9527000000030025", "0000000000000004{game}")};
constexpr Step award[] = {read("/cgi-bin/hurdle_game_award?id={id}&score=99999&type=2", U)};
constexpr Step cookeryStart[] = {keyFetch(), frame("9527000000030025", "000000000000000400000801"),
                                 get("/cgi-bin/god_of_cookery?cmd=1", U), message("申请成功，请等待返回..."), pause(30000)};
constexpr Step cookeryClaim[] = {read("/cgi-bin/god_of_cookery?cmd=2&win=0&score=5000&rabit=0", U)};
constexpr std::array<std::uint32_t, 3> kGameNumbers = {2017, 2058, 2054};
constexpr int kCookeryItem = 3;
constexpr int kCustomItem = 4;
constexpr int kMaxGameSeconds = 3600;

// --- diamond tasks ---------------------------------------------------------------------
constexpr Step adventure[] = {repeat(11),
                              frame("9527000000032282", "00000143000000020801", 100),
                              frame("95270000000B0001", "00000000000000090E000DBD9500000000", 1400),
                              frame("95270000000B0002", "000000000000000400000000", 1500),
                              frame("95270000000B0003", "000000000000000601010000{skill}", 1500),
                              frame("9527000000032283", "00000147000000020801", 100),
                              frame("95270000000B0503", "0000014800000000", 100),
                              frame("9527000000032281", "0000014900000000", 100),
                              end()};
constexpr Step starFactory[] = {frame("9527000000150000", "000000000000000608FDBBFB9106", 300),
                                frame("9527000000000001", "0000001500000005080110B501", 300),
                                frame("9527000000150010", "00000000000000020801", 300),
                                frame("9527000000150010", "00000000000000020802", 300),
                                frame("9527000000150006", "00000000000000020801", 300),
                                frame("9527000000030025", "000000000000000400000892", 300),
                                frame("9527000000000001", "000000160000000408011042", 300),
                                frame("9527000000181002", "0000007E00000000", 300),
                                frame("9527000000000001", "000000170000000408011043", 300),
                                frame("9527000000150007", "000000000000000C080110D884BF261890D8AD0C", 300),
                                frame("9527000000150000", "000000000000000608FDBBFB9106", 300)};
constexpr Step training[] = {frame("95270000000B0052", "000000000000000102")};
constexpr Step voyage[] = {repeat(2),
                           frame("95270000000B020A", "000000A500000000", 100),
                           frame("9527000000030085", "000000A600000000", 100),
                           frame("95270000000B0208", "000000A700000000", 100),
                           frame("95270000000B0207", "000000C00000000408011001", 100),
                           frame("95270000000B0205", "000000C100000000", 100),
                           end()};
constexpr Step diamondRewards[] = {frame("9527000000032417", "0000009A000000020800", 100),
                                   frame("9527000000032417", "0000009B000000020801", 100),
                                   frame("9527000000032417", "0000009C000000020803", 100),
                                   get("/cgi-bin/diamond_task?cmd=0&index=0", U), get("/cgi-bin/diamond_task?cmd=0&index=1", U)};

constexpr const char* kHarvest = "一键收获";
constexpr const char* kClear = "一键全产";
constexpr const char* kScarecrow = "打稻草";
constexpr const char* kToys = "领取玩具";
constexpr const char* kGameList = "游戏列表";
constexpr const char* kGameNumber = "游戏编号";
constexpr const char* kGameLength = "游戏间隔";
constexpr const char* kGameStart = "开始刷小游戏";
constexpr const char* kGameStop = "停止刷小游戏";
constexpr const char* kDiamond = "钻石任务";
const std::array<std::string_view, 5> kGames = {"体能（夹娃娃机 主题乐园）", "魅力（VEMO皇家舞会 宴会厅）",
                                                "智慧（宠物装扮秀 宠物道具店）", "月饼（食神大赛 主题乐园）", "自定义小游戏"};

std::string hex2(int value) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", unsigned(value));
  return buf;
}

std::string hex8(std::uint32_t value) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", value);
  return buf;
}

// The token of one button, or the status saying it is missing.
std::optional<std::string> tokenHexOr(const std::string& token, std::string_view missing) {
  const std::string hex = farmTokenHex(token);
  if (hex.empty()) {
    setStatus(std::string(missing));
    return std::nullopt;
  }
  return hex;
}

bool stopped() { return !mainForm().enabled(kGameStop); }

void setGameControls(bool running) {
  Form& f = mainForm();
  f.setEnabled(kGameStart, !running);
  f.setEnabled(kGameLength, !running);
  f.setEnabled(kGameList, !running);
  f.setEnabled(kGameNumber, !running && f.selected(kGameList) == kCustomItem);
  if (running) f.setEnabled(kGameStop, true);
}

void cookeryLoop() {
  while (!stopped()) {
    runSteps(cookeryStart);
    std::string cdata;
    RunContext claim;
    claim.reader = [&cdata](const std::string& reply) { cdata = textBetween(reply, "<![CDATA[", "]]>"); };
    runSteps(cookeryClaim, claim);
    setStatus(cdata == "OK" ? "成功获得奖励,月饼*1,岚朵贝*10" : "获取奖励失败...");
    delayMs(1000);
  }
}

void gameLoop(std::uint32_t game, int seconds, MiniGameTotals& totals) {
  RunContext context;
  context.vars = {{"game", hex8(game)}, {"id", std::to_string(game)}};
  context.reader = [&totals](const std::string& reply) { totals.add(reply); };
  const auto countdown = [&](int left) {
    setStatus("正在进行小游戏" + std::to_string(left) + "秒后返回!上次游戏共获得" + totals.line());
  };
  const std::int64_t length = std::int64_t(seconds) * 1000;
  std::int64_t left = length;
  if (stopped()) return;
  runSteps(enterGame, context);
  while (true) {
    countdown(int(left / 1000));
    left -= 1000;
    delayMs(1000);
    if (left == 0) {
      runSteps(award, context);
      countdown(int(left / 1000));
      runSteps(enterGame, context);
      left = length;
      delayMs(1000);
    }
    if (stopped()) break;
  }
}

void miniGameRun(int item, std::uint32_t game, int seconds) {
  MiniGameTotals totals;
  if (item == kCookeryItem)
    cookeryLoop();
  else
    gameLoop(game, seconds, totals);
  setStatus("刷小游戏已经停止,总共获得：" + totals.line());
  setGameControls(false);
}

void pressButton(const char* control) { runtime().events.dispatch({kMainForm, control, EventKind::Click}); }

}  // namespace

void MiniGameTotals::add(const std::string& reply) {
  const std::string xml = textBetween(reply, "<xml>", "</xml>");
  static constexpr std::array<std::string_view, 5> tags = {"money", "exp", "power", "charm", "intellect"};
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const std::string tag(tags[i]);
    const std::string text = textBetween(xml, "<" + tag + ">", "</" + tag + ">");
    std::uint64_t add = 0, now = 0;
    std::from_chars(text.data(), text.data() + text.size(), add);
    std::from_chars(sums[i].data(), sums[i].data() + sums[i].size(), now);
    sums[i] = std::to_string(now + add);
    static constexpr std::array<const char*, 5> kinds = {"岚朵贝", "学分", "体能", "魅力", "智慧"};
    statrec::reward("小游戏", kinds[i], std::int64_t(add));
  }
}

std::string MiniGameTotals::line() const {
  return "岚朵贝：" + sums[0] + "个,学分：" + sums[1] + "个,体能：" + sums[2] + "个,魅力：" + sums[3] + "个,智慧：" +
         sums[4] + "个";
}

std::string farmTokenHex(std::string_view token) {
  if (token.size() != 44) return {};
  std::string hex;
  for (char c : token) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                    c == '-' || c == '_';
    if (!ok) return {};
    hex += hex2(static_cast<unsigned char>(c));
  }
  return hex;
}

std::optional<std::uint32_t> customGameNumber(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
  }
  if (value < 2000 || value > 4294967295ULL) return std::nullopt;
  return std::uint32_t(value);
}

void harvestFarm() {
  const auto token = tokenHexOr(runtime().config.farmHarvestToken, kHarvestTokenMissing);
  if (!token) return;
  setStatus("正在收获中.....");
  mainForm().setEnabled(kHarvest, false);
  RunContext context;
  context.vars["tokenHex"] = *token;
  runSteps(enterFarm, context);
  for (int plot : kHarvestOrder) {
    context.vars["plot"] = hex2(plot);
    runSteps(harvestPlot, context);
  }
  setStatus("自己农场收菜完毕...");
  mainForm().setEnabled(kHarvest, true);
}

void clearFarm() {
  mainForm().setEnabled(kClear, false);
  RunContext context;
  runSteps(enterFarm, context);
  for (int i = 1; i <= 16; ++i) {
    context.vars["plot"] = hex2(i - 1);
    context.vars["label"] = std::to_string(i);
    runSteps(clearPlot, context);
  }
  setStatus("铲除完毕");
  mainForm().setEnabled(kClear, true);
}

void strikeScarecrow() {
  const auto token = tokenHexOr(runtime().config.farmScarecrowToken, kScarecrowTokenMissing);
  if (!token) return;
  mainForm().setEnabled(kScarecrow, false);
  RunContext context;
  context.vars["tokenHex"] = *token;
  runSteps(scarecrow, context);
  mainForm().setEnabled(kScarecrow, true);
}

void claimToys() { runSteps(toys); }

void startMiniGames() {
  Form& f = mainForm();
  if (!f.enabled(kGameStart)) return;
  const int item = f.selected(kGameList);
  // A length below one second would never count down to its award.
  const int seconds = [&] {
    const std::string text = f.text(kGameLength);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
  }();
  if (item != kCookeryItem && (seconds < 1 || seconds > kMaxGameSeconds)) {
    setStatus(std::string(kGameLengthWrong));
    return;
  }
  std::uint32_t game = 0;
  if (item >= 0 && item < kCookeryItem) {
    game = kGameNumbers[std::size_t(item)];
    f.setText(kGameNumber, std::to_string(game));
  } else if (item == kCustomItem) {
    const auto number = customGameNumber(f.text(kGameNumber));
    if (!number) {
      setStatus(std::string(kGameNumberWrong));
      return;
    }
    game = *number;
  } else if (item != kCookeryItem) {
    return;
  }
  setGameControls(true);
  startWorker([item, game, seconds] { miniGameRun(item, game, seconds); });
}

void stopMiniGames() {
  setStatus("正在停止刷小游戏,请稍后...");
  mainForm().setEnabled(kGameStop, false);
}

void runDiamondTasks() {
  Form& f = mainForm();
  const auto ticked = [&f](const char* box) { return f.checked(box); };
  // The adventure splices the chosen skill into its frames: without a usable one it is left
  // out, and only it; the others need no skill.
  std::string skill;
  std::string skipped;  // why the adventure was left out
  if (ticked("钻石_7")) {
    skill = chosenSkillCode();
    if (const auto refused = skillRefusal(skill)) {
      skipped = "自动冒险未执行:" + refused->status;
      setStatus(skipped);
    }
  }
  f.setEnabled(kDiamond, false);
  if (ticked("钻石_1")) {
    teleport(28);
    delayMs(3000);
    f.setSelected(kGameList, kCustomItem);
    f.setEnabled(kGameNumber, true);
    f.setText(kGameNumber, "2022");
    f.setText(kGameLength, "8");
    pressButton(kGameStart);
    delayMs(45000);
    pressButton(kGameStop);
  }
  if (ticked("钻石_3")) {
    teleport(18);
    delayMs(2000);
    f.setText("自定义对战", "10");
    // What typing into the box does: the battle id label follows it.
    runtime().events.dispatch({kMainForm, "自定义对战", EventKind::Change});
    f.setChecked("是否自定义对战", true);
    pressButton("开始刷级");
    for (int i = 0; i < 30; ++i) {
      delayMs(3000);
      if (smartBattleCounter() > 9) break;
    }
    pressButton("停止刷级");
  }
  if (ticked("钻石_7") && skipped.empty()) {
    RunContext context;
    context.vars["skill"] = skill;
    runSteps(adventure, context);
    vipOrCoinHeal();
  }
  if (ticked("钻石_9")) runSteps(starFactory);
  if (ticked("钻石_5")) harvestFarm();
  if (ticked("钻石_6")) runSteps(training);
  if (ticked("钻石_4")) runSteps(voyage);
  if (ticked("钻石_8")) runSteps(diamondRewards);
  setStatus(skipped.empty() ? std::string("钻石任务已经完成！") : "钻石任务已经完成！" + skipped);
  f.setEnabled(kDiamond, true);
  teleport(144);
}

void installFarm(Runtime& rt) {
  for (Steps s : {Steps(enterFarm), Steps(harvestPlot), Steps(clearPlot), Steps(scarecrow), Steps(toys),
                  Steps(enterGame), Steps(award), Steps(cookeryStart), Steps(cookeryClaim), Steps(adventure),
                  Steps(starFactory), Steps(training), Steps(voyage), Steps(diamondRewards)})
    requireSound("farm", s);

  Form& main = rt.model.form(kMainForm);
  const std::string farmPage = pageName("高级选择夹5", "农场");
  const std::string gamePage = pageName("高级选择夹3", "小游戏");
  const std::string diamondPage = pageName("每周", "钻石任务");
  main.declare({
      {"农场稻草人", Kind::Group, farmPage, "农场稻草人"},
      {kScarecrow, Kind::Button, "农场稻草人", "开始打稻草人"},
      {"铲除/收获", Kind::Group, farmPage, "铲除/收获"},
      {kHarvest, Kind::Button, "铲除/收获", "一键收菜"},
      {kClear, Kind::Button, "铲除/收获", "一键全铲"},
      {kToys, Kind::Button, "铲除/收获", "一键领取玩具"},
      {"游戏列表组", Kind::Group, gamePage, "游戏列表"},
      {kGameList, Kind::Combo, "游戏列表组", "", {kGames.begin(), kGames.end()}},
      {"自定义编号组", Kind::Group, gamePage, "自定义编号"},
      {.name = kGameNumber, .kind = Kind::Edit, .parent = "自定义编号组", .text = "0000", .enabled = false},
      {"游戏间隔组", Kind::Group, gamePage, "游戏间隔"},
      {"游戏间隔标签", Kind::Label, "游戏间隔组", "       秒"},
      {.name = kGameLength, .kind = Kind::Edit, .parent = "游戏间隔组", .text = "30", .inCaption = "游戏间隔标签"},
      {kGameStart, Kind::Button, gamePage, "开始刷小游戏"},
      {.name = kGameStop, .kind = Kind::Button, .parent = gamePage, .text = "停止刷小游戏", .enabled = false},
      {"任务列表", Kind::Group, diamondPage, "任务列表"},
      {"钻石_1", Kind::CheckBox, "任务列表", "自动小游戏"},
      {"钻石_3", Kind::CheckBox, "任务列表", "自动打野怪"},
      {"钻石_7", Kind::CheckBox, "任务列表", "自动冒险"},
      {"钻石_9", Kind::CheckBox, "任务列表", "自动星工场"},
      {"钻石_5", Kind::CheckBox, "任务列表", "自动收菜"},
      {"钻石_6", Kind::CheckBox, "任务列表", "自动锻炼"},
      {"钻石_4", Kind::CheckBox, "任务列表", "自动大航海"},
      {"钻石_8", Kind::CheckBox, "任务列表", "自动领奖"},
      {kDiamond, Kind::Button, "任务列表", "开始操作"},
      {"标签29", Kind::Label, diamondPage,
       "使用说明\r\n1.使用前请设置好智能刷级配置[会用到]\r\n2.背包需要2只宠物,宠物1、2不要满级\r\n"
       "3.农场要有可收获农作物\r\n4.家园要留好可锻炼的空位"},
  });
  main.setSelected(kGameList, 0);

  auto click = [&rt](const char* control, std::function<void()> body) {
    rt.events.on(kMainForm, control, EventKind::Click, [body = std::move(body)](const Event&) { body(); });
  };
  click(kHarvest, harvestFarm);
  click(kClear, clearFarm);
  click(kScarecrow, strikeScarecrow);
  click(kToys, claimToys);
  click(kGameStart, startMiniGames);
  click(kGameStop, stopMiniGames);
  click(kDiamond, runDiamondTasks);
  rt.events.on(kMainForm, kGameList, EventKind::Select, [](const Event&) {
    mainForm().setEnabled(kGameNumber, mainForm().selected(kGameList) == kCustomItem);
  });
}

}  // namespace jc::act
