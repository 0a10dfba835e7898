#include "workbench/sender.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "battle/heals.h"
#include "battle/loop.h"
#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "core/text.h"
#include "session/connection.h"
#include "session/login.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "workbench/gbk_url.h"
#include "workbench/packet_list.h"
#include "workbench/recording.h"
#include "workbench/reply_wait.h"
#include "workbench/workbench.h"

namespace jc {

namespace {

constexpr const char* kStart = "开始发送封包";
constexpr const char* kStop = "停止发送封包";
constexpr const char* kPasses = "发送封包次数";
constexpr const char* kInterval = "发送封包间隔";

constexpr std::string_view kSkillMark = "使用技能";
constexpr std::string_view kWebMark = "网页代码";
constexpr std::string_view kLatestMark = "网页最新代码";
constexpr std::string_view kLoopStart = "开始循环";
constexpr std::string_view kLoopEnd = "结束循环";
constexpr std::string_view kLoopWord = "循环";
constexpr std::string_view kFrameMark = "9527";
constexpr std::string_view kUnkown = "&unkown=";
constexpr std::size_t kMaxWebBytes = 999;
constexpr int64_t kAfterWebMs = 50;
// How often a wait row looks at the stop button and its time-out.
constexpr int64_t kWaitStepMs = 50;

bool has(std::string_view text, std::string_view mark) { return text.find(mark) != std::string_view::npos; }

std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Byte offset after the first `chars` characters.
std::size_t skipChars(std::string_view text, std::size_t chars) {
  std::size_t at = 0;
  for (; chars > 0 && at < text.size(); --chars) at += utf8Length(static_cast<unsigned char>(text[at]));
  return std::min(at, text.size());
}

std::size_t charCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); at += utf8Length(static_cast<unsigned char>(text[at]))) ++n;
  return n;
}

// The text after a web row's prefix. The prefix is cut as text; a row that holds it further
// in loses as many characters from its start as the prefix has.
std::string_view afterPrefix(std::string_view text, std::string_view prefix) {
  if (text.starts_with(prefix)) return text.substr(prefix.size());
  return text.substr(skipChars(text, charCount(prefix)));
}

// The longest start of `text` that takes at most `maxBytes` in GBK, whole characters only.
std::string_view withinGbkBytes(std::string_view text, std::size_t maxBytes) {
  const std::string gbk = utf8ToGbkBytes(text);
  if (gbk.size() <= maxBytes) return text;
  // One character is one GBK unit: a byte below 0x80, else a lead byte and its trail byte.
  std::size_t bytes = 0, chars = 0;
  while (bytes < gbk.size()) {
    const std::size_t unit = static_cast<unsigned char>(gbk[bytes]) < 0x80 ? 1 : 2;
    if (bytes + unit > maxBytes) break;
    bytes += unit;
    ++chars;
  }
  return text.substr(0, skipChars(text, chars));
}

bool stopRequested() { return !mainForm().enabled(kStop); }

void setRunning(bool running) {
  Form& main = mainForm();
  main.setEnabled(kStart, !running);
  main.setEnabled(kPasses, !running);
  main.setEnabled(kInterval, !running);
  main.setEnabled(kStop, running);
}

// The count of "开始循环N": the number after the first "循环", up to the first "-".
int loopSteps(std::string_view marker) {
  const std::size_t at = marker.find(kLoopWord);
  if (at == std::string_view::npos) return 0;
  std::string_view count = marker.substr(at + kLoopWord.size());
  count = count.substr(0, count.find('-'));
  return std::clamp(leadingInt(count), 0, kMaxEditNumber);
}

std::string playerUinHex() {
  return sessionState().session.read([](const Session& s) { return s.uinHex; });
}

std::string malformedWaitRow(int row) {
  return "第" + std::to_string(row) + "行等待回复有误,应为:等待回复 16位封包头 [超时毫秒]";
}

class SenderRun {
 public:
  explicit SenderRun(std::string skill) : skill_(std::move(skill)) {}

  void run() {
    rows_ = packets::count();
    // Listening starts before the first frame goes out, so no reply can slip past.
    for (int r = 0; r < rows_ && !watch_; ++r)
      if (isWaitRow(packets::text(r)))
        watch_ = std::make_unique<ReplyWatch>(playerUinHex());
    fetchSessionKeys();
    if (stopRequested()) return;
    const int passes = controlInt(kPasses);
    for (int i = 1; i <= passes; ++i) {
      for (int j = 1; j <= rows_; ++j) {
        mainRow(i, j);
        if (over()) return;
      }
    }
  }

  // Set when a row ends the run (a wait that timed out or was edited into nonsense): the
  // last status.
  const std::string& endStatus() const { return endStatus_; }

 private:
  std::string rowText(int row) const { return replacePairs(packets::text(row - 1), {{std::string(kSkillMark), skill_}}); }

  // The row's own interval, else the global one; non-numeric text is 0 ms.
  static int64_t rowWaitMs(int row) {
    std::string text = packets::interval(row - 1);
    if (text.empty()) text = mainForm().text(kInterval);
    return std::clamp(leadingInt(text), 0, kMaxEditNumber);
  }

  void wait(int64_t ms) { schedule_.delay(ms); }

  bool over() const { return !endStatus_.empty() || stopRequested(); }

  // False when the frame could not go out and the run ends here.
  bool send(const std::string& text) {
    // Frames given to a closed connection are lost: the run ends saying why, not as if it
    // had gone through.
    if (!gameConnected()) {
      endStatus_ = kSenderLostConnection;
      return false;
    }
    if (watch_) watch_->mark();
    sendFrame(text);
    return true;
  }

  // Pauses until the row's reply has been heard since the last frame sent; false when the
  // run ends here instead (stopped, or timed out).
  bool waitRow(int row, const std::string& text) {
    // Checked at the click, but the list may be edited while it runs.
    const std::optional<WaitRow> parsed = parseWaitRow(text);
    if (!parsed) {
      endStatus_ = malformedWaitRow(row) + ",已停止发送";
      return false;
    }
    if (!watch_) watch_ = std::make_unique<ReplyWatch>(playerUinHex());
    const WaitRow& w = *parsed;
    setStatus("第" + std::to_string(row) + "行正在等待回复" + w.head);
    const int64_t start = clock().nowMs();
    while (!watch_->take(w.head)) {
      if (stopRequested()) return false;
      const int64_t waited = clock().nowMs() - start;
      if (w.timeout && waited >= *w.timeout) {
        endStatus_ = "第" + std::to_string(row) + "行等待回复超时,已停止发送";
        return false;
      }
      const int64_t step = w.timeout ? std::min(kWaitStepMs, *w.timeout - waited) : kWaitStepMs;
      // The virtual clock moves on by the pause itself; on the others a reply ends it early.
      if (clock().mode() == Clock::Mode::Virtual)
        wait(step);
      else
        watch_->waitFor(clock().realMs(step));
    }
    // Waiting for the server is not a pause the next rows should make up.
    schedule_.restart();
    return true;
  }

  // Sends the request of a web row and keeps the CDATA text of its answer.
  void webRow(const std::string& text, bool latest, bool innerLoop) {
    if (latest) fetchSessionKeys();
    const DeploymentConfig& config = runtime().config;
    const std::string reply = webRequest((latest ? config.gameWeb2 : config.gameWeb) + webRowTarget(text, latest, innerLoop));
    returned_ = textBetween(utf8ToGbk(reply), "<![CDATA[", "]]>");
    // The call's own time is not a pause to make up.
    schedule_.restart();
    wait(kAfterWebMs);
  }

  // The tests are independent: a text matching several is handled by each, in this order.
  void mainRow(int i, int j) {
    const std::string text = rowText(j);
    setStatus("正在发送第" + std::to_string(i) + "次第" + std::to_string(j) + "个封包" + returned_);
    returned_.clear();
    // A wait row names a frame head; it must not also be sent as one.
    if (isWaitRow(text)) {
      waitRow(j, text);
      return;
    }
    if (text.empty()) wait(rowWaitMs(j));
    if (has(text, kWebMark)) webRow(text, false, false);
    if (has(text, kLatestMark)) webRow(text, true, false);
    if (has(text, kFrameMark)) {
      if (send(text)) wait(rowWaitMs(j));
    }
    if (has(text, kLoopStart)) innerLoop(i, j, text);
  }

  // K counts row steps from the marker's row; the end marker goes back to the marker.
  void innerLoop(int i, int j, const std::string& marker) {
    const int steps = loopSteps(marker);
    int p = j;
    for (int k = 1; k <= steps; ++k) {
      const std::string text = rowText(p);
      setStatus("正在发送第" + std::to_string(i) + "次第" + std::to_string(j) + "次内置循环第" + std::to_string(k) +
                "个封包");
      if (isWaitRow(text)) {
        if (!waitRow(p, text)) return;
      } else {
        if (text.empty()) wait(rowWaitMs(p));
        if (has(text, kWebMark)) webRow(text, false, true);
        if (has(text, kLatestMark)) webRow(text, true, true);
        if (has(text, kFrameMark)) {
          if (send(text)) wait(rowWaitMs(p));
        }
      }
      if (over()) return;
      p = has(text, kLoopEnd) ? j : p + 1;
    }
  }

  std::string skill_;
  int rows_ = 0;
  std::string returned_;  // shown once at the end of the next main-pass status
  PauseSchedule schedule_;
  std::unique_ptr<ReplyWatch> watch_;  // only for a list with wait rows
  std::string endStatus_;
};

bool usesSkill() {
  const int rows = packets::count();
  for (int r = 0; r < rows; ++r)
    if (has(packets::text(r), kSkillMark)) return true;
  return false;
}

// The first malformed wait row's refusal; empty when there is none.
std::string firstMalformedWaitRow() {
  const int rows = packets::count();
  for (int r = 0; r < rows; ++r) {
    const std::string text = packets::text(r);
    if (isWaitRow(text) && !parseWaitRow(text)) return malformedWaitRow(r + 1) + ",未发送";
  }
  return {};
}

}  // namespace

std::string webRowTarget(std::string_view text, bool latest, bool innerLoop) {
  std::string rest(withinGbkBytes(afterPrefix(text, latest ? kLatestMark : kWebMark), kMaxWebBytes));
  const std::size_t at = rest.find(kUnkown);
  if (at != std::string::npos) {
    rest.resize(at + 1);
    rest += "unkown=" + (innerLoop ? skeyTail() : skeyPlatformTail());
  } else {
    rest += uinTail();
  }
  return gbkEscaped(std::string(latest ? "/fcgi-bin/" : "/cgi-bin/") + rest);
}

void startPacketSender() {
  // A second click that reached the handler before the button showed as disabled.
  if (!mainForm().enabled(kStart)) return;
  if (packets::count() == 0) {
    messageBox("无封包");
    return;
  }
  if (const std::string refusal = firstMalformedWaitRow(); !refusal.empty()) {
    setStatus(refusal);
    return;
  }
  std::string skill = chosenSkillCode();
  // A short or odd code spliced into a frame would misframe everything after it.
  if (usesSkill())
    if (const auto refused = skillRefusal(skill)) {
      setStatus(refused->status);
      return;
    }
  setRunning(true);
  startWorker([skill = std::move(skill)] { runPacketSender(skill); });
}

void runPacketSender(const std::string& skillCode) {
  // A replay's frames are rows of this list already: recording them would copy the list into
  // itself, and a many-pass run would grow it without end.
  NotRecorded notRecorded;
  std::exception_ptr failure;
  std::string last = "发送封包已经停止";
  try {
    SenderRun run(skillCode);
    run.run();
    if (!run.endStatus().empty()) last = run.endStatus();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) setStatus(last);
  // The last word is written before the controls come back, so a run restarted at once keeps
  // its own status; a failure is shown by the worker after them.
  setRunning(false);
  if (failure) std::rethrow_exception(failure);
}

void installSender(Runtime& rt) {
  rt.events.on(kMainForm, kStart, EventKind::Click, [](const Event&) { startPacketSender(); });
  rt.events.on(kMainForm, kStop, EventKind::Click,
               [](const Event&) { requestStop(kStop, "正在停止发送封包,请稍后..."); });
}

}  // namespace jc
