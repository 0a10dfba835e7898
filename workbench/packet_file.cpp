#include "workbench/packet_file.h"

#include "core/files.h"

#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string_view>

#include "core/packet_text.h"
#include "core/session.h"
#include "core/text.h"
#include "shell/clock.h"
#include "shell/runtime.h"
#include "workbench/workbench.h"

namespace jc {

namespace {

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

bool loadPacketList(std::string_view gbkBytes) {
  const std::string uinHex = sessionState().session.read([](const Session& s) { return s.uinHex; });
  if (uinHex.empty()) {
    messageBox("载入封包失败,请登录后在点击载入哦");
    return false;
  }
  if (gbkBytes.empty()) {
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
  packets::clear();
  packets::showCurrentRow();
  // A row holds its line's texts (GBK's two-byte characters take three in UTF-8), their
  // lengths and a type label of at most 18 bytes.
  const std::size_t lines = std::size_t(std::count(gbkBytes.begin(), gbkBytes.end(), '\n')) + 1;
  packets::reserve(lines, gbkBytes.size() / 2 * 3 + lines * 24);
  // The file is turned into UTF-8 a piece of whole lines at a time (CR and LF are never part of
  // a GBK character), so its text is never held twice. Rows go in by doubling chunks with the
  // window's messages run in between: the window repaints as the list grows, and only one
  // chunk is ever held outside the list.
  constexpr std::size_t kPiece = 1 << 20;
  std::size_t chunk = 512;
  while (!gbkBytes.empty()) {
    std::size_t cut = gbkBytes.size() <= kPiece ? std::string_view::npos : gbkBytes.find("\r\n", kPiece);
    cut = cut == std::string_view::npos ? gbkBytes.size() : cut + 2;
    const std::string text = gbkToUtf8(gbkBytes.substr(0, cut));
    gbkBytes.remove_prefix(cut);
    std::string_view rest = text;
    while (!rest.empty() || rest.data() != nullptr) {
      std::vector<PacketRow> rows = parsePacketLines(rest, chunk, uinHex, &fileUin);
      if (rows.empty()) break;
      packets::append(std::move(rows));
      chunk = std::min<std::size_t>(chunk * 2, 1u << 16);
      delayMs(0);
    }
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

// A click that carries a file name (a scheduled task) loads that file without asking.
void loadFromFile(const std::string& given) {
  const std::string path =
      given.empty() ? desktop().openFileName("载入封包", "封包文件 (*.ini);;所有文件 (*)", "WPE封包.ini") : given;
  if (path.empty()) return;
  FileRead file = readWholeFile(path);
  if (!file) {
    setStatus("载入封包失败,无法读取文件,原列表未改动");
    return;
  }
  loadPacketList(file.bytes);
}

}  // namespace

void installPacketFile(Runtime& rt) {
  rt.events.on(kMainForm, "保存封包", EventKind::Click, [](const Event&) { savePacketList(); });
  rt.events.on(kMainForm, "载入封包", EventKind::Click, [](const Event& e) { loadFromFile(e.text); });
}

}  // namespace jc
