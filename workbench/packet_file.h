#pragma once
// The packet file: "[霁川WPE封包]=" + row count, then one "text,interval" line per row, CR LF
// between lines, GBK on disk. Loading rewrites the uin of the frames to the player's own and
// labels every row; saving writes the list as it stands.
#include <string>
#include <string_view>
#include <vector>

#include "core/packet_text.h"
#include "workbench/packet_list.h"

namespace jc {

// Replaces the packet list with the rows of a packet file's bytes (GBK; GUI thread). Refused,
// with the list and its labels left as they were, before log-in (message box) and for an empty
// file (status line). True when the list was replaced.
bool loadPacketList(std::string_view gbkBytes);
// Asks for a file name and writes the list; a failed write keeps the old file.
void savePacketList();

}  // namespace jc
