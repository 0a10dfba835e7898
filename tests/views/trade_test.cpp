// Item trade and use: the three lists' rows, buying and selling against the stand-in, the
// category listing and its sale, and the frames that use items on a pet.
#include <gtest/gtest.h>

#include <memory>

#include "pet_fixture.h"
#include "session/web.h"
#include "standin/standin.h"
#include "views/trade.h"

namespace jc::testing {
namespace {

// Expected in the request logs below: twice ahead of each buy and each sell, and once ahead of
// each category listing. Ticked-row sales send no such request.
constexpr const char* kKeys = "/fcgi-bin/login2?platfrom_src=2";

// Tests that touch the web call startStandIn themselves; the rest run on the frame log alone, and
// standIn stays null for them.
class TradeTest : public PetTest {
 protected:
  // installTrade works on the runtime that PetTest::SetUp prepares, so the base runs first.
  void SetUp() override {
    PetTest::SetUp();
    installTrade(runtime());
  }
  void TearDown() override {
    PetTest::TearDown();
    standIn.reset();
  }

  void startStandIn(standin::Scenario s = {}) {
    standIn = std::make_unique<standin::StandIn>(s);
    ASSERT_TRUE(standIn->start());
    runtime().config.gameWeb = standIn->baseUrl(standIn->ports().web);
    runtime().config.gameWeb2 = standIn->baseUrl(standIn->ports().web2);
    runtime().config.resources = standIn->baseUrl(standIn->ports().res);
    addCookie("127.0.0.1", "uin", "o0012345678");
    addCookie("127.0.0.1", "skey", standIn->scenario().skey);
  }
  // The web requests so far, with the credential tail cut off.
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    // Only HTTP events are kept. When a target has no "&angel_uin=", find gives npos and substr
    // keeps the whole target. For example, "/cgi-bin/buy_items?id=16842754&num=2&angel_uin=…" is
    // kept as "/cgi-bin/buy_items?id=16842754&num=2".
    for (const auto& e : standIn->events())
      if (e.kind == standin::Event::Kind::Http) out.push_back(e.target.substr(0, e.target.find("&angel_uin=")));
    return out;
  }
  // Clicks by default. The type box and the market list are driven with EventKind::Select instead.
  static void click(const std::string& control, EventKind kind = EventKind::Click) {
    runtime().events.dispatch({kMainForm, control, kind});
  }
  // Reads the second item of the status bar; at(1) throws if the bar holds fewer than two items.
  static std::string status() { return mainForm().get("状态条1").items.at(1); }

  std::unique_ptr<standin::StandIn> standIn;
};

using Path = std::optional<std::string>;

// Header rows give no path, and neither do rows past the end or negative ones (27 and -1 here).
// The last row, custom purchase, takes its id from the third argument, so 12345678 shows up in its
// path.
TEST_F(TradeTest, BuyRowsGiveTheirRequestsAndHeadersNone) {
  const std::vector<std::string> rows = buyRowTexts();
  ASSERT_EQ(rows.size(), 27u);
  const struct {
    int row;
    const char* text;
    Path path;
  } cases[] = {
      {0, "---咕噜球---", std::nullopt},
      {1, "普通咕噜球", "/cgi-bin/buy_items?id=17039362&num=3"},
      {6, "超级咕噜球【VIP】", "/cgi-bin/buy_items?id=17039368&num=3"},
      {7, "---HP药水---", std::nullopt},
      {8, "小瓶HP药水", "/cgi-bin/buy_items?id=16842754&num=3"},
      {16, "大瓶巫医HP药剂", "/cgi-bin/buy_items?id=16842763&num=3"},
      {17, "---PP药水---", std::nullopt},
      {23, "小瓶巫医PP药剂", "/cgi-bin/buy_items?id=16908296&num=3"},
      {24, "---VIP物品---", std::nullopt},
      {25, "公主的魔镜【VIP】", "/cgi-bin/daily_sales?cmd=1&item=50397209&num=3"},
      {26, "---自定义购买---", "/cgi-bin/buy_items?id=12345678&num=3"},
      {27, nullptr, std::nullopt},
      {-1, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // Rows 27 and -1 have no text, which keeps rows[] from being indexed outside its 27 entries.
    if (c.text) EXPECT_EQ(rows[std::size_t(c.row)], c.text);
    EXPECT_EQ(buyPath(c.row, "3", "12345678"), c.path);
  }
}

TEST_F(TradeTest, SellRowsGiveTypeAndIdAndHeadersNone) {
  const std::vector<std::string> rows = sellRowTexts();
  ASSERT_EQ(rows.size(), 28u);
  EXPECT_EQ(rows[0], "---普通物品---");
  // rfind(prefix, 0) == 0 is a starts-with test. Each header must both look like one and give no
  // path.
  for (int header : {0, 4, 8, 17, 24}) {
    EXPECT_EQ(rows[std::size_t(header)].rfind("---", 0), 0u) << header;
    EXPECT_EQ(sellPath(header, "1"), std::nullopt) << header;
  }
  const struct {
    int row;
    const char* text;
    const char* query;
  } cases[] = {
      {1, "能源之心", "type=1&goodsid=67371073"},  {3, "特制HP药剂", "type=1&goodsid=16842756"},
      {5, "铁矿石", "type=4&goodsid=67239980"},    {7, "水晶矿石", "type=4&goodsid=67239982"},
      {12, "十一纪念球", "type=1&goodsid=17039365"}, {16, "潘多拉许愿球", "type=1&goodsid=17039374"},
      {21, "特效HP药剂", "type=1&goodsid=16842757"}, {27, "大瓶PP药剂", "type=1&goodsid=16908292"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rows[std::size_t(c.row)], c.text);
    // A row with count "7" gives, for example for row 5,
    // "/cgi-bin/reclaim_goods?cmd=1&type=4&goodsid=67239980&goodsnum=7".
    EXPECT_EQ(sellPath(c.row, "7"), "/cgi-bin/reclaim_goods?cmd=1&" + std::string(c.query) + "&goodsnum=7");
  }
}

// Fruit and effort rows carry the position plus one: fruit position 5 gives "06" and effort
// position 2 gives "3". Potions carry the 0-based position. Only fruit frames carry the count, as
// four hex digits (300 gives "012C"). Effort and potion frames end in "0001" whatever the count.
TEST_F(TradeTest, UseRowsBuildTheirFrames) {
  const std::vector<std::string> rows = useRowTexts();
  ASSERT_EQ(rows.size(), 34u);
  // The prefix every use frame shares, with the player's uin in hex at its end.
  const std::string head = "95270000000B000F" + kUinHex;
  const struct {
    int row;
    const char* text;
    int position;  // row of 经验果位置
    std::uint32_t count;
    std::string frame;  // after head; empty: a header
  } cases[] = {
      {0, "-----经验果-----", 0, 1, ""},
      {1, "可可果[1000经验]", 0, 1, "000000000000000C000002BF01" "0101060007" "0001"},
      {2, "无花果[2000经验]", 5, 300, "000000000000000C000002C006" "0101060008" "012C"},
      {3, "火龙果[5000经验]", 1, 4, "000000000000000C000002C102" "0101060003" "0004"},
      {9, "海棠果[3000经验]", 2, 65535, "000000000000000C000002C103" "0101060009" "FFFF"},
      {14, "超级呱呱奶糖[8000经验]", 3, 16, "000000000000000C000001F504" "0101060023" "0010"},
      {15, "", 0, 1, ""},
      {16, "精力果", 2, 9, "000000000000000C000005780" "3" "01010C00050001"},
      {21, "速度果", 0, 9, "000000000000000C000005780" "1" "01010C00080001"},
      {22, "", 0, 1, ""},
      // Potions name the pet by its 0-based row.
      {23, "小瓶HP药剂[恢复30血量]", 2, 9, "000000000000000C0000043A0" "2" "01010100020001"},
      {29, "黄金HP药剂[恢复满血量]", 5, 9, "000000000000000C0000043A0" "5" "01010100080001"},
      {30, "", 0, 1, ""},
      {33, "大瓶PP泉水[恢复30个技能]", 0, 9, "000000000000000C0000043A0" "0" "01010200040001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // An empty text marks a header whose wording is not pinned here; its style is checked after
    // the loop.
    if (*c.text) EXPECT_EQ(rows[std::size_t(c.row)], c.text);
    EXPECT_EQ(useFrame(c.row, c.position, c.count, kUinHex), c.frame.empty() ? "" : head + c.frame);
  }
  // The headers the lists do not name carry the style of the named ones.
  for (int header : {15, 22, 30}) EXPECT_EQ(rows[std::size_t(header)].rfind("-----", 0), 0u) << header;
  for (int potion = 24; potion <= 28; ++potion) EXPECT_NE(rows[std::size_t(potion)].find("HP药剂[恢复"), std::string::npos);
}

// Counts from 1 to 65535 pass, and spaces around the number are trimmed. Zero, empty text, a sign,
// trailing letters and anything over four hex digits give nullopt. The last experience case checks
// the product is not wrapped to 32 bits: 5000 × 4,000,000,000 = 20,000,000,000,000.
TEST_F(TradeTest, FruitCountMustFitTheFrameAndExperienceIsNotCut) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> count;
  } cases[] = {{"1", 1u},           {"65535", 65535u}, {" 42 ", 42u},     {"65536", std::nullopt},
               {"70000", std::nullopt}, {"0", std::nullopt}, {"", std::nullopt}, {"-3", std::nullopt},
               {"4x", std::nullopt},  {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(fruitCount(c.text), c.count) << c.text;

  EXPECT_EQ(expectedExperience("火龙果[5000经验]", 4), 20000u);
  EXPECT_EQ(expectedExperience("小成长果实[初级果实]", 4), 0u);
  EXPECT_EQ(expectedExperience("火龙果[5000经验]", 4'000'000'000u), 20'000'000'000'000u);
}

// Fruits go out as one frame: position 1 becomes "02" and count 4 becomes "0004". The status shows
// 5000 × 4 = 20000, and every control is enabled again afterwards.
TEST_F(TradeTest, UsingFruitsSendsOneFrameWithTheCountAndShowsTheExperience) {
  Form& m = mainForm();
  m.setSelected(kUseItem, 3);  // 火龙果[5000经验]
  m.setSelected(kUsePosition, 1);
  m.setText(kUseCount, "4");
  click(kUseButton);
  EXPECT_EQ(sent(), (std::vector<std::string>{"95270000000B000F" + kUinHex +
                                              "000000000000000C000002C1020101060003" "0004"}));
  EXPECT_EQ(status(), "使用火龙果完成┊预计获得经验:20000");
  for (const char* c : {kUseButton, kUsePosition, kUseItem, kUseCount}) EXPECT_TRUE(m.enabled(c)) << c;
}

TEST_F(TradeTest, FruitCountsTheFrameCannotCarryAreRefused) {
  Form& m = mainForm();
  m.setSelected(kUseItem, 14);
  for (const char* count : {"65536", "70000", "0", "abc"}) {
    m.setText(kUseCount, count);
    // The status is cleared first, so each refused count has to write the message afresh.
    setStatus("");
    click(kUseButton);
    EXPECT_TRUE(sent().empty()) << count;
    EXPECT_EQ(status(), "点击操作无效！请重新选择") << count;
  }
  m.setText(kUseCount, "65535");
  click(kUseButton);
  ASSERT_EQ(sent().size(), 1u);
  // 65535 is the largest count that fits, sent as "FFFF". The experience is 8000 × 65535 =
  // 524280000.
  EXPECT_EQ(sent()[0].substr(sent()[0].size() - 4), "FFFF");
  EXPECT_EQ(status(), "使用超级呱呱奶糖完成┊预计获得经验:524280000");
}

// Effort and potion items are sent once per item, so a count of 3 sends three identical frames,
// each followed by a pause.
TEST_F(TradeTest, EffortAndPotionFramesGoOutPerItemWithMessagesBetween) {
  Form& m = mainForm();
  m.setSelected(kUsePosition, 2);
  m.setSelected(kUseItem, 16);  // 精力果
  m.setText(kUseCount, "3");
  click(kUseButton);
  const std::string effort = "95270000000B000F" + kUinHex + "000000000000000C000005780" "3" "01010C00050001";
  // Each frame is followed by a turn of the event loop, so a long run keeps the window alive.
  EXPECT_EQ(sent(), (std::vector<std::string>{effort, "pause 0", effort, "pause 0", effort, "pause 0"}));
  EXPECT_EQ(status(), "吃精力果果完成");

  // Empties the frame log so that sent() holds only this phase.
  clearLog();
  m.setSelected(kUseItem, 31);  // 小瓶PP泉水
  m.setText(kUseCount, "2");
  click(kUseButton);
  // PP potions keep the 0-based position: position 2 is "2".
  const std::string potion = "95270000000B000F" + kUinHex + "000000000000000C0000043A0" "2" "01010200020001";
  EXPECT_EQ(sent(), (std::vector<std::string>{potion, "pause 0", potion, "pause 0"}));
  EXPECT_EQ(status(), "使用小瓶PP泉水完成");

  // Not a number: nothing is sent; a header row only says so.
  clearLog();
  m.setText(kUseCount, "许多");
  click(kUseButton);
  EXPECT_TRUE(sent().empty());
  m.setSelected(kUseItem, 22);
  m.setText(kUseCount, "2");
  click(kUseButton);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(status(), "点击操作无效！请重新选择");
}

// Header rows are refused with a message and send nothing: the log begins with the buy's own two
// key renewals. The buy button is enabled again after a purchase.
TEST_F(TradeTest, BuyAndSellRenewTheKeysAndRefuseHeaders) {
  startStandIn();
  Form& m = mainForm();
  m.setSelected(kBuyList, 7);  // ---HP药水---
  click(kBuyButton);
  EXPECT_EQ(status(), "所选的项目无效！");
  m.setSelected(kBuyList, 8);
  m.setText(kBuyCount, "2");
  click(kBuyButton);
  EXPECT_EQ(status(), "购买成功,你获得了2个物品16842754");
  EXPECT_TRUE(m.enabled(kBuyButton));

  m.setSelected(kSellList, 4);
  click(kSellButton);
  EXPECT_EQ(status(), "无效操作，请重新选择！");
  m.setSelected(kSellList, 5);  // 铁矿石, 5 of them listed on the stand-in
  m.setText(kSellCount, "2");
  click(kSellButton);
  EXPECT_EQ(status(), "出售成功,你获得了20岚朵贝");
  EXPECT_EQ(requests(), (std::vector<std::string>{kKeys, kKeys, "/cgi-bin/buy_items?id=16842754&num=2", kKeys,
                                                  kKeys, "/cgi-bin/reclaim_goods?cmd=1&type=4&goodsid=67239980&goodsnum=2"}));
}

// Type index 3 lists type 1, and sales send the type as " 1", which becomes "%201" in the URL. The
// listing fetches the first row's picture, and selecting row 1 fetches that row's. Ticked rows
// sell the lesser of the owned and the wanted count: 5 of the first (owned 5) and 30 of the second
// (owned 40). Relisting shows the 10 left. Selling does not relist, so the row count stays 1.
TEST_F(TradeTest, ACategoryIsListedPreviewedAndItsTickedRowsSold) {
  startStandIn();
  Form& m = mainForm();
  m.setSelected(kMarketType, 3);  // 战斗道具: listed as type 1, sold as " 1"
  click(kMarketType, EventKind::Select);
  EXPECT_EQ(status(), "读取当前数据完成！");
  ASSERT_EQ(m.rowCount(kMarketList), 2);
  EXPECT_EQ(m.row(kMarketList, 0).cells, (std::vector<std::string>{"17039362", "2", "5", "普通咕噜球"}));
  EXPECT_EQ(m.row(kMarketList, 1).cells, (std::vector<std::string>{"16842754", "1", "40", "小瓶HP药水"}));
  EXPECT_EQ(m.get(kMarketPreview).picture.substr(0, 2), "\xFF\xD8");  // a JPEG
  EXPECT_TRUE(m.enabled(kMarketType));

  // A click on the second row previews that item.
  m.setCurrentRow(kMarketList, 1);
  click(kMarketList, EventKind::Select);

  // Owning fewer than wanted sells what is owned (its num text); otherwise the wanted count.
  m.update(kMarketList, [](ControlState& s) {
    for (std::size_t r = 0; r < s.rows.size(); ++r) s.rows.setChecked(r, true);
  });
  m.setText(kMarketCount, "30");
  click(kMarketSell);
  EXPECT_EQ(status(), "出售当前物品完成！");
  for (const char* c : {kMarketCount, kMarketList, kMarketSell, kMarketType}) EXPECT_TRUE(m.enabled(c)) << c;

  // Listed again: the first item is sold out, 10 of the second are left and 999 wanted sells 10.
  click(kMarketType, EventKind::Select);
  ASSERT_EQ(m.rowCount(kMarketList), 1);
  EXPECT_EQ(m.cell(kMarketList, 0, 2), "10");
  m.update(kMarketList, [](ControlState& s) { s.rows.setChecked(0, true); });
  m.setText(kMarketCount, "999");
  click(kMarketSell);
  EXPECT_EQ(m.rowCount(kMarketList), 1);

  // A count below one from the server (or wanted) is no sale: nothing is asked for.
  for (const char* bad : {"-1", "0"}) {
    // The owned-count cell is overwritten in place; the request log below shows that neither value
    // sends a sale.
    m.setCell(kMarketList, 0, 2, bad);
    click(kMarketSell);
    EXPECT_EQ(status(), "出售当前物品完成！1项数量小于1,未出售") << bad;
  }

  // A category with nothing to sell: no rows and no picture.
  standIn->updateScenario([](standin::Scenario& sc) { sc.goods.erase(3); });
  m.setSelected(kMarketType, 4);
  click(kMarketType, EventKind::Select);
  EXPECT_EQ(m.rowCount(kMarketList), 0);
  EXPECT_TRUE(m.get(kMarketPreview).picture.empty());

  // Sales send no key renewal of their own; only the listings do. The second listing asks for one
  // picture only, since the sold-out item is gone.
  const std::vector<std::string> want{
      kKeys, "/cgi-bin/reclaim_goods?cmd=0&type=1", "/res/item/17039362.png?",
      "/res/item/16842754.png?",
      "/cgi-bin/reclaim_goods?cmd=1&type=%201&goodsid=17039362&goodsnum=5",
      "/cgi-bin/reclaim_goods?cmd=1&type=%201&goodsid=16842754&goodsnum=30",
      kKeys, "/cgi-bin/reclaim_goods?cmd=0&type=1", "/res/item/16842754.png?",
      "/cgi-bin/reclaim_goods?cmd=1&type=%201&goodsid=16842754&goodsnum=10",
      kKeys, "/cgi-bin/reclaim_goods?cmd=0&type=3"};
  EXPECT_EQ(requests(), want);
}

// Ids come from the server's listing: one that is not a plain number names no picture and
// asks the resource server for nothing.
TEST_F(TradeTest, ListedIdsThatAreNoPlainNumberShowNoPicture) {
  standin::Scenario s;
  // The first id is not a plain number. The listing still shows both rows, but previews nothing
  // for the first, and only the second row's picture is ever requested.
  s.goods[1] = {{"../res/17039362", 2, 5, "普通咕噜球"}, {"16842754", 1, 40, "小瓶HP药水"}};
  startStandIn(s);
  Form& m = mainForm();
  m.setSelected(kMarketType, 3);
  click(kMarketType, EventKind::Select);
  ASSERT_EQ(m.rowCount(kMarketList), 2);
  EXPECT_TRUE(m.get(kMarketPreview).picture.empty());
  m.setCurrentRow(kMarketList, 1);
  click(kMarketList, EventKind::Select);
  EXPECT_EQ(m.get(kMarketPreview).picture.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(requests(), (std::vector<std::string>{kKeys, "/cgi-bin/reclaim_goods?cmd=0&type=1", "/res/item/16842754.png?"}));
}

}  // namespace
}  // namespace jc::testing
