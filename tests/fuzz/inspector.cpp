// The traffic inspector's reading of what it records: any frame in either direction, any web
// address and any note, described into its columns with the session's credentials masked,
// listed by the 封包监视 window through its filters, and ticked rows copied into the packet
// list. Columns are valid text, frame fields are where the frame has them, no credential
// shows, and the window lists what its filters let through.
#include <algorithm>

#include "app/features.h"
#include "core/codec.h"
#include "core/text.h"
#include "program.h"
#include "session/traffic.h"
#include "support.h"
#include "workbench/inspector.h"
#include "workbench/packet_list.h"
#include "workbench/traffic_log.h"

namespace {

using namespace jc;

constexpr std::array<std::string_view, 3> kParams = {"skey=", "angel_key=", "p_skey="};

bool decimal(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// No secret of the session in `text`, and every credential parameter's value masked.
void checkMasked(const std::string& text, const Session& s) {
  for (const std::string* secret : {&s.skey, &s.angelKey, &s.angelKeyHex})
    if (secret->size() >= 4 && secret->find('*') == std::string::npos && secret->find_first_of("& \t") == std::string::npos)
      FUZZ_CHECK(text.find(*secret) == std::string::npos);
  for (std::string_view name : kParams)
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      const std::string_view value = std::string_view(text).substr(at + name.size());
      FUZZ_CHECK(value.empty() || value.starts_with("***") || std::string_view("& \t").find(value[0]) != std::string_view::npos);
    }
}

void checkRow(const TrafficEntry& e, const TrafficRow& r, const Session& s) {
  for (const std::string* column : {&r.time, &r.direction, &r.command, &r.uin, &r.serial, &r.length, &r.fields})
    FUZZ_CHECK(fuzz::validUtf8(*column));
  FUZZ_CHECK(r.time.size() == 12 && r.time[2] == ':' && r.time[5] == ':' && r.time[8] == '.');
  if (e.direction == 'W') checkMasked(r.fields, s);
  // A frame: hex digits with the magic and a whole header (a sent row may be any text); a
  // log-in frame's key digits are kept masked as '*'.
  const std::string_view text = e.text;
  const bool frame = (e.direction == 'S' || e.direction == 'R') && text.size() >= 40 && text.starts_with("9527") &&
                     text.substr(0, 44).find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos &&
                     (text.size() <= 44 || text.substr(44).find_first_not_of("0123456789ABCDEFabcdef*") == std::string::npos);
  if (!frame) {
    FUZZ_CHECK(r.uin.empty() && r.serial.empty() && r.length.empty());
    return;
  }
  FUZZ_CHECK(decimal(r.uin) && r.serial == e.text.substr(24, 8));
  const std::size_t open = r.length.find("(实际");
  FUZZ_CHECK(decimal(r.length.substr(0, open)));
  if (open == std::string::npos) FUZZ_CHECK(e.text.size() % 2 == 0 && r.length == std::to_string((e.text.size() - 40) / 2));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  declareFeatures(runtime(), true);  // the inspector starts the record
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t directions = in.byte();
  const std::uint8_t filter = in.byte();
  const std::uint8_t ticks = in.byte();
  // The session's credentials, then the entries, one a line.
  fuzz::logIn();
  sessionState().session.update([&](Session& s) {
    s.skey = sanitizeUtf8(in.until('\n'));
    s.angelKey = sanitizeUtf8(in.until('\n'));
    s.angelKeyHex = bytesToHex(s.angelKey);
  });
  const Session session = sessionState().session.get();

  traffic::clear();
  packets::clear();
  const std::uint64_t first = traffic::lastSeq() + 1;
  for (int n = 0; !in.empty() && n < 8; ++n) {
    // Lines the record keeps whole (a longer frame keeps its first 4 KB of hex; unit tests show it).
    const std::string_view line = in.until('\n').substr(0, 1300);
    switch (directions >> (2 * (n % 4)) & 3) {
      case 0: tapFrame(Direction::Sent, sanitizeUtf8(line)); break;
      case 1: tapFrame(Direction::Received, bytesToHex(line)); break;  // as read off the socket
      case 2: traffic::recordWeb(n % 2 ? "POST" : "GET", sanitizeUtf8(line), n * 100); break;
      case 3: tapFrame(Direction::Note, sanitizeUtf8(line)); break;
    }
  }
  const std::vector<TrafficEntry> entries = traffic::since(first - 1);
  for (const TrafficEntry& e : entries) {
    checkRow(e, describeTraffic(e), session);
    checkMasked(maskCredentials(e.text), session);
  }

  // The window lists what its filters let through, and copies ticked frames.
  Form& window = runtime().model.form(kInspectorForm);
  window.setSelected("监视方向", filter % 5);
  window.setText("监视命令", filter & 0x80 ? std::string(in.rest()).substr(0, 16) : "");
  runtime().events.dispatch({kMainForm, "封包监视", EventKind::Click});
  const int rows = window.rowCount(kInspectorList);
  FUZZ_CHECK(rows <= int(entries.size()));
  if (filter % 5 == 0 && !(filter & 0x80)) FUZZ_CHECK(rows == int(entries.size()));
  int copyable = 0;
  for (int i = 0; i < rows; ++i) {
    const ListRow row = window.row(kInspectorList, i);
    FUZZ_CHECK(row.cells.size() == 7);
    for (std::string_view cell : row.cells) FUZZ_CHECK(fuzz::validUtf8(cell));
    const bool ticked = ticks >> (i % 8) & 1;
    window.update(kInspectorList, [&](ControlState& s) { s.rows.setChecked(std::size_t(i), ticked); });
    const std::string_view direction = row.cells[1];
    if (ticked && (direction == "发送" || direction == "接收") && row.cells[2] != "登录请求") ++copyable;
  }
  runtime().events.dispatch({kInspectorForm, "监视复制", EventKind::Click});
  FUZZ_CHECK(packets::count() == copyable);
  runtime().events.dispatch({kInspectorForm, "", EventKind::Close});
  return 0;
}
