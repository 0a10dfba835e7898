/*
 * Reads and writes the main window's packet list control through mainForm(), addressing cells by
 * column index. Texts and intervals pass through oneLine on the way in; the type label is stored
 * as given. append adds a whole batch inside one update of the control state, into the room
 * reserve set aside before a file load.
 */
#include "workbench/packet_list.h"

#include <algorithm>

#include "shell/runtime.h"

namespace jc {

namespace {

// Cell order of every row; all readers and setters index by it.
enum Column { kText = 0, kType = 1, kInterval = 2 };

ListRow toListRow(PacketRow r) {
  return ListRow{{oneLine(std::move(r.text)), std::move(r.type), oneLine(std::move(r.interval))}};
}

}  // namespace

namespace packets {

int count() { return mainForm().rowCount(kPacketList); }

PacketRow row(int index) {
  const ListRow r = mainForm().row(kPacketList, index);
  PacketRow p;
  // A row with fewer cells leaves the missing fields empty.
  if (r.cells.size() > kText) p.text = r.cells[kText];
  if (r.cells.size() > kType) p.type = r.cells[kType];
  if (r.cells.size() > kInterval) p.interval = r.cells[kInterval];
  return p;
}

std::string text(int index) { return mainForm().cell(kPacketList, index, kText); }
std::string interval(int index) { return mainForm().cell(kPacketList, index, kInterval); }

void setText(int index, const std::string& text) {
  mainForm().setCell(kPacketList, index, kText, oneLine(text));
}
void setInterval(int index, const std::string& interval) {
  mainForm().setCell(kPacketList, index, kInterval, oneLine(interval));
}
void setType(int index, const std::string& type) {
  mainForm().setCell(kPacketList, index, kType, type);
}

void insert(int index, PacketRow row) { mainForm().insertRow(kPacketList, index, toListRow(std::move(row))); }
void remove(int index) { mainForm().removeRow(kPacketList, index); }
void clear() { mainForm().setRows(kPacketList, {}); }

void reserve(std::size_t rows, std::size_t textBytes) {
  mainForm().update(kPacketList, [&](ControlState& s) { s.rows.reserve(rows, textBytes); });
}

void append(std::vector<PacketRow> rows) {
  // Written straight into the list, which a load has made room in.
  mainForm().update(kPacketList, [&](ControlState& s) {
    // One update call for the whole batch rather than one insert per row.
    for (auto& r : rows) s.rows.addRow({oneLine(std::move(r.text)), r.type, oneLine(std::move(r.interval))});
  });
}

int current() { return mainForm().currentRow(kPacketList); }
void setCurrent(int index) { mainForm().setCurrentRow(kPacketList, index); }

void showCurrentRow() {
  Form& main = mainForm();
  // Forms without the edit box are left alone.
  if (!main.has("修改封包内容")) return;
  const int r = current();
  // A negative current row means none, and both boxes are then emptied.
  const PacketRow row = r < 0 ? PacketRow{} : packets::row(r);
  main.setText("修改封包内容", row.text);
  main.setText("修改封包间隔", row.interval);
}

void refreshPacketCount() { mainForm().setText("封包数量", "封包数量:" + std::to_string(count())); }

}  // namespace packets

}  // namespace jc
