// 岚朵币 farming against the stand-in's buy-back CGI: the frames and pauses of each opponent
// with the potion checks before its heal, the potion sale cycle and its bounds, the stop.
#include <algorithm>

#include "battle/coin_farming.h"
#include "battle/loop.h"
#include "harness.h"
#include "session/web.h"
#include "shell/config.h"

namespace jc::testing {
namespace {

constexpr const char* kCheck = "/cgi-bin/reclaim_goods?cmd=0&type=1";
std::string sale(int n) { return "/cgi-bin/reclaim_goods?cmd=1&type=1&goodsid=16842756&goodsnum=" + std::to_string(n); }
constexpr const char* kKeys = "/fcgi-bin/login2?platfrom_src=2";

class CoinFarming : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    standIn = std::make_unique<standin::StandIn>();
    ASSERT_TRUE(standIn->start());
    runtime().config.gameWeb = standIn->baseUrl(standIn->ports().web);
    runtime().config.gameWeb2 = standIn->baseUrl(standIn->ports().web2);
    addCookie("127.0.0.1", "uin", "o0012345678");
    addCookie("127.0.0.1", "skey", standIn->scenario().skey);
  }
  void TearDown() override {
    BattleFixture::TearDown();
    standIn.reset();
  }

  // The web requests so far, keys and buy-back only, with the credential tail cut off.
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& e : standIn->events()) {
      if (e.kind != standin::Event::Kind::Http) continue;
      out.push_back(e.target.substr(0, e.target.find("&angel_uin=")));
    }
    return out;
  }

  std::unique_ptr<standin::StandIn> standIn;
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each opponent's battle written out from its table, with the heal the policy picks before it.
TEST_F(CoinFarming, EachOpponentChecksPotionsHealsAndFights) {
  const std::string turtle = "00027740";
  auto k = [](int pet, const char* s, int ms) { return std::vector<std::string>{skillF(pet, s), pause(ms)}; };
  auto c = [](int ms) { return std::vector<std::string>{kConfirmF, pause(ms)}; };
  auto w = [](int ms) { return std::vector<std::string>{swapInF(1, 2), pause(ms)}; };
  auto enter = [](const std::string& id, int a, int b) {
    return std::vector<std::string>{enterF("02", id), pause(a), kStartF, pause(b)};
  };
  const std::vector<std::string> dragonSkills = k(1, "01D9", 280) + c(280);
  const std::vector<std::string> catEnd = k(2, "0372", 100) + c(50);
  const std::vector<std::string> parsasLoop = k(1, "0059", 200) + c(200);
  struct Row {
    int item;
    int policy;  // 全局回血
    std::vector<std::string> heal;
    std::string status;
    std::vector<std::string> battle;
    int checks;  // potion checks before the heal
  };
  const std::vector<std::string> hospital = {kVipHealF, pause(9500)};  // already on map 57
  const Row rows[] = {
      {0, 2, {coinHealF(1), pause(100), coinHealF(2), pause(100)}, "次刷乌龟中...",
       enter(turtle, 500, 500) + k(1, "011F", 500) + c(500) + w(500) + c(500) + k(2, "017B", 500) + c(500) +
           k(2, "0059", 500) + std::vector<std::string>{kRefreshF, pause(500)} + c(500) + k(2, "0059", 500) +
           c(500) + k(2, "0059", 500),
       1},
      {1, 2, {coinHealF(1), pause(100)}, "次刷乌龟中...", enter(turtle, 1330, 1350) + k(1, "019E", 1300), 1},
      {2, 1, hospital, "次刷龙王中...",
       enter("0002803C", 400, 280) + dragonSkills + dragonSkills + dragonSkills + w(280) + k(2, "0220", 280) +
           c(280) + k(2, "0220", 280) + c(280) + k(2, "020B", 280),
       1},
      {3, 0, {kVipHealF, pause(100)}, "次武斗酷猫刷乌龟中...",
       enter(turtle, 350, 350) + w(350) + c(1000) + w(350) + k(2, "0370", 300) + c(350) + k(2, "0372", 300) +
           c(350) + catEnd + catEnd + catEnd + k(2, "0372", 100),
       1},
      {4, 0, {kVipHealF, pause(100)}, "次刷帕尔萨斯中...",
       enter("00025ABC", 500, 200) + k(1, "017B", 200) + c(200) + parsasLoop + parsasLoop + parsasLoop +
           parsasLoop + w(200) + k(2, "017B", 200) + c(200) + k(2, "0059", 200) + c(200) + k(2, "0059", 200) +
           c(100) + k(2, "0059", 100),
       2},
  };
  sessionState().map.update([](MapPosition& m) { m.mapId = "57"; });
  for (const Row& r : rows) {
    SCOPED_TRACE("item " + std::to_string(r.item));
    mainForm().setSelected("岚朵贝刷物", r.item);
    mainForm().setSelected("全局回血", r.policy);
    standIn->clearEvents();
    trace.clear();
    clearPanes();
    // Stop is pressed in the second battle.
    int enters = 0;
    setSendObserver([&](std::string_view hex) {
      trace.add(std::string(hex));
      if (hex.starts_with("95270000000B0001") && ++enters == 2) click("停止刷岚朵币");
    });
    clock().setPauseObserver([&](int64_t ms) { trace.add(pause(int(ms))); });
    click("开始刷岚朵币");
    ASSERT_TRUE(ended("刷岚朵币已经停止,总共战斗2次"));

    EXPECT_EQ(trace.items(), r.heal + r.battle + r.heal + r.battle);
    std::vector<std::string> checks;
    for (int i = 0; i < r.checks; ++i) checks = checks + std::vector<std::string>{kKeys, kCheck};
    EXPECT_EQ(requests(), checks + checks);
    std::vector<std::string> statuses;
    for (const auto& s : panes(1))
      if (s.starts_with("正在第")) statuses.push_back(s);
    EXPECT_EQ(statuses, (std::vector<std::string>{"正在第1" + r.status, "正在第2" + r.status}));
    for (const char* control : {"开始刷岚朵币", "岚朵贝刷物", "药水上限"}) EXPECT_TRUE(mainForm().enabled(control)) << control;
    EXPECT_FALSE(mainForm().enabled("停止刷岚朵币"));
  }
}

// The sale cycle: stock, limit and the server's mood → what is requested and shown. Every
// sale is followed by one check; a sale that leaves the stock where it was ends the selling.
TEST_F(CoinFarming, PotionChecksAndSales) {
  struct Row {
    const char* name;
    int stock;
    const char* limit;
    bool autoSell;
    bool refuse;
    std::vector<std::string> reclaims;  // buy-back requests, in order
    const char* shown;                  // 当前药水数量 afterwards
    const char* total;                  // 卖药总计 afterwards
    const char* status;                 // pane 1 afterwards ("" for unchanged)
  };
  const Row rows[] = {
      {"at the limit", 500, "500", true, false, {kCheck, sale(500), kCheck}, "0", "累计获得岚朵贝：1000",
       "出售成功,你获得了1000岚朵贝"},
      {"below the limit", 499, "500", true, false, {kCheck}, "499", "累计获得岚朵贝：0", ""},
      {"not ticked", 900, "500", false, false, {kCheck}, "900", "累计获得岚朵贝：0", ""},
      // A limit of 0 with nothing in stock once asked for sales without end.
      {"nothing to sell", 0, "0", true, false, {kCheck}, "0", "累计获得岚朵贝：0", ""},
      {"limit reads 0", 3, "零", true, false, {kCheck, sale(3), kCheck}, "0", "累计获得岚朵贝：6",
       "出售成功,你获得了6岚朵贝"},
      // A server that refuses: one sale, one check, the server's text, and no more.
      {"refused", 7, "0", true, true, {kCheck, sale(7), kCheck}, "7", "累计获得岚朵贝：0", "出售失败,物品数量不足"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    standIn->updateScenario([&](standin::Scenario& s) {
      s.potions = std::uint32_t(r.stock);
      s.refusePotionSale = r.refuse;
    });
    mainForm().setText("药水上限", r.limit);
    mainForm().setChecked("是否自动卖药", r.autoSell);
    mainForm().setText("卖药总计", "累计获得岚朵贝：0");
    setStatus("");
    standIn->clearEvents();
    checkPotions();
    std::vector<std::string> expected;
    for (const std::string& t : r.reclaims) expected = expected + std::vector<std::string>{kKeys, t};
    EXPECT_EQ(requests(), expected);
    EXPECT_EQ(mainForm().text("当前药水数量"), r.shown);
    EXPECT_EQ(mainForm().text("卖药总计"), r.total);
    EXPECT_EQ(pane(1), r.status);
  }
}

// The buttons: 卖出药水 sells what the label shows (nothing when it shows none), adds the
// gain to the running total and checks again; 查看药水 only reads, "1.0" showing as 0.
TEST_F(CoinFarming, PotionButtons) {
  standIn->updateScenario([](standin::Scenario& s) {
    s.potions = 40;
    s.cgiReplies["reclaim_goods?cmd=1"] = {"恭喜你获得了35岚朵贝", ""};  // the stock stays
  });
  mainForm().setChecked("是否自动卖药", true);
  mainForm().setText("药水上限", "1");
  mainForm().setText("卖药总计", "累计获得岚朵贝：120");
  mainForm().setText("当前药水数量", "30");
  click("卖出药水");
  EXPECT_EQ(requests(), (std::vector<std::string>{kKeys, sale(30), kKeys, kCheck}));
  EXPECT_EQ(mainForm().text("卖药总计"), "累计获得岚朵贝：155");
  EXPECT_EQ(mainForm().text("当前药水数量"), "40");
  EXPECT_EQ(pane(1), "恭喜你获得了35岚朵贝");

  standIn->clearEvents();
  mainForm().setText("当前药水数量", "0");
  mainForm().setChecked("是否自动卖药", false);
  click("卖出药水");
  EXPECT_EQ(requests(), (std::vector<std::string>{kKeys, kCheck}));
  EXPECT_EQ(mainForm().text("当前药水数量"), "40");

  standIn->clearEvents();
  mainForm().setChecked("是否自动卖药", true);
  mainForm().setText("药水上限", "0");
  standIn->updateScenario([](standin::Scenario& s) {
    s.cgiReplies["reclaim_goods?cmd=0"] = {"", "<item id=\"16842756\" num=\"1.0\" preprice=\"2\"/>"};
  });
  click("查看药水");
  EXPECT_EQ(requests(), (std::vector<std::string>{kKeys, kCheck}));
  EXPECT_EQ(mainForm().text("当前药水数量"), "0");
}

TEST(PotionAnswers, StockAndGainOrNothing) {
  const std::pair<const char*, const char*> stocks[] = {
      {R"(<item id="16842756" num="500" preprice="2"/>)", "500"},
      {R"(<a id="1" num="9" preprice="1"/><b id="16842756" num="12" preprice="3"/>)", "12"},
      {R"(<item id="16842756" num="500"/>)", ""},    // no " preprice"
      {R"(<item id="1684275" num="500" preprice="2"/>)", ""},
      {"", ""},
  };
  for (const auto& [answer, stock] : stocks) EXPECT_EQ(potionStockIn(answer), stock) << answer;
  const std::pair<const char*, int> gains[] = {
      {"出售成功,你获得了35岚朵贝", 35}, {"获得了岚朵贝", 0}, {"出售失败", 0}, {"获得了7个", 0},
  };
  for (const auto& [text, gain] : gains) EXPECT_EQ(potionGain(text), gain) << text;
}

}  // namespace
}  // namespace jc::testing
