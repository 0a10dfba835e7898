#pragma once
// The traffic inspector's record: every frame sent and received and every web request, the
// last 100,000 of them and at most 64 MB, read back as rows with the fields the program knows.
// Credentials are masked as an entry is recorded, so no key is ever kept in clear; a text keeps
// at most its first 4 KB (with its real length).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jc {

inline constexpr std::size_t kTrafficCapacity = 100000;
inline constexpr std::size_t kTrafficKeptText = 4096;

struct TrafficEntry {
  std::uint64_t seq = 0;
  std::int64_t atMs = 0;  // wall clock, ms since the epoch
  char direction = 'S';   // 'S' sent, 'R' received, 'W' web request, 'N' protocol note
  std::string text;       // frame hex; web: "METHOD url status"; masked, cut at kTrafficKeptText
  std::size_t size = 0;   // the whole text's length
  bool cut() const { return size > text.size(); }
};

// One entry as the window and the trace file show it.
struct TrafficRow {
  std::string time;       // "HH:MM:SS.mmm", local
  std::string direction;  // 发送 / 接收 / 网页 / 协议
  std::string command;    // name from the program's frame tables, or 未知; a request's method
  std::string uin;        // decimal
  std::string serial;     // 8 hex digits
  std::string length;     // body length field, decimal; "N(实际M)" when the bytes disagree
  std::string fields;     // known fields "名=值", the rest as hex in brackets
};

// The name of a frame's command for its direction; 未知 when the program has no name for it.
std::string trafficCommandName(char direction, std::string_view hex);
TrafficRow describeTraffic(const TrafficEntry& entry);

// The session's skey and angel key, and the values of skey=, unkown=, angel_key=, p_skey=
// parameters, replaced by "***".
std::string maskCredentials(std::string text);
// What the record keeps of a text: the credentials masked (the key of a log-in frame as '*'
// digits, so its length still reads), at most the first kTrafficKeptText characters.
TrafficEntry recordedEntry(char direction, std::string_view text);

namespace traffic {

// Starts recording (taps the connection; once). Cheap on the sender's and the GUI thread: an
// entry is stored as it came, described only when read.
void start();
void recordWeb(std::string_view method, std::string_view url, int status);
// Entries after `afterSeq` (0: from the oldest kept), oldest first, at most `max`.
std::vector<TrafficEntry> since(std::uint64_t afterSeq, std::size_t max = kTrafficCapacity);
std::uint64_t lastSeq();
// Bytes of text the record holds now (at most 64 MB).
std::size_t keptBytes();
void clear();

// Appends every entry from now on to `path` as a line of tab-separated columns, written by a
// thread of its own. False when the file cannot be opened.
bool traceTo(const std::string& path);
// Writes what is queued and closes the file (shutdown, tests).
void stopTrace();

}  // namespace traffic

}  // namespace jc
