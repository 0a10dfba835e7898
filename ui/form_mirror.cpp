/*
 * Encodes tab-separated lines for a pipe and keeps a Form in step with its copy at the other end.
 * FormMirror subscribes to the form. changed() gathers changed control names into a set under a
 * mutex and queues one flush per batch to the GUI thread. flush() then sends a "form" or "control"
 * line for each name. apply() writes incoming lines into the form while counting itself as
 * applying, so the notifications its own updates raise on the GUI thread are not echoed back.
 */
#include "ui/form_mirror.h"

#include <charconv>

namespace jc::ui {

namespace {

// Backslash is escaped too, so unescape can tell a literal "\t" in the text from an escaped tab.
std::string escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// A backslash before any other character yields that character, and a lone trailing backslash is
// kept as it is; for example "a\\tb" (backslash, t) gives a, TAB, b.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: out += s[i];
    }
  }
  return out;
}

// from_chars leaves v untouched when there are no digits or the value is out of range, so such a
// field reads as 0; text after the digits is ignored.
long long number(const std::string& s) {
  long long v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::string flag(bool on) { return on ? "1" : "0"; }

}  // namespace

std::string pipeLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '\t';
    line += escape(fields[i]);
  }
  return line + '\n';
}

// Splits at every tab, so n tabs give n+1 fields: "a\tb\t" gives {"a", "b", ""}, and an empty line
// gives one empty field.
std::vector<std::string> pipeFields(std::string_view line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(unescape(line.substr(start, tab == std::string_view::npos ? line.npos : tab - start)));
    if (tab == std::string_view::npos) return out;
    start = tab + 1;
  }
}

std::vector<std::string> cookieFields(const BrowserCookie& c) {
  return {"cookie", c.domain, c.name, c.value, c.path, flag(c.secure), flag(c.httpOnly),
          std::to_string(c.expires)};
}

bool cookieFromFields(const std::vector<std::string>& f, BrowserCookie* c) {
  // Exactly eight fields are needed; a flag is true only for "1".
  if (f.size() != 8 || f[0] != "cookie") return false;
  *c = BrowserCookie{f[1], f[2], f[3], f[4], f[5] == "1", f[6] == "1", number(f[7])};
  return true;
}

std::vector<std::string> eventFields(const Event& e) {
  return {"event", e.control, std::to_string(int(e.kind)), std::to_string(e.index), e.text};
}

bool eventFromFields(const std::vector<std::string>& f, const std::string& form, Event* e) {
  if (f.size() != 5 || f[0] != "event") return false;
  const long long kind = number(f[2]);
  // Kinds outside 0 to EventKind::Close are refused rather than cast into an EventKind.
  if (kind < 0 || kind > int(EventKind::Close)) return false;
  *e = Event{form, f[1], EventKind(kind), int(number(f[3])), f[4]};
  return true;
}

FormMirror::FormMirror(Form& form, Send send) : form_(form), send_(std::move(send)) {
  subscription_ = form_.subscribe(
      [this](const std::string&, const std::string& control) { changed(control); });
}

FormMirror::~FormMirror() { form_.unsubscribe(subscription_); }

void FormMirror::changed(const std::string& control) {
  // A notification on the GUI thread while apply runs comes from the other side's line; changes
  // made by other threads meanwhile are still sent.
  if (applying_ && onGuiThread()) return;  // the other side's own change
  {
    std::lock_guard lock(mutex_);
    dirty_.insert(control);
    // A flush is already queued and will pick this name up.
    if (queued_) return;
    queued_ = true;
  }
  // Queued through context_, so a flush still waiting when the mirror is destroyed is dropped with
  // it.
  QMetaObject::invokeMethod(&context_, [this] { flush(); }, Qt::QueuedConnection);
}

void FormMirror::flush() {
  std::set<std::string> todo;
  {
    std::lock_guard lock(mutex_);
    // Swapped out under the lock, so changes that arrive while sending go into a fresh set and
    // queue another flush.
    todo.swap(dirty_);
    queued_ = false;
  }
  for (const auto& name : todo) name.empty() ? sendForm() : sendControl(name);
}

void FormMirror::sendAll() {
  {
    std::lock_guard lock(mutex_);
    // Everything is sent below, so pending names are dropped; a flush already queued still runs
    // and finds only later changes.
    dirty_.clear();
  }
  sendForm();
  for (const auto& d : form_.declarations()) sendControl(d.name);
}

void FormMirror::sendForm() {
  const FormState f = form_.state();
  send_(pipeLine({"form", f.title, std::to_string(f.width), std::to_string(f.height),
                  flag(f.exists), flag(f.visible), flag(f.minimized)}));
}

void FormMirror::sendControl(const std::string& name) {
  // A name the form no longer has is skipped.
  if (!form_.has(name)) return;
  const ControlState c = form_.get(name);
  std::vector<std::string> fields{"control", name, c.text, flag(c.enabled), flag(c.visible),
                                  flag(c.checked), std::to_string(c.selected)};
  // Items follow the seven fixed fields, so a control line's length varies; apply reads everything
  // from the eighth field on as items.
  fields.insert(fields.end(), c.items.begin(), c.items.end());
  send_(pipeLine(fields));
}

bool FormMirror::apply(const std::vector<std::string>& f) {
  // Raised for the updates below so changed() skips the notifications they raise.
  ++applying_;
  bool known = true;
  if (f.size() == 7 && f[0] == "form") {
    form_.updateForm([&](FormState& s) {
      s.title = f[1];
      s.width = int(number(f[2]));
      s.height = int(number(f[3]));
      s.exists = f[4] == "1";
      s.visible = f[5] == "1";
      s.minimized = f[6] == "1";
    });
  } else if (f.size() >= 7 && f[0] == "control" && form_.has(f[1])) {
    form_.update(f[1], [&](ControlState& s) {
      s.text = f[2];
      s.enabled = f[3] == "1";
      s.visible = f[4] == "1";
      s.checked = f[5] == "1";
      s.selected = int(number(f[6]));
      s.items.assign(f.begin() + 7, f.end());
    });
  } else {
    known = false;
  }
  --applying_;
  return known;
}

}  // namespace jc::ui
