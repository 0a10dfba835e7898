/*
 * Runs a line-based test script against the application's model. parseDriverScript splits each
 * line into words and checks the command name and argument count against kCommands; Driver::run
 * then executes the commands in order through step. Commands either act on a window or control, by
 * writing state through Form and posting events to the GUI thread, or check one: assert checks
 * once, and waitfor polls every 10 ms until its time-out. A Tracker subscribed to every form
 * numbers each change and logs status panes as they were written, and startLine stamps that number
 * at each line so "changedsince" and "paneshowed" can look back. The first failing command ends
 * the run with an error naming its line.
 */
#include "shell/driver.h"

#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include "shell/runtime.h"

namespace jc {

namespace {

// Inclusive bounds on the words after the command name: "menu" with {2, 3} accepts "menu list
// item" and "menu list item 4".
struct Syntax {
  int minArgs;
  int maxArgs;
};

// Command → argument counts.
const std::map<std::string, Syntax> kCommands = {
    {"form", {1, 1}},      {"set", {2, 2}},        {"tick", {1, 1}},       {"untick", {1, 1}},
    {"select", {2, 2}},    {"row", {2, 2}},        {"tickrow", {2, 2}},    {"untickrow", {2, 2}},
    {"click", {1, 1}},     {"dblclick", {1, 2}},   {"rclick", {1, 1}},     {"key", {1, 1}},
    {"menu", {2, 3}},      {"close", {0, 1}},      {"answer", {1, 1}},     {"file", {1, 1}},
    {"waitstatus", {2, 3}}, {"waitfor", {2, 8}},   {"wait", {1, 1}},       {"print", {1, 1}},
    {"assert", {2, 7}},    {"assertbox", {1, 1}},  {"screenshot", {2, 2}}, {"show", {1, 1}},
    {"hide", {1, 1}},      {"quit", {0, 1}},       {"localtime", {1, 1}},  {"seed", {1, 1}},
    {"resize", {3, 3}},    {"maximize", {1, 1}},
};

// Splits at spaces, tabs and carriage returns. A double-quoted word may hold blanks and the
// escapes \n, \r and \t, and any other escaped character stands for itself. Returns false only for
// an unclosed quote, with the reason in error.
bool tokenize(const std::string& line, std::vector<std::string>* words, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    // '#' starts a comment only before the first word; after that it is an ordinary character, so
    // `print #3` keeps the word "#3".
    if (line[i] == '#' && words->empty()) return true;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash as the last character has nothing to escape, so it is kept as-is and the
        // quote then counts as unclosed.
        if (c == '\\' && i < line.size()) {
          char e = line[i++];
          word += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        } else {
          word += c;
        }
      }
      if (!closed) {
        *error = "unterminated quote";
        return false;
      }
    } else {
      // A bare word runs to the next blank, so a quote inside it, as in a"b, is kept literally.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        word += line[i++];
    }
    words->push_back(std::move(word));
  }
  return true;
}

// Accepts only a whole decimal string with an optional sign; "12ms" and the empty string both
// fail.
bool toInt(const std::string& s, int* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  long n = std::strtol(s.c_str(), &end, 10);
  // end points at the first character strtol did not use, so anything other than the terminator
  // means text after the digits.
  if (*end) return false;
  *v = int(n);
  return true;
}

bool toInt64(const std::string& s, long long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  // errno is cleared first because strtoll reports an out-of-range value only through it, and a
  // stale value would reject a valid number.
  errno = 0;
  long long n = std::strtoll(s.c_str(), &end, 10);
  if (*end || errno) return false;
  *v = n;
  return true;
}

// The first integer written in a text ("经验:1234" → 1234, "-5度" → -5).
std::optional<long long> firstNumber(const std::string& text) {
  // Takes the first run of digits; a '-' directly before it makes the result negative, so "a-5"
  // gives -5 while "- 5" gives 5.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    // At most 18 digits are read, which always fits a long long; a longer run yields only its
    // first 18 digits.
    size_t end = i;
    while (end < text.size() && end - i < 18 && text[end] >= '0' && text[end] <= '9') ++end;
    long long n = std::stoll(text.substr(i, end - i));
    return i > 0 && text[i - 1] == '-' ? -n : n;
  }
  return std::nullopt;
}

// One process-wide decoder, set through Driver::setPictureDecoder. While it is empty,
// pictureDigest reports pictures as undecoded with their byte count.
PictureDecoder& pictureDecoder() {
  static PictureDecoder decoder;
  return decoder;
}

// "WxH:hash" of the decoded pixels (FNV-1a over the RGB rows), so a script can tell that a
// picture arrived and which one; "none" when the control shows nothing.
std::string pictureDigest(const std::string& bytes) {
  if (bytes.empty()) return "none";
  int w = 0, h = 0;
  std::string rgb;
  // With no decoder, or with bytes it rejects, the result still carries the byte count, so a
  // failure message shows that data arrived.
  if (!pictureDecoder()) return "undecoded(" + std::to_string(bytes.size()) + " bytes)";
  if (!pictureDecoder()(bytes, &w, &h, &rgb))
    return "unreadable(" + std::to_string(bytes.size()) + " bytes)";
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : rgb) hash = (hash ^ c) * 1099511628211ull;
  // 16 hex digits plus the terminator; the zero padding gives every digest a hash part of the same
  // length.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::to_string(w) + "x" + std::to_string(h) + ":" + hex;
}

// Writes a string in the script's own quoted form: a quote or backslash gets a backslash before
// it, CR and LF become \r and \n, and tabs pass through unchanged.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}

// `rows`: the list's rows, or only its first ones (an assertion's message needs no more, and a
// waitfor polls it).
std::string describe(const std::string& name, const ControlState& s, const ListRows& rows,
                     std::size_t rowCount) {
  // Items are listed only when the control has some or a selection index of 0 or more. List rows
  // follow on their own indented lines as index, tick mark and quoted cells.
  std::ostringstream o;
  o << name << ": " << kindName(s.kind) << " text=" << quote(s.text)
    << " enabled=" << s.enabled << " visible=" << s.visible << " checked=" << s.checked;
  if (!s.items.empty() || s.selected >= 0) {
    o << " selected=" << s.selected << " items=[";
    for (size_t i = 0; i < s.items.size(); ++i) o << (i ? "," : "") << quote(s.items[i]);
    o << "]";
  }
  if (s.kind == Kind::ListView) {
    o << " rows=" << rowCount << " current=" << s.currentRow;
    for (size_t r = 0; r < rows.size(); ++r) {
      o << "\n  " << r << (rows[r].checked ? " [x]" : " [ ]");
      for (std::string_view c : rows[r].cells) o << " " << quote(std::string(c));
    }
    // When only some rows were passed, the rest are counted: 50 rows out of 1200 end with "… 1150
    // more rows".
    if (rows.size() < rowCount) o << "\n  … " << rowCount - rows.size() << " more rows";
  }
  if (s.kind == Kind::Timer) o << " period=" << s.timerMs;
  // A picture digest is shown for every Picture control, and for any other control that carries
  // picture bytes.
  if (s.kind == Kind::Picture || !s.picture.empty()) o << " picture=" << pictureDigest(s.picture);
  return o.str();
}

// Passes every row, for print; the checks call describe with at most the first 50.
std::string describeWhole(const std::string& name, const ControlState& s) {
  return describe(name, s, s.rows, s.rows.size());
}

// One line for a window: "@id", its title, its exists and visible flags, and its size as WxH.
std::string describeForm(Form& f) {
  FormState s = f.state();
  std::ostringstream o;
  o << "@" << f.id() << ": title=" << quote(s.title) << " exists=" << s.exists
    << " visible=" << s.visible << " size=" << s.width << "x" << s.height;
  return o.str();
}

}  // namespace

// The whole script is parsed before anything runs, so an error on a late line stops the script
// before its first line runs. Line numbers count every physical line, including blank and comment
// lines, which yield no command. On failure, out keeps the commands parsed before the bad line.
bool parseDriverScript(const std::string& text, std::vector<DriverCommand>* out,
                       std::string* error) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    DriverCommand cmd{n, {}};
    std::string why;
    if (!tokenize(line, &cmd.words, &why)) {
      *error = "line " + std::to_string(n) + ": " + why;
      return false;
    }
    // Blank and comment-only lines are skipped but still advance n, so later commands keep their
    // real line numbers.
    if (cmd.words.empty()) continue;
    auto it = kCommands.find(cmd.words[0]);
    if (it == kCommands.end()) {
      *error = "line " + std::to_string(n) + ": unknown command '" + cmd.words[0] + "'";
      return false;
    }
    // The command name itself is not counted against the bounds.
    int args = int(cmd.words.size()) - 1;
    if (args < it->second.minArgs || args > it->second.maxArgs) {
      *error = "line " + std::to_string(n) + ": wrong number of arguments for '" +
               cmd.words[0] + "'";
      return false;
    }
    out->push_back(std::move(cmd));
  }
  return true;
}

// What changed while the script ran, so assertions can look back: the sequence number of
// every change that altered a control or window, the status panes as they were written, and
// where each line started.
struct Driver::Tracker {
  // One pane text as a write left it: seq orders it among other changes and is 0 for texts present
  // when watching began, key names the form and control, and pane is the index.
  struct Shown {
    uint64_t seq;
    std::string key;  // form "\n" control
    int pane;
    std::string text;
  };

  // Guards every member below. Notes arrive on whichever thread writes a form, and the checks read
  // from the driver's thread.
  std::mutex mutex;
  // Advanced on each recorded change; the value stored when a line starts is what changedsince
  // compares against.
  uint64_t seq = 0;
  // Filled by startLine: the seq and the recorded message-box count at the moment each line began.
  std::map<int, uint64_t> lineSeq;
  std::map<int, size_t> lineBoxes;
  // Last seen state per key, used only to tell a real change from a write that left the control as
  // it was.
  std::map<std::string, ControlState> controls;
  std::map<std::string, FormState> forms;
  // Seq of each key's latest change; the window itself uses an empty control name. Status writes
  // never enter this map.
  std::map<std::string, uint64_t> changed;
  std::vector<Shown> panes;
  // Pane texts from the previous status write per control, so that only panes whose text differs
  // are logged.
  std::map<std::string, std::vector<std::string>> statusItems;
  // Listener handles from watch, kept so unwatch can remove them.
  std::vector<std::pair<Form*, int>> subscriptions, statusSubscriptions;

  // The window's own key is its id followed by the newline with nothing after it.
  static std::string key(const std::string& form, const std::string& control) {
    return form + "\n" + control;
  }

  // Called on the writing thread after every write.
  void note(Form& f, const std::string& control) {
    // An empty control name means the window changed; seq advances only if its FormState differs
    // from the copy kept here.
    if (control.empty()) {
      FormState s = f.state();
      std::lock_guard lock(mutex);
      FormState& old = forms[f.id()];
      if (old == s) return;
      old = std::move(s);
      changed[key(f.id(), "")] = ++seq;
      return;
    }
    // A list's rows are not copied to compare: a million rows written in chunks would cost a
    // copy each time. Every write to a list counts as a change.
    if (f.kindOf(control) == Kind::ListView) {
      std::lock_guard lock(mutex);
      changed[key(f.id(), control)] = ++seq;
      return;
    }
    // The state is read before taking the tracker lock; seq advances only when it differs from the
    // stored copy, so writing the same text again is not a change.
    ControlState s = f.get(control);
    std::lock_guard lock(mutex);
    ControlState& old = controls[key(f.id(), control)];
    if (old == s) return;
    changed[key(f.id(), control)] = ++seq;
    old = std::move(s);
  }

  // Status panes as each write left them (noteStatus), not as they are when the note runs:
  // a text another thread overwrites at once is still seen.
  void noteStatus(Form& f, const std::string& control, const std::vector<std::string>& items) {
    // Every status write advances seq, even when no pane differs. Each pane whose text differs
    // from the previous write is logged: with {"a","b"} before and {"a","c","d"} now, pane 1 "c"
    // and pane 2 "d" are logged under one seq.
    std::lock_guard lock(mutex);
    std::vector<std::string>& old = statusItems[key(f.id(), control)];
    ++seq;
    for (size_t i = 0; i < items.size(); ++i)
      if (i >= old.size() || old[i] != items[i]) panes.push_back({seq, key(f.id(), control), int(i), items[i]});
    old = items;
  }

  // A baseline of every window and control is taken before subscribing, so the first later write
  // is compared against real state rather than a default. run calls this before the first command.
  void watch(Model& model, const std::shared_ptr<Tracker>& self) {
    for (Form* f : model.forms()) {
      {
        std::lock_guard lock(mutex);
        forms[f->id()] = f->state();
      }
      for (const auto& d : f->declarations()) {
        // Rows are left out of the baseline because note never compares lists.
        ControlState s = f->getWithoutRows(d.name);
        std::lock_guard lock(mutex);
        if (s.kind == Kind::StatusBar) {
          for (size_t i = 0; i < s.items.size(); ++i)
            panes.push_back({0, key(f->id(), d.name), int(i), s.items[i]});
          statusItems[key(f->id(), d.name)] = s.items;
        }
        controls[key(f->id(), d.name)] = std::move(s);
      }
      // The listener keeps the tracker alive: a write may still be notifying after the end.
      std::weak_ptr<Tracker> weak = self;
      // The listeners hold only a weak pointer, so a notification that comes after the tracker is
      // gone does nothing.
      int id = f->subscribe([f, weak](const std::string&, const std::string& control) {
        if (auto t = weak.lock()) t->note(*f, control);
      });
      subscriptions.emplace_back(f, id);
      id = f->subscribeStatus([f, weak](const std::string& control, const std::vector<std::string>& items) {
        if (auto t = weak.lock()) t->noteStatus(*f, control, items);
      });
      statusSubscriptions.emplace_back(f, id);
    }
  }

  // Clearing the handle lists makes a second call do nothing, so the call at the end of run and
  // the one in the destructor never unsubscribe twice.
  void unwatch() {
    for (auto& [f, id] : subscriptions) f->unsubscribe(id);
    subscriptions.clear();
    for (auto& [f, id] : statusSubscriptions) f->unsubscribeStatus(id);
    statusSubscriptions.clear();
  }

  void startLine(int line, size_t boxes) {
    std::lock_guard lock(mutex);
    lineSeq[line] = seq;
    lineBoxes[line] = boxes;
  }
};

// The script starts on the main window. answers may be null: answer and file are then accepted but
// dropped, and box checks report that boxes are not recorded.
Driver::Driver(std::vector<DriverCommand> commands, std::shared_ptr<RecordingDesktop> answers,
               std::ostream& out)
    : commands_(std::move(commands)),
      answers_(std::move(answers)),
      out_(out),
      form_(kMainForm),
      tracker_(std::make_shared<Tracker>()) {}

// Removes the form listeners when run was never called; after run the lists are already empty.
Driver::~Driver() { tracker_->unwatch(); }

void Driver::setPictureDecoder(PictureDecoder decoder) { pictureDecoder() = std::move(decoder); }

// Returns 0 when every command passes. At the first failure it returns 1 with error set to "line N
// (command): reason". A stop request is checked before each command, so the remaining lines are
// not run.
int Driver::run(std::string* error) {
  tracker_->watch(runtime().model, tracker_);
  for (const auto& cmd : commands_) {
    // The box count is stored so that `assert @box changedsince N` can tell whether a box appeared
    // since line N.
    tracker_->startLine(cmd.line, answers_ ? answers_->boxes().size() : 0);
    std::string why;
    if (stopped()) why = "stopped";
    if (!why.empty() || !step(cmd, &why)) {
      *error = "line " + std::to_string(cmd.line) + " (" + cmd.words[0] + "): " + why;
      tracker_->unwatch();
      return 1;
    }
  }
  tracker_->unwatch();
  return 0;
}

namespace {

// What a script name resolves to: a window (control empty), a control in that window, or a special
// target whose form stays null.
struct Target {
  enum class Special { None, Box, Clipboard };
  Form* form = nullptr;
  std::string control;  // empty: the window itself (written "@form")
  Special special = Special::None;
};

// Order: @box, @clipboard, "@id" for a window, then a control of the current window, then the
// first form in model order that has the name. A name present in several windows therefore means
// the current window's control if it has one.
bool resolve(const std::string& current, const std::string& name, Target* t, std::string* error) {
  Model& m = runtime().model;
  if (name == "@box") {
    t->special = Target::Special::Box;
    return true;
  }
  if (name == "@clipboard") {
    t->special = Target::Special::Clipboard;
    return true;
  }
  if (!name.empty() && name[0] == '@') {
    if (!m.hasForm(name.substr(1))) {
      *error = "no window " + name;
      return false;
    }
    t->form = &m.form(name.substr(1));
    return true;
  }
  if (m.hasForm(current) && m.form(current).has(name)) {
    t->form = &m.form(current);
    t->control = name;
    return true;
  }
  for (Form* f : m.forms()) {
    if (f->has(name)) {
      t->form = f;
      t->control = name;
      return true;
    }
  }
  *error = "no control " + name;
  return false;
}

// The count of recorded boxes, plus the title and text of the last one when there is one.
std::string describeBoxes(const std::vector<MessageBoxCall>& boxes) {
  std::ostringstream o;
  o << "@box: count=" << boxes.size();
  if (!boxes.empty())
    o << " last: title=" << quote(boxes.back().title) << " text=" << quote(boxes.back().text);
  return o.str();
}

// The status panes and the main window's title: what a failed wait could not see.
std::string mainWindowContext() {
  // Empty when there is no main window. The panes are read from the main window's fixed-name
  // status control, as waitstatus does.
  Model& m = runtime().model;
  if (!m.hasForm(kMainForm)) return {};
  Form& main = m.form(kMainForm);
  std::string out = "\n  window title: " + quote(main.state().title);
  if (main.has("状态条1")) {
    out += "\n  status panes:";
    const auto items = main.get("状态条1").items;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? " | " : " ") + quote(items[i]);
  }
  return out;
}

// A non-empty usage marks a malformed check: retrying cannot help, so waitfor fails at once
// instead of polling until its time-out.
struct Check {
  bool holds = false;
  std::string seen;   // what was found
  std::string usage;  // a mistake in the script: fail at once
};

// "N" or "OP N" (=, !=, <, <=, >, >=) from a[i]; nullopt when malformed.
std::optional<bool> compare(long long actual, const std::vector<std::string>& a, size_t i) {
  // A missing operator means "=", and exactly one number must end the words. With a = {"rows",
  // ">=", "3"} and i = 1 it takes ">=", reads 3, and returns true for 1200 rows; {"rows", "3",
  // "x"} returns nullopt.
  static const std::map<std::string, std::function<bool(long long, long long)>> kOps = {
      {"=", std::equal_to<>()},  {"!=", std::not_equal_to<>()}, {"<", std::less<>()},
      {"<=", std::less_equal<>()}, {">", std::greater<>()},     {">=", std::greater_equal<>()}};
  std::string op = "=";
  if (i < a.size() && kOps.count(a[i])) op = a[i++];
  long long want = 0;
  if (i >= a.size() || !toInt64(a[i], &want) || i + 1 != a.size()) return std::nullopt;
  return kOps.at(op)(actual, want);
}

}  // namespace

namespace {

// Checks one property of a control, window, the last message box or the clipboard.
Check checkProperty(const Target& t, const std::vector<std::string>& a, Driver::Tracker& tr,
                    RecordingDesktop* answers) {
  // a[0] is the property and the rest are its arguments; arg gives "" past the end, so a missing
  // argument reads as empty text.
  const std::string& prop = a[0];
  auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
  Check r;
  auto usage = [&](const std::string& text) {
    r.usage = text;
    return r;
  };
  // Compares against the words from i on, and records a usage message when they are malformed. i
  // is 2 for panenumber, whose pane index is arg(1).
  auto number = [&](long long actual, size_t i) {
    std::optional<bool> c = compare(actual, a, i);
    if (!c) r.usage = "usage: " + prop + (i > 1 ? " " + arg(1) : "") + " [OP] NUMBER";
    return c.value_or(false);
  };
  // Line LINE has started; its change count (and box count) then.
  auto since = [&](const std::string& text, uint64_t* seq, size_t* boxes) {
    // Looks up the seq, and optionally the box count, stored when line LINE started. A word that
    // is not a number, or a line not yet started, fails, and callers report that as usage.
    int line = 0;
    std::lock_guard lock(tr.mutex);
    if (!toInt(text, &line) || !tr.lineSeq.count(line)) return false;
    *seq = tr.lineSeq[line];
    if (boxes) *boxes = tr.lineBoxes[line];
    return true;
  };

  // text, contains and title look only at the last box; count and changedsince look at all
  // recorded boxes.
  if (t.special == Target::Special::Box) {
    if (!answers) return usage("message boxes are not recorded in this mode");
    const auto boxes = answers->boxes();
    r.seen = describeBoxes(boxes);
    // With no boxes, a default box stands in; the !boxes.empty() tests keep text checks false
    // then, even for an empty argument.
    const MessageBoxCall last = boxes.empty() ? MessageBoxCall{} : boxes.back();
    if (prop == "text") r.holds = !boxes.empty() && last.text == arg(1);
    else if (prop == "contains") r.holds = !boxes.empty() && last.text.find(arg(1)) != std::string::npos;
    else if (prop == "title") r.holds = !boxes.empty() && last.title == arg(1);
    else if (prop == "count") r.holds = number(static_cast<long long>(boxes.size()), 1);
    else if (prop == "changedsince") {
      uint64_t seq = 0;
      size_t before = 0;
      if (!since(arg(1), &seq, &before)) return usage("changedsince needs a line that has run");
      r.holds = boxes.size() > before;
    } else {
      return usage("unknown property '" + prop + "'");
    }
    return r;
  }
  if (t.special == Target::Special::Clipboard) {
    const std::string text = desktop().clipboard();
    r.seen = "@clipboard: text=" + quote(text);
    if (prop == "text") r.holds = text == arg(1);
    else if (prop == "contains") r.holds = text.find(arg(1)) != std::string::npos;
    else return usage("unknown property '" + prop + "'");
    return r;
  }

  const std::string key = Driver::Tracker::key(t.form->id(), t.control);
  // changedsince is decided here for windows and controls alike; the branches below only fill seen
  // and then return.
  if (prop == "changedsince") {
    uint64_t seq = 0;
    if (!since(arg(1), &seq, nullptr)) return usage("changedsince needs a line that has run");
    std::lock_guard lock(tr.mutex);
    r.holds = tr.changed.count(key) && tr.changed[key] > seq;
  }
  if (t.control.empty()) {
    FormState s = t.form->state();
    r.seen = describeForm(*t.form);
    if (prop == "changedsince") return r;
    r.holds = prop == "visible" ? s.visible
              : prop == "hidden" ? !s.visible
              : prop == "exists" ? s.exists
              : prop == "gone"   ? !s.exists
              : prop == "title"  ? s.title == arg(1)
              : prop == "contains" ? s.title.find(arg(1)) != std::string::npos
                                   : false;
    // Unknown names are rejected after evaluation, because the chain above also yields false for
    // them.
    static const char* kWindow[] = {"visible", "hidden", "exists", "gone", "title", "contains"};
    if (std::find(std::begin(kWindow), std::end(kWindow), prop) == std::end(kWindow))
      return usage("unknown property '" + prop + "'");
    return r;
  }
  // A list is never copied whole: a waitfor polls this, and a packet list can hold a million rows.
  const ControlState s = t.form->getWithoutRows(t.control);
  const int rowCount = t.form->rowCount(t.control);
  ListRows firstRows;
  // Only the first 50 rows are fetched, for the message; row checks below fetch their single row.
  for (int i = 0; i < std::min(rowCount, 50); ++i) firstRows.push_back(t.form->row(t.control, i));
  r.seen = describe(t.control, s, firstRows, std::size_t(rowCount));
  if (prop == "changedsince") return r;
  int n = 0, m = 0;
  bool& ok = r.holds;
  if (prop == "enabled") ok = s.enabled;
  else if (prop == "disabled") ok = !s.enabled;
  else if (prop == "checked") ok = s.checked;
  else if (prop == "unchecked") ok = !s.checked;
  else if (prop == "visible") ok = s.visible;
  else if (prop == "hidden") ok = !s.visible;
  else if (prop == "text") ok = s.text == arg(1);
  else if (prop == "contains") ok = s.text.find(arg(1)) != std::string::npos;
  else if (prop == "number") {
    // number() runs first, so a malformed comparison is reported even when the text holds no
    // number; a text with no number fails instead of comparing 0. With text "-5度", `number < 0`
    // holds.
    auto v = firstNumber(s.text);
    ok = number(v.value_or(0), 1) && v.has_value();
  }
  else if (prop == "selected") ok = number(s.selected, 1);
  else if (prop == "items") ok = number(static_cast<long long>(s.items.size()), 1);
  else if (prop == "rows") ok = number(static_cast<long long>(rowCount), 1);
  else if (prop == "rowticked")
    ok = toInt(arg(1), &n) && n >= 0 && n < rowCount && t.form->row(t.control, n).checked;
  else if (prop == "cell") {
    // cell ROW COLUMN TEXT: a row or column out of range leaves ok false rather than reporting
    // usage.
    if (toInt(arg(1), &n) && toInt(arg(2), &m) && n >= 0 && n < rowCount && m >= 0) {
      const ListRow row = t.form->row(t.control, n);
      ok = m < int(row.cells.size()) && row.cells[m] == arg(3);
    }
  }
  else if (prop == "pane")
    ok = toInt(arg(1), &n) && n >= 0 && n < int(s.items.size()) && s.items[n] == arg(2);
  else if (prop == "panecontains")
    ok = toInt(arg(1), &n) && n >= 0 && n < int(s.items.size()) &&
         s.items[n].find(arg(2)) != std::string::npos;
  else if (prop == "panenumber") {
    if (!toInt(arg(1), &n)) return usage("usage: panenumber PANE [OP] NUMBER");
    // A pane out of range is treated like a pane with no number, so the check fails.
    auto v = n >= 0 && n < int(s.items.size()) ? firstNumber(s.items[n]) : std::nullopt;
    ok = number(v.value_or(0), 2) && v.has_value();
  } else if (prop == "paneshowed") {
    // Any text the pane has shown (since line LINE), however briefly.
    uint64_t from = 0;
    // paneshowed PANE TEXT [LINE]. Without LINE, from stays 0, so every logged text back to the
    // baseline counts. With LINE, entries whose seq equals that line's start are included too.
    if (!toInt(arg(1), &n) || a.size() < 3 || a.size() > 4 ||
        (a.size() == 4 && !since(arg(3), &from, nullptr)))
      return usage("usage: paneshowed PANE TEXT [LINE] (a line that has run)");
    std::lock_guard lock(tr.mutex);
    std::string shown;
    // Every text the pane logged in range is collected for the message, even after a match.
    for (const auto& e : tr.panes) {
      if (e.key != key || e.pane != n) continue;
      if (e.seq >= from) shown += " " + quote(e.text);
      if (e.seq >= from && e.text.find(arg(2)) != std::string::npos) ok = true;
    }
    r.seen += "\n  pane " + arg(1) + " showed:" + shown;
  } else if (prop == "onscreen") {
    std::optional<bool> on;
    const std::string fid = t.form->id(), name = t.control;
    // Asked on the GUI thread; nullopt means there are no windows to look at.
    runOnGuiAndWait([&] { on = desktop().onscreen(fid, name); });
    if (!on) return usage("onscreen needs the windows (run without --headless)");
    ok = *on;
  } else if (prop == "picture") {
    const std::string digest = pictureDigest(s.picture);
    // With only a size, the part before ':' is compared, so "32x16" matches any 32x16 digest.
    // "none" has no ':' and is compared whole.
    if (a.size() < 2 || a.size() > 3) return usage("usage: picture none|WxH [HASH]");
    const std::string want = a.size() == 3 ? arg(1) + ":" + arg(2) : arg(1);
    ok = a.size() == 3 ? digest == want : digest.substr(0, digest.find(':')) == want;
  } else {
    return usage("unknown property '" + prop + "'");
  }
  return r;
}

// The event is copied into the task and dispatched through the runtime's handlers on the GUI
// thread via runOnGuiAndSettle.
void post(const Event& e) {
  runOnGuiAndSettle([e] { runtime().events.dispatch(e); });
}

}  // namespace

// Runs one parsed command whose argument count is already valid. Commands that need no target come
// first; the rest resolve w[at] and then check (assert, waitfor) or act.
bool Driver::step(const DriverCommand& cmd, std::string* error) {
  const auto& w = cmd.words;
  const std::string& c = w[0];
  Model& model = runtime().model;

  // form changes the current window, which resolve searches first for later control names.
  if (c == "form") {
    if (!model.hasForm(w[1])) return *error = "no window " + w[1], false;
    form_ = w[1];
    return true;
  }
  if (c == "answer") {
    static const std::map<std::string, int> kAnswers = {
        {"ok", kAnswerOk}, {"cancel", kAnswerCancel}, {"yes", kAnswerYes}, {"no", kAnswerNo}};
    auto it = kAnswers.find(w[1]);
    if (it == kAnswers.end()) return *error = "answer is ok, cancel, yes or no", false;
    if (answers_) answers_->queueAnswer(it->second);
    return true;
  }
  if (c == "file") {
    if (answers_) answers_->queueFileName(w[1]);
    return true;
  }
  if (c == "localtime") {
    QDateTime t = parseLocalTime(w[1]);
    if (!t.isValid()) return *error = "not a time (YYYY-MM-DD HH:MM:SS): " + w[1], false;
    setLocalTime(t);
    return true;
  }
  if (c == "seed") {
    long long seed = 0;
    if (!toInt64(w[1], &seed)) return *error = "not a number: " + w[1], false;
    setRandomSeed(uint64_t(seed));
    return true;
  }
  if (c == "wait") {
    int ms = 0;
    if (!toInt(w[1], &ms)) return *error = "not a number: " + w[1], false;
    // With no stop condition the whole delay runs at once.
    if (!stopWhen_) {
      delayMs(ms);
      return true;
    }
    // In slices, so a stop is seen within a second of the clock.
    for (int left = ms; left > 0; left -= 1000) {
      if (stopped()) return *error = "stopped", false;
      delayMs(std::min(left, 1000));
    }
    return true;
  }
  if (c == "assertbox") {
    if (!answers_) return *error = "message boxes are not recorded in this mode", false;
    auto boxes = answers_->boxes();
    if (boxes.empty()) return *error = "no message box was shown", false;
    if (boxes.back().text.find(w[1]) == std::string::npos)
      return *error = "last message box was " + quote(boxes.back().text), false;
    return true;
  }
  if (c == "quit") {
    int code = 0;
    if (w.size() > 1 && !toInt(w[1], &code)) return *error = "not a number: " + w[1], false;
    shutdown(code);
    return true;
  }
  if (c == "show" || c == "hide" || c == "close") {
    // The window defaults to the current one, and its name may be written with or without '@'.
    std::string id = w.size() > 1 ? w[1] : form_;
    if (!id.empty() && id[0] == '@') id = id.substr(1);
    if (!model.hasForm(id)) return *error = "no window " + id, false;
    if (c == "close") {
      Event e{id, "", EventKind::Close};
      // A window with a Close handler gets the event, and its handler decides; otherwise it is
      // simply hidden.
      if (runtime().events.hasHandler(id, "", EventKind::Close))
        post(e);
      else
        model.form(id).setVisible(false);
    } else {
      model.form(id).setVisible(c == "show");
    }
    return true;
  }
  if (c == "waitstatus") {
    // Waits up to 10 s by default for the main window's pane to contain TEXT, rechecking every 10
    // ms; a pane out of range never matches.
    int pane = 0, timeout = 10000;
    if (!toInt(w[1], &pane) || (w.size() > 3 && !toInt(w[3], &timeout)))
      return *error = "usage: waitstatus PANE TEXT [MS]", false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
      ControlState s = mainForm().get("状态条1");
      if (pane >= 0 && pane < int(s.items.size()) && s.items[pane].find(w[2]) != std::string::npos)
        return true;
      if (stopped()) return *error = "stopped", false;
      if (std::chrono::steady_clock::now() > deadline) {
        std::string seen = pane >= 0 && pane < int(s.items.size()) ? s.items[pane] : "";
        return *error = "timed out; pane " + w[1] + " shows " + quote(seen) +
                        mainWindowContext(),
               false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (c == "resize" || c == "maximize") {
    const std::string id = w[1][0] == '@' ? w[1].substr(1) : w[1];
    int width = 0, height = 0;
    // Both sizes must be positive; maximize uses no sizes.
    if (c == "resize" && (!toInt(w[2], &width) || !toInt(w[3], &height) || width < 1 || height < 1))
      return *error = "usage: resize WINDOW WIDTH HEIGHT", false;
    bool ok = false;
    runOnGuiAndWait([&] {
      ok = c == "resize" ? desktop().resizeWindow(id, width, height) : desktop().maximizeWindow(id);
    });
    // false here means no desktop windows were available, or the window was not open.
    if (!ok) return *error = c + " needs the windows (run without --headless) and an open " + id, false;
    return true;
  }
  if (c == "screenshot") {
    std::string id = w[1][0] == '@' ? w[1].substr(1) : w[1];
    bool ok = false;
    runOnGuiAndWait([&] { ok = desktop().screenshot(id, w[2]); });
    if (!ok) return *error = "could not save a picture of " + id, false;
    return true;
  }

  // The rest name a control, "@window", "@box" or "@clipboard"; waitfor may start with its
  // time-out, and both assertions with "not".
  size_t at = 1;
  // Default time-out for waitfor; assert checks only once and never uses it.
  int timeout = 10000;
  bool negate = false;
  // Any integer first word is taken as the time-out: "waitfor 5000 not Btn enabled" sets 5000 ms,
  // negate, and the name at index 3.
  if (c == "waitfor" && toInt(w[1], &timeout)) at = 2;
  if ((c == "assert" || c == "waitfor") && at < w.size() && w[at] == "not") {
    negate = true;
    ++at;
  }
  // At least a name and a property must follow the optional time-out and "not".
  if (at + 1 >= w.size() && (c == "assert" || c == "waitfor"))
    return *error = "usage: " + c + " [not] NAME PROPERTY [VALUE]", false;
  Target t;
  if (!resolve(form_, w[at], &t, error)) return false;

  if (c == "assert" || c == "waitfor") {
    std::vector<std::string> a(w.begin() + at + 1, w.end());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
      Check r = checkProperty(t, a, *tracker_, answers_.get());
      if (!r.usage.empty()) return *error = r.usage, false;
      // Passes when the property holds without "not", or fails to hold with it.
      if (r.holds != negate) return true;
      if (stopped()) return *error = "stopped", false;
      // assert fails on its first miss. waitfor fails only after its deadline, and also reports
      // the window title and status panes.
      if (c == "assert" || std::chrono::steady_clock::now() > deadline) {
        std::string want = negate ? " not" : "";
        for (const auto& x : a) want += " " + quote(x);
        return *error = (c == "assert" ? "expected" : "timed out waiting for") + want +
                        "; found " + r.seen + (c == "waitfor" ? mainWindowContext() : ""),
               false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Only print, for either special target, and set on the clipboard apply here.
  if (t.special != Target::Special::None) {
    if (c == "print") {
      out_ << (t.special == Target::Special::Box
                   ? describeBoxes(answers_ ? answers_->boxes() : std::vector<MessageBoxCall>{})
                   : "@clipboard: text=" + quote(desktop().clipboard()))
           << std::endl;
      return true;
    }
    if (c == "set" && t.special == Target::Special::Clipboard) {
      desktop().setClipboard(w[2]);
      return true;
    }
    return *error = c + " does not apply to " + w[at], false;
  }
  Form& f = *t.form;
  const std::string& name = t.control;
  const std::string fid = f.id();

  if (c == "print") {
    out_ << (name.empty() ? describeForm(f) : describeWhole(name, f.get(name))) << std::endl;
    return true;
  }
  // Every command below acts on a control.
  if (name.empty()) return *error = c + " needs a control, not a window", false;

  if (c == "set") {
    // The text is written before the Change event, so handlers read the new value; the event
    // carries index -1 and the text.
    f.setText(name, w[2]);
    notePlayerInput(fid, name);
    post({fid, name, EventKind::Change, -1, w[2]});
    return true;
  }
  if (c == "tick" || c == "untick") {
    const bool on = c == "tick";
    ControlState s = f.get(name);
    // Only ticking a radio clears its siblings; untick changes just the named radio.
    if (s.kind == Kind::Radio && on) {
      // Radios in one container exclude each other.
      std::string parent;
      // The radio's parent is found from the declarations, and every other radio declared with the
      // same parent is unchecked.
      for (const auto& d : f.declarations())
        if (d.name == name) parent = d.parent;
      for (const auto& d : f.declarations())
        if (d.kind == Kind::Radio && d.parent == parent && d.name != name)
          f.setChecked(d.name, false);
    }
    f.setChecked(name, on);
    notePlayerInput(fid, name);
    post({fid, name, EventKind::Click});
    return true;
  }
  if (c == "select") {
    ControlState s = f.get(name);
    int index = -1;
    // "#N" picks by index. Otherwise the last item equal to the word wins, so of two equal items
    // the later is chosen; a lone "#" is matched as text.
    if (w[2].size() > 1 && w[2][0] == '#') {
      if (!toInt(w[2].substr(1), &index)) return *error = "bad index " + w[2], false;
    } else {
      for (size_t i = 0; i < s.items.size(); ++i)
        if (s.items[i] == w[2]) index = int(i);
    }
    if (index < 0 || index >= int(s.items.size())) return *error = "no item " + quote(w[2]), false;
    f.setSelected(name, index);
    notePlayerInput(fid, name);
    post({fid, name, EventKind::Select, index, s.items[index]});
    return true;
  }
  if (c == "row" || c == "tickrow" || c == "untickrow") {
    int r = 0;
    if (!toInt(w[2], &r)) return *error = "not a number: " + w[2], false;
    ControlState s = f.get(name);
    if (r < 0 || r >= int(s.rows.size())) return *error = "no row " + w[2], false;
    // row moves the current row without recording player input; tickrow and untickrow do record
    // it.
    if (c == "row") {
      f.update(name, [r](ControlState& st) { st.currentRow = r; });
      post({fid, name, EventKind::Select, r});
    } else {
      f.update(name, [r, on = c == "tickrow"](ControlState& st) { st.rows.setChecked(std::size_t(r), on); });
      notePlayerInput(fid, name);
      post({fid, name, EventKind::RowTick, r});
    }
    return true;
  }
  if (c == "menu") {
    auto menu = f.menuOf(name);
    for (size_t i = 0; i < menu.size(); ++i) {
      if (menu[i] == w[2]) {
        if (w.size() > 3) {
          // The right-click lands on that row first, as on the widget; -1 is below the last row.
          int r = 0;
          // A row from -1 up to the last index is accepted; -1 moves the current row but posts no
          // Select.
          if (!toInt(w[3], &r)) return *error = "not a number: " + w[3], false;
          if (r < -1 || r >= f.rowCount(name)) return *error = "no row " + w[3], false;
          f.setCurrentRow(name, r);
          if (r >= 0) post({fid, name, EventKind::Select, r});
        }
        // The event carries the menu item's index and text.
        post({fid, name, EventKind::MenuItem, int(i), menu[i]});
        return true;
      }
    }
    return *error = name + " has no menu item " + quote(w[2]), false;
  }
  static const std::map<std::string, EventKind> kClicks = {{"click", EventKind::Click},
                                                           {"dblclick", EventKind::DoubleClick},
                                                           {"rclick", EventKind::RightClick},
                                                           {"key", EventKind::KeyUp}};
  // A double-click given a row first makes that row current, and its event carries the row;
  // without a row it falls through to kClicks.
  if (c == "dblclick" && w.size() > 2) {
    int r = 0;
    if (!toInt(w[2], &r)) return *error = "not a number: " + w[2], false;
    if (r < 0 || r >= f.rowCount(name)) return *error = "no row " + w[2], false;
    f.setCurrentRow(name, r);
    post({fid, name, EventKind::DoubleClick, r});
    return true;
  }
  if (auto it = kClicks.find(c); it != kClicks.end()) {
    // Only click refuses a disabled control; the other clicks and keys are posted regardless.
    if (c == "click" && !f.enabled(name)) return *error = name + " is disabled", false;
    post({fid, name, it->second});
    return true;
  }
  // Reached only by a command listed in kCommands that no branch above takes.
  return *error = "unhandled command", false;
}

}  // namespace jc
