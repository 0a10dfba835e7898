/*
 * Turns battle script text into frames sent to the session, in three stages: Parser reads the text
 * into a tree of Nodes, Binder fills in the variables and builds each frame's head and tail as
 * uppercase hex (BoundNodes), and Runner walks that tree, sending frames, showing messages,
 * pausing and repeating groups. Script keeps the text and a shared parse tree, its bind produces a
 * BoundScript, and each run of that creates a fresh Runner. Parse and bind faults throw
 * ScriptError with the 1-based character column of the offending byte offset. frameCount and
 * fixedPauseMs walk the bound tree with saturating arithmetic.
 */
#include "battle/script.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/frames.h"
#include "session/connection.h"
#include "session/flags.h"
#include "shell/clock.h"
#include "shell/runtime.h"

namespace jc {

namespace script_detail {

// A hex field, a pet position, or a decimal number: literal pieces and variables.
struct Piece {
  // When `variable` is set, `text` is a name looked up at bind time. `at` is the offset of its
  // '{', which is where a bad value is reported; literal pieces carry the field's own start.
  bool variable = false;
  std::string text;  // hex digits, or the variable's name
  std::size_t at = 0;
};

enum class FieldKind { Hex, Position, Literal };

// The pieces are concatenated in order at bind time, and only the whole result is checked against
// `width` and `kind`.
struct Field {
  FieldKind kind = FieldKind::Literal;
  std::size_t width = 0;  // exact width in digits; 0 = any even width (checked by length)
  std::vector<Piece> pieces;
  std::size_t at = 0;
};

// A count or pause. The name is resolved at bind time, otherwise `value` was read by the parser.
struct Number {
  std::string variable;  // empty: the literal value
  int64_t value = 0;
  std::size_t at = 0;
};

enum class Type { Frame, Message, Group };
enum class PauseKind { None, Interval, Fixed };
enum class Repeat { Times, UntilOver, UnlessOver };

// One parsed step. Only the members of its `type` are filled; the others stay at their defaults,
// so collectVariables can visit every member of any node.
struct Node {
  Type type = Type::Frame;
  std::size_t at = 0;
  // Frame
  Field head;
  std::vector<Field> tail;
  bool checkLength = false;  // F(h,t): the body must match the length the tail declares
  PauseKind pause = PauseKind::None;
  Number pauseMs;
  // Message
  std::string text;
  // Group
  Repeat repeat = Repeat::Times;
  Number count;
  std::vector<Node> body;
};

// Only literal hex strings and plain numbers remain here; the uin is spliced in between head and
// tail at run time.
struct BoundNode {
  Type type = Type::Frame;
  std::string head;
  std::string tail;
  PauseKind pause = PauseKind::None;
  int64_t pauseMs = 0;
  std::string text;
  Repeat repeat = Repeat::Times;
  int64_t count = 0;
  std::vector<BoundNode> body;
};

}  // namespace script_detail

using namespace script_detail;

namespace {

constexpr std::string_view kMiddleDot = "\xC2\xB7";   // ·
constexpr std::string_view kTimes = "\xC3\x97";       // ×
constexpr std::string_view kAtMost = "\xE2\x89\xA4";  // ≤

// 15 hex digits; each token appends one more, giving the 16-digit head that F(h,t) also requires,
// e.g. "95270000000B000" + "1" for E.
constexpr std::string_view kBattle = "95270000000B000";
// 24 hex digits, the same tail for S, C and R.
constexpr std::string_view kFourZeroBytes = "000000000000000400000000";

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Only 'a'-'f' are raised, so built frames come out in uppercase hex.
char upper(char c) { return c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c; }

// 1-based character (code point) position of byte offset `at`.
std::size_t columnOf(std::string_view text, std::size_t at) {
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx). For "[S]×3" and offset 4
  // (the '3'), the bytes are '[','S',']',0xC3,0x97; 0x97 is skipped, so col = 1 + 4 = 5, and '3'
  // is indeed the 5th character.
  std::size_t col = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++col;
  return col;
}

Field literal(std::string text) {
  Field f;
  f.pieces.push_back({false, std::move(text), 0});
  return f;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::vector<Node> parseAll() {
    std::vector<Node> steps = parseSequence(false);
    if (i_ < s_.size()) fail("unexpected ']'");
    return steps;
  }

 private:
  [[noreturn]] void fail(const std::string& what) { failAt(i_, what); }
  [[noreturn]] void failAt(std::size_t at, const std::string& what) {
    throw ScriptError(columnOf(s_, at), what);
  }

  bool atEnd() const { return i_ >= s_.size(); }
  char peek() const { return atEnd() ? '\0' : s_[i_]; }
  // Compares raw bytes, so the multibyte marks match only in UTF-8 text.
  bool startsWith(std::string_view t) const { return s_.substr(i_).starts_with(t); }
  bool take(std::string_view t) {
    if (!startsWith(t)) return false;
    i_ += t.size();
    return true;
  }
  void expect(char c, const char* what) {
    if (peek() != c) fail(std::string("expected ") + what);
    ++i_;
  }
  void skipSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n')) ++i_;
  }

  // Whitespace may separate items anywhere. Inside a group it stops at ']' without consuming it,
  // and parseItem steps over it.
  std::vector<Node> parseSequence(bool inGroup) {
    std::vector<Node> steps;
    for (;;) {
      skipSpace();
      if (atEnd()) {
        if (inGroup) fail("missing ']'");
        return steps;
      }
      if (peek() == ']') {
        if (!inGroup) fail("']' without '['");
        return steps;
      }
      steps.push_back(parseItem());
    }
  }

  Node parseItem() {
    const std::size_t start = i_;
    if (peek() == '[') {
      // Each level is a level of recursion here, in binding and in running.
      if (depth_ == kMaxScriptDepth)
        fail("brackets nested deeper than " + std::to_string(kMaxScriptDepth));
      ++i_;
      Node g;
      g.type = Type::Group;
      g.at = start;
      ++depth_;
      g.body = parseSequence(true);
      --depth_;
      // parseSequence(true) returns only when it sees ']', so this skips exactly that byte.
      ++i_;  // ']'
      // A group must carry one of the three marks. "≤" also needs a closing '*', e.g. "[C/]≤5*".
      // "?" has no count and gets 1.
      if (take(kTimes)) {
        g.repeat = Repeat::Times;
        g.count = parseNumber("repeat count");
      } else if (take(kAtMost)) {
        g.repeat = Repeat::UntilOver;
        g.count = parseNumber("repeat count");
        expect('*', "'*' after the count of '≤'");
      } else if (take("?")) {
        g.repeat = Repeat::UnlessOver;
        g.count.value = 1;
      } else {
        fail("expected '×', '≤' or '?' after ']'");
      }
      return g;
    }
    if (peek() == '"') {
      ++i_;
      // The message runs to the next '"' with no escapes, so it cannot contain a quote but may
      // span lines.
      const std::size_t end = s_.find('"', i_);
      if (end == std::string_view::npos) failAt(start, "unterminated message");
      Node m;
      m.type = Type::Message;
      m.at = start;
      m.text = std::string(s_.substr(i_, end - i_));
      i_ = end + 1;
      return m;
    }
    Node f;
    f.type = Type::Frame;
    f.at = start;
    // Tokens are single bytes, so a multibyte character here falls to "unknown token" at its first
    // byte.
    const char token = peek();
    ++i_;
    switch (token) {
      case 'E':
        // E(01,000000F2) gives tail "0000000000000009" + "01" + "000000F2" + "00000000", which is
        // 34 digits.
        f.head = literal(std::string(kBattle) + "1");
        expect('(', "'(' after E");
        f.tail.push_back(literal("0000000000000009"));
        f.tail.push_back(parseField(FieldKind::Hex, 2, "battle kind"));
        expect(',', "','");
        f.tail.push_back(parseField(FieldKind::Hex, 8, "battle id"));
        expect(')', "')'");
        f.tail.push_back(literal("00000000"));
        break;
      case 'S':
        f.head = literal(std::string(kBattle) + "2");
        f.tail.push_back(literal(std::string(kFourZeroBytes)));
        break;
      case 'C':
        f.head = literal(std::string(kBattle) + "6");
        f.tail.push_back(literal(std::string(kFourZeroBytes)));
        break;
      case 'R':
        f.head = literal(std::string(kBattle) + "A");
        f.tail.push_back(literal(std::string(kFourZeroBytes)));
        break;
      case 'K':
        f.head = literal(std::string(kBattle) + "3");
        // K1:01F1 gives "0000000000000006010" + "1" + "0000" + "01F1", which is 28 digits.
        f.tail.push_back(literal("0000000000000006010"));
        f.tail.push_back(parseField(FieldKind::Position, 1, "pet position"));
        expect(':', "':' after the pet position");
        f.tail.push_back(literal("0000"));
        f.tail.push_back(parseField(FieldKind::Hex, 4, "skill id"));
        break;
      case 'W':
        f.head = literal(std::string(kBattle) + "3");
        // W1>2 gives "0000000000000006020" + "1" + "0000000" + "2", also 28 digits.
        f.tail.push_back(literal("0000000000000006020"));
        f.tail.push_back(parseField(FieldKind::Position, 1, "pet position"));
        expect('>', "'>' after the pet position");
        f.tail.push_back(literal("0000000"));
        f.tail.push_back(parseField(FieldKind::Position, 1, "pet position"));
        break;
      case 'F':
        expect('(', "'(' after F");
        f.head = parseField(FieldKind::Hex, 16, "frame head");
        expect(',', "','");
        // Width 0 takes any even number of digits. A tail made only of literals is length-checked
        // now; one with variables is checked again after binding.
        f.tail.push_back(parseField(FieldKind::Hex, 0, "frame tail"));
        expect(')', "')'");
        f.checkLength = true;
        if (f.tail[0].pieces.size() == 1 && !f.tail[0].pieces[0].variable) {
          const std::string fault = frameLengthFault(f.tail[0].pieces[0].text);
          // An empty string from frameLengthFault means the tail passed.
          if (!fault.empty()) failAt(start, fault);
        }
        break;
      default:
        failAt(start, "unknown token");
    }
    // A pause mark may follow only a frame token. "/" stores no value, because the interval is
    // read when the pause is taken.
    if (take("/")) {
      f.pause = PauseKind::Interval;
    } else if (take(kMiddleDot)) {
      f.pause = PauseKind::Fixed;
      f.pauseMs = parseNumber("pause");
    }
    return f;
  }

  // Hex digits and {variables}; a field made of literals only is checked here.
  Field parseField(FieldKind kind, std::size_t width, const char* what) {
    Field field;
    field.kind = kind;
    field.width = width;
    field.at = i_;
    std::size_t literalDigits = 0;
    bool hasVariable = false;
    for (;;) {
      if (peek() == '{') {
        const std::size_t at = i_;
        field.pieces.push_back({true, parseVariable(), at});
        hasVariable = true;
      } else if (isHex(peek())) {
        std::string digits;
        while (isHex(peek())) digits += upper(s_[i_++]);
        literalDigits += digits.size();
        field.pieces.push_back({false, std::move(digits), field.at});
      } else {
        break;
      }
    }
    // Covers a missing field, for example "E(,…)".
    if (field.pieces.empty()) failAt(field.at, std::string("expected ") + what);
    if (!hasVariable) {
      if (width > 0 && literalDigits != width)
        failAt(field.at, std::string(what) + " needs " + std::to_string(width) + " hex digits");
      if (width == 0 && literalDigits % 2 != 0)
        failAt(field.at, std::string(what) + " has an odd number of hex digits");
      // Width 1 is already enforced above, so this string comparison checks a single character
      // from '1' to '6'.
      if (kind == FieldKind::Position && (field.pieces[0].text < "1" || field.pieces[0].text > "6"))
        failAt(field.at, "pet position must be 1-6");
    } else if (width > 0 && literalDigits > width) {
      failAt(field.at, std::string(what) + " is longer than " + std::to_string(width) + " digits");
    }
    return field;
  }

  // The name must be one or more of [A-Za-z0-9_]. Faults are reported at the '{'.
  std::string parseVariable() {
    const std::size_t at = i_;
    ++i_;  // '{'
    const std::size_t end = s_.find('}', i_);
    if (end == std::string_view::npos) failAt(at, "missing '}'");
    std::string name(s_.substr(i_, end - i_));
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        }))
      failAt(at, "bad variable name");
    i_ = end + 1;
    return name;
  }

  // Decimal only. The limit is checked after every digit, so the value stays below
  // kMaxScriptNumber × 10 + 10 and cannot overflow int64_t. "·1300" yields 1300.
  Number parseNumber(const char* what) {
    Number n;
    n.at = i_;
    if (peek() == '{') {
      n.variable = parseVariable();
      return n;
    }
    if (!(peek() >= '0' && peek() <= '9')) fail(std::string("expected ") + what);
    while (peek() >= '0' && peek() <= '9') {
      n.value = n.value * 10 + (s_[i_++] - '0');
      if (n.value > kMaxScriptNumber) failAt(n.at, std::string(what) + " too large");
    }
    return n;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

// The set removes duplicates and sorts the names. Non-frame nodes have empty head and tail and add
// nothing from them.
void collectVariables(const std::vector<Node>& steps, std::set<std::string>& out) {
  auto fromField = [&](const Field& f) {
    for (const Piece& p : f.pieces)
      if (p.variable) out.insert(p.text);
  };
  for (const Node& n : steps) {
    fromField(n.head);
    for (const Field& f : n.tail) fromField(f);
    if (!n.pauseMs.variable.empty()) out.insert(n.pauseMs.variable);
    if (!n.count.variable.empty()) out.insert(n.count.variable);
    collectVariables(n.body, out);
  }
}

class Binder {
 public:
  Binder(std::string_view text, const ScriptVars& vars) : text_(text), vars_(vars) {}

  std::vector<BoundNode> bindAll(const std::vector<Node>& steps) const {
    std::vector<BoundNode> out;
    out.reserve(steps.size());
    for (const Node& n : steps) out.push_back(bindNode(n));
    return out;
  }

 private:
  [[noreturn]] void fail(std::size_t at, const std::string& what) const {
    throw ScriptError(columnOf(text_, at), what);
  }

  // A missing variable is reported at the offset where it is used.
  const std::string& value(const std::string& name, std::size_t at) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) fail(at, "no value for {" + name + "}");
    return it->second;
  }

  // A variable's value is uppercased and must pass isHexField. Width and position checks apply to
  // the joined result, so binding K{p}:0022 with p = "7" fails with "pet position must be 1-6".
  std::string field(const Field& f) const {
    std::string out;
    for (const Piece& p : f.pieces) {
      if (!p.variable) {
        out += p.text;
        continue;
      }
      const std::string& v = value(p.text, p.at);
      if (!isHexField(v, 0))
        fail(p.at, "{" + p.text + "} = \"" + v + "\" is not hex");
      for (char c : v) out += upper(c);
    }
    if (f.width > 0 && out.size() != f.width)
      fail(f.at, "field needs " + std::to_string(f.width) + " hex digits, got \"" + out + "\"");
    if (f.kind == FieldKind::Hex && f.width == 0 && out.size() % 2 != 0) fail(f.at, "odd number of hex digits: \"" + out + "\"");
    if (f.kind == FieldKind::Position && (out < "1" || out > "6"))
      fail(f.at, "pet position must be 1-6, got \"" + out + "\"");
    return out;
  }

  // At most 9 digits keeps std::stoll within range, and the explicit check then caps the value at
  // kMaxScriptNumber. An empty value is rejected.
  int64_t number(const Number& n) const {
    if (n.variable.empty()) return n.value;
    const std::string& v = value(n.variable, n.at);
    if (v.empty() || v.size() > 9 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
      fail(n.at, "{" + n.variable + "} = \"" + v + "\" is not a decimal number");
    const int64_t value = std::stoll(v);
    if (value > kMaxScriptNumber)
      fail(n.at, "{" + n.variable + "} = " + v + " is above " + std::to_string(kMaxScriptNumber));
    return value;
  }

  // For F frames the length check is repeated on the fully bound tail, because variables decide
  // its final contents.
  BoundNode bindNode(const Node& n) const {
    BoundNode b;
    b.type = n.type;
    switch (n.type) {
      case Type::Frame: {
        b.head = field(n.head);
        for (const Field& f : n.tail) b.tail += field(f);
        if (n.checkLength) {
          const std::string fault = frameLengthFault(b.tail);
          if (!fault.empty()) fail(n.at, fault);
        }
        b.pause = n.pause;
        if (n.pause == PauseKind::Fixed) b.pauseMs = number(n.pauseMs);
        break;
      }
      case Type::Message:
        b.text = n.text;
        break;
      case Type::Group:
        b.repeat = n.repeat;
        b.count = number(n.count);
        b.body = bindAll(n.body);
        break;
    }
    return b;
  }

  std::string_view text_;
  const ScriptVars& vars_;
};

// A Runner holds `how` by reference, so the ScriptRun must outlive run(). One schedule spans the
// whole run, letting later pauses make up for earlier oversleeping.
struct Runner {
  explicit Runner(const ScriptRun& run) : how(run) {}

  const ScriptRun& how;
  std::string frame;  // reused buffer
  // The sleeps' overshoot must not add up over a long script.
  PauseSchedule schedule;

  void run(const std::vector<BoundNode>& steps) {
    for (const BoundNode& n : steps) {
      switch (n.type) {
        case Type::Frame:
          // assign/append reuse the buffer's capacity rather than building a new string for every
          // frame.
          frame.assign(n.head).append(how.uinHex).append(n.tail);
          if (how.send)
            how.send(frame);
          else
            sendFrame(frame);
          // The interval callback is called at each "/", so a change made during the run takes
          // effect at the next pause; a null callback pauses 0 ms.
          if (n.pause == PauseKind::Interval)
            pause(how.interval ? how.interval() : 0);
          else if (n.pause == PauseKind::Fixed)
            pause(n.pauseMs);
          break;
        case Type::Message:
          setStatus(n.text);
          break;
        case Type::Group:
          // "?" checks the flag once, before the body, and does not check it again afterwards.
          if (n.repeat == Repeat::UnlessOver) {
            if (!over()) run(n.body);
            break;
          }
          // A count of 0 runs nothing. For "≤" the flag is checked only after each full
          // repetition, so the body always finishes once it starts.
          for (int64_t k = 0; k < n.count; ++k) {
            run(n.body);
            if (n.repeat == Repeat::UntilOver && over()) break;
          }
          break;
      }
    }
  }

  // A supplied pause hook receives the written value and bypasses the schedule.
  void pause(int64_t ms) {
    if (how.pause) return how.pause(ms);
    schedule.delay(ms);
  }
  // Without a hook, reads the shared atomic battleOver flag.
  bool over() const { return how.battleOver ? how.battleOver() : battleOver.load(); }
};

// Sums and products that stop at the type's maximum instead of wrapping (all operands >= 0).
template <typename T>
T saturatingAdd(T a, T b) {
  T r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<T>::max() : r;
}
template <typename T>
T saturatingMul(T a, T b) {
  T r;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<T>::max() : r;
}

// Counts "?" and "≤" groups as if every repetition runs, matching the header's "in full" sizing.
int64_t timesRun(const BoundNode& group) { return group.repeat == Repeat::UnlessOver ? 1 : group.count; }

// Messages count as 0. For "[S/ C/]×3 K1:0022/" this gives 2 × 3 + 1 = 7.
std::size_t countFrames(const std::vector<BoundNode>& steps) {
  std::size_t n = 0;
  for (const BoundNode& s : steps) {
    if (s.type == Type::Frame) n = saturatingAdd<std::size_t>(n, 1);
    if (s.type == Type::Group)
      n = saturatingAdd(n, saturatingMul(countFrames(s.body), std::size_t(timesRun(s))));
  }
  return n;
}

// Only "·n" pauses add up. For "[W1>2·1300 C/]×2" this gives 1300 × 2 = 2600 ms.
int64_t sumPauses(const std::vector<BoundNode>& steps) {
  int64_t ms = 0;
  for (const BoundNode& s : steps) {
    if (s.type == Type::Frame && s.pause == PauseKind::Fixed) ms = saturatingAdd(ms, s.pauseMs);
    if (s.type == Type::Group) ms = saturatingAdd(ms, saturatingMul(sumPauses(s.body), timesRun(s)));
  }
  return ms;
}

}  // namespace

// what() carries the "script column N: " prefix, while reason() holds the bare message.
ScriptError::ScriptError(std::size_t column, const std::string& message)
    : std::runtime_error("script column " + std::to_string(column) + ": " + message),
      column_(column),
      reason_(message) {}

// A default Script has no steps, so binding and running it does nothing.
Script::Script() : steps_(std::make_shared<std::vector<Node>>()) {}

Script Script::parse(std::string_view text) {
  Script s;
  // text_ is stored first because the Parser views it and Binder later uses it to turn offsets
  // into columns. Copies of a Script share the parsed steps.
  s.text_ = std::string(text);
  s.steps_ = std::make_shared<const std::vector<Node>>(Parser(s.text_).parseAll());
  return s;
}

std::vector<std::string> Script::variables() const {
  std::set<std::string> names;
  collectVariables(*steps_, names);
  return {names.begin(), names.end()};
}

// Every variable is resolved and every frame built here, so a bad value throws before anything is
// sent.
BoundScript Script::bind(const ScriptVars& vars) const {
  BoundScript b;
  b.steps_ = std::make_shared<const std::vector<BoundNode>>(Binder(text_, vars).bindAll(*steps_));
  return b;
}

BoundScript::BoundScript() : steps_(std::make_shared<std::vector<BoundNode>>()) {}

// Each call gets a fresh Runner, so the pause schedule starts anew on every run.
void BoundScript::run(const ScriptRun& how) const {
  Runner r(how);
  r.run(*steps_);
}

std::size_t BoundScript::frameCount() const { return countFrames(*steps_); }
int64_t BoundScript::fixedPauseMs() const { return sumPauses(*steps_); }

void runScript(const Script& script, const ScriptRun& how, const ScriptVars& vars) {
  script.bind(vars).run(how);
}

}  // namespace jc
