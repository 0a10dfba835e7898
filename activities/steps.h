#pragma once
// Activities as compiled tables of steps, played by one runner. A table is flat: a repeat or
// a range opens a block that its `end()` closes. Texts may carry placeholders filled when the
// step runs: {k} (the innermost range's number; {k1}, {k2} the ranges around it), {pass},
// {token}, {angelKey}, {uin}, and the run's own {skill}, {item}, {index}, {label}, {game},
// {id}, {plot}, {tokenHex}, {reward} (a dig's reward string) and {task} (the treasure hunter's
// task id). Frame tails take only {skill} (4 hex digits), {item} (1), {game} (8), {plot} (2),
// {uinHex} (8) and {tokenHex} (88); a filled tail that misses its length field is not sent.
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace jc::act {

// Credential tails of the game's CGI addresses (see session/web.h).
enum class Tail : unsigned char { None, A, B, C, U };

enum class Op : unsigned char {
  Get,       // request, its CDATA text shown on the status line
  Read,      // request, its reply handed to the run's reader
  Post,      // form POST, its CDATA text shown
  Frame,     // head + uin + tail, then a pause
  Pause,     // one pause
  Wait,      // n pauses of m ms
  Message,   // status text
  KeyFetch,  // renew the session keys
  Teleport,  // to map n
  Repeat,    // n times the block up to its end
  Range,     // the block for k = n .. m
  End,
};

struct Step {
  Op op;
  std::string_view text{};  // Get/Read/Post: path and query; Frame: head; Message: text
  std::string_view data{};  // Frame: tail; Post: form body
  Tail tail = Tail::None;
  int n = 0;  // Frame/Pause: ms after; Wait/Repeat: count; Range: first k; Teleport: map id
  int m = 0;  // Wait: ms each; Range: last k
};

constexpr Step get(std::string_view path, Tail tail) { return {Op::Get, path, {}, tail}; }
constexpr Step read(std::string_view path, Tail tail) { return {Op::Read, path, {}, tail}; }
constexpr Step post(std::string_view path, std::string_view body) { return {Op::Post, path, body}; }
constexpr Step frame(std::string_view head, std::string_view tail, int pauseMs = 0) {
  return {Op::Frame, head, tail, Tail::None, pauseMs};
}
constexpr Step pause(int ms) { return {Op::Pause, {}, {}, Tail::None, ms}; }
constexpr Step wait(int count, int ms) { return {Op::Wait, {}, {}, Tail::None, count, ms}; }
constexpr Step message(std::string_view text) { return {Op::Message, text}; }
constexpr Step keyFetch() { return {Op::KeyFetch}; }
constexpr Step teleportTo(int map) { return {Op::Teleport, {}, {}, Tail::None, map}; }
constexpr Step repeat(int count) { return {Op::Repeat, {}, {}, Tail::None, count}; }
constexpr Step range(int first, int last) { return {Op::Range, {}, {}, Tail::None, first, last}; }
constexpr Step end() { return {Op::End}; }

using Steps = std::span<const Step>;

// What a table is checked against when it is installed: blocks closed, counts and pauses in
// bounds, frame heads of 16 hex digits and tails that fill their length field, tails only on
// requests, placeholders known ({k} only inside a range). Empty when the table is sound.
std::string checkSteps(Steps steps);
// Throws std::logic_error naming the table and its first fault: a broken table must stop the
// program at start, never reach the server.
void requireSound(std::string_view name, Steps steps);

struct RunContext {
  std::map<std::string, std::string> vars;             // {pass}, {token}, ...
  std::function<void(const std::string& reply)> reader;  // Read steps; the reply as text
  std::function<bool()> stop;                           // polled between steps
};

// Plays the steps in order on the calling thread.
void runSteps(Steps steps, RunContext& context);
void runSteps(Steps steps);

// The address a request step goes to: the game's web server + path (placeholders filled) +
// the credential tail.
std::string requestUrl(const Step& step, const RunContext& context);

// A count typed into an edit box: the number it starts with, 0 when it starts with none or
// does not fit an int.
int typedCount(std::string_view text);

}  // namespace jc::act
