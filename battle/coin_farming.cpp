/*
 * Builds the 岚朵币 page: a list of five opponents with their scripts, and a sale area that watches
 * and sells the potion the battles yield. Stock reads and sales go to the buy-back CGI through
 * buyBackUrl, each after fresh session keys, and each answer is converted from UTF-8 to GBK before
 * it is searched. readStock writes the stock into its label. sellOnce puts the server's answer on
 * the status line and adds its gain to the total label under a mutex. The loop from coinLoop runs
 * checkPotions before each battle, so checks and automatic sales happen between fights, and the
 * two buttons run the same code.
 */
#include "battle/coin_farming.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "battle/heals.h"
#include "battle/loop.h"
#include "core/codec.h"
#include "core/text.h"
#include "session/login.h"
#include "session/web.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kStart = "开始刷岚朵币";
constexpr const char* kStop = "停止刷岚朵币";
constexpr const char* kList = "岚朵贝刷物";
constexpr const char* kTotal = "卖药总计";
constexpr const char* kStock = "当前药水数量";
constexpr const char* kAutoSell = "是否自动卖药";
constexpr const char* kLimit = "药水上限";
constexpr const char* kTotalPrefix = "累计获得岚朵贝：";

constexpr const char* kHelp =
    "乌龟1说明：宠物1技能：冰之召唤,宠物2技能：冰雹、护盾术,宠物1血量>321\r\n"
    "乌龟2说明：宠物1技能：魔法反射，宠物血量>321\r\n"
    "龙王说明：宠物1技能：金属噪音，宠物2技能：冰力十足、冰冻打击，宠物1血量＞240，宠物2血量＞360\r\n"
    "武斗酷猫刷乌龟说明：宠物1随便，宠物2武斗酷猫，技能阳光护盾，慧根打击\r\n"
    "刷帕尔萨斯说明：宠物1和宠物2必须会，技能护盾术，冰雹，等级>98级\r\n默认全局回血";

// One list entry, with the pieces coinLoop needs: a status suffix, the coin-heal pet count, the
// extra potion check and the script text.
struct Opponent {
  const char* item;
  const char* status;  // "正在第" + e + this
  int coinPets;        // the 岚朵币 heal covers pets 1..n
  bool checkTwice;     // one more potion check before the heal
  const char* script;
};

// The order must match the list items, because coinLoop indexes the opponents and scripts() by the
// same clamped selection.
const std::array<Opponent, kCoinOpponents> kOpponents = {{
    {"乌龟-1[一般]", "次刷乌龟中...", 2, false,
     "E(02,00027740)·500 S·500 K1:011F·500 C·500 W1>2·500 C·500 K2:017B·500 C·500 K2:0059·500 R·500 "
     "C·500 K2:0059·500 C·500 K2:0059·500"},
    {"乌龟-2[推荐]", "次刷乌龟中...", 1, false, "E(02,00027740)·1330 S·1350 K1:019E·1300"},
    {"龙王-1[稳]", "次刷龙王中...", 2, false,
     "E(02,0002803C)·400 S·280 [K1:01D9·280 C·280]×3 W1>2·280 K2:0220·280 C·280 K2:0220·280 C·280 "
     "K2:020B·280"},
    {"武斗酷猫刷乌龟", "次武斗酷猫刷乌龟中...", 2, false,
     "E(02,00027740)·350 S·350 W1>2·350 C·1000 W1>2·350 K2:0370·300 C·350 K2:0372·300 C·350 "
     "[K2:0372·100 C·50]×3 K2:0372·100"},
    {"刷帕尔萨斯", "次刷帕尔萨斯中...", 2, true,
     "E(02,00025ABC)·500 S·200 K1:017B·200 C·200 [K1:0059·200 C·200]×4 W1>2·200 K2:017B·200 C·200 "
     "K2:0059·200 C·200 K2:0059·200 C·100 K2:0059·100"},
}};

// Parsed when the page is installed, so a fault stops the program at start-up.
const std::array<Script, kCoinOpponents>& scripts() {
  // Parsed once on the first call; the same array serves every start.
  static const std::array<Script, kCoinOpponents> s = [] {
    std::array<Script, kCoinOpponents> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = Script::parse(kOpponents[i].script);
    return out;
  }();
  return s;
}

std::string buyBackUrl(const std::string& query) {
  // Example: query "cmd=0&type=1" gives gameWeb + "/cgi-bin/reclaim_goods?cmd=0&type=1", followed
  // by uinTail().
  return runtime().config.gameWeb + "/cgi-bin/reclaim_goods?" + query + uinTail();
}

// Fresh keys, the stock from the server, shown in its label; the text as shown.
std::string readStock() {
  fetchSessionKeys();
  const std::string stock = potionStockIn(utf8ToGbk(webRequest(buyBackUrl("cmd=0&type=1"))));
  mainForm().setText(kStock, stock);
  return stock;
}

// Example: with the limit "500" and the box ticked, a stock of 620 wants a sale. A stock of 499,
// or of 0, does not, whatever the box says.
bool autoSaleWanted(int stock) {
  return stock > 0 && stock >= leadingInt(mainForm().text(kLimit)) && mainForm().checked(kAutoSell);
}

// One sale of `count` potions: its answer on the status line and its gain added to the total.
// Returns the answer's text.
std::string sellOnce(int count) {
  fetchSessionKeys();
  // The answer's text is the part between "<![CDATA[" and "]]>".
  const std::string said = textBetween(
      utf8ToGbk(webRequest(buyBackUrl("cmd=1&type=1&goodsid=" + std::string(kPotionId) +
                                      "&goodsnum=" + std::to_string(count)))),
      "<![CDATA[", "]]>");
  setStatus(said);
  // The buttons on the GUI thread and the loop on its worker both add to the total.
  static std::mutex totalMutex;
  std::lock_guard lock(totalMutex);
  const std::string shown = mainForm().text(kTotal);
  // The full-width colon is searched for, and its byte length, not 1, is skipped. Example:
  // "累计获得岚朵贝：120" plus an answer saying "获得了30岚朵贝" shows "累计获得岚朵贝：150". A label without the colon
  // counts from 0.
  const std::size_t colon = shown.find("：");
  const long long old = colon == std::string::npos ? 0 : leadingInt(shown.substr(colon + std::string("：").size()));
  mainForm().setText(kTotal, kTotalPrefix + std::to_string(old + potionGain(said)));
  return said;
}

// Sells `stock`, checks again, and sells again while the automatic sale wants it; a sale after
// which the stock did not fall (a refusing server) ends it with the server's text.
void sellWhileFalling(int stock) {
  for (;;) {
    const std::string said = sellOnce(stock);
    // The stock is read again after each sale, which also refreshes its label.
    const int after = leadingInt(readStock());
    // Example: selling 600 that leaves 0 ends the loop through autoSaleWanted(0). If 600 remain,
    // the server's text stays on the status line and selling stops.
    if (after >= stock) {
      setStatus(said);
      return;
    }
    if (!autoSaleWanted(after)) return;
    // Each later sale sells the whole stock just read.
    stock = after;
  }
}

std::shared_ptr<const BattleLoop> coinLoop() {
  const int item = std::clamp(mainForm().selected(kList), 0, kCoinOpponents - 1);
  const Opponent& o = kOpponents[std::size_t(item)];
  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kStart;
  loop->stopButton = kStop;
  loop->inputs = {kList, kLimit};
  // The pet count is copied from the chosen opponent, so later list changes do not reach the
  // running loop.
  loop->heal = [pets = o.coinPets] { return HealChoice{true, false, pets}; };
  // Runs before each battle; only 刷帕尔萨斯 checks twice.
  loop->beforeBattle = [twice = o.checkTwice](int) {
    checkPotions();
    if (twice) checkPotions();
  };
  loop->status = [status = o.status](int n) { return "正在第" + std::to_string(n) + status; };
  loop->script = scripts()[std::size_t(item)];
  loop->finalMessage = [](int fought) { return "刷岚朵币已经停止,总共战斗" + std::to_string(fought) + "次"; };
  return loop;
}

}  // namespace

std::string potionStockIn(const std::string& answer) {
  const std::string field = textBetween(answer, std::string(kPotionId) + "\"", " preprice");
  return textBetween(field, "\"", "\"");
}

// Example: an answer containing "获得了30岚朵贝" gives 30.
int potionGain(const std::string& cdata) { return leadingInt(textBetween(cdata, "获得了", "岚朵贝")); }

void checkPotions() {
  // The stock is always read first, so its label is current even when no sale follows.
  const int stock = leadingInt(readStock());
  if (autoSaleWanted(stock)) sellWhileFalling(stock);
}

void sellPotions() {
  // This uses the stock the label last showed, not a fresh read. A label at 0 falls back to
  // checkPotions, which reads the stock and sells only if the automatic sale wants it.
  const int stock = leadingInt(mainForm().text(kStock));
  if (stock > 0)
    sellWhileFalling(stock);
  else
    checkPotions();
}

void installCoinFarming(Runtime& rt) {
  scripts();
  std::vector<std::string> items;
  for (const Opponent& o : kOpponents) items.push_back(o.item);
  const std::string page = pageName("高级选择夹3", "岚朵币");
  Form& main = rt.model.form(kMainForm);
  main.declare({
      {"岚朵币BOSS列表", Kind::Group, page, "BOSS列表"},
      {kList, Kind::ListBox, "岚朵币BOSS列表", "", items},
      {"售出区", Kind::Group, page, "售出区"},
      {"药水标签", Kind::Label, "售出区", "当前拥有特制药水数量："},
      {kStock, Kind::Label, "售出区", "0"},
      {"查看药水", Kind::Button, "售出区", "查看药水"},
      {"卖出药水", Kind::Button, "售出区", "卖出药水"},
      {"自动卖出标签", Kind::Label, "售出区", "自动卖出"},
      {"药水下限标签", Kind::Label, "售出区", "当药水≥"},
      {kLimit, Kind::Edit, "售出区", "500"},
      {"药水时标签", Kind::Label, "售出区", "时"},
      {kAutoSell, Kind::CheckBox, "售出区", "是否生效"},
      {kTotal, Kind::Label, "售出区", std::string(kTotalPrefix) + "0"},
      {kStart, Kind::Button, page, "开始刷岚朵币"},
      {kStop, Kind::Button, page, "停止刷岚朵币", {}, {}, {}, false, false},
      {"刷岚朵币说明", Kind::Button, page, "刷岚朵币说明"},
  });
  main.setSelected(kList, 0);

  bindBattleLoop(rt, kStart, kStop, "正在停止刷岚朵币中,请稍后...", [] { return coinLoop(); });
  rt.events.on(kMainForm, "刷岚朵币说明", EventKind::Click,
               [](const Event&) { messageBox(kHelp, "刷岚朵币说明"); });
  rt.events.on(kMainForm, "查看药水", EventKind::Click, [](const Event&) {
    // An answer of "1.0" is shown in the label as 0.
    if (readStock() == "1.0") mainForm().setText(kStock, "0");
  });
  rt.events.on(kMainForm, "卖出药水", EventKind::Click, [](const Event&) { sellPotions(); });
}

}  // namespace jc
