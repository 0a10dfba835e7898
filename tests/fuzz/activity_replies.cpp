// The activities' CGI replies, any text, answered in turn to the requests of the real feature
// functions: treasure digging and the treasure hunter, mining, the shooting machine, one-key
// collection, the mini-game award sums, the potion stock and its sale, the trade listing and
// its sale, and the handheld service. Whatever the replies say: every run ends, every frame
// sent is well formed, what is shown is valid text, a picture is asked for only by a plain
// number, and a sale never asks for nothing.
#include <algorithm>

#include "activities/collection.h"
#include "activities/farm.h"
#include "activities/treasure.h"
#include "app/features.h"
#include "battle/coin_farming.h"
#include "core/codec.h"
#include "core/frame_stream.h"
#include "core/text.h"
#include "program.h"
#include "session/connection.h"
#include "support.h"
#include "views/handheld.h"
#include "views/icons.h"
#include "views/trade.h"
#include "workbench/traffic_log.h"

namespace {

using namespace jc;

constexpr const char* kResources = "http://res.invalid";

void checkSent(std::string_view hex) {
  FUZZ_CHECK(fuzz::upperHex(hex) && hex.size() % 2 == 0 && hex.size() >= 40);
  FUZZ_CHECK(hex.substr(16, 8) == fuzz::kUinHex);
  FUZZ_CHECK(hexFrameComplete(hex) && frameBodyLength(hexToBytes(hex)) * 2 + 40 == hex.size());
}

// A picture of the resource server is named by a plain number: "<dir>/<digits>.png" or
// "<dir>/<digits>-.png", with or without a query.
bool plainPicture(std::string_view url) {
  std::string_view name = url.substr(url.rfind('/') + 1);
  name = name.substr(0, name.find('?'));
  for (std::string_view suffix : {"-.png", ".png"})
    if (name.ends_with(suffix)) return isResourceId(name.substr(0, name.size() - suffix.size()));
  return false;
}

// The value of `key=` in a query, up to the next "&".
std::string param(std::string_view url, std::string_view key) {
  const std::size_t at = url.find(std::string(key) + "=");
  if (at == std::string_view::npos) return {};
  const std::string_view rest = url.substr(at + key.size() + 1);
  return std::string(rest.substr(0, rest.find('&')));
}

void tick(const std::string& box, bool on) { mainForm().setChecked(box, on); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  declareFeatures(runtime(), true);
  DeploymentConfig& c = runtime().config;
  c.resources = kResources;
  c.mobile = std::string(fuzz::kNowhere) + "/m";
  // Fresh keys keep the player's uin (the web replies target reads them); pictures fail, so a
  // reply's bytes are the CGI answers only (the picture target converts pictures).
  fuzz::webReplies().fix("/fcgi-bin/login2",
                         "ret=0&angel_uin=12345678&angel_key=K3yK3yK3y&skey=@Fuzz0001&platform=2&expire=7200");
  fuzz::webReplies().fix(kResources, std::nullopt);
  setSendObserver(checkSent);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t which = in.byte();
  const std::uint8_t a = in.byte();
  const std::uint8_t b = in.byte();
  std::vector<std::string> replies;
  while (!in.empty()) replies.emplace_back(in.until('\0'));

  fuzz::logIn();
  fuzz::freshDesktop();
  sessionState().map.set({"0090", "144", "大剧院"});
  fuzz::webReplies().serve(replies);
  traffic::clear();  // every request is recorded; the record is not what is fuzzed here
  Form& main = mainForm();

  switch (which % 12) {
    case 0: {  // digging: the rewards, then the dig with them
      main.setSelected("挖宝方式", a % 4);
      act::loadDigRewards();
      const std::string reward = act::rewardString();
      FUZZ_CHECK(reward.find(' ') == std::string::npos && fuzz::validUtf8(reward));
      act::dig();
      FUZZ_CHECK(main.enabled("开始挖宝") && main.enabled("更换奖励"));
      break;
    }
    case 1:
      act::refreshHunterInfo();
      break;
    case 2:
      act::rerollHunterTask();
      break;
    case 3:  // the automatic hunter: a few passes, a wanted multiple
      main.setText("宝藏次数", std::to_string(a % 3 + 1));
      main.setSelected("宝藏倍数", b % 3);
      act::runTreasureHunter();
      FUZZ_CHECK(main.enabled("自动宝藏"));
      break;
    case 4: {  // the mini-game award sums, reply after reply
      act::MiniGameTotals totals;
      for (const std::string& reply : replies) {
        totals.add(sanitizeUtf8(reply));  // as a read step hands it over
        for (const std::string& sum : totals.sums)
          FUZZ_CHECK(!sum.empty() && std::all_of(sum.begin(), sum.end(), [](char c) { return c >= '0' && c <= '9'; }));
      }
      FUZZ_CHECK(fuzz::validUtf8(totals.line()));
      break;
    }
    case 5:
      act::mine();
      break;
    case 6:
      main.setText("弹弹机_次数", std::to_string(a % 3 + 1));
      main.setSelected("弹弹机_类型", b % 2);
      act::runShootingMachine();
      FUZZ_CHECK(fuzz::status() == "弹弹机操作完成！");
      break;
    case 7: {  // one-key collection with the boxes the input ticks; the long scene tour rarely
      for (int i = 0; i < act::kCollectBoxes; ++i) {
        const act::CollectBox& box = act::collectBox(i);
        tick(std::string(box.name), ((a << 8 | b) >> i & 1) && (box.name != "每日物品" || which >= 0xF0));
      }
      for (const char* scene : {"VIP场景", "天空场景", "海底场景"}) tick(scene, which & 0x10);
      act::collectAll();
      FUZZ_CHECK(main.enabled("一键取物"));
      break;
    }
    case 8:  // the potion stock, sold automatically above a limit
      main.setText("药水上限", std::to_string(a));
      tick("是否自动卖药", b & 1);
      main.setText("当前药水数量", std::to_string(int(b >> 1) - 8));
      if (b & 2)
        runtime().events.dispatch({kMainForm, "卖出药水", EventKind::Click});
      else
        checkPotions();
      FUZZ_CHECK(fuzz::validUtf8(main.text("当前药水数量")) && fuzz::validUtf8(main.text("卖药总计")));
      break;
    case 9: {  // a category's listing, some rows ticked and sold
      main.setSelected(kMarketType, a % 5);
      listCategory();
      const int rows = main.rowCount(kMarketList);
      for (int i = 0; i < rows; ++i) {
        const ListRow row = main.row(kMarketList, i);
        FUZZ_CHECK(row.cells.size() == 4 && !row.cells[0].empty());
        for (std::string_view cell : row.cells) FUZZ_CHECK(cell.find('"') == std::string::npos);
        main.update(kMarketList, [&](ControlState& s) { s.rows.setChecked(std::size_t(i), b >> (i % 8) & 1); });
      }
      if (rows > 0) previewGoods(int(b) % rows);
      sellTicked();
      FUZZ_CHECK(main.enabled(kMarketSell) && main.enabled(kMarketType));
      break;
    }
    case 10:  // buying and selling from the fixed lists
      main.setSelected(kBuyList, a % 27);
      main.setSelected(kSellList, b % 28);
      buyItem();
      sellItem();
      break;
    case 11: {  // the handheld service
      const std::array<void (*)(), 4> actions{refreshHandheld, startHandheld, stopHandheld, drawHandheld};
      actions[a % 4]();
      FUZZ_CHECK(main.enabled(kHandheldRefresh));
      for (const std::string& name : main.get(kHandheldPets).items) FUZZ_CHECK(name.find('"') == std::string::npos);
      FUZZ_CHECK(fuzz::validUtf8(main.text(kHandheldTime)) && fuzz::validUtf8(main.text(kHandheldInfo)));
      break;
    }
  }
  fuzz::settleWorkers();

  for (const std::string& url : fuzz::webReplies().asked()) {
    if (url.starts_with(kResources)) FUZZ_CHECK(plainPicture(url));
    // The potion is sold only while the stock is above zero.
    if (which % 12 == 8 && url.find("reclaim_goods?cmd=1") != std::string::npos) {
      const std::string n = param(url, "goodsnum");
      FUZZ_CHECK(!n.empty() && n[0] >= '1' && n[0] <= '9');
    }
  }
  for (const std::string& pane : main.get("状态条1").items) FUZZ_CHECK(fuzz::validUtf8(pane));
  for (const char* label : {"任务信息", kHandheldTime})
    FUZZ_CHECK(fuzz::validUtf8(main.text(label)));
  return 0;
}
