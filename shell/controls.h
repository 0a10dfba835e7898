#pragma once
// The model of every window and control. Features read and write controls by the names the
// windows declare, from any thread; widgets (ui/) are only a view of this model.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/list_rows.h"

namespace jc {

enum class Kind {
  TabControl, Page, Group,
  Button, Label, Edit, MultiEdit, CheckBox, Radio, Combo, ListBox, ListView,
  Picture, Link, StatusBar, Timer, Browser, Tray,
  // A line chart: `columns` are the x caption and the series' names, each row one point (the
  // x label, then one value per series), so headless runs read the points as list rows.
  Chart,
};

const char* kindName(Kind kind);

// Whole state of one control; readers always get a consistent copy.
struct ControlState {
  Kind kind = Kind::Label;
  std::string text;  // caption, edit text, combo text, browser address, tray tooltip
  bool enabled = true;
  bool visible = true;
  bool checked = false;  // check box, radio; a picture box: its highlighted border
  std::vector<std::string> items;  // combo/list items, tab pages, status panes, menu items
  int selected = -1;               // combo/list selection, current tab page
  std::vector<std::string> columns;  // list view headers
  ListRows rows;                     // list view rows
  int currentRow = -1;
  std::vector<int> widths;  // status pane widths, list column widths
  std::string picture;      // image bytes (PNG/JPEG)
  int timerMs = 0;          // timer period; 0 = stopped
  bool operator==(const ControlState&) const = default;
};

// Whether the player's choice in a control is kept in his profile: by its kind (check boxes,
// radios, edit boxes, combos, list boxes and tab controls are), or as a feature says (a box the
// program fills, a list whose ticked rows are a choice).
enum class Remember { ByKind, Yes, No };

// One line of a feature's declaration table. `parent` is a page ("tab/caption"), a group or
// a tab control; empty = the window itself.
struct ControlDecl {
  std::string name;
  Kind kind;
  std::string parent = {};
  std::string text = {};
  std::vector<std::string> items = {};
  std::vector<std::string> columns = {};
  std::vector<int> widths = {};  // list columns and status panes in px; an edit box: characters shown
  bool checked = false;
  bool enabled = true;
  // Popup menu items (list views). "parent/child" is an item of a sub-menu; the event's text
  // is the whole path.
  std::vector<std::string> menu = {};
  bool editable = false;  // combos: the user may type a text of his own; otherwise a drop-down list
  // A box that sits in the gap (the run of spaces) of this caption control's text, so that
  // "技能使用       次" reads "技能使用 [box] 次". The caption must be declared before the box.
  std::string inCaption = {};
  bool rowTicks = true;  // list views: each row has a tick box
  Remember remember = Remember::ByKind;
  // Edit boxes: the button that Enter in this box clicks (a filter's 应用, say).
  std::string enterClicks = {};
  // List views: opens at the last row and follows rows added at the end while scrolled to it.
  bool followsEnd = false;
};

// Name of a tab control's page as used for `parent`.
std::string pageName(const std::string& tab, const std::string& caption);

struct FormState {
  std::string title;
  int width = 0;
  int height = 0;
  bool exists = false;   // a window that is created and destroyed while the program runs
  bool visible = false;
  bool minimized = false;  // shown only as its button on the task bar
  // Top-left corner on the screen, as the player left it; unplaced (-1) lets the window manager
  // choose.
  int x = -1;
  int y = -1;
  bool operator==(const FormState&) const = default;
};

class Form {
 public:
  using Listener = std::function<void(const std::string& form, const std::string& control)>;

  Form(std::string id, std::string title, int width, int height);

  const std::string& id() const { return id_; }

  // Declares a control; pages of a tab control are declared with it from its items.
  void declare(const ControlDecl& decl);
  void declare(const std::vector<ControlDecl>& decls);
  std::vector<ControlDecl> declarations() const;
  // How a container (a page, a group; "" = the window) arranges its children, declared by the
  // feature beside its controls: one list of child names per grid row. A name repeated in
  // neighbouring cells of a row or a column spans them; "." is an empty cell (a column empty
  // in every row is a small gap). Rows and columns holding a list, a tab control or a
  // multi-line box take the spare room. Children left out go below, in declaration order.
  void arrange(const std::string& container, std::vector<std::vector<std::string>> rows);
  // The arrangement as cells (empty when none is declared); "" for an empty cell.
  std::vector<std::vector<std::string>> arrangement(const std::string& container) const;
  // Changes whether a declared control's value is kept in the profile.
  void setRemember(const std::string& name, Remember remember);
  bool has(const std::string& name) const;
  Kind kindOf(const std::string& name) const;
  std::vector<std::string> menuOf(const std::string& name) const;

  // Whole-value access; an unknown name is a programming error (std::out_of_range).
  ControlState get(const std::string& name) const;
  void update(const std::string& name, const std::function<void(ControlState&)>& change);

  std::string text(const std::string& name) const;
  void setText(const std::string& name, const std::string& text);
  bool enabled(const std::string& name) const;
  void setEnabled(const std::string& name, bool on);
  bool checked(const std::string& name) const;
  void setChecked(const std::string& name, bool on);
  bool visible(const std::string& name) const;
  void setVisible(const std::string& name, bool on);
  int selected(const std::string& name) const;
  void setSelected(const std::string& name, int index);  // also sets text to the item
  void setItems(const std::string& name, std::vector<std::string> items);
  void setRows(const std::string& name, ListRows rows);

  // List-view rows one at a time, without copying the list. Reads past the end give empty
  // texts; writes past the end do nothing. Inserting and removing keep the current row on the
  // same logical row (none when it is the one removed).
  int rowCount(const std::string& name) const;
  ListRow row(const std::string& name, int index) const;
  std::string cell(const std::string& name, int index, int column) const;
  void setCell(const std::string& name, int index, int column, const std::string& text);
  void insertRow(const std::string& name, int index, ListRow row);  // index clamped to 0..count
  void removeRow(const std::string& name, int index);
  void appendRows(const std::string& name, ListRows rows);
  int currentRow(const std::string& name) const;
  void setCurrentRow(const std::string& name, int index);  // -1 or out of range: none
  // The whole state except the rows (views of long lists).
  ControlState getWithoutRows(const std::string& name) const;

  FormState state() const;
  void updateForm(const std::function<void(FormState&)>& change);
  void setVisible(bool on);
  void setExists(bool on);
  void setTitle(const std::string& title);

  // Called after every change (control "" = the window itself), on the writing thread.
  int subscribe(Listener listener);
  void unsubscribe(int id);
  // Called after every change of a status bar with its panes as that write left them, so a
  // text overwritten at once by another thread is still seen (the driver's status checks).
  using StatusListener = std::function<void(const std::string& control, const std::vector<std::string>& panes)>;
  int subscribeStatus(StatusListener listener);
  void unsubscribeStatus(int id);

 private:
  void notify(const std::string& control) const;

  const std::string id_;
  mutable std::mutex mutex_;
  FormState form_;
  std::vector<ControlDecl> decls_;
  std::map<std::string, std::vector<std::vector<std::string>>> arrangements_;
  std::map<std::string, ControlState> controls_;
  std::vector<std::pair<int, Listener>> listeners_;
  std::vector<std::pair<int, StatusListener>> statusListeners_;
  int nextListener_ = 1;
};

// All windows of the program, by id ("main", "login", "update", ...).
class Model {
 public:
  Form& addForm(const std::string& id, const std::string& title, int width, int height);
  Form& form(const std::string& id);  // std::out_of_range when missing
  bool hasForm(const std::string& id) const;
  std::vector<Form*> forms();

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Form>> forms_;
};

}  // namespace jc
