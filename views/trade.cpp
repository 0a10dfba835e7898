/*
 * Builds the request paths and game frames behind the three item pages, and runs their button and
 * list handlers on the main form. Buying and selling from the fixed lists turn the chosen row into
 * a "/cgi-bin/" path, add the game web address and the uin tail, and show the web reply. The
 * category page first fetches and parses a goods listing into the list view, then sells every
 * ticked row one request at a time and records each sale. The use page builds one frame from the
 * chosen row and pet position, and sends it once or once per item. Each handler disables its own
 * controls for the duration and enables them again at the end.
 */
#include "views/trade.h"

#include <array>
#include <cctype>

#include "core/codec.h"
#include "core/session.h"
#include "core/text.h"
#include "session/connection.h"
#include "session/login.h"
#include "session/web.h"
#include "shell/clock.h"
#include "shell/runtime.h"
#include "shell/stats_hook.h"
#include "views/icons.h"

namespace jc {

namespace {

// Page names on the tab control, used as the parent of each page's controls in installTrade.
const std::string kBuyPage = pageName("高级选择夹5", "购/卖");
const std::string kMarketPage = pageName("高级选择夹5", "跳跳集市");
const std::string kUsePage = pageName("高级选择夹5", "使用道具");

// Status texts shown when the chosen row cannot become a request: a header, no selection, or an
// unusable count.
constexpr const char* kInvalidBuy = "所选的项目无效！";
constexpr const char* kInvalidSell = "无效操作，请重新选择！";
constexpr const char* kInvalidUse = "点击操作无效！请重新选择";

// A row with no id is a header; "mirror" and "custom" are the two rows with their own path.
struct BuyRow {
  const char* text;
  const char* id;
};
// Marker ids compared by value in buyPath; they are never sent as item ids.
constexpr const char* kMirror = "mirror";
constexpr const char* kCustom = "custom";

// Row order matches the combo box, since buyPath indexes this array by the selected row.
const std::array<BuyRow, 27> kBuyRows = {{
    {"---咕噜球---", nullptr},
    {"普通咕噜球", "17039362"}, {"中级咕噜球", "17039363"}, {"高级咕噜球", "17039364"},
    {"潘多拉基础球", "17039373"}, {"潘多拉许愿球", "17039374"}, {"超级咕噜球【VIP】", "17039368"},
    {"---HP药水---", nullptr},
    {"小瓶HP药水", "16842754"}, {"大瓶HP药水", "16842755"}, {"特制HP药水", "16842756"},
    {"特效HP药水", "16842757"}, {"超强HP药水", "16842758"}, {"超级HP药水", "16842759"},
    {"小瓶巫医HP药剂", "16842761"}, {"中瓶巫医HP药剂", "16842762"}, {"大瓶巫医HP药剂", "16842763"},
    {"---PP药水---", nullptr},
    {"小瓶PP药水", "16908290"}, {"中瓶PP药水", "16908291"}, {"大瓶PP药水", "16908292"},
    {"小瓶巫医PP药剂", "16908294"}, {"小瓶巫医PP药剂", "16908295"}, {"小瓶巫医PP药剂", "16908296"},
    {"---VIP物品---", nullptr},
    {"公主的魔镜【VIP】", kMirror},
    {"---自定义购买---", kCustom},
}};

// `type` and `id` are sent as the reclaim request's type and goodsid; both are null together on
// header rows.
struct SellRow {
  const char* text;
  const char* type;  // nullptr: a header
  const char* id;
};

// Indexed by the sell combo's selected row, so its order is the shown order.
const std::array<SellRow, 28> kSellRows = {{
    {"---普通物品---", nullptr, nullptr},
    {"能源之心", "1", "67371073"}, {"审判者之刀", "1", "67371070"}, {"特制HP药剂", "1", "16842756"},
    {"---矿石---", nullptr, nullptr},
    {"铁矿石", "4", "67239980"}, {"金矿石", "4", "67239981"}, {"水晶矿石", "4", "67239982"},
    {"---咕噜球---", nullptr, nullptr},
    {"普通咕噜球", "1", "17039362"}, {"中级咕噜球", "1", "17039363"}, {"高级咕噜球", "1", "17039364"},
    {"十一纪念球", "1", "17039365"}, {"恶魔咕噜球", "1", "17039366"}, {"超级咕噜球", "1", "17039368"},
    {"潘多拉基础球", "1", "17039373"}, {"潘多拉许愿球", "1", "17039374"},
    {"---HP药剂---", nullptr, nullptr},
    {"小瓶HP药水", "1", "16842754"}, {"大瓶HP药水", "1", "16842755"}, {"特制HP药水", "1", "16842756"},
    {"特效HP药剂", "1", "16842757"}, {"超强HP药剂", "1", "16842758"}, {"超级HP药剂", "1", "16842759"},
    {"---PP药剂---", nullptr, nullptr},
    {"小瓶PP药剂", "1", "16908290"}, {"中瓶PP药剂", "1", "16908291"}, {"大瓶PP药剂", "1", "16908292"},
}};

// Category rows: the listing asks with the plain digit; the sale's type text of 服装类 and
// 战斗道具 carries a space before the digit, and the server is sent it that way.
struct Category {
  const char* text;
  const char* listType;
  const char* sellType;
};
// Indexed by the category combo's row through selectedCategory, so this order is the combo's
// order.
const std::array<Category, 5> kCategories = {{
    {"服装类", "2", " 2"},
    {"农作物", "6", "6"},
    {"普通道具", "4", "4"},
    {"战斗道具", "1", " 1"},
    {"魔法材料", "3", "3"},
}};

// Fruits carry the count in the frame and go out once; effort fruits and potions go out once
// per item. Fruits and effort fruits name the pet by its position 1-6, potions by 0-5.
enum class Use { Header, Fruit, Effort, Potion };
// `head` and `tail` enclose the position digit in the frame; both are null only on headers.
struct UseRow {
  const char* text;
  Use kind;
  const char* head;
  const char* tail;
};
constexpr const char* kHeadC0 = "000000000000000C000002BF0";
constexpr const char* kHeadC1 = "000000000000000C000002C00";
constexpr const char* kHeadC2 = "000000000000000C000002C10";
constexpr const char* kHeadF5 = "000000000000000C000001F50";
constexpr const char* kHeadEffort = "000000000000000C000005780";
constexpr const char* kHeadPotion = "000000000000000C0000043A0";

// Indexed by the use combo's row in both useFrame and useItems, so the two must agree with the
// shown list.
const std::array<UseRow, 34> kUseRows = {{
    {"-----经验果-----", Use::Header, nullptr, nullptr},
    {"可可果[1000经验]", Use::Fruit, kHeadC0, "0101060007"},
    {"无花果[2000经验]", Use::Fruit, kHeadC1, "0101060008"},
    {"火龙果[5000经验]", Use::Fruit, kHeadC2, "0101060003"},
    {"小成长果实[初级果实]", Use::Fruit, kHeadC2, "0101070004"},
    {"奇妙果[中级果实]", Use::Fruit, kHeadC2, "0101070005"},
    {"魔力果[高级果实]", Use::Fruit, kHeadC2, "0101070006"},
    {"呱呱奶糖[5000经验]", Use::Fruit, kHeadC2, "0101060020"},
    {"小月饼[100经验]", Use::Fruit, kHeadC2, "010106000C"},
    {"海棠果[3000经验]", Use::Fruit, kHeadC2, "0101060009"},
    {"布丁糕点[1000经验]", Use::Fruit, kHeadF5, "010106000E"},
    {"严父果[5000经验]", Use::Fruit, kHeadF5, "0101060010"},
    {"南瓜饼[2500经验]", Use::Fruit, kHeadF5, "0101060011"},
    {"水果沙拉[3000经验]", Use::Fruit, kHeadF5, "010106000F"},
    {"超级呱呱奶糖[8000经验]", Use::Fruit, kHeadF5, "0101060023"},
    {"-----努力果-----", Use::Header, nullptr, nullptr},
    {"精力果", Use::Effort, kHeadEffort, "01010C00050001"},
    {"攻击果", Use::Effort, kHeadEffort, "01010C00040001"},
    {"防御果", Use::Effort, kHeadEffort, "01010C00030001"},
    {"魔攻果", Use::Effort, kHeadEffort, "01010C00070001"},
    {"魔抗果", Use::Effort, kHeadEffort, "01010C00060001"},
    {"速度果", Use::Effort, kHeadEffort, "01010C00080001"},
    {"-----HP药剂-----", Use::Header, nullptr, nullptr},
    {"小瓶HP药剂[恢复30血量]", Use::Potion, kHeadPotion, "01010100020001"},
    {"中瓶HP药剂[恢复60血量]", Use::Potion, kHeadPotion, "01010100030001"},
    {"大瓶HP药剂[恢复100血量]", Use::Potion, kHeadPotion, "01010100040001"},
    {"特制HP药剂[恢复200血量]", Use::Potion, kHeadPotion, "01010100050001"},
    {"特效HP药剂[恢复400血量]", Use::Potion, kHeadPotion, "01010100060001"},
    {"超强HP药剂[恢复800血量]", Use::Potion, kHeadPotion, "01010100070001"},
    {"黄金HP药剂[恢复满血量]", Use::Potion, kHeadPotion, "01010100080001"},
    {"-----PP泉水-----", Use::Header, nullptr, nullptr},
    {"小瓶PP泉水[恢复15个技能]", Use::Potion, kHeadPotion, "01010200020001"},
    {"中瓶PP泉水[恢复20个技能]", Use::Potion, kHeadPotion, "01010200030001"},
    {"大瓶PP泉水[恢复30个技能]", Use::Potion, kHeadPotion, "01010200040001"},
}};

// First piece of every use frame, followed by the uin in hex and then the row's head.
constexpr const char* kUseFrameHead = "95270000000B000F";

const char* kMarketHelpText =
    "说明\r\n"
    "1.选择自己出售的类型,等待载入列表完成\r\n"
    "2.选中自己要出售的物品,如果是单个物品,也可以设置出售数量[当先数量少于设置时,出售设置无效]\r\n"
    "3.左键单击出售的列表选项,可以查看图片预览哦！";

// Works on any of the three row arrays, since each row type has a `text` member.
template <class Rows>
std::vector<std::string> textsOf(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.text);
  return out;
}

// For example, the path "/cgi-bin/buy_items?id=1&num=1" is placed between config.gameWeb and
// uinTail().
std::string webUrl(const std::string& path) { return runtime().config.gameWeb + path + uinTail(); }

// The row text up to its bracket ("火龙果[5000经验]" -> "火龙果").
std::string beforeBracket(const std::string& text) { return text.substr(0, text.find('[')); }

// Enabled and disabled together around useItems, so no second use starts while frames are still
// going out.
void setUseControls(bool on) {
  Form& m = mainForm();
  for (const char* c : {kUseButton, kUsePosition, kUseItem, kUseCount}) m.setEnabled(c, on);
}

void setMarketControls(bool on) {
  Form& m = mainForm();
  for (const char* c : {kMarketCount, kMarketList, kMarketSell, kMarketType}) m.setEnabled(c, on);
}

// Falls back to the first category when nothing is selected (row -1) or the row lies outside
// kCategories.
int selectedCategory() {
  const int row = mainForm().selected(kMarketType);
  return row >= 0 && row < int(kCategories.size()) ? row : 0;
}

}  // namespace

std::vector<std::string> buyRowTexts() { return textsOf(kBuyRows); }
std::vector<std::string> sellRowTexts() { return textsOf(kSellRows); }
std::vector<std::string> useRowTexts() { return textsOf(kUseRows); }

std::optional<std::string> buyPath(int row, const std::string& count, const std::string& customId) {
  // A null id marks a header row; the custom row has an id and so passes here.
  if (row < 0 || row >= int(kBuyRows.size()) || !kBuyRows[std::size_t(row)].id) return std::nullopt;
  const std::string id = kBuyRows[std::size_t(row)].id;
  // The mirror row goes to a different CGI program with a fixed item number, not to buy_items.
  if (id == kMirror) return "/cgi-bin/daily_sales?cmd=1&item=50397209&num=" + count;
  // The count text goes out exactly as typed. Row 1 with count "5" gives
  // "/cgi-bin/buy_items?id=17039362&num=5".
  return "/cgi-bin/buy_items?id=" + (id == kCustom ? customId : id) + "&num=" + count;
}

std::optional<std::string> sellPath(int row, const std::string& count) {
  // Header rows have a null type. Row 1 with count "2" gives
  // ".../reclaim_goods?cmd=1&type=1&goodsid=67371073&goodsnum=2".
  if (row < 0 || row >= int(kSellRows.size()) || !kSellRows[std::size_t(row)].type) return std::nullopt;
  const SellRow& r = kSellRows[std::size_t(row)];
  return std::string("/cgi-bin/reclaim_goods?cmd=1&type=") + r.type + "&goodsid=" + r.id +
         "&goodsnum=" + count;
}

// Splits the reply at each "/><goods" and reads one row from each piece. A piece without a
// nonempty id attribute, such as the text before the first goods element, is dropped. Cells follow
// the list view's columns: id, price, num, description.
std::vector<ListRow> parseGoodsListing(const std::string& reply) {
  std::vector<ListRow> rows;
  const std::string separator = "/><goods";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = reply.find(separator, start);
    // The last piece runs to the end of the reply.
    const std::string piece = reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
    auto field = [&](const char* key) {
      // The leading space keeps "id" from matching inside a longer attribute name ending in "id".
      return textBetween(piece, std::string(" ") + key + "=\"", "\"", 1, true);
    };
    const std::string id = field("id");
    if (!id.empty()) rows.push_back({{id, field("price"), field("num"), field("description")}});
    if (end == std::string::npos) break;
    start = end + separator.size();
  }
  return rows;
}

std::string useFrame(int row, int position, std::uint32_t count, const std::string& uin) {
  // Positions outside 0-5 give an empty frame, the same as a header row.
  if (row < 0 || row >= int(kUseRows.size()) || position < 0 || position > 5) return {};
  const UseRow& r = kUseRows[std::size_t(row)];
  switch (r.kind) {
    case Use::Header:
      return {};
    case Use::Fruit: {
      // The count must fit four hex digits, which fruitCount's 1-65535 range guarantees. For
      // example, 1000 is 3E8 in hexadecimal, four digits once padded; the last four digits end the
      // frame.
      const std::string hex = padZeros(convertRadix(std::to_string(count), 10, 16), 4);
      // The frame is the head, the uin, the row's head, the position digit, the row's tail and,
      // for fruits only, the count.
      return kUseFrameHead + uin + r.head + std::to_string(position + 1) + r.tail + hex.substr(hex.size() - 4);
    }
    case Use::Effort:
      return kUseFrameHead + uin + r.head + std::to_string(position + 1) + r.tail;
    case Use::Potion:
      return kUseFrameHead + uin + r.head + std::to_string(position) + r.tail;
  }
  return {};
}

// Only spaces are trimmed. Any other character, zero, or a value above 65535 gives nullopt; the
// loop stops as soon as the running value passes 65535, so long digit strings cannot overflow.
std::optional<std::uint32_t> fruitCount(const std::string& text) {
  std::size_t b = text.find_first_not_of(' ');
  std::size_t e = text.find_last_not_of(' ');
  if (b == std::string::npos) return std::nullopt;
  const std::string digits = text.substr(b, e - b + 1);
  std::uint64_t n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + std::uint64_t(c - '0');
    if (n > 65535) return std::nullopt;
  }
  if (n == 0) return std::nullopt;
  return std::uint32_t(n);
}

// Reads the digits right after '['. "火龙果[5000经验]" with count 3 gives 15000, and "奇妙果[中级果实]" gives
// 0.
std::uint64_t expectedExperience(const std::string& item, std::uint32_t count) {
  const std::size_t open = item.find('[');
  if (open == std::string::npos) return 0;
  std::uint64_t each = 0;
  for (std::size_t i = open + 1; i < item.size() && std::isdigit(static_cast<unsigned char>(item[i])); ++i)
    each = each * 10 + std::uint64_t(item[i] - '0');
  return each * count;
}

// The button stays disabled while the blocking web request runs, so repeated clicks cannot send
// duplicate purchases.
void buyItem() {
  fetchSessionKeys();
  Form& m = mainForm();
  m.setEnabled(kBuyButton, false);
  if (const auto path = buyPath(m.selected(kBuyList), m.text(kBuyCount), m.text(kBuyCustom)))
    showWebResult(webUrl(*path));
  else
    setStatus(kInvalidBuy);
  m.setEnabled(kBuyButton, true);
}

void sellItem() {
  fetchSessionKeys();
  Form& m = mainForm();
  m.setEnabled(kSellButton, false);
  if (const auto path = sellPath(m.selected(kSellList), m.text(kSellCount)))
    showWebResult(webUrl(*path));
  else
    setStatus(kInvalidSell);
  m.setEnabled(kSellButton, true);
}

// The old rows are cleared before the request, so a failed or empty reply leaves an empty list
// rather than the previous category's rows.
void listCategory() {
  Form& m = mainForm();
  m.setRows(kMarketList, {});
  fetchSessionKeys();
  setStatus("正在读取当前数据中...");
  m.setEnabled(kMarketType, false);
  // Listing uses listType, the plain digit; sellTicked later sends sellType for the same category.
  const Category& c = kCategories[std::size_t(selectedCategory())];
  const std::string reply =
      utf8ToGbk(webRequest(webUrl(std::string("/cgi-bin/reclaim_goods?cmd=0&type=") + c.listType)));
  std::vector<ListRow> rows = parseGoodsListing(reply);
  m.setRows(kMarketList, std::move(rows));
  // Shows the picture of the new listing's first row, or clears the picture when the listing is
  // empty.
  previewGoods(0);
  m.setEnabled(kMarketType, true);
  setStatus("读取当前数据完成！");
}

void previewGoods(int row) {
  Form& m = mainForm();
  // No item (an empty listing) shows no picture rather than the last category's, and only a
  // plain number names one: the id comes from the server's listing.
  const std::string id = row >= 0 && row < m.rowCount(kMarketList) ? m.cell(kMarketList, row, 0) : std::string();
  std::string jpeg = isResourceId(id) ? fetchResourcePicture("/res/item/" + id + ".png?") : std::string();
  m.update(kMarketPreview, [&](ControlState& s) { s.picture = std::move(jpeg); });
}

// Sells each ticked row in turn, one request per row, with all market controls disabled
// throughout.
void sellTicked() {
  Form& m = mainForm();
  setMarketControls(false);
  const std::string type = kCategories[std::size_t(selectedCategory())].sellType;
  const std::string wantedText = m.text(kMarketCount);
  // The count box caps each sale; the box's own text is sent when a row holds at least that many.
  const int wanted = leadingInt(wantedText);
  int refused = 0;
  for (int i = 0; i < m.rowCount(kMarketList); ++i) {
    const ListRow r = m.row(kMarketList, i);
    if (!r.checked || r.cells.size() < 3) continue;
    const std::string num(r.cells[2]);
    // Sends the smaller amount. With num "12" and the box at "999", "12" is sent; with num "1500",
    // "999" is sent.
    const std::string n = leadingInt(num) < wanted ? num : wantedText;
    // A count below one (a negative one from the server, say) is no sale to ask for.
    if (leadingInt(n) < 1) {
      ++refused;
      continue;
    }
    showWebResult(webUrl("/cgi-bin/reclaim_goods?cmd=1&type=" + type + "&goodsid=" + std::string(r.cells[0]) +
                         "&goodsnum=" + n));
    // Records the sale by item id, the amount sent and the row's price cell.
    statrec::reward("交易", std::string(r.cells[0]), leadingInt(n), leadingInt(std::string(r.cells[1])));
  }
  setMarketControls(true);
  setStatus(refused == 0 ? std::string("出售当前物品完成！")
                         : "出售当前物品完成！" + std::to_string(refused) + "项数量小于1,未出售");
}

void useItems() {
  Form& m = mainForm();
  setUseControls(false);
  const int row = m.selected(kUseItem);
  const int position = m.selected(kUsePosition);
  const UseRow* r = row >= 0 && row < int(kUseRows.size()) ? &kUseRows[std::size_t(row)] : nullptr;
  const std::string countText = m.text(kUseCount);
  // An unset position (row -1) counts as invalid, the same as a header or no item.
  if (!r || r->kind == Use::Header || position < 0) {
    setStatus(kInvalidUse);
  } else if (r->kind == Use::Fruit) {
    // The frame has four hex digits for the count: a count it cannot carry is refused rather
    // than cut to its low digits while the status promises the whole amount.
    if (const auto count = fruitCount(countText)) {
      sendFrame(useFrame(row, position, *count, currentUinHex()));
      setStatus("使用" + beforeBracket(r->text) + "完成┊预计获得经验:" +
                std::to_string(expectedExperience(r->text, *count)));
    } else {
      setStatus(kInvalidUse);
    }
  } else {
    // These rows carry no count in the frame, so the count argument is unused and the same frame
    // is repeated.
    const std::string frame = useFrame(row, position, 0, currentUinHex());
    // A count of zero or less sends nothing, but the loop is skipped and the completion status
    // still shows.
    const int count = leadingInt(countText);
    for (int i = 0; i < count; ++i) {
      sendFrame(frame);
      delayMs(0);  // hundreds of frames: let the window and the socket breathe between them
    }
    // Effort rows have texts such as "精力果", so their status is built from the whole text; the
    // other rows drop the bracket part.
    setStatus(r->kind == Use::Effort ? "吃" + std::string(r->text) + "果完成"
                                     : "使用" + beforeBracket(r->text) + "完成");
  }
  setUseControls(true);
}

void installTrade(Runtime& rt) {
  Form& main = rt.model.form(kMainForm);
  std::vector<std::string> categories;
  for (const Category& c : kCategories) categories.push_back(c.text);
  // Row n of this combo is the position value passed to useFrame, so "1" is position 0.
  std::vector<std::string> positions{"1", "2", "3", "4", "5", "6"};
  main.declare({
      {"购买区", Kind::Group, kBuyPage, "购买物品"},
      {kBuyList, Kind::Combo, "购买区", "", buyRowTexts()},
      {"自定义购买标签", Kind::Label, "购买区", "自定义编号："},
      {kBuyCustom, Kind::Edit, "购买区", "00000000"},
      {"购买数量标签", Kind::Label, "购买区", "购买数量："},
      {kBuyCount, Kind::Edit, "购买区", "1"},
      {kBuyButton, Kind::Button, "购买区", "一键购买"},
      {"出售区域", Kind::Group, kBuyPage, "出售物品"},
      {kSellList, Kind::Combo, "出售区域", "", sellRowTexts()},
      {"出售数量标签", Kind::Label, "出售区域", "出售数量："},
      {kSellCount, Kind::Edit, "出售区域", "1"},
      {kSellButton, Kind::Button, "出售区域", "一键出售"},

      {"跳跳类型标签", Kind::Label, kMarketPage, "出售类型："},
      // Choosing a category lists it from the server: not done on its own at log-in.
      {.name = kMarketType, .kind = Kind::Combo, .parent = kMarketPage, .items = categories, .remember = Remember::No},
      {"跳跳数量标签", Kind::Label, kMarketPage, "出售数量："},
      {kMarketCount, Kind::Edit, kMarketPage, "999"},
      {kMarketList, Kind::ListView, kMarketPage, "", {}, {"id", "price", "num", "description"}},
      {kMarketPreview, Kind::Picture, kMarketPage},
      {kMarketSell, Kind::Button, kMarketPage, "出售选中"},
      {kMarketHelp, Kind::Button, kMarketPage, "使用说明"},

      {"使用位置标签", Kind::Label, kUsePage, "宠物位置："},
      {kUsePosition, Kind::Combo, kUsePage, "", positions},
      {kUseItem, Kind::Combo, kUsePage, "", useRowTexts()},
      {"使用数量标签", Kind::Label, kUsePage, "使用数量："},
      {kUseCount, Kind::Edit, kUsePage, "1"},
      {kUseButton, Kind::Button, kUsePage, "开始使用道具"},
      {"使用说明标签", Kind::Label, kUsePage,
       "1.使用前请设置要吃经验/努力/药剂的宠物位置\r\n2.使用前请确认背包有足够的经验果或努力果或药剂数量"},
  });
  // Each caption right before its box.
  main.arrange("购买区", {{kBuyList, kBuyList, kBuyList, kBuyList, kBuyButton},
                          {"自定义购买标签", kBuyCustom, "购买数量标签", kBuyCount, "."}});
  main.arrange("出售区域", {{kSellList, "出售数量标签", kSellCount, kSellButton}});
  main.arrange(kUsePage, {
      {"使用位置标签", kUsePosition, kUseItem},
      {"使用数量标签", kUseCount, kUseButton},
      {"使用说明标签", "使用说明标签", "使用说明标签"},
  });
  // Row 0 of the buy, sell and use lists is a header, so using them untouched gives the
  // invalid-item status.
  main.setSelected(kBuyList, 0);
  main.setSelected(kSellList, 0);
  main.setSelected(kMarketType, 0);
  main.setSelected(kUsePosition, 0);
  main.setSelected(kUseItem, 0);

  auto& ev = rt.events;
  ev.on(kMainForm, kBuyButton, EventKind::Click, [](const Event&) { buyItem(); });
  ev.on(kMainForm, kSellButton, EventKind::Click, [](const Event&) { sellItem(); });
  // Every selection change fetches a new listing, and the call blocks until the reply arrives.
  ev.on(kMainForm, kMarketType, EventKind::Select, [](const Event&) { listCategory(); });
  // Uses the list view's current row rather than the ticked rows, so clicking a row previews it
  // without changing what gets sold.
  ev.on(kMainForm, kMarketList, EventKind::Select,
        [](const Event&) { previewGoods(mainForm().currentRow(kMarketList)); });
  ev.on(kMainForm, kMarketSell, EventKind::Click, [](const Event&) { sellTicked(); });
  ev.on(kMainForm, kMarketHelp, EventKind::Click, [](const Event&) { messageBox(kMarketHelpText); });
  ev.on(kMainForm, kUseButton, EventKind::Click, [](const Event&) { useItems(); });
}

}  // namespace jc
