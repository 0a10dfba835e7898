/*
 * Shows the traffic record in a list window, refreshed by a 500 ms timer and filtered by direction
 * and command text; ticked rows can be copied into the packet list. refreshInspector fetches the
 * entries after the last sequence number looked at, at most kChunk per pass, and queues another
 * pass on the GUI thread when a full chunk came back. Shown maps each list row to its entry's
 * sequence number, which copyTicked uses to find ticked entries in the record again. rebuild
 * empties the list and that mapping and refills from the oldest kept entry, so a changed filter
 * applies to the whole record. open and close switch the window's existence and its timer, and
 * refreshInspector does nothing while the window does not exist.
 */
#include "workbench/inspector.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <string>
#include <vector>

#include "shell/events.h"
#include "shell/runtime.h"
#include "workbench/packet_file.h"
#include "workbench/packet_list.h"
#include "workbench/traffic_log.h"

namespace jc {

namespace {

constexpr const char* kOpen = "封包监视";
constexpr const char* kDirection = "监视方向";
constexpr const char* kCommand = "监视命令";
constexpr const char* kTimer = "监视计时";
constexpr int kRefreshMs = 500;
// Entries described per pass on the GUI thread; a full record is shown over several passes
// with window messages in between, so the window stays responsive while it fills.
constexpr std::size_t kChunk = 2000;

// GUI thread only: the record's sequence number of each list row, and the last one looked at.
struct Shown {
  // One number per list row, in row order, so row i's entry is rowSeq[i]; it is trimmed from the
  // front together with the rows.
  std::deque<std::uint64_t> rowSeq;
  // Sequence number of the last entry fetched, whether it matched the filter or not; the next pass
  // asks only for entries after it.
  std::uint64_t upTo = 0;
  bool catchingUp = false;  // a further pass is queued
};
Shown& shown() {
  static Shown s;
  return s;
}

Form& window() { return runtime().model.form(kInspectorForm); }

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// A web entry ('W') matches only by command name; any other entry also matches on the first 16
// characters of its text, compared case-insensitively.
bool matches(const TrafficEntry& e, const TrafficRow& r, int direction, const std::string& command) {
  // Index 0 ("全部") filters nothing; 1 to 4 follow the combo's order 发送, 接收, 网页, 协议.
  static constexpr char kDirections[] = {0, 'S', 'R', 'W', 'N'};
  if (direction > 0 && direction < 5 && e.direction != kDirections[direction]) return false;
  if (command.empty()) return true;
  // By name, or by the frame's head digits ("000B0069").
  return r.command.find(command) != std::string::npos ||
         (e.direction != 'W' && upper(e.text.substr(0, 16)).find(upper(command)) != std::string::npos);
}

void rebuild() {
  window().update(kInspectorList, [](ControlState& s) { s.rows.clear(); });
  // With upTo back at 0, the next pass starts from the oldest kept entry.
  shown() = {};
  refreshInspector();
}

void open() {
  Form& f = window();
  // Only an open of a window that does not exist yet rebuilds it and starts the timer; otherwise
  // the window is just shown.
  if (!f.state().exists) {
    f.setExists(true);
    rebuild();
    f.update(kTimer, [](ControlState& s) { s.timerMs = kRefreshMs; });
  }
  f.setVisible(true);
}

void close() {
  Form& f = window();
  f.update(kTimer, [](ControlState& s) { s.timerMs = 0; });
  f.setVisible(false);
  f.setExists(false);
  // Rows and mapping are dropped, so the next open starts from an empty list.
  f.update(kInspectorList, [](ControlState& s) { s.rows.clear(); });
  shown() = {};
}

// Ticked frames into the packet list; the log-in request carries the key and stays out.
void copyTicked() {
  Form& f = window();
  std::vector<PacketRow> rows;
  int skipped = 0;
  const int n = f.rowCount(kInspectorList);
  for (int i = 0; i < n && std::size_t(i) < shown().rowSeq.size(); ++i) {
    if (!f.row(kInspectorList, i).checked) continue;
    // since(seq - 1, 1) returns the first kept entry after seq - 1; if entry 42 was dropped,
    // since(41, 1) returns a later one, the seq check fails and the row counts as skipped.
    const auto found = traffic::since(shown().rowSeq[std::size_t(i)] - 1, 1);
    if (found.empty() || found[0].seq != shown().rowSeq[std::size_t(i)]) {
      ++skipped;  // no longer kept
      continue;
    }
    const TrafficEntry& e = found[0];
    // cut() entries are the ones the status line reports as too long.
    if (e.direction == 'W' || e.direction == 'N' || e.cut() ||
        (e.direction == 'S' && trafficCommandName('S', e.text) == "登录请求")) {
      ++skipped;
      continue;
    }
    // The interval stays empty, so the sender falls back to the global interval for these rows.
    rows.push_back({e.text, classifyPacket(e.text), ""});
  }
  const int copied = int(rows.size());
  if (copied > 0) {
    packets::append(std::move(rows));
    packets::refreshPacketCount();
  }
  std::string status = "已复制" + std::to_string(copied) + "条封包到封包列表";
  if (skipped > 0) status += ",跳过" + std::to_string(skipped) + "条(网页、登录、过长或已不在记录中)";
  setStatus(status);
}

}  // namespace

void refreshInspector() {
  Form& f = window();
  if (!f.state().exists) return;
  const std::vector<TrafficEntry> entries = traffic::since(shown().upTo, kChunk);
  if (entries.empty()) return;
  // catchingUp keeps at most one follow-up pass queued; a timer tick during catch-up still runs a
  // pass of its own.
  if (entries.size() == kChunk && !shown().catchingUp) {
    shown().catchingUp = true;
    runOnGui([] {
      shown().catchingUp = false;
      refreshInspector();
    });
  }
  // Advanced past filtered-out entries too, so they are not looked at again.
  shown().upTo = entries.back().seq;
  const int direction = f.get(kDirection).selected;
  const std::string command = f.text(kCommand);
  ListRows rows;
  for (const TrafficEntry& e : entries) {
    const TrafficRow r = describeTraffic(e);
    if (!matches(e, r, direction, command)) continue;
    rows.addRow({r.time, r.direction, r.command, r.uin, r.serial, r.length, r.fields});
    shown().rowSeq.push_back(e.seq);
  }
  if (!rows.empty()) f.appendRows(kInspectorList, std::move(rows));
  // The window keeps what the record keeps.
  const std::size_t excess = shown().rowSeq.size() > kTrafficCapacity ? shown().rowSeq.size() - kTrafficCapacity : 0;
  // Example: if 30 rows beyond kTrafficCapacity are now shown, the 30 oldest rows go from both the
  // list and the mapping, keeping row i aligned with rowSeq[i].
  if (excess > 0) {
    f.update(kInspectorList, [excess](ControlState& s) {
      s.rows.erase(0, excess);
    });
    shown().rowSeq.erase(shown().rowSeq.begin(), shown().rowSeq.begin() + std::ptrdiff_t(excess));
  }
}

void installInspector(Runtime& rt) {
  traffic::start();
  Form& f = rt.model.addForm(kInspectorForm, "封包监视", 960, 560);
  ControlDecl list{kInspectorList, Kind::ListView, "", "", {},
                   {"时间", "方向", "命令", "QQ", "序号", "长度", "字段"}, {110, 48, 110, 90, 80, 70, 420}};
  // Row ticks are what copyTicked reads.
  list.rowTicks = true;
  list.followsEnd = true;  // follows new lines while scrolled to the newest
  f.declare({
      {"监视过滤", Kind::Group, "", "过滤"},
      {kDirection, Kind::Combo, "监视过滤", "全部", {"全部", "发送", "接收", "网页", "协议"}},
      {.name = kCommand, .kind = Kind::Edit, .parent = "监视过滤", .enterClicks = "监视应用"},
      {"监视应用", Kind::Button, "监视过滤", "过滤"},
      {"监视清空", Kind::Button, "监视过滤", "清空记录"},
      list,
      {"监视复制", Kind::Button, "", "复制勾选到封包列表"},
      {kTimer, Kind::Timer},
  });
  f.setSelected(kDirection, 0);
  rt.model.form(kMainForm).declare({{kOpen, Kind::Button, "常用操作", "封包监视"}});

  Events& ev = rt.events;
  ev.on(kMainForm, kOpen, EventKind::Click, [](const Event&) { open(); });
  ev.on(kInspectorForm, kTimer, EventKind::Tick, [](const Event&) { refreshInspector(); });
  // The command box applies only through this button or Enter; a direction change rebuilds at
  // once.
  ev.on(kInspectorForm, "监视应用", EventKind::Click, [](const Event&) { rebuild(); });
  ev.on(kInspectorForm, kDirection, EventKind::Select, [](const Event&) { rebuild(); });
  ev.on(kInspectorForm, "监视清空", EventKind::Click, [](const Event&) {
    // The record is cleared before rebuild, so the list comes back empty.
    traffic::clear();
    rebuild();
  });
  ev.on(kInspectorForm, "监视复制", EventKind::Click, [](const Event&) { copyTicked(); });
  ev.on(kInspectorForm, "", EventKind::Close, [](const Event&) { close(); });
}

}  // namespace jc
