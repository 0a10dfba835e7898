/*
 * Keeps a per-account profile of the main window's remembered controls and of window places, read
 * from and written to an INI file named by `qq`. Player input reaches `noteInput` through a
 * runtime hook; it copies the control's value into the shared `Profiles` state and marks it dirty,
 * and one writer thread writes the whole state, spaced at least a second apart, through a
 * temporary file renamed over the old one. After log-in, `applyProfile` resets the state to the
 * account, reads its file and replays each value as input would, with the same events, and
 * `applyAndKeep` records what took effect. Export and import buttons, the login server number kept
 * in a separate program file, and a final save at shutdown complete it.
 */
#include "shell/profile.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "core/files.h"
#include "core/session.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kExport = "导出配置";
constexpr const char* kImport = "导入配置";
constexpr const char* kFilter = "配置文件 (*.ini);;所有文件 (*)";
// Least time between two writes by the writer thread.
constexpr auto kSaveEvery = std::chrono::seconds(1);

// What a profile holds: control name → value, window id → "x,y,width,height".
struct Values {
  std::map<std::string, std::string> controls;
  std::map<std::string, std::string> windows;
};

// `dirty` with a non-empty `qq` is what wakes the writer; `stopping` ends it.
struct Profiles {
  std::mutex mutex;
  std::string dir;
  bool enabled = true;
  std::string qq;  // the account whose profile is current; empty before log-in
  Values values;
  bool dirty = false;
  // The writer: one thread, at most one write a second.
  std::condition_variable wake;
  std::thread writer;
  bool stopping = false;
  std::chrono::steady_clock::time_point lastWrite{};
};

Profiles& state() {
  static Profiles* p = new Profiles;  // outlives stray workers at exit
  return *p;
}

// With the state's lock held.
std::string baseDirOf(const Profiles& p) {
  // A configured directory wins over the platform default.
  if (!p.dir.empty()) return p.dir;
  // Honours XDG_CONFIG_HOME, else ~/.config.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() + "/jcgj";
}
// Example: with dir "/d" and qq "123" the file is /d/profiles/123.ini.
std::string pathOf(const Profiles& p, const std::string& qq) { return baseDirOf(p) + "/profiles/" + qq + ".ini"; }

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

// Kinds kept when a declaration leaves the choice to its kind; a list view is kept only when
// declared Remember::Yes.
bool rememberedKind(Kind k) {
  return k == Kind::CheckBox || k == Kind::Radio || k == Kind::Edit || k == Kind::Combo || k == Kind::ListBox ||
         k == Kind::TabControl;
}

bool remembered(const ControlDecl& d) {
  if (d.remember == Remember::Yes) return true;
  if (d.remember == Remember::No) return false;
  return rememberedKind(d.kind);
}

// Nullopt both for a name the form does not declare and for one declared as not remembered.
std::optional<ControlDecl> rememberedDecl(Form& f, const std::string& name) {
  for (const ControlDecl& d : f.declarations())
    if (d.name == name) return remembered(d) ? std::optional<ControlDecl>(d) : std::nullopt;
  return std::nullopt;
}

std::string joinIndices(const std::vector<int>& rows) {
  std::string out;
  // Example: rows 0, 2, 5 give "0,2,5"; no rows give an empty string.
  for (int r : rows) out += (out.empty() ? "" : ",") + std::to_string(r);
  return out;
}

// The control's value as the profile keeps it; nullopt when there is none to keep (a combo
// with nothing chosen).
std::optional<std::string> valueOf(const ControlDecl& d, const ControlState& c) {
  switch (d.kind) {
    case Kind::CheckBox:
    case Kind::Radio:
      return std::string(c.checked ? "1" : "0");
    case Kind::Edit:
      return c.text;
    case Kind::Combo:
      // An editable combo keeps its typed text; otherwise it keeps the chosen item's text, like a
      // list box.
      if (d.editable) return c.text;
      [[fallthrough]];
    case Kind::ListBox:
    case Kind::TabControl:
      // With no valid selection nothing is kept, and the caller erases the key.
      if (c.selected < 0 || c.selected >= int(c.items.size())) return std::nullopt;
      return c.items[std::size_t(c.selected)];
    case Kind::ListView: {
      std::vector<int> ticked;
      for (std::size_t r = 0; r < c.rows.size(); ++r)
        if (c.rows[r].checked) ticked.push_back(int(r));
      // Indices of the ticked rows, so the value depends on row order.
      return joinIndices(ticked);
    }
    default:
      return std::nullopt;
  }
}

std::string geometryOf(const FormState& f) {
  return std::to_string(f.x) + "," + std::to_string(f.y) + "," + std::to_string(f.width) + "," +
         std::to_string(f.height);
}

bool parseInts(const std::string& text, std::vector<int>* out) {
  out->clear();
  if (text.empty()) return true;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    // Parts of at most six characters cannot overflow an int; an empty part, as in "1,,2", fails,
    // while "1," reads as [1] because getline yields no final empty part.
    if (part.empty() || part.size() > 6) return false;
    std::size_t used = 0;
    int v = 0;
    try {
      v = std::stoi(part, &used);
    } catch (...) {
      return false;
    }
    // Trailing characters such as "3x" make the part invalid.
    if (used != part.size()) return false;
    out->push_back(v);
  }
  return true;
}

int indexOf(const std::vector<std::string>& items, const std::string& item) {
  const auto it = std::find(items.begin(), items.end(), item);
  return it == items.end() ? -1 : int(it - items.begin());
}

// Applies one value as the player's input would make it (the write, then the event); false
// when it cannot be applied, leaving the control as it was.
bool applyValue(Form& f, const ControlDecl& d, const std::string& value) {
  // A copy of the state before any write, used to tell whether the value changes anything.
  const ControlState c = f.get(d.name);
  Events& ev = runtime().events;
  const std::string id = f.id();
  switch (d.kind) {
    case Kind::CheckBox:
      if (value != "0" && value != "1") return false;
      // A value equal to the current state writes and dispatches nothing.
      if (c.checked != (value == "1")) {
        f.setChecked(d.name, value == "1");
        ev.dispatch({id, d.name, EventKind::Click});
      }
      return true;
    case Kind::Radio:
      if (value != "0" && value != "1") return false;
      // Unticking a radio sends no event and leaves its siblings alone.
      if (value == "0") {
        if (c.checked) f.setChecked(d.name, false);
        return true;
      }
      if (!c.checked) {
        // Unticks every other radio with the same parent before ticking this one, then sends a
        // single Click.
        for (const ControlDecl& other : f.declarations())
          if (other.kind == Kind::Radio && other.parent == d.parent && other.name != d.name)
            f.setChecked(other.name, false);
        f.setChecked(d.name, true);
        ev.dispatch({id, d.name, EventKind::Click});
      }
      return true;
    case Kind::Edit:
      // Texts over 4096 bytes are refused and the control keeps its value.
      if (value.size() > 4096) return false;
      if (c.text != value) {
        f.setText(d.name, value);
        ev.dispatch({id, d.name, EventKind::Change, -1, value});
      }
      return true;
    case Kind::Combo:
      if (d.editable) {
        if (value.size() > 4096) return false;
        if (c.text != value) {
          f.setText(d.name, value);
          ev.dispatch({id, d.name, EventKind::Change, -1, value});
        }
        return true;
      }
      [[fallthrough]];
    case Kind::ListBox: {
      // Matched by item text, not by stored index, so a text no longer listed fails.
      const int i = indexOf(c.items, value);
      if (i < 0) return false;
      if (c.selected != i) {
        f.update(d.name, [&](ControlState& st) {
          st.selected = i;
          if (d.kind == Kind::Combo) st.text = value;
        });
        ev.dispatch({id, d.name, EventKind::Select, i, value});
      }
      return true;
    }
    case Kind::TabControl: {
      const int i = indexOf(c.items, value);
      if (i < 0) return false;
      // Choosing a tab sends no event.
      f.setSelected(d.name, i);
      return true;
    }
    case Kind::ListView: {
      std::vector<int> rows;
      if (!parseInts(value, &rows)) return false;
      const int n = int(c.rows.size());
      // Any index outside the current rows refuses the whole value, leaving every row as it was.
      if (std::any_of(rows.begin(), rows.end(), [n](int r) { return r < 0 || r >= n; })) return false;
      const std::set<int> want(rows.begin(), rows.end());
      for (int r = 0; r < n; ++r) {
        const bool on = want.count(r) != 0;
        if (c.rows[std::size_t(r)].checked == on) continue;
        // One update and one RowTick for each row whose tick changes.
        f.update(d.name, [r, on](ControlState& st) { st.rows.setChecked(std::size_t(r), on); });
        ev.dispatch({id, d.name, EventKind::RowTick, r});
      }
      return true;
    }
    default:
      return false;
  }
}

bool applyGeometry(Form& f, const std::string& value) {
  std::vector<int> g;
  if (!parseInts(value, &g) || g.size() != 4) return false;
  const int x = g[0], y = g[1], w = g[2], h = g[3];
  // Accepts sizes from 100 to 10000 and positions from -1 to 20000 on each axis; anything else
  // leaves the window as it was.
  if (w < 100 || h < 100 || w > 10000 || h > 10000 || x < -1 || y < -1 || x > 20000 || y > 20000) return false;
  f.updateForm([&](FormState& st) {
    st.x = x;
    st.y = y;
    st.width = w;
    st.height = h;
  });
  return true;
}

std::string valueText(const QVariant& v) {
  // An unquoted value with commas reads back as a list.
  if (v.typeId() == QMetaType::QStringList) return s(v.toStringList().join(","));
  return s(v.toString());
}

// Reads a profile file; nullopt when it is not one (unreadable, or no version).
std::optional<Values> readProfile(const std::string& path) {
  QSettings ini(q(path), QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) return std::nullopt;
  bool ok = false;
  const int version = ini.value("profile/version").toInt(&ok);
  // A missing or non-numeric version, or one below 1, means the file is not a profile.
  if (!ok || version < 1) return std::nullopt;
  Values v;
  ini.beginGroup("controls");
  // Keys are read relative to the group, so "controls/x" becomes "x".
  for (const QString& key : ini.allKeys()) v.controls[s(key)] = valueText(ini.value(key));
  ini.endGroup();
  ini.beginGroup("windows");
  for (const QString& key : ini.allKeys()) v.windows[s(key)] = valueText(ini.value(key));
  ini.endGroup();
  return v;
}

bool makeProfileFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p(path);
  // An error creating the directory is not checked here; the result comes from makePrivateFile.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  return makePrivateFile(path);
}

// Written whole into a new file of a unique name (0600 from the start) and renamed over the
// old one: another program of the same account reading it meanwhile sees the old file or the
// new one, never an empty or half-written one, and the last writer's file is the one kept.
bool writeProfile(const std::string& path, const std::string& qq, const Values& v) {
  std::error_code ec;
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  // QTemporaryFile replaces the XXXXXX with a unique suffix in the target's directory, so the
  // rename replaces the target in place.
  QTemporaryFile tmp(q(path) + ".XXXXXX");
  if (!tmp.open()) return false;
  const QString tmpName = tmp.fileName();
  // Closed so QSettings can write the file by name; until the rename succeeds, the QTemporaryFile
  // still removes it when it goes out of scope.
  tmp.close();
  {
    QSettings ini(tmpName, QSettings::IniFormat);
    ini.setValue("profile/version", kProfileVersion);
    if (!qq.empty()) ini.setValue("profile/qq", q(qq));
    for (const auto& [k, val] : v.controls) ini.setValue("controls/" + q(k), q(val));
    for (const auto& [k, val] : v.windows) ini.setValue("windows/" + q(k), q(val));
    ini.sync();
    // A write error returns before the rename, so the old profile stays.
    if (ini.status() != QSettings::NoError) return false;
  }
  const std::string written = tmpName.toStdString();
  if (::chmod(written.c_str(), 0600) != 0 || ::rename(written.c_str(), path.c_str()) != 0) return false;
  tmp.setAutoRemove(false);  // its name is gone: it is the profile now
  return true;
}

void runWriter() {
  Profiles& p = state();
  std::unique_lock lock(p.mutex);
  for (;;) {
    // Sleeps until asked to stop, or until there are unsaved changes for a logged-in account.
    p.wake.wait(lock, [&] { return p.stopping || (p.dirty && !p.qq.empty()); });
    if (p.stopping) return;
    const auto due = p.lastWrite + kSaveEvery;
    // A change within a second of the last write waits out the rest of that second, and changes in
    // the meantime join the same write.
    if (std::chrono::steady_clock::now() < due) {
      p.wake.wait_until(lock, due, [&] { return p.stopping; });
      if (p.stopping) return;
    }
    const std::string path = pathOf(p, p.qq);
    const std::string qq = p.qq;
    // Copied under the lock and written without it, so input is not held up by file I/O; a change
    // during the write sets `dirty` again for the next round.
    const Values v = p.values;
    p.dirty = false;
    lock.unlock();
    writeProfile(path, qq, v);
    lock.lock();
    p.lastWrite = std::chrono::steady_clock::now();
  }
}

void startWriter() {
  Profiles& p = state();
  std::lock_guard lock(p.mutex);
  // Only one writer: starting it again while it runs does nothing.
  if (p.writer.joinable()) return;
  // Cleared so that a writer started after stopWriter does not exit at once.
  p.stopping = false;
  p.writer = std::thread(runWriter);
}

void stopWriter() {
  Profiles& p = state();
  {
    std::lock_guard lock(p.mutex);
    p.stopping = true;
  }
  p.wake.notify_all();
  // Joined outside the lock, which the writer needs in order to see `stopping`.
  if (p.writer.joinable()) p.writer.join();
}

// The player's input: the control's new value (or the window's place) joins the profile.
void noteInput(const std::string& formId, const std::string& control) {
  Profiles& p = state();
  if (!p.enabled) return;
  Model& model = runtime().model;
  if (!model.hasForm(formId)) return;
  Form& f = model.form(formId);
  std::optional<std::string> value;
  std::string key;
  bool window = false;
  if (control.empty()) {
    const FormState st = f.state();
    // A window not yet given a size is not noted.
    if (st.width <= 0 || st.height <= 0) return;
    key = formId;
    value = geometryOf(st);
    window = true;
  } else {
    // Only main-window controls are kept, while any window's geometry is.
    if (formId != kMainForm) return;
    const std::optional<ControlDecl> d = rememberedDecl(f, control);
    if (!d) return;
    key = control;
    // A nullopt here makes the key be erased below.
    value = valueOf(*d, f.get(control));
  }
  // A radio's click unticks the others of its group without a note of their own.
  std::map<std::string, std::string> siblings;
  if (!window) {
    Form& f = model.form(formId);
    std::string parent;
    bool radio = false;
    // Copied once and scanned twice: first for the control's kind and parent, then for the other
    // remembered radios of that parent.
    const std::vector<ControlDecl> decls = f.declarations();
    for (const ControlDecl& d : decls)
      if (d.name == control) {
        radio = d.kind == Kind::Radio;
        parent = d.parent;
      }
    if (radio)
      for (const ControlDecl& d : decls)
        if (d.kind == Kind::Radio && d.parent == parent && d.name != control && remembered(d))
          siblings[d.name] = f.checked(d.name) ? "1" : "0";
  }
  {
    std::lock_guard lock(p.mutex);
    auto& map = window ? p.values.windows : p.values.controls;
    if (value)
      map[key] = *value;
    else
      map.erase(key);
    // The siblings' states go in with the clicked radio's under one lock, so the writer never sees
    // the group half updated.
    for (const auto& [name, v] : siblings) map[name] = v;
    p.dirty = true;
  }
  p.wake.notify_all();
}

void applyValues(const Values& v, int* skipped) {
  Form& main = mainForm();
  // In declaration order: a control's parent (a tab, a list it follows) comes first.
  for (const ControlDecl& d : main.declarations()) {
    if (!remembered(d)) continue;
    const auto it = v.controls.find(d.name);
    if (it == v.controls.end()) continue;
    // A value that cannot be applied counts as skipped, and the control keeps its state.
    if (!applyValue(main, d, it->second)) ++*skipped;
  }
  Model& model = runtime().model;
  for (const auto& [id, value] : v.windows) {
    if (!model.hasForm(id)) continue;  // a window this program does not have: ignored
    if (!applyGeometry(model.form(id), value)) ++*skipped;
  }
}

// Applies what was read; what applied is the profile now, and what did not keeps its default
// and is written so (at once when `save`, else only when something was skipped).
void applyAndKeep(const Values& read, bool save) {
  int skipped = 0;
  applyValues(read, &skipped);
  Profiles& p = state();
  {
    std::lock_guard lock(p.mutex);
    Form& main = mainForm();
    for (const ControlDecl& d : main.declarations()) {
      // Only controls the file named; the others stay absent from the profile.
      if (!remembered(d) || !read.controls.count(d.name)) continue;
      // Read back from the control after applying, so a skipped value stores the control's default
      // in its place.
      if (const auto v = valueOf(d, main.get(d.name))) p.values.controls[d.name] = *v;
    }
    for (const auto& [id, value] : read.windows)
      if (runtime().model.hasForm(id)) p.values.windows[id] = geometryOf(runtime().model.form(id).state());
    // Written when asked, or when the file held values that could not be used, so the file is
    // replaced by what took effect.
    p.dirty = save || skipped > 0;
  }
  p.wake.notify_all();
  if (skipped > 0) setStatus("配置文件有" + std::to_string(skipped) + "项无法读取,已使用默认值");
}

std::string programSettingsPath() { return profileBaseDir() + "/jcgj.ini"; }

std::string currentQq() {
  // Empty before log-in, which both buttons check.
  return sessionState().session.read([](const Session& x) { return x.uin; });
}

}  // namespace

void configureProfiles(const std::string& dir, bool enabled) {
  Profiles& p = state();
  std::lock_guard lock(p.mutex);
  p.dir = dir;
  p.enabled = enabled;
}

std::string profileBaseDir() {
  Profiles& p = state();
  std::lock_guard lock(p.mutex);
  return baseDirOf(p);
}

std::string profilePath(const std::string& qq) {
  Profiles& p = state();
  std::lock_guard lock(p.mutex);
  return pathOf(p, qq);
}

bool applyProfile(const std::string& qq) {
  Profiles& p = state();
  if (!p.enabled) return false;
  // Only digits: the QQ number names the file.
  if (qq.empty() || qq.size() > 12 || !std::all_of(qq.begin(), qq.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  {
    // The account changes and its values reset before the file is read, so notes from now on go to
    // this account's file even when it does not exist yet.
    std::lock_guard lock(p.mutex);
    p.qq = qq;
    p.values = {};
    p.dirty = false;
  }
  const std::string path = profilePath(qq);
  std::error_code ec;
  // With no file the defaults stay and nothing is dirty, so nothing is written until input
  // arrives.
  if (!std::filesystem::exists(path, ec)) return false;
  const std::optional<Values> read = readProfile(path);
  if (!read) {
    // An unreadable file is set aside under ".bad", so the next write does not replace it and a
    // later log-in does not read it again.
    std::filesystem::rename(path, path + ".bad", ec);
    setStatus("配置文件无法读取,已另存为" + qq + ".ini.bad,已使用默认值");
    return false;
  }
  applyAndKeep(*read, false);
  return true;
}

void saveProfileNow() {
  Profiles& p = state();
  std::unique_lock lock(p.mutex);
  // Writes at once whether or not anything is dirty, outside the writer's one-second spacing.
  if (!p.enabled || p.qq.empty()) return;
  const std::string path = pathOf(p, p.qq), qq = p.qq;
  const Values v = p.values;
  p.dirty = false;
  lock.unlock();
  writeProfile(path, qq, v);
}

bool exportProfile(const std::string& path) {
  Profiles& p = state();
  std::unique_lock lock(p.mutex);
  const std::string qq = p.qq;
  // With an empty `qq` the written file has no profile/qq key.
  const Values v = p.values;
  lock.unlock();
  return writeProfile(path, qq, v);
}

bool importProfile(const std::string& path) {
  const std::optional<Values> read = readProfile(path);
  if (!read) return false;
  // Unlike a log-in, imported values are marked to be written to the current account's profile.
  applyAndKeep(*read, true);
  return true;
}

void applyProgramSettings() {
  if (!state().enabled) return;
  const std::string path = programSettingsPath();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  QSettings ini(q(path), QSettings::IniFormat);
  const QString server = ini.value("login/server").toString();
  bool ok = false;
  const int n = server.toInt(&ok);
  Form& login = loginForm();
  // Only a whole number from 1 to 2500 is applied, and only when the login form has that control.
  if (ok && n >= 1 && n <= 2500 && login.has("服务器编号")) login.setText("服务器编号", s(server));
}

void saveProgramSettings() {
  if (!state().enabled) return;
  Form& login = loginForm();
  if (!login.has("服务器编号")) return;
  const std::string path = programSettingsPath();
  if (!makeProfileFile(path)) return;
  QSettings ini(q(path), QSettings::IniFormat);
  // Written straight to the file, not through the temporary file and rename used for profiles.
  ini.setValue("login/server", q(login.text("服务器编号")));
  ini.sync();
}

void installProfiles(Runtime& rt) {
  Form& main = rt.model.form(kMainForm);
  // Both buttons are declared and bound whether or not profiles are enabled.
  main.declare({
      {kExport, Kind::Button, "设置", kExport},
      {kImport, Kind::Button, "设置", kImport},
  });
  rt.events.on(kMainForm, kExport, EventKind::Click, [](const Event&) {
    if (currentQq().empty()) {
      setStatus("请登录后再导出配置");
      return;
    }
    // The suggested file name carries the current account's `qq`.
    const std::string path = desktop().saveFileName(kExport, kFilter, "霁川配置_" + currentQq() + ".ini");
    if (path.empty()) return;
    setStatus(exportProfile(path) ? "导出配置完成" : "导出配置失败,无法写入文件");
  });
  rt.events.on(kMainForm, kImport, EventKind::Click, [](const Event&) {
    if (currentQq().empty()) {
      setStatus("请登录后再导入配置");
      return;
    }
    const std::string path = desktop().openFileName(kImport, kFilter, "");
    if (path.empty()) return;
    if (!importProfile(path)) {
      setStatus("导入配置失败,文件不是配置文件");
      return;
    }
    // The import is written to the account's file at once instead of by the writer.
    saveProfileNow();
    setStatus("导入配置完成");
  });
  // When disabled the buttons stay, but no input is noted, no profile is read at log-in and no
  // writer runs.
  if (!state().enabled) return;
  rt.hooks.playerInput = [](const std::string& form, const std::string& control) { noteInput(form, control); };
  rt.hooks.afterLogIn = [] {
    // The server number is saved before the account's profile is loaded.
    saveProgramSettings();
    applyProfile(currentQq());
  };
  rt.hooks.atShutdown.push_back([] {
    // The writer is stopped first so that the final write cannot overlap one of its own; a pending
    // change is then written on this thread.
    stopWriter();
    Profiles& p = state();
    bool pending = false;
    {
      std::lock_guard lock(p.mutex);
      pending = p.dirty;
    }
    if (pending) saveProfileNow();
  });
  startWriter();
}

}  // namespace jc
