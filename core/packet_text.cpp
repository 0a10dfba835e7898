/*
 * Converts packet-file text to rows and back, and labels each row. parsePacketLines splits the
 * text on CR LF and skips the header line and empty lines. It splits each line's text from its
 * interval at the last comma, records and replaces the uin field, and sets the row's type with
 * classifyPacket. packetFileText writes the header with the row count, then one "text,interval"
 * line per row, in the layout parsePacketLines reads.
 */
#include "core/packet_text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "core/frames.h"

namespace jc {

namespace {

constexpr std::string_view kHeader = "[霁川WPE封包]=";
constexpr std::string_view kHeaderMark = "WPE封包";
// The 0-based offset of digit 17.
constexpr std::size_t kUinAt = 16;  // digits 17-24
constexpr std::size_t kUinDigits = 8;

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Rules by frame head, in table order; the ones that look at more than the head are
// handled in classifyPacket where their turn comes.
struct HeadRule {
  std::string_view head;
  std::string_view label;
};

constexpr std::array<HeadRule, 21> kHeadRulesBeforeLoops{{
    {"95270000000B0001", "进入战斗"},   {"95270000000B0002", "开始战斗"},
    {"95270000000B0003", "使用技能"},   {"95270000000B000F", "岚朵贝回血"},
    {"9527000000110208", "点击家具"},   {"95270000000B0018", "医院回血或VIP回血"},
    {"95270000000B0006", "确认结束"},   {"95270000000B0067", "打开仓库"},
    {"9527000000030005", "人物走动"},   {"95270000000C0002", "正在进行任务"},
    {"95270000000E0002", "开始任务"},   {"9527000000030025", "进入游戏"},
    {"95270000000E0003", "完成任务"},   {"9527000000032457", "开始喊话"},
    {"9527000000030023", "选中背包宠物"}, {"95270000000B0054", "锻炼收回"},
    {"95270000000B0053", "宠物锻炼"},   {"95270000000B0014", "放入仓库"},
    {"95270000000B0012", "选中仓库宠物"}, {"9527000000030003", "地图瞬移完成"},
    {"9527000000030012", "使用表情"},
}};

// Digits 17-24 hold a uin: eight hex digits. Anything else there (a text that only starts
// like a frame) is no frame, and cutting it could split a character in two.
bool hasUinField(std::string_view text) {
  // A text shorter than 24 characters has no uin field.
  return text.size() >= kUinAt + kUinDigits && isHexField(text.substr(kUinAt, kUinDigits), kUinDigits);
}

// A frame's uin field replaced; texts without one stay as they are.
bool rewriteUin(std::string& text, const std::string& uinHex) {
  // A uinHex of any other length is ignored, and the text stays unchanged.
  if (!hasUinField(text) || uinHex.size() != kUinDigits) return false;
  text.replace(kUinAt, kUinDigits, uinHex);
  return true;
}

}  // namespace

std::string oneLine(std::string text) {
  // Lines are split only on CR LF, so a lone CR or LF left inside a line is removed here.
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

bool isWaitRow(std::string_view text) { return text.starts_with(kWaitMark); }

std::string classifyPacket(const std::string& text) {
  std::string label = text.empty() ? "空包" : "未知封包";
  // A shorter text yields a shorter head, which matches no 16-digit rule.
  const std::string_view head = std::string_view(text).substr(0, 16);
  const std::string_view t = text;
  // Here digits 25-40 are a zero serial and a body length of 10, the shape of a teleport frame
  // this program builds.
  if (head == "9527000000030004" && t.size() >= 40 && t.substr(24, 16) == "000000000000000A")
    label = "地图瞬移";
  // Later rules overwrite this label, so their order decides. Example: 95270000000B0003 is first
  // labelled "使用技能" here, and becomes "宠物替换" below when digits 25-43 match.
  for (const auto& r : kHeadRulesBeforeLoops)
    if (head == r.head) label = r.label;
  if (t.find("开始循环") != std::string_view::npos || t.find("结束循环") != std::string_view::npos)
    label = "封包循环";
  if (startsWith(t, "网页代码")) label = "网页代码";
  if (startsWith(t, "网页最新代码")) label = "网页最新代码";
  if (head == "9527000000030009") label = "砸星星";
  if (head == "95270000000B000A" || head == "95270000000B0069") label = "刷新宠物信息";
  if (head == "95270000000B0003" && t.size() >= 43 && t.substr(24, 19) == "0000000000000006020")
    label = "宠物替换";
  if (head == "9527000000030017") label = "刷新人物信息";
  if (head == "952700000003008D")
    label = t.size() >= 5 && t.substr(t.size() - 5) == "20801" ? "进入静止" : "停止静止";
  // This is the last rule, so a wait row gets this label whatever else it contains.
  if (isWaitRow(t)) label = "等待回复";
  return label;
}

std::vector<PacketRow> parsePacketFile(const std::string& text, const std::string& uinHex,
                                       std::string* fileUin) {
  std::string_view rest = text;
  return parsePacketLines(rest, std::numeric_limits<std::size_t>::max(), uinHex, fileUin);
}

std::vector<PacketRow> parsePacketLines(std::string_view& rest, std::size_t maxRows, const std::string& uinHex,
                                        std::string* fileUin) {
  std::vector<PacketRow> rows;
  // Once all lines are taken, rest is a default string_view with null data, so a later call
  // returns no rows. An empty string still has data and counts as one line.
  bool more = rest.data() != nullptr;  // an empty text is one empty line; a taken text is none
  // maxRows counts rows made, not lines read, so skipped lines do not use it up.
  while (more && rows.size() < maxRows) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    // The header line, recognised by its mark, gives no row, and neither does an empty line.
    if (!line.empty() && line.find(kHeaderMark) == std::string_view::npos) {
      PacketRow row;
      // The last comma is used, so commas inside the text stay in the text.
      const std::size_t comma = line.rfind(',');
      if (comma == std::string_view::npos) {
        row.text = oneLine(std::string(line));
        // A line without an interval gets the new uin but never sets fileUin.
        if (startsWith(row.text, "9527")) rewriteUin(row.text, uinHex);
      } else {
        row.text = oneLine(std::string(line.substr(0, comma)));
        row.interval = oneLine(std::string(line.substr(comma + 1)));
        if (startsWith(row.text, "952") && hasUinField(row.text)) {
          // Each matching line overwrites this, so the last one wins.
          if (fileUin) *fileUin = row.text.substr(kUinAt, kUinDigits);
          rewriteUin(row.text, uinHex);
        }
      }
      row.type = classifyPacket(row.text);
      rows.push_back(std::move(row));
    }
    if (end == std::string_view::npos) {
      rest = std::string_view();  // all taken
      more = false;
    } else {
      // Skips the two characters of CR LF.
      rest.remove_prefix(end + 2);
    }
  }
  return rows;
}

std::string packetFileText(const std::vector<PacketRow>& rows) {
  std::string out(kHeader);
  // The count is followed by each row on its own line after CR LF, with no line end after the last
  // row.
  out += std::to_string(rows.size());
  for (const auto& r : rows) {
    out += "\r\n";
    out += r.text;
    out += ',';
    // The comma is written even when the interval is empty.
    out += r.interval;
  }
  return out;
}

}  // namespace jc
