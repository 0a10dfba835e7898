/*
 * Runs activity step tables and checks them before they run. checkSteps walks a flat table once,
 * tracking open blocks and how many of them are ranges, and rejects bad paths, placeholders, frame
 * shapes and counts. runSteps hands the table to play, which walks it in order and recurses into
 * each repeat or range body, pushing each range's current number onto a stack that fill reads for
 * {k}, {k1} and {k2}. Requests go through webRequest, frames through sendFrame, and the stop
 * callback is polled before every step at every nesting level.
 */
#include "activities/steps.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/frames.h"
#include "core/session.h"
#include "core/text.h"
#include "session/chat_teleport.h"
#include "session/connection.h"
#include "session/login.h"
#include "session/web.h"
#include "shell/runtime.h"

namespace jc::act {

namespace {

// Repeats, waits and pauses are fixed game pacing; anything past these is a typo in a table.
constexpr int kMaxCount = 10000;
// One hour, in milliseconds; pauses are checked against it and waits are checked against it for
// each interval.
constexpr int kMaxPauseMs = 3'600'000;

// {k} is the innermost range's number, {k1} the one around it, {k2} the next.
int rangeLevel(std::string_view name) {
  // Level counts outward from the innermost open range: 0 is that range, 1 the one enclosing it, 2
  // the next; -1 means the name is not a range number.
  if (name == "k") return 0;
  if (name == "k1") return 1;
  if (name == "k2") return 2;
  return -1;
}

bool knownName(std::string_view name, int ranges) {
  // A range name is known only when that many ranges are open; {k1} needs at least two, so {k1}
  // inside a single range is refused.
  if (const int level = rangeLevel(name); level >= 0) return level < ranges;
  return name == "pass" || name == "token" || name == "angelKey" || name == "uin" || name == "skill" ||
         name == "item" || name == "index" || name == "label" || name == "game" || name == "id" ||
         name == "plot" || name == "uinHex" || name == "tokenHex" || name == "reward" || name == "task";
}

// Placeholders a frame tail may carry, with the hex width their value must have, so the
// tail's length field can be checked when the table is installed.
int frameFieldWidth(std::string_view name) {
  // A width of 0 for any other name, including {uin}, {token} and {k}, makes sampleTail reject the
  // tail.
  if (name == "skill") return 4;
  if (name == "item") return 1;
  if (name == "game") return 8;
  if (name == "plot") return 2;
  if (name == "uinHex") return 8;
  if (name == "tokenHex") return 88;
  return 0;
}

// The tail with each placeholder replaced by zeros of its width; empty when one is unknown.
std::optional<std::string> sampleTail(std::string_view tail) {
  // Example: "01{plot}ff" becomes "0100ff". An unknown or unclosed placeholder gives nullopt, not
  // a partly filled text.
  std::string out;
  std::size_t at = 0;
  for (std::size_t open = tail.find('{'); open != std::string_view::npos; open = tail.find('{', at)) {
    const std::size_t close = tail.find('}', open);
    if (close == std::string_view::npos) return std::nullopt;
    const int width = frameFieldWidth(tail.substr(open + 1, close - open - 1));
    if (width == 0) return std::nullopt;
    out.append(tail.substr(at, open - at));
    out.append(std::size_t(width), '0');
    at = close + 1;
  }
  out.append(tail.substr(at));
  return out;
}

// First unknown or misplaced placeholder in `text`, empty when all are fine.
std::string placeholderFault(std::string_view text, int ranges) {
  // The scan resumes just past each opening brace, so a name holding another '{' is still reported
  // through its own text.
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) return "unclosed {";
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (!knownName(name, ranges)) return "placeholder {" + std::string(name) + "}";
  }
  return {};
}

// Range names index from the end of ks, so with ks = {3, 7} {k} gives 7 and {k1} gives 3. A range
// name deeper than ks, or a name with no value, adds nothing. An unclosed '{' ends the scan and
// the rest is copied unchanged.
std::string fill(std::string_view text, const RunContext& context, const std::vector<int>& ks) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', at)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    const std::string name(text.substr(open + 1, close - open - 1));
    if (const int level = rangeLevel(name); level >= 0) {
      if (std::size_t(level) < ks.size()) out += std::to_string(ks[ks.size() - 1 - std::size_t(level)]);
    } else if (name == "uinHex") {
      // {uinHex}, {uin} and {angelKey} always come from the live session, never from context.vars,
      // so a run cannot override them.
      out += sessionState().session.read([](const Session& s) { return s.uinHex; });
    } else if (name == "angelKey" || name == "uin") {
      out += sessionState().session.read(
          [&](const Session& s) { return name == "uin" ? s.uin : s.angelKey; });
    } else if (auto it = context.vars.find(name); it != context.vars.end()) {
      out += it->second;
    }
    at = close + 1;
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

std::string tailText(Tail tail) {
  switch (tail) {
    case Tail::A: return skeyTail();
    case Tail::B: return skeyPlatformTail();
    case Tail::C: return skeyTwicePlatformTail();
    case Tail::U: return uinTail();
    case Tail::None: break;
  }
  return {};
}

std::string addressOf(std::string_view path, Tail tail, const RunContext& context,
                      const std::vector<int>& ks) {
  // The credential tail goes after the filled path, so placeholders inside the tail text are never
  // filled.
  return runtime().config.gameWeb + fill(path, context, ks) + tailText(tail);
}

void showCdata(const std::string& reply) {
  // Only the text between the first CDATA markers of the reply, converted to GBK, reaches the
  // status line.
  setStatus(textBetween(utf8ToGbk(reply), "<![CDATA[", "]]>"));
}

// Index of the End closing the block opened at `open`.
std::size_t blockEnd(Steps steps, std::size_t open) {
  // Nested repeats and ranges raise the depth, so an End belongs to the opening step only when the
  // depth falls back to zero.
  int depth = 0;
  for (std::size_t i = open; i < steps.size(); ++i) {
    if (steps[i].op == Op::Repeat || steps[i].op == Op::Range) ++depth;
    if (steps[i].op == Op::End && --depth == 0) return i;
  }
  return steps.size();
}

void play(Steps steps, RunContext& context, std::vector<int>& ks) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // A nested play also polls stop, so a stop request ends even a long repeat before its next
    // step.
    if (context.stop && context.stop()) return;
    const Step& s = steps[i];
    switch (s.op) {
      case Op::Get:
        showCdata(webRequest(addressOf(s.text, s.tail, context, ks)));
        break;
      case Op::Read: {
        const std::string reply = utf8ToGbk(webRequest(addressOf(s.text, s.tail, context, ks)));
        if (context.reader) context.reader(reply);
        break;
      }
      case Op::Post: {
        WebOptions options;
        options.method = "POST";
        options.body = fill(s.data, context, ks);
        showCdata(webRequest(addressOf(s.text, Tail::None, context, ks), options));
        break;
      }
      case Op::Frame: {
        // The head from the table, the session's uin in hex and the filled tail form one frame.
        const std::string uin = sessionState().session.read([](const Session& x) { return x.uinHex; });
        const std::string tail = fill(s.data, context, ks);
        // A value of the wrong width would make the frame disagree with its length field.
        const std::string fault = frameLengthFault(tail);
        // A bad tail is shown on the status line and leaves this call of play without sending the
        // frame.
        if (!fault.empty()) {
          setStatus(fault);
          return;
        }
        sendFrame(std::string(s.text) + uin + tail);
        if (s.n > 0) delayMs(s.n);
        break;
      }
      case Op::Pause:
        delayMs(s.n);
        break;
      case Op::Wait:
        for (int j = 0; j < s.n; ++j) delayMs(s.m);
        break;
      case Op::Message:
        setStatus(fill(s.text, context, ks));
        break;
      case Op::KeyFetch:
        fetchSessionKeys();
        break;
      case Op::Teleport:
        teleport(s.n);
        break;
      case Op::Repeat:
      case Op::Range: {
        const std::size_t close = blockEnd(steps, i);
        // The body runs from just after the opening step up to, but not including, its End.
        const Steps body = steps.subspan(i + 1, close - i - 1);
        if (s.op == Op::Repeat) {
          for (int j = 0; j < s.n; ++j) play(body, context, ks);
        } else {
          // Both bounds are inclusive: range(2, 4) plays the body three times, with k set to 2, 3
          // and 4.
          for (int k = s.n; k <= s.m; ++k) {
            ks.push_back(k);
            play(body, context, ks);
            ks.pop_back();
          }
        }
        // Jumping to the End skips the body, which has already run; an End reached here is
        // otherwise a no-op.
        i = close;
        break;
      }
      case Op::End:
        break;
    }
  }
}

}  // namespace

std::string checkSteps(Steps steps) {
  int depth = 0;
  std::vector<bool> ranges;  // open blocks, true for a range
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const std::string at = "step " + std::to_string(i + 1) + ": ";
    // Counting the open ranges gives the number of range levels a placeholder here may use.
    const int inRange = int(std::count(ranges.begin(), ranges.end(), true));
    const bool request = s.op == Op::Get || s.op == Op::Read;
    // Post is not counted as a request here, so a Post with a credential tail is refused too.
    if (!request && s.tail != Tail::None) return at + "credential tail on a step that is no request";
    switch (s.op) {
      case Op::Get:
      case Op::Read:
      case Op::Post: {
        if (s.text.substr(0, 1) != "/") return at + "path must start with /";
        std::string fault = placeholderFault(s.text, inRange);
        // The data text is checked too, which covers a Post body.
        if (fault.empty()) fault = placeholderFault(s.data, inRange);
        if (!fault.empty()) return at + fault;
        break;
      }
      case Op::Frame: {
        if (!isHexField(s.text, 16)) return at + "frame head is not 16 hex digits";
        const std::optional<std::string> sample = sampleTail(s.data);
        if (!sample) return at + "frame tail placeholder";
        // Zero-filling the placeholders lets the length check run on the tail before any real
        // value exists.
        const std::string fault = frameLengthFault(*sample);
        if (!fault.empty()) return at + fault;
        if (s.n < 0 || s.n > kMaxPauseMs) return at + "pause out of range";
        break;
      }
      case Op::Pause:
        if (s.n < 0 || s.n > kMaxPauseMs) return at + "pause out of range";
        break;
      case Op::Wait:
        if (s.n < 1 || s.n > kMaxCount || s.m < 0 || s.m > kMaxPauseMs) return at + "wait out of range";
        break;
      case Op::Message: {
        const std::string fault = placeholderFault(s.text, inRange);
        if (!fault.empty()) return at + fault;
        break;
      }
      case Op::KeyFetch:
        break;
      case Op::Teleport:
        if (s.n <= 0) return at + "no map";
        break;
      case Op::Repeat:
        if (s.n < 1 || s.n > kMaxCount) return at + "repeat count out of range";
        ++depth;
        ranges.push_back(false);
        break;
      case Op::Range:
        // The span check caps a range at kMaxCount values: range(1, 10000) is accepted, range(0,
        // 10000) is not.
        if (s.n < 0 || s.m < s.n || s.m - s.n >= kMaxCount) return at + "range out of order";
        ++depth;
        ranges.push_back(true);
        break;
      case Op::End:
        if (depth == 0) return at + "end without a block";
        --depth;
        ranges.pop_back();
        break;
    }
  }
  if (depth != 0) return "block not closed";
  return {};
}

void requireSound(std::string_view name, Steps steps) {
  const std::string fault = checkSteps(steps);
  // The message begins with the table's name, then the step number, counted from 1.
  if (!fault.empty()) throw std::logic_error(std::string(name) + ": " + fault);
}

void runSteps(Steps steps, RunContext& context) {
  // A fresh, empty range stack for each run.
  std::vector<int> ks;
  play(steps, context, ks);
}

void runSteps(Steps steps) {
  RunContext context;
  runSteps(steps, context);
}

int typedCount(std::string_view text) {
  int n = 0;
  // from_chars reads only leading digits, with an optional minus sign: "12ab" gives 12, "ab" gives
  // 0, and a value too large for an int gives 0.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc{} ? n : 0;
}

std::string requestUrl(const Step& step, const RunContext& context) {
  // No range is open here, so {k} and its outer levels are filled with nothing.
  return addressOf(step.text, step.tail, context, {});
}

}  // namespace jc::act
