#include "workbench/packet_file.h"

#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string_view>

#include "core/session.h"
#include "core/text.h"
#include "shell/clock.h"
#include "shell/runtime.h"
#include "workbench/reply_wait.h"
#include "workbench/workbench.h"

namespace jc {

namespace {

constexpr std::string_view kHeader = "[霁川WPE封包]=";
constexpr std::string_view kHeaderMark = "WPE封包";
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

// A frame's uin field replaced; texts too short to hold one stay as they are.
bool rewriteUin(std::string& text, const std::string& uinHex) {
  if (text.size() < kUinAt + kUinDigits || uinHex.size() != kUinDigits) return false;
  text.replace(kUinAt, kUinDigits, uinHex);
  return true;
}

// Runs window messages now and then while a long list is walked on the GUI thread. By time,
// not by row, so a long list does not pay one event pass per row.
class Breather {
 public:
  void operator()() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(15)) return;
    delayMs(0);
    last_ = std::chrono::steady_clock::now();
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

bool loading = false;

}  // namespace

std::string classifyPacket(const std::string& text) {
  std::string label = text.empty() ? "空包" : "未知封包";
  const std::string_view head = std::string_view(text).substr(0, 16);
  const std::string_view t = text;
  if (head == "9527000000030004" && t.size() >= 40 && t.substr(24, 16) == "000000000000000A")
    label = "地图瞬移";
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
  if (isWaitRow(t)) label = "等待回复";
  return label;
}

std::vector<PacketRow> parsePacketFile(const std::string& text, const std::string& uinHex,
                                       std::string* fileUin) {
  std::vector<PacketRow> rows;
  std::string_view rest = text;
  while (true) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.find(kHeaderMark) == std::string_view::npos) {
      PacketRow row;
      const std::size_t comma = line.rfind(',');
      if (comma == std::string_view::npos) {
        row.text = oneLine(std::string(line));
        if (startsWith(row.text, "9527")) rewriteUin(row.text, uinHex);
      } else {
        row.text = oneLine(std::string(line.substr(0, comma)));
        row.interval = oneLine(std::string(line.substr(comma + 1)));
        if (startsWith(row.text, "952") && row.text.size() >= kUinAt + kUinDigits) {
          if (fileUin) *fileUin = row.text.substr(kUinAt, kUinDigits);
          rewriteUin(row.text, uinHex);
        }
      }
      row.type = classifyPacket(row.text);
      rows.push_back(std::move(row));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  return rows;
}

std::string packetFileText(const std::vector<PacketRow>& rows) {
  std::string out(kHeader);
  out += std::to_string(rows.size());
  for (const auto& r : rows) {
    out += "\r\n";
    out += r.text;
    out += ',';
    out += r.interval;
  }
  return out;
}

bool loadPacketList(const std::string& text) {
  const std::string uinHex = sessionState().session.read([](const Session& s) { return s.uinHex; });
  if (uinHex.empty()) {
    messageBox("载入封包失败,请登录后在点击载入哦");
    return false;
  }
  if (text.empty()) {
    setStatus("载入封包失败,封包内容为空,原列表未改动");
    return false;
  }
  if (loading) return false;  // a load already runs under the event passes of this one
  loading = true;
  struct Done {
    ~Done() { loading = false; }
  } done;
  setStatus("正在载入封包中...");
  std::string fileUin;
  std::vector<PacketRow> rows = parsePacketFile(text, uinHex, &fileUin);
  packets::clear();
  // Rows go in by doubling chunks with the window's messages run in between: the window
  // repaints as the list grows, and the list is handed over only a logarithmic number of times.
  std::size_t at = 0;
  std::size_t chunk = 512;
  while (at < rows.size()) {
    const std::size_t n = std::min(chunk, rows.size() - at);
    packets::append({std::make_move_iterator(rows.begin() + at),
                     std::make_move_iterator(rows.begin() + at + n)});
    at += n;
    chunk *= 2;
    delayMs(0);
  }
  if (!fileUin.empty()) mainForm().setText("封包内的QQ", "封包内QQ：" + fileUin);
  packets::refreshPacketCount();
  setStatus("恭喜你！成功载入封包");
  return true;
}

void savePacketList() {
  std::string path = desktop().saveFileName("保存封包", "封包文件 (*.ini);;所有文件 (*)", "WPE封包.ini");
  if (path.empty()) return;
  // The dialog's default extension.
  const std::size_t slash = path.find_last_of('/');
  if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) path += ".ini";
  setStatus("正在保存封包中...");
  const int n = packets::count();
  std::vector<PacketRow> rows;
  rows.reserve(n);
  Breather breathe;
  for (int i = 0; i < n; ++i) {
    rows.push_back(packets::row(i));
    breathe();
  }
  const std::string bytes = utf8ToGbkBytes(packetFileText(rows));
  // Written beside the target and renamed over it, so a failed write leaves the old file whole.
  QSaveFile file(QString::fromStdString(path));
  // Unbuffered: a short write shows in write() itself rather than being lost in a late flush.
  const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                  file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) &&
                  file.commit();
  if (!ok) {
    file.cancelWriting();
    setStatus("保存封包失败,无法写入文件,原文件未改动");
    return;
  }
  setStatus("恭喜你！保存封包成功");
}

namespace {

void loadFromFile() {
  const std::string path = desktop().openFileName("载入封包", "封包文件 (*.ini);;所有文件 (*)", "WPE封包.ini");
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    setStatus("载入封包失败,无法读取文件,原列表未改动");
    return;
  }
  loadPacketList(gbkToUtf8(bytes));
}

}  // namespace

void installPacketFile(Runtime& rt) {
  rt.events.on(kMainForm, "保存封包", EventKind::Click, [](const Event&) { savePacketList(); });
  rt.events.on(kMainForm, "载入封包", EventKind::Click, [](const Event&) { loadFromFile(); });
}

}  // namespace jc
