/*
 * Form keeps each control's state in a name-keyed map, with the declaration list and grid
 * arrangements beside it, all behind one mutex. Setters go through update, which applies a change
 * under the lock and then, after releasing it, calls status listeners (status bars only) and then
 * every change listener with the form id and control name. Window-level changes go through
 * updateForm and are announced with an empty control name. Listener lists are copied before
 * calling, so a listener may read the form or subscribe without blocking on the lock. Model owns
 * the forms and finds them by id.
 */
#include "shell/controls.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace jc {

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::TabControl: return "tabs";
    case Kind::Page: return "page";
    case Kind::Group: return "group";
    case Kind::Button: return "button";
    case Kind::Label: return "label";
    case Kind::Edit: return "edit";
    case Kind::MultiEdit: return "multiedit";
    case Kind::CheckBox: return "checkbox";
    case Kind::Radio: return "radio";
    case Kind::Combo: return "combo";
    case Kind::ListBox: return "listbox";
    case Kind::ListView: return "listview";
    case Kind::Picture: return "picture";
    case Kind::Link: return "link";
    case Kind::StatusBar: return "statusbar";
    case Kind::Timer: return "timer";
    case Kind::Browser: return "browser";
    case Kind::Tray: return "tray";
    case Kind::Chart: return "chart";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "?";
}

std::string pageName(const std::string& tab, const std::string& caption) {
  // e.g. tab "main" and caption "Log" give "main/Log", the name that controls on that page give as
  // their parent.
  return tab + "/" + caption;
}

Form::Form(std::string id, std::string title, int width, int height) : id_(std::move(id)) {
  form_.title = std::move(title);
  form_.width = width;
  form_.height = height;
}

void Form::declare(const ControlDecl& decl) {
  {
    std::lock_guard lock(mutex_);
    // Duplicates, and parents or captions not yet declared, throw. A declaration table must
    // therefore list each container and caption before the controls that refer to it.
    if (controls_.count(decl.name)) throw std::logic_error("control declared twice: " + decl.name);
    if (!decl.parent.empty() && !controls_.count(decl.parent))
      throw std::logic_error("parent not declared: " + decl.parent + " for " + decl.name);
    if (!decl.inCaption.empty() && !controls_.count(decl.inCaption))
      throw std::logic_error("caption not declared: " + decl.inCaption + " for " + decl.name);
    ControlState s;
    s.kind = decl.kind;
    s.text = decl.text;
    s.items = decl.items;
    s.columns = decl.columns;
    s.widths = decl.widths;
    s.checked = decl.checked;
    s.enabled = decl.enabled;
    // A tab control with pages starts on its first page. Every other kind, and a tab control
    // without items, keeps selected at -1.
    if (decl.kind == Kind::TabControl && !decl.items.empty()) s.selected = 0;
    if (decl.kind == Kind::Tray) s.visible = false;
    controls_.emplace(decl.name, std::move(s));
    decls_.push_back(decl);
    // Each item of a tab control becomes a Page control named by pageName, with the caption as its
    // text, so later declarations can use it as a parent.
    if (decl.kind == Kind::TabControl) {
      for (const auto& caption : decl.items) {
        ControlDecl page{pageName(decl.name, caption), Kind::Page, decl.name, caption};
        ControlState ps;
        ps.kind = Kind::Page;
        ps.text = caption;
        controls_.emplace(page.name, std::move(ps));
        decls_.push_back(page);
      }
    }
  }
  // Called after the lock is released, because listeners may read the form. Only the declared
  // control's name is announced, not its pages.
  notify(decl.name);
}

void Form::declare(const std::vector<ControlDecl>& decls) {
  for (const auto& d : decls) declare(d);
}

// Only the entry in decls_ changes, which is what declarations() returns; the control's state is
// untouched. An unknown name throws.
void Form::setRemember(const std::string& name, Remember remember) {
  std::lock_guard lock(mutex_);
  for (ControlDecl& d : decls_)
    if (d.name == name) {
      d.remember = remember;
      return;
    }
  throw std::out_of_range("no control " + name + " in " + id_);
}

void Form::arrange(const std::string& container, std::vector<std::vector<std::string>> rows) {
  // "." becomes "", so readers of arrangement() see empty cells as empty strings. A second call
  // for the same container replaces the first.
  for (auto& row : rows)
    for (auto& cell : row)
      if (cell == ".") cell.clear();
  std::lock_guard lock(mutex_);
  arrangements_[container] = std::move(rows);
}

std::vector<std::vector<std::string>> Form::arrangement(const std::string& container) const {
  std::lock_guard lock(mutex_);
  auto it = arrangements_.find(container);
  return it == arrangements_.end() ? std::vector<std::vector<std::string>>{} : it->second;
}

std::vector<ControlDecl> Form::declarations() const {
  std::lock_guard lock(mutex_);
  return decls_;
}

bool Form::has(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return controls_.count(name) != 0;
}

Kind Form::kindOf(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = controls_.find(name);
  if (it == controls_.end()) throw std::out_of_range("no control " + name + " in " + id_);
  return it->second.kind;
}

std::vector<std::string> Form::menuOf(const std::string& name) const {
  std::lock_guard lock(mutex_);
  // Returns the first matching declaration's menu. An undeclared name gives an empty menu instead
  // of throwing, unlike kindOf and get.
  for (const auto& d : decls_)
    if (d.name == name) return d.menu;
  return {};
}

ControlState Form::get(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = controls_.find(name);
  if (it == controls_.end()) throw std::out_of_range("no control " + name + " in " + id_);
  return it->second;
}

// change runs while the form's std::mutex is held, and that mutex is not recursive, so change must
// not call other methods of this form.
void Form::update(const std::string& name, const std::function<void(ControlState&)>& change) {
  std::vector<std::pair<int, StatusListener>> statusListeners;
  std::vector<std::string> panes;
  {
    std::lock_guard lock(mutex_);
    auto it = controls_.find(name);
    if (it == controls_.end()) throw std::out_of_range("no control " + name + " in " + id_);
    change(it->second);
    // Panes are copied inside the lock, so each status listener sees exactly what this write left,
    // even if another thread rewrites them before the listeners run.
    if (it->second.kind == Kind::StatusBar && !statusListeners_.empty()) {
      statusListeners = statusListeners_;
      panes = it->second.items;
    }
  }
  // Status listeners run before ordinary listeners, and both run even when change left the state
  // as it was.
  for (const auto& l : statusListeners) l.second(name, panes);
  notify(name);
}

std::string Form::text(const std::string& name) const { return get(name).text; }
void Form::setText(const std::string& name, const std::string& text) {
  update(name, [&](ControlState& s) { s.text = text; });
}
bool Form::enabled(const std::string& name) const { return get(name).enabled; }
void Form::setEnabled(const std::string& name, bool on) {
  update(name, [&](ControlState& s) { s.enabled = on; });
}
bool Form::checked(const std::string& name) const { return get(name).checked; }
void Form::setChecked(const std::string& name, bool on) {
  update(name, [&](ControlState& s) { s.checked = on; });
}
bool Form::visible(const std::string& name) const { return get(name).visible; }
void Form::setVisible(const std::string& name, bool on) {
  update(name, [&](ControlState& s) { s.visible = on; });
}
int Form::selected(const std::string& name) const { return get(name).selected; }
void Form::setSelected(const std::string& name, int index) {
  // For combos and list boxes the text follows the selection: items {"a","b"} with index 1 set the
  // text to "b", while -1 or an out-of-range index clears it. Other kinds only store the index.
  update(name, [&](ControlState& s) {
    s.selected = index;
    if (s.kind == Kind::Combo || s.kind == Kind::ListBox)
      s.text = (index >= 0 && index < int(s.items.size())) ? s.items[index] : std::string();
  });
}
void Form::setItems(const std::string& name, std::vector<std::string> items) {
  update(name, [&](ControlState& s) {
    s.items = std::move(items);
    // A selection past the new end becomes -1. The text is left as it was.
    if (s.selected >= int(s.items.size())) s.selected = -1;
  });
}
void Form::setRows(const std::string& name, ListRows rows) {
  update(name, [&](ControlState& s) {
    s.rows = std::move(rows);
    // Same rule for the current row: one past the new row count becomes -1.
    if (s.currentRow >= int(s.rows.size())) s.currentRow = -1;
  });
}

int Form::rowCount(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = controls_.find(name);
  if (it == controls_.end()) throw std::out_of_range("no control " + name + " in " + id_);
  return int(it->second.rows.size());
}

ListRow Form::row(const std::string& name, int index) const {
  std::lock_guard lock(mutex_);
  auto it = controls_.find(name);
  if (it == controls_.end()) throw std::out_of_range("no control " + name + " in " + id_);
  const auto& rows = it->second.rows;
  // An index out of range gives an empty row rather than throwing; an unknown control name still
  // throws.
  if (index < 0 || index >= int(rows.size())) return {};
  return rows.row(std::size_t(index));
}

std::string Form::cell(const std::string& name, int index, int column) const {
  std::lock_guard lock(mutex_);
  auto it = controls_.find(name);
  if (it == controls_.end()) throw std::out_of_range("no control " + name + " in " + id_);
  const auto& rows = it->second.rows;
  if (index < 0 || index >= int(rows.size()) || column < 0) return {};
  // cells is a view into the stored rows, so the chosen cell is copied into a string before the
  // lock is released.
  const CellsView cells = rows[std::size_t(index)].cells;
  return column < int(cells.size()) ? std::string(cells[column]) : std::string();
}

void Form::setCell(const std::string& name, int index, int column, const std::string& text) {
  // A negative column returns before update, so no listener hears of it. A row out of range goes
  // through update and still notifies, though nothing changes.
  if (column < 0) return;
  update(name, [&](ControlState& s) {
    if (index < 0 || index >= int(s.rows.size())) return;
    s.rows.setCell(std::size_t(index), std::size_t(column), text);
  });
}

void Form::insertRow(const std::string& name, int index, ListRow row) {
  update(name, [&](ControlState& s) {
    // e.g. -5 becomes 0, and 100 in a three-row list becomes 3, which appends the row.
    index = std::clamp(index, 0, int(s.rows.size()));
    s.rows.insert(std::size_t(index), row);
    // A current row at or after the insertion point moves down one so that it marks the same row;
    // e.g. current 2, insert at 1, current becomes 3.
    if (s.currentRow >= index) ++s.currentRow;
  });
}

void Form::removeRow(const std::string& name, int index) {
  update(name, [&](ControlState& s) {
    if (index < 0 || index >= int(s.rows.size())) return;
    s.rows.erase(std::size_t(index), 1);
    if (s.currentRow == index)
      s.currentRow = -1;
    else if (s.currentRow > index)
      --s.currentRow;
  });
}

void Form::appendRows(const std::string& name, ListRows rows) {
  // Appending never moves the current row.
  update(name, [&](ControlState& s) { s.rows.append(std::move(rows)); });
}

int Form::currentRow(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = controls_.find(name);
  if (it == controls_.end()) throw std::out_of_range("no control " + name + " in " + id_);
  return it->second.currentRow;
}

void Form::setCurrentRow(const std::string& name, int index) {
  update(name, [&](ControlState& s) {
    s.currentRow = (index >= 0 && index < int(s.rows.size())) ? index : -1;
  });
}

// Copies field by field. A field added to ControlState must be added here as well, or readers of
// this copy get its default.
ControlState Form::getWithoutRows(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = controls_.find(name);
  if (it == controls_.end()) throw std::out_of_range("no control " + name + " in " + id_);
  ControlState copy;
  const ControlState& s = it->second;
  copy.kind = s.kind;
  copy.text = s.text;
  copy.enabled = s.enabled;
  copy.visible = s.visible;
  copy.checked = s.checked;
  copy.items = s.items;
  copy.selected = s.selected;
  copy.columns = s.columns;
  copy.currentRow = s.currentRow;
  copy.widths = s.widths;
  copy.picture = s.picture;
  copy.timerMs = s.timerMs;
  return copy;
}

FormState Form::state() const {
  std::lock_guard lock(mutex_);
  return form_;
}

void Form::updateForm(const std::function<void(FormState&)>& change) {
  {
    std::lock_guard lock(mutex_);
    change(form_);
  }
  // The empty control name is how listeners tell a window change from a control change.
  notify("");
}

void Form::setVisible(bool on) {
  updateForm([&](FormState& f) {
    f.visible = on;
    // Showing a window also marks it as existing, and destroying one also hides it, so visible
    // never holds without exists.
    if (on) f.exists = true;
  });
}
void Form::setExists(bool on) {
  updateForm([&](FormState& f) {
    f.exists = on;
    if (!on) f.visible = false;
  });
}
void Form::setTitle(const std::string& title) {
  updateForm([&](FormState& f) { f.title = title; });
}

int Form::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.emplace_back(nextListener_, std::move(listener));
  // One counter serves both listener lists, starting at 1, so ids never repeat across them;
  // unsubscribing from the wrong list does nothing.
  return nextListener_++;
}

void Form::unsubscribe(int id) {
  std::lock_guard lock(mutex_);
  // An unknown id is ignored.
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

int Form::subscribeStatus(StatusListener listener) {
  std::lock_guard lock(mutex_);
  statusListeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void Form::unsubscribeStatus(int id) {
  std::lock_guard lock(mutex_);
  std::erase_if(statusListeners_, [id](const auto& l) { return l.first == id; });
}

void Form::notify(const std::string& control) const {
  std::vector<std::pair<int, Listener>> copy;
  {
    std::lock_guard lock(mutex_);
    // Calling the copy lets listeners subscribe or unsubscribe, but a listener removed during this
    // loop may still receive this one notification.
    copy = listeners_;
  }
  for (const auto& l : copy) l.second(id_, control);
}

Form& Model::addForm(const std::string& id, const std::string& title, int width, int height) {
  std::lock_guard lock(mutex_);
  for (auto& f : forms_)
    if (f->id() == id) throw std::logic_error("form added twice: " + id);
  forms_.push_back(std::make_unique<Form>(id, title, width, height));
  // Forms are held by unique_ptr, so the returned reference stays valid as the vector grows.
  return *forms_.back();
}

Form& Model::form(const std::string& id) {
  std::lock_guard lock(mutex_);
  for (auto& f : forms_)
    if (f->id() == id) return *f;
  throw std::out_of_range("no form " + id);
}

bool Model::hasForm(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (auto& f : forms_)
    if (f->id() == id) return true;
  return false;
}

std::vector<Form*> Model::forms() {
  std::lock_guard lock(mutex_);
  std::vector<Form*> out;
  // The pointers remain owned by the Model.
  for (auto& f : forms_) out.push_back(f.get());
  return out;
}

}  // namespace jc
