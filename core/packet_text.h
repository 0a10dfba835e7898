#pragma once
// The packet file's text: "[霁川WPE封包]=" + row count, then one "text,interval" line per
// row, CR LF between lines (GBK on disk; UTF-8 here). Pure text, so the workbench's list and
// the quest scripts read the same files.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jc {

struct PacketRow {
  std::string text;
  std::string type;      // display only, never saved
  std::string interval;  // decimal ms; empty: the global interval
  bool operator==(const PacketRow&) const = default;
};

// CR and LF removed.
std::string oneLine(std::string text);

// Rows "等待回复 <frame head> [time-out ms]" pause the sender until that reply arrives.
inline constexpr std::string_view kWaitMark = "等待回复";
bool isWaitRow(std::string_view text);

// The type label of a packet text (the last matching rule wins).
std::string classifyPacket(const std::string& text);

// The rows of a packet file's text (UTF-8 inside the program). Frames get `uinHex` at digits
// 17-24 when those are eight hex digits; `fileUin` receives the uin found in the last such
// line with an interval that begins "952" (untouched when there is none).
std::vector<PacketRow> parsePacketFile(const std::string& text, const std::string& uinHex,
                                       std::string* fileUin);
// The same a piece at a time: the rows of the lines at the front of `rest`, at most
// `maxRows`, taking those lines off `rest` (a long file is never held twice as rows).
std::vector<PacketRow> parsePacketLines(std::string_view& rest, std::size_t maxRows, const std::string& uinHex,
                                        std::string* fileUin);
// The file's text (UTF-8 inside the program) for these rows.
std::string packetFileText(const std::vector<PacketRow>& rows);

}  // namespace jc
