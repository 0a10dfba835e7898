#pragma once
// The packet file: "[霁川WPE封包]=" + row count, then one "text,interval" line per row, CR LF
// between lines, GBK on disk. Loading rewrites the uin of the frames to the player's own and
// labels every row; saving writes the list as it stands.
#include <string>
#include <vector>

#include "workbench/packet_list.h"

namespace jc {

// The type label of a packet text (the last matching rule wins).
std::string classifyPacket(const std::string& text);

// The rows of a packet file's text (UTF-8 inside the program). Frames get `uinHex` at digits
// 17-24; `fileUin` receives the uin found in the last line with an interval that begins "952"
// (untouched when there is none).
std::vector<PacketRow> parsePacketFile(const std::string& text, const std::string& uinHex,
                                       std::string* fileUin);
// The file's text (UTF-8 inside the program) for these rows.
std::string packetFileText(const std::vector<PacketRow>& rows);

// Replaces the packet list with the rows of a packet file's text (GUI thread). Refused, with
// the list and its labels left as they were, before log-in (message box) and for an empty
// text (status line). True when the list was replaced.
bool loadPacketList(const std::string& text);
// Asks for a file name and writes the list; a failed write keeps the old file.
void savePacketList();

}  // namespace jc
