#pragma once
// The packet list: the main window's list view `超级列表框1`, one row per packet with the
// columns packet text, type label and interval. Every part of the workbench reads and writes
// it through these functions, row by row; nothing copies the whole list to look at one row.
#include <string>
#include <vector>

#include "core/packet_text.h"

namespace jc {

inline constexpr const char* kPacketList = "超级列表框1";

namespace packets {

int count();
PacketRow row(int index);  // an empty row past the end
std::string text(int index);
std::string interval(int index);
// Texts lose CR and LF as they enter a row: the file holds one row per line.
void setText(int index, const std::string& text);
void setInterval(int index, const std::string& interval);
void setType(int index, const std::string& type);
// Inserts before `index` (clamped); the current row stays on the same row.
void insert(int index, PacketRow row);
void remove(int index);
void clear();
// Room for the rows of a file about to be appended, so the list is not copied as it grows;
// what a generous guess leaves unused is never touched, so never resident.
void reserve(std::size_t rows, std::size_t textBytes);
void append(std::vector<PacketRow> rows);
int current();  // -1: none
void setCurrent(int index);

// The current row's text and interval into `修改封包内容` and `修改封包间隔`, both empty when
// there is none, so an edit always writes the row the boxes show.
void showCurrentRow();

// "封包数量:" + row count into `封包数量`.
void refreshPacketCount();

}  // namespace packets

}  // namespace jc
