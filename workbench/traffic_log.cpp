/*
 * Records every frame, web request and protocol note that reaches the connection taps in a bounded
 * in-memory log, and turns entries back into readable rows only when they are read. add() builds
 * each entry through recordedEntry(), which masks credentials. It stamps the entry with the
 * wall-clock time and a sequence number under the log's mutex, then evicts the oldest entries past
 * the count or byte cap. Readers page through the log by sequence number with since(). While
 * tracing, each new entry is also queued under the same lock for a writer thread, which formats
 * batches with describeTraffic() and appends them to a file.
 */
#include "workbench/traffic_log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/codec.h"
#include "core/frames.h"
#include "core/files.h"
#include "core/session.h"
#include "session/traffic.h"
#include "workbench/packet_file.h"

namespace jc {

namespace {

// Frame layout in hex digits: head 0-15, command 8-15, uin 16-23, serial 24-31, length 32-39.
constexpr std::size_t kBodyAt = 40;

struct CommandName {
  std::string_view command;  // digits 9-16
  char direction;            // 'S', 'R' or '*' for both
  std::string_view name;
};

// What the program sends and what it recognises; sent frames are first named by the packet
// list's own classification.
constexpr std::array<CommandName, 30> kNames{{
    {"00030001", 'S', "登录请求"},       {"00030001", 'R', "登录回复"},
    {"00010002", 'R', "登录回复(转发)"}, {"00030004", 'S', "地图瞬移"},
    {"00030004", 'R', "地图移动"},       {"00030015", 'S', "请求人物信息"},
    {"00030015", 'R', "人物信息"},       {"00030033", 'S', "刷新在线时间"},
    {"00030033", 'R', "在线时间"},       {"0003008D", 'S', "时间定格"},
    {"00032457", '*', "喊话"},           {"00030024", 'R', "迷之岛公告"},
    {"000B0069", 'S', "打开背包"},       {"000B0069", 'R', "宠物背包"},
    {"000B0067", 'S', "打开仓库"},       {"000B0067", 'R', "仓库列表"},
    {"000B0012", 'S', "查看仓库宠物"},   {"000B0012", 'R', "仓库宠物"},
    {"000B000D", 'S', "请求技能列表"},   {"000B000D", 'R', "技能列表"},
    {"000B000E", 'S', "替换技能"},       {"000B0013", 'S', "带走宠物"},
    {"000B0015", 'S', "放生宠物"},       {"000B0052", 'S', "锻炼宠物"},
    {"000B0001", 'R', "进入战斗"},       {"000B0002", 'R', "战斗开始"},
    {"000B0004", 'R', "战斗结果"},       {"000F0001", 'R', "场景进入战斗"},
    {"000F0002", 'R', "场景战斗开始"},   {"000F0004", 'R', "场景怪物"},
}};

enum class As { Decimal, Gbk, Secret };
struct Field {
  std::string_view command;
  char direction;
  std::string_view name;
  std::size_t at;      // digits from the body's start
  std::size_t digits;  // 0: to the end
  As as;
};

// The fields the program reads or writes, by their place in the body.
constexpr std::array<Field, 9> kFields{{
    {"00030001", 'S', "服务器", 0, 4, As::Decimal},
    {"00030001", 'S', "密钥", 4, 0, As::Secret},
    {"00030001", 'R', "服务器", 12, 4, As::Decimal},
    {"00030001", 'R', "名称", 32, 28, As::Gbk},
    {"00030004", 'S', "当前地图", 0, 4, As::Decimal},
    {"00030004", 'S', "目标地图", 4, 4, As::Decimal},
    {"00030015", 'S', "QQ", 0, 8, As::Decimal},
    {"00030015", 'R', "名称", 20, 28, As::Gbk},
    {"00030015", 'R', "岚朵贝", 113, 7, As::Decimal},
}};

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Where a recorded log-in frame's key starts: its digits are kept as '*'.
constexpr std::size_t kMaskedFrom = 44;

// Hex digits throughout (past the log-in frame's server number '*' too, where its key was
// masked as it was recorded), the magic and a whole header. A sent row may hold any text (the
// sender sends what the list holds): cut at digit positions it could split a character, so
// it is shown whole, as text that is no frame.
bool isFrame(std::string_view hex) {
  if (hex.size() < kBodyAt || hex.substr(0, 4) != "9527") return false;
  // A sent log-in frame's key begins after its 4-digit server number, at 40 + 4 = 44, and that is
  // the only place where '*' is accepted.
  for (std::size_t i = 0; i < hex.size(); ++i)
    if (!hexDigit(hex[i]) && !(hex[i] == '*' && i >= kMaskedFrom)) return false;
  return true;
}

std::string decimal(std::string_view hexDigits) { return convertRadix(hexDigits, 16, 10); }

// Names each known field of this frame's command and direction, and shows the digits between
// fields in brackets. For example, a received log-in frame shows body digits 0-11 as "[…]", then
// 服务器 from digits 12-15, then the gap up to digit 32 in brackets, then 名称, then any remaining
// digits.
std::string bodyFields(char direction, std::string_view hex) {
  const std::string_view command = hex.substr(8, 8);
  const std::string_view body = hex.substr(kBodyAt);
  std::string out;
  std::size_t covered = 0;
  auto separate = [&out] {
    if (!out.empty()) out.push_back(' ');
  };
  auto rest = [&](std::size_t upTo) {
    if (upTo <= covered) return;
    separate();
    out.append("[").append(body.substr(covered, upTo - covered)).append("]");
  };
  for (const Field& f : kFields) {
    // A field that starts past the end of a kept (possibly cut) body is skipped; one that runs
    // past the end is shortened to the digits that are there.
    if (f.command != command || f.direction != direction || f.at < covered || f.at >= body.size()) continue;
    // A width of 0 takes the rest of the body, as for the key of a sent log-in frame.
    const std::size_t n = f.digits == 0 ? body.size() - f.at : std::min(f.digits, body.size() - f.at);
    rest(f.at);
    const std::string_view v = body.substr(f.at, n);
    // Secret fields always show "***", whatever their digits hold.
    const std::string value = f.as == As::Secret ? "***" : f.as == As::Gbk ? readGbkName(v) : decimal(v);
    separate();
    out.append(f.name).append("=").append(value);
    covered = f.at + n;
  }
  rest(body.size());
  return out;
}

std::string localTime(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  // The milliseconds come from the raw value, so 1234567 ms gives a time ending in ".567".
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
  return buf;
}

// Path and query of a URL, without scheme and host.
std::string pathOf(std::string_view url) {
  std::size_t from = url.find("://");
  from = from == std::string_view::npos ? 0 : from + 3;
  const std::size_t slash = url.find('/', from);
  return slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
}

// Big pages count too: the oldest entries go once the texts pass this many bytes.
constexpr std::size_t kTrafficBytes = 64u << 20;

struct Log {
  std::mutex mutex;
  std::deque<TrafficEntry> entries;
  std::size_t bytes = 0;
  std::uint64_t nextSeq = 1;
};
Log& log() {
  // The log is allocated once and never deleted, so it stays valid for calls made while statics
  // are being destroyed.
  static Log* l = new Log;
  return *l;
}

struct Trace {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<TrafficEntry> queue;
  std::ofstream file;
  std::thread writer;
  bool stopping = false;
};
Trace& trace() {
  static Trace* t = new Trace;
  return *t;
}
// add() reads this flag without the trace mutex, and stopTrace clears it before taking that mutex.
std::atomic<bool> g_tracing{false};

void writeLines(Trace& t) {
  std::unique_lock lock(t.mutex);
  for (;;) {
    // The thread wakes for queued entries or for a stop. It swaps out the whole queue, so
    // formatting and file writes run without the lock and add() never waits on the disk.
    t.wake.wait(lock, [&] { return t.stopping || !t.queue.empty(); });
    std::deque<TrafficEntry> batch;
    batch.swap(t.queue);
    const bool last = t.stopping;
    lock.unlock();
    for (const TrafficEntry& e : batch) {
      const TrafficRow r = describeTraffic(e);
      t.file << r.time << '\t' << r.direction << '\t' << r.command << '\t' << r.uin << '\t' << r.serial << '\t'
             << r.length << '\t' << r.fields << '\n';
    }
    t.file.flush();
    lock.lock();
    // After a stop, the loop returns only when the queue is empty after the last batch, so entries
    // queued before the stop are written first.
    if (last && t.queue.empty()) return;
  }
}

void add(char direction, std::string_view text) {
  TrafficEntry e = recordedEntry(direction, text);
  e.atMs = std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count();
  {
    Log& l = log();
    std::lock_guard lock(l.mutex);
    // Sequence numbers are assigned, and the trace queue is filled, under the log mutex, so the
    // log and the trace file hold entries in the same order. The locks are always taken log first,
    // then trace; writeLines takes only the trace mutex.
    e.seq = l.nextSeq++;
    if (g_tracing) {
      std::lock_guard tl(trace().mutex);
      trace().queue.push_back(e);
      trace().wake.notify_one();
    }
    l.bytes += e.text.size();
    l.entries.push_back(std::move(e));
    // Both caps evict from the front, and the byte cap always keeps at least the newest entry.
    while (l.entries.size() > kTrafficCapacity || (l.bytes > kTrafficBytes && l.entries.size() > 1)) {
      l.bytes -= l.entries.front().text.size();
      l.entries.pop_front();
    }
  }
}

}  // namespace

std::string trafficCommandName(char direction, std::string_view hex) {
  if (direction == 'W') return "网页";
  if (direction == 'N') return "协议不符";
  // This is checked before isFrame, which would otherwise report the gateway header as no frame.
  if (hex.substr(0, 8) == "7467775F") return "网关头";  // "tgw_": the gateway's header
  if (!isFrame(hex)) return "未成帧";
  if (direction == 'S') {
    // For sent frames, the packet list's own label wins unless it is "未知封包" or "空包"; in those
    // cases the table decides.
    const std::string label = classifyPacket(std::string(hex));
    if (label != "未知封包" && label != "空包") return label;
  }
  const std::string_view command = hex.substr(8, 8);
  for (const CommandName& n : kNames)
    if (n.command == command && (n.direction == direction || n.direction == '*')) return std::string(n.name);
  return "未知";
}

TrafficRow describeTraffic(const TrafficEntry& e) {
  TrafficRow r;
  r.time = localTime(e.atMs);
  // Any letter other than S, R or N reads as 网页.
  r.direction = e.direction == 'S' ? "发送" : e.direction == 'R' ? "接收" : e.direction == 'N' ? "协议" : "网页";
  if (e.direction == 'N') {
    r.command = "协议不符";
    r.fields = e.text;
    return r;
  }
  if (e.direction == 'W') {  // "METHOD path status"
    const std::size_t space = e.text.find(' ');
    r.command = e.text.substr(0, space);
    // For example, "GET /x 200" gives the command "GET" and the fields "/x 200".
    r.fields = space == std::string::npos ? "" : e.text.substr(space + 1);
    if (e.cut()) r.fields += "…";
    return r;
  }
  const std::string more = e.cut() ? "…(共" + std::to_string(e.size) + "位)" : "";
  r.command = trafficCommandName(e.direction, e.text);
  if (!isFrame(e.text)) {
    r.fields = "[" + e.text + "]" + more;
    return r;
  }
  const std::string_view hex = e.text;
  r.uin = decimal(hex.substr(16, 8));
  r.serial = std::string(hex.substr(24, 8));
  r.length = decimal(hex.substr(32, 8));
  // The full size is used rather than the kept text's length, so a frame cut at 4096 digits still
  // checks its length. For example, 56 digits give (56 − 40) / 2 = 8 bytes, and a header that says
  // 8 adds no "(实际…)" note; an odd digit count always adds one.
  const std::size_t size = std::max(e.size, hex.size());
  const std::string actual = std::to_string((size - kBodyAt) / 2);
  if (r.length != actual || size % 2 != 0) r.length += "(实际" + actual + ")";
  r.fields = bodyFields(e.direction, hex) + more;
  return r;
}

TrafficEntry recordedEntry(char direction, std::string_view whole) {
  TrafficEntry e;
  e.direction = direction;
  e.size = whole.size();
  // Web texts and protocol notes are never treated as frames, even when they look like hex.
  const bool frame = direction != 'W' && direction != 'N' && isFrame(whole);
  // A frame's head is all that is read of it: only what is kept is copied.
  std::string text(frame ? whole.substr(0, kTrafficKeptText) : whole);
  // Masking with '*' keeps the text's length, so a row's digit count and length check still match
  // the frame.
  if (frame && direction == 'S' && whole.substr(8, 8) == "00030001" && text.size() > kMaskedFrom)
    std::fill(text.begin() + kMaskedFrom, text.end(), '*');  // the session key after the server
  if (!frame) {
    text = maskCredentials(std::move(text));
    // The size becomes the masked length, because "***" changes it, so a cut is measured against
    // the masked text.
    e.size = text.size();
    if (text.size() > kTrafficKeptText) {
      std::size_t cut = kTrafficKeptText;  // never inside a character
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      text.resize(cut);
    }
  }
  text.shrink_to_fit();
  e.text = std::move(text);
  return e;
}

std::string maskCredentials(std::string text) {
  const Session s = sessionState().session.get();
  for (const std::string* secret : {&s.skey, &s.angelKey, &s.angelKeyHex}) {
    // Values shorter than 4 characters are skipped. The search resumes 3 past each hit, just after
    // the inserted "***".
    if (secret->size() < 4) continue;
    for (std::size_t at = text.find(*secret); at != std::string::npos; at = text.find(*secret, at + 3))
      text.replace(at, secret->size(), "***");
  }
  for (std::string_view name : {"skey=", "unkown=", "angel_key=", "p_skey="}) {
    // For example, "a=1&skey=abc&b=2" becomes "a=1&skey=***&b=2". A value runs to the next '&',
    // space, tab or the end of the text, and an empty value is left as it is.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      // Only a parameter: "p_skey=" holds "skey=" too.
      const std::size_t from = at + name.size();
      const std::size_t to = std::min(text.find_first_of("& \t", from), text.size());
      if (to > from && text.compare(from, to - from, "***") != 0) text.replace(from, to - from, "***");
    }
  }
  return text;
}

namespace traffic {

void start() {
  static std::once_flag once;
  // The taps are installed only once, however many times start() or traceTo() is called.
  std::call_once(once, [] {
    addFrameTap([](Direction d, std::string_view hex) {
      // Any direction other than Sent or Received is recorded as a protocol note.
      add(d == Direction::Sent ? 'S' : d == Direction::Received ? 'R' : 'N', hex);
    });
    setWebTap([](std::string_view method, std::string_view url, int status) { recordWeb(method, url, status); });
  });
}

void recordWeb(std::string_view method, std::string_view url, int status) {
  // An empty method is recorded as GET.
  add('W', std::string(method.empty() ? "GET" : method) + " " + pathOf(url) + " " + std::to_string(status));
}

std::vector<TrafficEntry> since(std::uint64_t afterSeq, std::size_t max) {
  Log& l = log();
  std::lock_guard lock(l.mutex);
  std::vector<TrafficEntry> out;
  // The binary search relies on the deque being in ascending seq order, which holds because seqs
  // are assigned and entries pushed to the back under one lock. An afterSeq of 0 starts from the
  // oldest kept entry.
  auto it = std::upper_bound(l.entries.begin(), l.entries.end(), afterSeq,
                             [](std::uint64_t seq, const TrafficEntry& e) { return seq < e.seq; });
  for (; it != l.entries.end() && out.size() < max; ++it) out.push_back(*it);
  return out;
}

std::size_t keptBytes() {
  Log& l = log();
  std::lock_guard lock(l.mutex);
  return l.bytes;
}

std::uint64_t lastSeq() {
  Log& l = log();
  std::lock_guard lock(l.mutex);
  // This is 0 before any entry. clear() leaves nextSeq as it is, so sequence numbers keep rising
  // and a reader's afterSeq stays meaningful after a clear.
  return l.nextSeq - 1;
}

void clear() {
  Log& l = log();
  std::lock_guard lock(l.mutex);
  l.entries.clear();
  l.bytes = 0;
}

bool traceTo(const std::string& path) {
  // Any earlier trace is drained and closed first, so only one writer thread runs at a time.
  stopTrace();
  Trace& t = trace();
  {
    std::lock_guard lock(t.mutex);
    // The player's traffic: readable by him alone, like the icon cache, also when the file
    // was there before with wider rights.
    if (!makePrivateFile(path, true)) return false;
    t.file.open(path, std::ios::binary | std::ios::app);
    if (!t.file) return false;
    t.stopping = false;
  }
  // The writer starts before the flag is set, so every queued entry has a consumer; start() then
  // makes sure the taps are installed.
  t.writer = std::thread([&t] { writeLines(t); });
  g_tracing = true;
  start();
  return true;
}

void stopTrace() {
  Trace& t = trace();
  // The flag is cleared first, so add() stops queueing before the writer is told to drain.
  g_tracing = false;
  {
    std::lock_guard lock(t.mutex);
    t.stopping = true;
    t.wake.notify_one();
  }
  if (t.writer.joinable()) t.writer.join();
  std::lock_guard lock(t.mutex);
  if (t.file.is_open()) t.file.close();
  // The queue is emptied, so a later traceTo starts with no earlier entries.
  t.queue.clear();
}

}  // namespace traffic

}  // namespace jc
