#pragma once
// The battle script notation, parsed once into steps and run by one interpreter.
//
//   E(k,id)   enter battle      95270000000B0001 + uin + 0000000000000009 k(2) id(8) 00000000
//   S         start battle      95270000000B0002 + uin + 000000000000000400000000
//   C         confirm the turn  95270000000B0006 + uin + 000000000000000400000000
//   R         refresh pet info  95270000000B000A + uin + 000000000000000400000000
//   Kp:s      pet p uses skill  95270000000B0003 + uin + 0000000000000006 01 0p 0000 s(4)
//   Wp>q      p brings in q     95270000000B0003 + uin + 0000000000000006 02 0p 0000000 q
//   F(h,t)    any frame         h(16) + uin + t (serial, body length, body; length checked)
//   "text"    status line pane 1
//
// After a frame token: "/" pauses the run's interval (read anew at each use), "·n" pauses n ms,
// no mark no pause. "[…]×n" repeats n times; "[…]≤n*" repeats at most n times and leaves once
// battleOver is set after a repetition; "[…]?" runs once unless battleOver is already set.
// Any hex field, count or pause may be a variable "{name}", bound when the script is run.
// On the real and scaled clocks a run keeps to the schedule its pauses make: a pause is
// shortened (never below half) by what earlier sleeps overslept, so pause observers there
// see the shortened values; on the virtual clock every pause is exactly as written.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jc {

// Counts and pauses (ms) go up to this; brackets nest at most kMaxScriptDepth deep.
inline constexpr int64_t kMaxScriptNumber = 100'000'000;
inline constexpr int kMaxScriptDepth = 16;

// A script that does not parse, or a variable that does not fit its field. `column` is the
// 1-based character position in the script text.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(std::size_t column, const std::string& message);
  std::size_t column() const { return column_; }
  const std::string& reason() const { return reason_; }

 private:
  std::size_t column_;
  std::string reason_;
};

using ScriptVars = std::map<std::string, std::string, std::less<>>;

namespace script_detail {
struct Node;
struct BoundNode;
}  // namespace script_detail

class BoundScript;

class Script {
 public:
  Script();
  // Throws ScriptError at the first fault.
  static Script parse(std::string_view text);

  const std::string& text() const { return text_; }
  // Names of the variables it refers to, sorted, each once.
  std::vector<std::string> variables() const;

  // Fills in the variables. Throws ScriptError (at the variable's column) when one is missing
  // or does not fit: hex fields need exactly their width of hex digits, positions 1-6, counts
  // and pauses a decimal number. Frames are built here, so a run only sends and pauses.
  BoundScript bind(const ScriptVars& vars = {}) const;

 private:
  std::string text_;
  std::shared_ptr<const std::vector<script_detail::Node>> steps_;
};

// How a run reaches the outside world; the defaults are the program's own.
struct ScriptRun {
  std::string uinHex;                  // spliced between head and tail of every frame
  std::function<int64_t()> interval;   // "/" pauses; null = 0
  std::function<void(std::string_view)> send;  // null = sendFrame
  std::function<void(int64_t)> pause;          // null = delayMs
  std::function<bool()> battleOver;            // null = the flag of the battle state handler
};

class BoundScript {
 public:
  BoundScript();
  // Sends and pauses, start to end.
  void run(const ScriptRun& how) const;
  // Number of frames and sum of fixed pauses when every repetition runs in full ("/" not
  // counted), saturating at their type's maximum; for sizing tests and benchmarks.
  std::size_t frameCount() const;
  int64_t fixedPauseMs() const;

 private:
  friend class Script;
  std::shared_ptr<const std::vector<script_detail::BoundNode>> steps_;
};

// Parse, bind and run in one go (binding errors throw before anything is sent).
void runScript(const Script& script, const ScriptRun& how, const ScriptVars& vars = {});

}  // namespace jc
