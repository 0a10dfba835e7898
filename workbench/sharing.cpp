/*
 * Lists the shared packet records from a remote index in the share window, and loads the chosen
 * record's file into the packet list. Reading the index fetches it, converts it from GBK and
 * parses it into records. Only a non-empty result replaces both the kept records and the window's
 * rows, so row i of the list always shows record i. Selecting a row shows that record's
 * description, and loading fetches the record's address and hands the text to the packet list
 * loader. The record vector is guarded by a mutex and is copied out on every read.
 */
#include "workbench/sharing.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "core/text.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "workbench/packet_file.h"
#include "workbench/workbench.h"

namespace jc {

namespace {

constexpr std::string_view kSeparator = "-----------------------";  // 23 hyphens
constexpr const char* kList = "超级列表框1";
constexpr const char* kDescription = "编辑框1";

// Failures the user can act on; the list and the packet list stay as they were.
constexpr const char* kIndexFailed = "读取共享封包失败,请稍后再试";
constexpr const char* kNothingSelected = "请先在列表中选中一个共享封包";
constexpr const char* kNoAddress = "这个共享封包没有下载地址,无法载入";
constexpr const char* kDownloadFailed = "下载共享封包失败,请稍后再试";

constexpr const char* kHelpTitle = "封包共享说明";
constexpr const char* kHelpText =
    "使用说明：\r\n1.点击封包列表可以查看封包说明哦\r\n2.点击获取封包列表可以获取最新封包\r\n"
    "3.点击载入选中封包可以使数据读入并可以使用了哦。\r\n"
    "由于本人服务器不是很好,读取可能会有点慢,请耐心等待。";

// Every reader copies the records out while holding this lock, so no caller keeps a reference into
// the vector.
std::mutex recordsMutex;
std::vector<SharedRecord> records;  // the last index read, in order

Form& shareForm() { return runtime().model.form(kShareForm); }

// Disables a button for the length of a scope, whatever way the scope is left.
class DisabledWhile {
 public:
  DisabledWhile(Form& form, const char* button) : form_(form), button_(button) {
    form_.setEnabled(button_, false);
  }
  ~DisabledWhile() { form_.setEnabled(button_, true); }
  DisabledWhile(const DisabledWhile&) = delete;
  DisabledWhile& operator=(const DisabledWhile&) = delete;

 private:
  Form& form_;
  const char* button_;
};

bool hasAnyMarker(std::string_view piece) {
  for (std::string_view m : {"标题【", "作者【", "时间【", "说明【", "地址【"})
    if (piece.find(m) != std::string_view::npos) return true;
  return false;
}

SharedRecord recordOf(std::string_view piece) {
  auto field = [piece](std::string_view marker) { return textBetween(piece, marker, "】", 1, true); };
  return {field("标题【"), field("作者【"), field("时间【"), field("说明【"), field("地址【")};
}

void readSharedLists() {
  Form& f = shareForm();
  // The destructor re-enables the button on every return path below, including the early return
  // after a failed read.
  DisabledWhile busy(f, "按钮1");
  const std::string answer = webRequest(runtime().config.shareIndex);
  // An empty answer counts as a failed request and is not parsed.
  std::vector<SharedRecord> got = answer.empty() ? std::vector<SharedRecord>{}
                                                 : parseShareIndex(gbkToUtf8(answer));
  // A failed download must not wipe what the user was looking at.
  if (got.empty()) {
    setStatus(kIndexFailed);
    return;
  }
  std::vector<ListRow> rows;
  rows.reserve(got.size());
  for (const SharedRecord& r : got)
    rows.push_back({{r.title, r.author, r.time, r.description.empty() ? "无说明" : "有说明"}});
  {
    std::lock_guard lock(recordsMutex);
    records = std::move(got);
  }
  f.setRows(kList, std::move(rows));
  // After a refresh no row is selected and the description box is emptied, so the old list's
  // description never stays beside the new rows.
  f.setCurrentRow(kList, -1);
  f.setText(kDescription, "");
}

// The record shown on `row` of the list (row i shows record i).
bool recordAt(int row, SharedRecord* out) {
  std::lock_guard lock(recordsMutex);
  // This rejects -1 (no selection) as well as any row past the kept records.
  if (row < 0 || row >= static_cast<int>(records.size())) return false;
  *out = records[static_cast<std::size_t>(row)];
  return true;
}

void showDescription() {
  Form& f = shareForm();
  SharedRecord r;
  if (recordAt(f.currentRow(kList), &r)) f.setText(kDescription, r.description);
}

void loadSelected() {
  Form& f = shareForm();
  DisabledWhile busy(f, "按钮2");
  SharedRecord r;
  if (!recordAt(f.currentRow(kList), &r)) {
    setStatus(kNothingSelected);
    return;
  }
  if (r.address.empty()) {
    setStatus(kNoAddress);
    return;
  }
  const std::string file = webRequest(r.address);
  // An empty text would leave the player with an empty packet list.
  if (file.empty()) {
    setStatus(kDownloadFailed);
    return;
  }
  // The downloaded text goes to the loader as it arrived, without the GBK conversion that the
  // index gets.
  loadPacketList(file);
}

void openWindow() {
  Form& f = shareForm();
  // A window opened anew starts with an empty list; the records stay.
  if (!f.state().visible) {
    f.setRows(kList, {});
    f.setCurrentRow(kList, -1);
    f.setText(kDescription, "");
  }
  f.setExists(true);
  f.setVisible(true);
}

}  // namespace

std::vector<SharedRecord> parseShareIndex(const std::string& text) {
  std::vector<SharedRecord> out;
  const std::string_view all = text;
  // Each pass takes the text up to the next separator, or up to the end on the last pass. For
  // example, "A", the separator, then "B" gives the pieces "A" and "B"; a text with no separator
  // is a single piece.
  for (std::size_t at = 0;;) {
    const std::size_t next = all.find(kSeparator, at);
    const std::string_view piece = all.substr(at, next == std::string_view::npos ? next : next - at);
    // Pieces without a marker are dropped, such as the empty piece before a leading separator.
    if (hasAnyMarker(piece)) out.push_back(recordOf(piece));
    if (next == std::string_view::npos) break;
    at = next + kSeparator.size();
  }
  return out;
}

std::vector<SharedRecord> sharedRecords() {
  std::lock_guard lock(recordsMutex);
  return records;
}

void installSharing(Runtime& rt) {
  Events& ev = rt.events;
  ev.on(kMainForm, "共享", EventKind::Click, [](const Event&) { openWindow(); });
  ev.on(kShareForm, "", EventKind::Close, [](const Event&) { shareForm().setVisible(false); });
  ev.on(kShareForm, "按钮1", EventKind::Click, [](const Event&) { readSharedLists(); });
  ev.on(kShareForm, kList, EventKind::Select, [](const Event&) { showDescription(); });
  ev.on(kShareForm, "按钮2", EventKind::Click, [](const Event&) { loadSelected(); });
  ev.on(kShareForm, "按钮3", EventKind::Click,
        [](const Event&) { messageBox(kHelpText, kHelpTitle); });
  ev.on(kShareForm, "超级链接框1", EventKind::Click,
        [](const Event&) { desktop().openLink(runtime().config.shareSubmitLink); });
}

}  // namespace jc
