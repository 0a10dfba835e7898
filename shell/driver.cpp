#include "shell/driver.h"

#include <chrono>
#include <map>
#include <ostream>
#include <sstream>
#include <thread>

#include "shell/runtime.h"

namespace jc {

namespace {

struct Syntax {
  int minArgs;
  int maxArgs;
};

// Command → argument counts.
const std::map<std::string, Syntax> kCommands = {
    {"form", {1, 1}},      {"set", {2, 2}},        {"tick", {1, 1}},       {"untick", {1, 1}},
    {"select", {2, 2}},    {"row", {2, 2}},        {"tickrow", {2, 2}},    {"untickrow", {2, 2}},
    {"click", {1, 1}},     {"dblclick", {1, 1}},   {"rclick", {1, 1}},     {"key", {1, 1}},
    {"menu", {2, 2}},      {"close", {0, 1}},      {"answer", {1, 1}},     {"file", {1, 1}},
    {"waitstatus", {2, 3}}, {"waitfor", {2, 6}},   {"wait", {1, 1}},       {"print", {1, 1}},
    {"assert", {2, 5}},    {"assertbox", {1, 1}},  {"screenshot", {2, 2}}, {"show", {1, 1}},
    {"hide", {1, 1}},      {"quit", {0, 1}},
};

bool tokenize(const std::string& line, std::vector<std::string>* words, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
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
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        word += line[i++];
    }
    words->push_back(std::move(word));
  }
  return true;
}

bool toInt(const std::string& s, int* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  long n = std::strtol(s.c_str(), &end, 10);
  if (*end) return false;
  *v = int(n);
  return true;
}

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

std::string describe(const std::string& name, const ControlState& s) {
  std::ostringstream o;
  o << name << ": " << kindName(s.kind) << " text=" << quote(s.text)
    << " enabled=" << s.enabled << " visible=" << s.visible << " checked=" << s.checked;
  if (!s.items.empty() || s.selected >= 0) {
    o << " selected=" << s.selected << " items=[";
    for (size_t i = 0; i < s.items.size(); ++i) o << (i ? "," : "") << quote(s.items[i]);
    o << "]";
  }
  if (s.kind == Kind::ListView) {
    o << " rows=" << s.rows.size() << " current=" << s.currentRow;
    for (size_t r = 0; r < s.rows.size(); ++r) {
      o << "\n  " << r << (s.rows[r].checked ? " [x]" : " [ ]");
      for (const auto& c : s.rows[r].cells) o << " " << quote(c);
    }
  }
  if (s.kind == Kind::Timer) o << " period=" << s.timerMs;
  return o.str();
}

std::string describeForm(Form& f) {
  FormState s = f.state();
  std::ostringstream o;
  o << "@" << f.id() << ": title=" << quote(s.title) << " exists=" << s.exists
    << " visible=" << s.visible << " size=" << s.width << "x" << s.height;
  return o.str();
}

}  // namespace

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
    if (cmd.words.empty()) continue;
    auto it = kCommands.find(cmd.words[0]);
    if (it == kCommands.end()) {
      *error = "line " + std::to_string(n) + ": unknown command '" + cmd.words[0] + "'";
      return false;
    }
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

Driver::Driver(std::vector<DriverCommand> commands, std::shared_ptr<RecordingDesktop> answers,
               std::ostream& out)
    : commands_(std::move(commands)), answers_(std::move(answers)), out_(out), form_(kMainForm) {}

int Driver::run(std::string* error) {
  for (const auto& cmd : commands_) {
    std::string why;
    if (!step(cmd, &why)) {
      *error = "line " + std::to_string(cmd.line) + " (" + cmd.words[0] + "): " + why;
      return 1;
    }
  }
  return 0;
}

namespace {

struct Target {
  Form* form = nullptr;
  std::string control;  // empty: the window itself (written "@form")
};

bool resolve(const std::string& current, const std::string& name, Target* t, std::string* error) {
  Model& m = runtime().model;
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

// Empty when the property holds; otherwise what was seen.
std::string checkProperty(const Target& t, const std::vector<std::string>& a) {
  const std::string& prop = a[0];
  auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
  if (t.control.empty()) {
    FormState s = t.form->state();
    bool ok = prop == "visible" ? s.visible
              : prop == "hidden" ? !s.visible
              : prop == "exists" ? s.exists
              : prop == "gone"   ? !s.exists
              : prop == "title"  ? s.title == arg(1)
              : prop == "contains" ? s.title.find(arg(1)) != std::string::npos
                                   : false;
    return ok ? std::string() : describeForm(*t.form);
  }
  ControlState s = t.form->get(t.control);
  bool ok = false;
  int n = 0, m = 0;
  if (prop == "enabled") ok = s.enabled;
  else if (prop == "disabled") ok = !s.enabled;
  else if (prop == "checked") ok = s.checked;
  else if (prop == "unchecked") ok = !s.checked;
  else if (prop == "visible") ok = s.visible;
  else if (prop == "hidden") ok = !s.visible;
  else if (prop == "text") ok = s.text == arg(1);
  else if (prop == "contains") ok = s.text.find(arg(1)) != std::string::npos;
  else if (prop == "selected") ok = toInt(arg(1), &n) && s.selected == n;
  else if (prop == "items") ok = toInt(arg(1), &n) && int(s.items.size()) == n;
  else if (prop == "rows") ok = toInt(arg(1), &n) && int(s.rows.size()) == n;
  else if (prop == "rowticked")
    ok = toInt(arg(1), &n) && n >= 0 && n < int(s.rows.size()) && s.rows[n].checked;
  else if (prop == "cell")
    ok = toInt(arg(1), &n) && toInt(arg(2), &m) && n >= 0 && n < int(s.rows.size()) && m >= 0 &&
         m < int(s.rows[n].cells.size()) && s.rows[n].cells[m] == arg(3);
  else if (prop == "pane")
    ok = toInt(arg(1), &n) && n >= 0 && n < int(s.items.size()) && s.items[n] == arg(2);
  else if (prop == "panecontains")
    ok = toInt(arg(1), &n) && n >= 0 && n < int(s.items.size()) &&
         s.items[n].find(arg(2)) != std::string::npos;
  else return "unknown property '" + prop + "'";
  return ok ? std::string() : describe(t.control, s);
}

void post(const Event& e) {
  runOnGuiAndSettle([e] { runtime().events.dispatch(e); });
}

}  // namespace

bool Driver::step(const DriverCommand& cmd, std::string* error) {
  const auto& w = cmd.words;
  const std::string& c = w[0];
  Model& model = runtime().model;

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
  if (c == "wait") {
    int ms = 0;
    if (!toInt(w[1], &ms)) return *error = "not a number: " + w[1], false;
    delayMs(ms);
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
    std::string id = w.size() > 1 ? w[1] : form_;
    if (!id.empty() && id[0] == '@') id = id.substr(1);
    if (!model.hasForm(id)) return *error = "no window " + id, false;
    if (c == "close") {
      Event e{id, "", EventKind::Close};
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
    int pane = 0, timeout = 10000;
    if (!toInt(w[1], &pane) || (w.size() > 3 && !toInt(w[3], &timeout)))
      return *error = "usage: waitstatus PANE TEXT [MS]", false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
      ControlState s = mainForm().get("状态条1");
      if (pane >= 0 && pane < int(s.items.size()) && s.items[pane].find(w[2]) != std::string::npos)
        return true;
      if (std::chrono::steady_clock::now() > deadline) {
        std::string seen = pane >= 0 && pane < int(s.items.size()) ? s.items[pane] : "";
        return *error = "timed out; pane " + w[1] + " shows " + quote(seen), false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (c == "screenshot") {
    std::string id = w[1][0] == '@' ? w[1].substr(1) : w[1];
    bool ok = false;
    runOnGuiAndWait([&] { ok = desktop().screenshot(id, w[2]); });
    if (!ok) return *error = "could not save a picture of " + id, false;
    return true;
  }

  // The rest name a control (or "@window"); waitfor may start with its time-out.
  size_t at = 1;
  int timeout = 10000;
  if (c == "waitfor" && toInt(w[1], &timeout)) at = 2;
  if (at + 1 >= w.size() && (c == "assert" || c == "waitfor"))
    return *error = "usage: " + c + " NAME PROPERTY [VALUE]", false;
  Target t;
  if (!resolve(form_, w[at], &t, error)) return false;
  Form& f = *t.form;
  const std::string& name = t.control;
  const std::string fid = f.id();

  if (c == "print") {
    out_ << (name.empty() ? describeForm(f) : describe(name, f.get(name))) << std::endl;
    return true;
  }
  if (c == "assert" || c == "waitfor") {
    std::vector<std::string> a(w.begin() + at + 1, w.end());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
      std::string seen = checkProperty(t, a);
      if (seen.empty()) return true;
      if (seen.rfind("unknown property", 0) == 0) return *error = seen, false;
      if (c == "assert" || std::chrono::steady_clock::now() > deadline) {
        std::string want;
        for (const auto& x : a) want += " " + quote(x);
        return *error = (c == "assert" ? "expected" : "timed out waiting for") + want +
                        "; found " + seen,
               false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (name.empty()) return *error = c + " needs a control, not a window", false;

  if (c == "set") {
    f.setText(name, w[2]);
    post({fid, name, EventKind::Change, -1, w[2]});
    return true;
  }
  if (c == "tick" || c == "untick") {
    const bool on = c == "tick";
    ControlState s = f.get(name);
    if (s.kind == Kind::Radio && on) {
      // Radios in one container exclude each other.
      std::string parent;
      for (const auto& d : f.declarations())
        if (d.name == name) parent = d.parent;
      for (const auto& d : f.declarations())
        if (d.kind == Kind::Radio && d.parent == parent && d.name != name)
          f.setChecked(d.name, false);
    }
    f.setChecked(name, on);
    post({fid, name, EventKind::Click});
    return true;
  }
  if (c == "select") {
    ControlState s = f.get(name);
    int index = -1;
    if (w[2].size() > 1 && w[2][0] == '#') {
      if (!toInt(w[2].substr(1), &index)) return *error = "bad index " + w[2], false;
    } else {
      for (size_t i = 0; i < s.items.size(); ++i)
        if (s.items[i] == w[2]) index = int(i);
    }
    if (index < 0 || index >= int(s.items.size())) return *error = "no item " + quote(w[2]), false;
    f.setSelected(name, index);
    post({fid, name, EventKind::Select, index, s.items[index]});
    return true;
  }
  if (c == "row" || c == "tickrow" || c == "untickrow") {
    int r = 0;
    if (!toInt(w[2], &r)) return *error = "not a number: " + w[2], false;
    ControlState s = f.get(name);
    if (r < 0 || r >= int(s.rows.size())) return *error = "no row " + w[2], false;
    if (c == "row") {
      f.update(name, [r](ControlState& st) { st.currentRow = r; });
      post({fid, name, EventKind::Select, r});
    } else {
      f.update(name, [r, on = c == "tickrow"](ControlState& st) { st.rows[r].checked = on; });
      post({fid, name, EventKind::RowTick, r});
    }
    return true;
  }
  if (c == "menu") {
    auto menu = f.menuOf(name);
    for (size_t i = 0; i < menu.size(); ++i) {
      if (menu[i] == w[2]) {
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
  if (auto it = kClicks.find(c); it != kClicks.end()) {
    if (c == "click" && !f.enabled(name)) return *error = name + " is disabled", false;
    post({fid, name, it->second});
    return true;
  }
  return *error = "unhandled command", false;
}

}  // namespace jc
