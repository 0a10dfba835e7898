#include "ui/views.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>

#include "shell/runtime.h"
#include "ui/chart_view.h"
#include "ui/remote_form.h"

namespace jc::ui {

namespace {

constexpr int kColumns = 4;
constexpr std::size_t kWrapBytes = 120;  // UTF-8 bytes: about forty Chinese characters

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

// Multi-line edits hold CR LF like the rest of the program; widgets want LF.
QString toWidgetText(const std::string& t) { return q(t).replace("\r\n", "\n"); }
std::string fromWidgetText(const QString& t) {
  QString copy = t;
  return s(copy.replace("\n", "\r\n"));
}

void dispatch(Form& f, const std::string& control, EventKind kind, int index = -1,
              const std::string& text = {}) {
  // What the player did to a control (its value is in the model already) is his choice.
  if (kind == EventKind::Click || kind == EventKind::Change || kind == EventKind::Select ||
      kind == EventKind::RowTick)
    notePlayerInput(f.id(), control);
  runtime().events.dispatch({f.id(), control, kind, index, text});
}

class Window : public QMainWindow {
 public:
  explicit Window(Form& form) : form_(form) {}

 protected:
  // The user may restore a minimized window from the task bar: the model follows.
  void changeEvent(QEvent* e) override {
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    const bool now = isMinimized();
    if (form_.state().minimized != now) form_.updateForm([now](FormState& f) { f.minimized = now; });
  }

  // Where the player puts the window and how large he makes it: the model follows, so it can
  // be remembered.
  void moveEvent(QMoveEvent* e) override {
    QMainWindow::moveEvent(e);
    noteGeometry();
  }
  void resizeEvent(QResizeEvent* e) override {
    QMainWindow::resizeEvent(e);
    noteGeometry();
  }

  void closeEvent(QCloseEvent* e) override {
    if (runtime().events.hasHandler(form_.id(), "", EventKind::Close)) {
      e->ignore();
      dispatch(form_, "", EventKind::Close);
    } else {
      e->accept();
      form_.setVisible(false);
    }
  }

 private:
  void noteGeometry() {
    if (!isVisible() || isMinimized() || isMaximized() || isFullScreen()) return;
    const QPoint at = pos();
    const QSize size = this->size();
    const FormState s = form_.state();
    if (s.x == at.x() && s.y == at.y() && s.width == size.width() && s.height == size.height()) return;
    form_.updateForm([&](FormState& f) {
      f.x = at.x();
      f.y = at.y();
      f.width = size.width();
      f.height = size.height();
    });
    notePlayerInput(form_.id(), "");
  }

  Form& form_;
};

// A secondary window opens over the middle of the main window, inside the screen.
void centerOnMainWindow(QWidget* w) {
  QWidget* main = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->objectName() == kMainForm && t->isVisible()) main = t;
  QScreen* screen = main ? main->screen() : w->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QRect r(QPoint(0, 0), w->size());
  r.moveCenter(main ? main->frameGeometry().center() : area.center());
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  w->move(r.topLeft());
}

// Enter on a focused button presses it, as Space does (outside dialogs Qt leaves Enter alone).
class EnterPresses : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (auto* b = qobject_cast<QPushButton*>(o); b && b->isEnabled()) b->animateClick();
        return true;
      }
    }
    return QObject::eventFilter(o, e);
  }
};

// Key releases become KeyUp events (map search while typing).
class KeyUpFilter : public QObject {
 public:
  KeyUpFilter(Form& f, std::string name, QObject* parent)
      : QObject(parent), form_(f), name_(std::move(name)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyRelease) dispatch(form_, name_, EventKind::KeyUp);
    return QObject::eventFilter(o, e);
  }

 private:
  Form& form_;
  std::string name_;
};

// A caption's text before and after its gap (the first run of two or more spaces); without
// a gap the box goes after the whole text.
std::pair<std::string, std::string> splitAtGap(const std::string& text) {
  const std::size_t gap = text.find("  ");
  if (gap == std::string::npos) return {text, {}};
  const std::size_t after = text.find_first_not_of(' ', gap);
  return {text.substr(0, gap), after == std::string::npos ? std::string() : text.substr(after)};
}

bool isWide(Kind k) {
  switch (k) {
    case Kind::Group:
    case Kind::TabControl:
    case Kind::ListView:
    case Kind::ListBox:
    case Kind::MultiEdit:
    case Kind::Browser:
    case Kind::Chart:
      return true;
    default:
      return false;
  }
}

// Narrow groups lay their few controls out in two columns, so several fit in one row.
constexpr int kNarrowColumns = 2;
constexpr int kNarrowMaxControls = 4;
constexpr int kListMinHeight = 200;

// A popup menu from item paths: "a/b" is item b of sub-menu a, each sub-menu made once, where
// its first item appears. An action's data is its index in the flat list.
void fillMenu(QMenu& root, const std::vector<std::string>& items) {
  std::map<QString, QMenu*> subs;
  for (size_t i = 0; i < items.size(); ++i) {
    const QStringList parts = q(items[i]).split('/');
    QMenu* at = &root;
    QString path;
    for (qsizetype p = 0; p + 1 < parts.size(); ++p) {
      path += parts[p] + '/';
      auto it = subs.find(path);
      if (it == subs.end()) it = subs.emplace(path, at->addMenu(parts[p])).first;
      at = it->second;
    }
    at->addAction(parts.back())->setData(int(i));
  }
}

// A list view whose keyboard moves pick a row as a click does.
class ListView : public QTreeView {
 public:
  std::function<void(int row)> picked;
  std::function<void()> deleteKey;  // the popup menu's delete item, when it has one

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Delete && deleteKey) {
      deleteKey();
      return;
    }
    const int before = currentIndex().row();
    QTreeView::keyPressEvent(e);
    const int after = currentIndex().row();
    if (after != before && after >= 0 && picked) picked(after);
  }
};

// A list cell too narrow for its text shows the whole text as its tooltip; one that shows it
// whole has none.
class CutTextTips : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (e->type() != QEvent::ToolTip || !index.isValid()) return QStyledItemDelegate::helpEvent(e, view, option, index);
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QSize need = sizeHint(o, index);
    if (!text.isEmpty() && need.width() > view->visualRect(index).width()) {
      QToolTip::showText(e->globalPos(), text, view->viewport(), view->visualRect(index));
    } else {
      QToolTip::hideText();
    }
    return true;
  }
};

// A picture box that reports clicks; a ticked (checked) picture wears the highlighted border.
class PictureBox : public QLabel {
 public:
  std::function<void()> clicked;

  void setHighlighted(bool on) {
    setFrameStyle(on ? (QFrame::Box | QFrame::Plain) : (QFrame::Panel | QFrame::Sunken));
    setLineWidth(on ? 2 : 1);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && clicked) clicked();
    QLabel::mouseReleaseEvent(e);
  }
};

}  // namespace

// The rows of a list view, read from the form only for what the view asks for (what is
// painted). The row count is cached and moved on in `sync`, on the GUI thread, so the view
// sees the change as rows added or removed at the end and keeps its scroll position.
class RowsModel : public QAbstractTableModel {
 public:
  RowsModel(Form& form, std::string name, const std::vector<std::string>& columns, bool ticks,
            QObject* parent)
      : QAbstractTableModel(parent), form_(form), name_(std::move(name)), ticks_(ticks) {
    for (const auto& c : columns) headers_ << q(c);
    if (headers_.isEmpty()) headers_ << QString();
  }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count_; }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(headers_.size());
  }

  QVariant data(const QModelIndex& i, int role) const override {
    if (!i.isValid()) return {};
    if (role == Qt::DisplayRole) return q(form_.cell(name_, i.row(), i.column()));
    if (role == Qt::CheckStateRole && ticks_ && i.column() == 0)
      return form_.row(name_, i.row()).checked ? Qt::Checked : Qt::Unchecked;
    return {};
  }

  bool setData(const QModelIndex& i, const QVariant& value, int role) override {
    if (!i.isValid() || role != Qt::CheckStateRole || !ticks_ || i.column() != 0) return false;
    const int r = i.row();
    const bool on = value.toInt() == Qt::Checked;
    bool changed = false;
    form_.update(name_, [&](ControlState& st) {
      if (r < int(st.rows.size()) && st.rows[r].checked != on) {
        st.rows[r].checked = on;
        changed = true;
      }
    });
    if (!changed) return false;
    emit dataChanged(i, i, {Qt::CheckStateRole});
    dispatch(form_, name_, EventKind::RowTick, r);
    return true;
  }

  Qt::ItemFlags flags(const QModelIndex& i) const override {
    if (!i.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (ticks_ && i.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
      return headers_[section];
    return {};
  }

  // Catches up with the form: rows added or removed at the end, then every row possibly
  // changed (the view repaints only those it shows).
  void sync() {
    const int n = form_.rowCount(name_);
    if (n > count_) {
      beginInsertRows({}, count_, n - 1);
      count_ = n;
      endInsertRows();
    } else if (n < count_) {
      beginRemoveRows({}, n, count_ - 1);
      count_ = n;
      endRemoveRows();
    }
    if (count_ > 0) emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1));
  }

 private:
  Form& form_;
  const std::string name_;
  const bool ticks_;
  QStringList headers_;
  int count_ = 0;
};

QIcon programIcon() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x2e, 0x7d, 0x32));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(2, 2, 60, 60, 12, 12);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(40);
  font.setBold(true);
  p.setFont(font);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("霁"));
  return QIcon(pm);
}

FormView::FormView(Form& form) : form_(form) {
  subscription_ = form_.subscribe(
      [this](const std::string&, const std::string& control) { changed(control); });
  changed("");
}

FormView::~FormView() {
  form_.unsubscribe(subscription_);
  destroy();
}

QWidget* FormView::widget(const std::string& name) {
  auto it = widgets_.find(name);
  return it == widgets_.end() ? nullptr : it->second;
}

void FormView::changed(const std::string& control) {
  // Pictures are decoded here, on the writer's thread (the icon loaders are workers), so the
  // GUI thread only turns the pixels into a pixmap.
  if (!control.empty() && form_.kindOf(control) == Kind::Picture) {
    std::string bytes = form_.get(control).picture;
    bool fresh = false;
    {
      std::lock_guard lock(mutex_);
      auto it = decoded_.find(control);
      fresh = it == decoded_.end() || it->second.bytes != bytes;
    }
    if (fresh) {
      QImage image;
      image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
      std::lock_guard lock(mutex_);
      decoded_[control] = {std::move(bytes), std::move(image)};
    }
  }
  {
    std::lock_guard lock(mutex_);
    dirty_.insert(control);
    if (queued_) return;
    queued_ = true;
  }
  // Queued on this object, so a view destroyed meanwhile drops it.
  QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void FormView::flush() {
  std::set<std::string> todo;
  {
    std::lock_guard lock(mutex_);
    todo.swap(dirty_);
    queued_ = false;
  }
  if (todo.count("")) refreshForm();
  if (!window_) return;
  for (const auto& name : todo)
    if (!name.empty()) refresh(name);
}

void FormView::refreshForm() {
  FormState st = form_.state();
  if (st.exists && !window_) build();
  if (!st.exists && window_) {
    destroy();
    shown_ = st;
    return;
  }
  if (!window_) return;
  if (st.title != shown_.title || !window_->isWindow()) window_->setWindowTitle(q(st.title));
  if (st.width != shown_.width || st.height != shown_.height) window_->resize(st.width, st.height);
  if ((st.x != shown_.x || st.y != shown_.y) && st.x >= 0 && st.y >= 0 && window_->pos() != QPoint(st.x, st.y))
    window_->move(st.x, st.y);
  if (st.visible != window_->isVisible()) {
    if (st.visible && secondary() && st.x < 0 && !shown_.visible) centerOnMainWindow(window_);
    if (st.visible) {
      // A window hidden while minimized (or iconified by the window manager on hiding) would
      // come back as a task-bar button; shown normal it comes back on top.
      if (!st.minimized) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
      window_->show();
      window_->raise();
      if (!st.minimized) window_->activateWindow();
    } else {
      window_->hide();
    }
  }
  if (st.visible && st.minimized != window_->isMinimized()) {
    if (st.minimized)
      window_->showMinimized();
    else
      window_->showNormal();
  }
  shown_ = st;
}

void FormView::build() {
  FormState st = form_.state();
  window_ = new Window(form_);
  window_->setObjectName(q(form_.id()));
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  if (secondary()) {
    // Esc closes a secondary window as its close button does.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), window_);
    QObject::connect(esc, &QShortcut::activated, window_, [w = window_.data()] { w->close(); });
  }
  window_->setWindowIcon(programIcon());
  window_->setWindowTitle(q(st.title));
  auto* central = new QWidget;
  auto* grid = new QGridLayout(central);
  grid->setContentsMargins(4, 4, 4, 4);
  window_->setCentralWidget(central);
  containers_[""] = grid;
  const auto decls = form_.declarations();
  for (const auto& d : decls)
    if (!d.inCaption.empty()) gapCaptions_.insert(d.inCaption);
  // A group of a few small controls is narrow; narrow groups next to each other (in one
  // parent, in declaration order) share a row.
  std::map<std::string, std::pair<int, bool>> children;  // placed controls, any of them wide
  std::map<std::string, std::vector<std::string>> placed;  // per parent, in order
  for (const auto& d : decls) {
    if (d.kind == Kind::Timer || d.kind == Kind::Tray || d.kind == Kind::StatusBar ||
        d.kind == Kind::Page || !d.inCaption.empty())
      continue;
    auto& c = children[d.parent];
    ++c.first;
    c.second = c.second || isWide(d.kind);
    placed[d.parent].push_back(d.name);
  }
  auto narrow = [&](const std::string& name) {
    auto it = children.find(name);
    return form_.kindOf(name) == Kind::Group && it != children.end() &&
           it->second.first <= kNarrowMaxControls && !it->second.second;
  };
  for (const auto& [parent, names] : placed)
    for (size_t i = 0; i < names.size(); ++i)
      if (narrow(names[i]) && ((i > 0 && narrow(names[i - 1])) ||
                               (i + 1 < names.size() && narrow(names[i + 1]))))
        sideBySide_.insert(names[i]);
  for (const auto& d : decls) addControl(d);
  for (auto& [name, layout] : containers_) {
    // Spare height goes to the tab controls and lists, or else below everything.
    if (!stretched_.count(name)) layout->setRowStretch(cursor_[name].first + 1, 1);
    layout->setColumnStretch(columnsOf(name), 1);
  }
  window_->resize(st.width, st.height);
  shown_ = st;
  shown_.visible = false;
  for (const auto& [name, w] : widgets_) refresh(name);
}

bool FormView::secondary() const { return form_.id() != kMainForm && form_.id() != kLoginForm; }

void FormView::destroy() {
  tray_.reset();
  if (window_) {
    window_->hide();
    window_->deleteLater();  // the browser and its web engine go with it
  }
  window_ = nullptr;
  widgets_.clear();
  containers_.clear();
  cursor_.clear();
  columns_.clear();
  sideBySide_.clear();
  strips_.clear();
  stretched_.clear();
  lists_.clear();
  follows_.clear();
  gapCaptions_.clear();
  gaps_.clear();
  lastAddress_.clear();
}

int FormView::columnsOf(const std::string& container) const {
  auto it = columns_.find(container);
  return it == columns_.end() ? kColumns : it->second;
}

void FormView::place(const std::string& parent, QWidget* w, bool wide, bool beside, bool grows) {
  auto it = containers_.find(parent);
  if (it == containers_.end()) return;
  auto& [row, col] = cursor_[parent];
  const int columns = columnsOf(parent);
  auto strip = strips_.find(parent);
  if (beside) {
    // Into the row of groups being filled, or a new one.
    if (strip == strips_.end() || strip->second.second >= kColumns) {
      auto* holder = new QWidget;
      auto* line = new QHBoxLayout(holder);
      line->setContentsMargins(0, 0, 0, 0);
      if (col > 0) ++row;
      it->second->addWidget(holder, row, 0, 1, columns + 1);
      ++row;
      col = 0;
      strip = strips_.insert_or_assign(parent, std::pair{line, 0}).first;
    }
    strip->second.first->addWidget(w, 1);
    ++strip->second.second;
    return;
  }
  if (strip != strips_.end()) strips_.erase(strip);
  if (wide) {
    if (col > 0) ++row;
    it->second->addWidget(w, row, 0, 1, columns + 1);
    if (grows) {
      it->second->setRowStretch(row, 1);
      stretched_.insert(parent);
    }
    ++row;
    col = 0;
  } else {
    it->second->addWidget(w, row, col);
    if (++col >= columns) {
      col = 0;
      ++row;
    }
  }
}

// The cell of a caption with a gap: the caption's own widget, the box (added later) and
// the text after the gap, in one row.
QWidget* FormView::withGap(const std::string& caption, QWidget* w) {
  auto* cell = new QWidget;
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(w);
  auto* after = new QLabel;
  row->addWidget(after);
  row->addStretch(1);
  gaps_[caption] = {row, after};
  return cell;
}

void FormView::addControl(const ControlDecl& d) {
  Form& f = form_;
  const std::string name = d.name;
  QWidget* w = nullptr;
  switch (d.kind) {
    case Kind::TabControl: {
      auto* tabs = new QTabWidget;
      QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [&f, name](int i) {
        if (f.get(name).selected == i) return;  // the model's own choice, shown
        f.update(name, [i](ControlState& st) { st.selected = i; });
        notePlayerInput(f.id(), name);
      });
      w = tabs;
      break;
    }
    case Kind::Page: {
      auto* tabs = qobject_cast<QTabWidget*>(widget(d.parent));
      auto* page = new QWidget;
      auto* grid = new QGridLayout(page);
      grid->setContentsMargins(4, 4, 4, 4);
      containers_[name] = grid;
      // A page taller than the window scrolls instead of squeezing its controls.
      auto* scroll = new QScrollArea;
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidget(page);
      scroll->viewport()->setAutoFillBackground(false);
      page->setAutoFillBackground(false);
      if (tabs)
        tabs->addTab(scroll, q(d.text));
      else
        delete scroll;
      widgets_[name] = tabs ? page : nullptr;
      return;
    }
    case Kind::Group: {
      auto* box = new QGroupBox(q(d.text));
      auto* grid = new QGridLayout(box);
      grid->setContentsMargins(4, 4, 4, 4);
      containers_[name] = grid;
      if (sideBySide_.count(name)) columns_[name] = kNarrowColumns;
      w = box;
      break;
    }
    case Kind::Button: {
      auto* b = new QPushButton;
      QObject::connect(b, &QPushButton::clicked, b,
                       [&f, name] { dispatch(f, name, EventKind::Click); });
      b->installEventFilter(new EnterPresses(b));
      w = b;
      break;
    }
    case Kind::Label:
      w = new QLabel;
      static_cast<QLabel*>(w)->setWordWrap(false);
      break;
    case Kind::Link: {
      auto* l = new QLabel;
      l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
      QObject::connect(l, &QLabel::linkActivated, l,
                       [&f, name] { dispatch(f, name, EventKind::Click); });
      w = l;
      break;
    }
    case Kind::Edit: {
      auto* e = new QLineEdit;
      QObject::connect(e, &QLineEdit::textEdited, e, [&f, name](const QString& t) {
        f.setText(name, s(t));
        dispatch(f, name, EventKind::Change, -1, s(t));
      });
      e->installEventFilter(new KeyUpFilter(f, name, e));
      if (!d.enterClicks.empty())
        QObject::connect(e, &QLineEdit::returnPressed, e, [&f, button = d.enterClicks] {
          if (f.has(button) && f.enabled(button)) dispatch(f, button, EventKind::Click);
        });
      w = e;
      break;
    }
    case Kind::MultiEdit: {
      auto* e = new QPlainTextEdit;
      QObject::connect(e, &QPlainTextEdit::textChanged, e, [&f, name, e] {
        const std::string t = fromWidgetText(e->toPlainText());
        if (t == f.text(name)) return;
        f.setText(name, t);
        dispatch(f, name, EventKind::Change, -1, t);
      });
      w = e;
      break;
    }
    case Kind::CheckBox:
    case Kind::Radio: {
      QAbstractButton* b = d.kind == Kind::CheckBox ? static_cast<QAbstractButton*>(new QCheckBox)
                                                    : new QRadioButton;
      QObject::connect(b, &QAbstractButton::toggled, b,
                       [&f, name](bool on) { f.setChecked(name, on); });
      QObject::connect(b, &QAbstractButton::clicked, b,
                       [&f, name] { dispatch(f, name, EventKind::Click); });
      w = b;
      break;
    }
    case Kind::Combo: {
      auto* c = new QComboBox;
      c->setEditable(d.editable);
      c->setMinimumContentsLength(10);
      QObject::connect(c, &QComboBox::activated, c, [&f, name, c](int i) {
        f.update(name, [&](ControlState& st) {
          st.selected = i;
          st.text = s(c->itemText(i));
        });
        dispatch(f, name, EventKind::Select, i, s(c->itemText(i)));
      });
      if (d.editable) {
        c->setInsertPolicy(QComboBox::NoInsert);
        // The program's own search selects items; inline completion would put a text in the
        // box that the model does not hold.
        c->setCompleter(nullptr);
        // Also fires for text committed by an input method, which brings no key release.
        QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [&f, name](const QString& t) {
          f.setText(name, s(t));
          dispatch(f, name, EventKind::Change, -1, s(t));
        });
        c->lineEdit()->installEventFilter(new KeyUpFilter(f, name, c));
      }
      w = c;
      break;
    }
    case Kind::ListBox: {
      auto* l = new QListWidget;
      QObject::connect(l, &QListWidget::itemClicked, l, [&f, name, l](QListWidgetItem* item) {
        int i = l->row(item);
        f.setSelected(name, i);
        dispatch(f, name, EventKind::Select, i, s(item->text()));
      });
      w = l;
      break;
    }
    case Kind::ListView: {
      auto* v = new ListView;
      auto* rows = new RowsModel(f, name, d.columns, d.rowTicks, v);
      if (d.followsEnd) follows_.insert(name);
      v->setModel(rows);
      v->setRootIsDecorated(false);
      v->setItemsExpandable(false);
      v->setUniformRowHeights(true);  // the view then never measures every row
      v->setAllColumnsShowFocus(true);
      v->setSelectionMode(QAbstractItemView::SingleSelection);
      v->setSelectionBehavior(QAbstractItemView::SelectRows);
      v->setEditTriggers(QAbstractItemView::NoEditTriggers);
      v->setItemDelegate(new CutTextTips(v));
      v->setMinimumHeight(kListMinHeight);
      for (size_t c = 0; c < d.widths.size() && int(c) < rows->columnCount(); ++c)
        v->header()->resizeSection(int(c), d.widths[c]);
      lists_[name] = rows;
      auto pick = [&f, name](int r) {
        f.setCurrentRow(name, r);
        dispatch(f, name, EventKind::Select, r);
      };
      QObject::connect(v, &QAbstractItemView::clicked, v,
                       [pick](const QModelIndex& i) { pick(i.row()); });
      QObject::connect(v, &QAbstractItemView::doubleClicked, v, [&f, name](const QModelIndex& i) {
        f.setCurrentRow(name, i.row());
        dispatch(f, name, EventKind::DoubleClick, i.row());
      });
      v->picked = pick;
      // Delete does what the menu's delete item does (删除当前封包), on the current row; a
      // menu without one (a stored pet is released, not deleted) leaves the key alone.
      for (std::size_t i = 0; i < d.menu.size(); ++i)
        if (d.menu[i].rfind("删除当前", 0) == 0) {
          v->deleteKey = [&f, name, i, item = d.menu[i]] {
            // The model's current row: focus alone puts the view's cursor on a row.
            if (f.currentRow(name) >= 0) dispatch(f, name, EventKind::MenuItem, int(i), item);
          };
          break;
        }
      if (!d.menu.empty()) {
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(v, &QWidget::customContextMenuRequested, v,
                         [&f, name, v, pick, menu = d.menu](const QPoint& pos) {
                           // The menu acts on the row under the pointer, as a left click would
                           // pick it; below the last row there is none.
                           if (const QModelIndex at = v->indexAt(pos); at.isValid()) {
                             pick(at.row());
                           } else {
                             f.setCurrentRow(name, -1);
                             v->selectionModel()->clear();
                           }
                           QMenu m;
                           fillMenu(m, menu);
                           if (QAction* a = m.exec(v->viewport()->mapToGlobal(pos))) {
                             const int i = a->data().toInt();
                             dispatch(f, name, EventKind::MenuItem, i, menu[size_t(i)]);
                           }
                         });
      }
      w = v;
      break;
    }
    case Kind::Picture: {
      auto* l = new PictureBox;
      l->setMinimumSize(48, 48);
      l->setAlignment(Qt::AlignCenter);
      l->setHighlighted(false);
      l->clicked = [&f, name] { dispatch(f, name, EventKind::Click); };
      w = l;
      break;
    }
    case Kind::StatusBar: {
      QStatusBar* bar = window_->statusBar();
      for (size_t i = 0; i < d.items.size(); ++i) {
        auto* pane = new QLabel;
        pane->setObjectName(QString("pane%1").arg(i));
        const bool stretches = i == 1 && i + 1 < d.items.size();
        // The stretching pane takes what the others leave; a long status text is cut at its
        // edge (whole in the tooltip) instead of being drawn over its neighbours.
        if (stretches)
          pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        else if (i < d.widths.size())
          pane->setMinimumWidth(d.widths[i]);
        bar->addWidget(pane, stretches ? 1 : 0);
      }
      widgets_[name] = bar;
      return;
    }
    case Kind::Browser: {
      // The web engine is linked only into the program that hosts the login browser.
      if (!browserFactory().create) {
        w = new QLabel;
        break;
      }
      w = browserFactory().create([this, &f, name](const std::string& url) {
        lastAddress_[name] = url;
        f.setText(name, url);
        dispatch(f, name, EventKind::PageLoaded, -1, url);
      });
      break;
    }
    case Kind::Tray: {
      tray_ = std::make_unique<QSystemTrayIcon>(programIcon());
      QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                       [&f, name](QSystemTrayIcon::ActivationReason why) {
                         if (why == QSystemTrayIcon::DoubleClick)
                           dispatch(f, name, EventKind::DoubleClick);
                         else if (why == QSystemTrayIcon::Context)
                           dispatch(f, name, EventKind::RightClick);
                       });
      return;
    }
    case Kind::Chart: w = makeChartView(f, name); break;
    case Kind::Timer:
      return;
  }
  w->setObjectName(q(name));
  widgets_[name] = w;
  if (auto gap = gaps_.find(d.inCaption); gap != gaps_.end() && !isWide(d.kind)) {
    w->setMaximumWidth(w->fontMetrics().horizontalAdvance(QString(8, '0')) + 16);
    gap->second.row->insertWidget(1, w);
    return;
  }
  const bool caption = d.kind == Kind::Label || d.kind == Kind::CheckBox || d.kind == Kind::Radio;
  if (caption && gapCaptions_.count(name)) w = withGap(name, w);
  const bool grows = d.kind == Kind::TabControl || d.kind == Kind::ListView;
  place(d.parent, w, isWide(d.kind), sideBySide_.count(name) != 0, grows);
}

void FormView::refresh(const std::string& name) {
  if (!form_.has(name)) return;
  // A list view reads its rows as it paints them; the flush never copies them.
  auto list = lists_.find(name);
  const ControlState st = list != lists_.end() ? form_.getWithoutRows(name) : form_.get(name);
  if (st.kind == Kind::Tray) {
    if (!tray_) return;
    tray_->setToolTip(q(st.text));
    if (tray_->isVisible() != st.visible) tray_->setVisible(st.visible);
    return;
  }
  QWidget* w = widget(name);
  if (!w) return;
  QSignalBlocker block(w);
  if (st.kind != Kind::Page && st.kind != Kind::StatusBar) {
    w->setEnabled(st.enabled);
    if (w->isVisibleTo(w->parentWidget()) != st.visible && w->parentWidget()) w->setVisible(st.visible);
  }
  // A caption with a gap shows its text in two parts around the box.
  std::string caption = st.text;
  if (auto gap = gaps_.find(name); gap != gaps_.end()) {
    auto [before, after] = splitAtGap(st.text);
    caption = before;
    gap->second.after->setText(q(after));
    gap->second.after->setEnabled(st.enabled);
    gap->second.after->setVisible(st.visible);
  }
  switch (st.kind) {
    case Kind::TabControl:
      if (auto* t = static_cast<QTabWidget*>(w); st.selected >= 0 && t->currentIndex() != st.selected)
        t->setCurrentIndex(st.selected);
      break;
    case Kind::Group:
      static_cast<QGroupBox*>(w)->setTitle(q(st.text));
      break;
    case Kind::Button:
      static_cast<QPushButton*>(w)->setText(q(st.text));
      break;
    case Kind::Label: {
      auto* l = static_cast<QLabel*>(w);
      // A long one-line text (a help line) wraps within its page instead of widening it.
      l->setWordWrap(caption.find('\n') == std::string::npos && caption.size() > kWrapBytes);
      l->setText(toWidgetText(caption));
      break;
    }
    case Kind::Link:
      static_cast<QLabel*>(w)->setText("<a href=\"#\">" + q(st.text).toHtmlEscaped() + "</a>");
      break;
    case Kind::Edit:
      if (auto* e = static_cast<QLineEdit*>(w); s(e->text()) != st.text) e->setText(q(st.text));
      break;
    case Kind::MultiEdit:
      if (auto* e = static_cast<QPlainTextEdit*>(w); fromWidgetText(e->toPlainText()) != st.text)
        e->setPlainText(toWidgetText(st.text));
      break;
    case Kind::CheckBox:
    case Kind::Radio: {
      auto* b = static_cast<QAbstractButton*>(w);
      b->setText(q(caption));
      if (b->isChecked() != st.checked) {
        // Auto-exclusive radios cannot be unchecked directly.
        const bool excl = b->autoExclusive();
        b->setAutoExclusive(false);
        b->setChecked(st.checked);
        b->setAutoExclusive(excl);
      }
      break;
    }
    case Kind::Combo: {
      auto* c = static_cast<QComboBox*>(w);
      QStringList items;
      for (const auto& i : st.items) items << q(i);
      bool same = c->count() == items.size();
      for (int i = 0; same && i < c->count(); ++i) same = c->itemText(i) == items[i];
      if (!same) {
        c->clear();
        c->addItems(items);
      }
      if (c->currentIndex() != st.selected) c->setCurrentIndex(st.selected);
      if (c->isEditable() && s(c->currentText()) != st.text) c->setEditText(q(st.text));
      break;
    }
    case Kind::ListBox: {
      auto* l = static_cast<QListWidget*>(w);
      QStringList items;
      for (const auto& i : st.items) items << q(i);
      bool same = l->count() == items.size();
      for (int i = 0; same && i < l->count(); ++i) same = l->item(i)->text() == items[i];
      if (!same) {
        l->clear();
        l->addItems(items);
      }
      if (l->currentRow() != st.selected) l->setCurrentRow(st.selected);
      break;
    }
    case Kind::ListView: {
      if (list == lists_.end()) break;
      auto* v = static_cast<QTreeView*>(w);
      RowsModel* rows = list->second;
      QScrollBar* bar = v->verticalScrollBar();
      const bool atEnd = bar->value() >= bar->maximum();
      rows->sync();
      // A record that grows at its end (the inspector) stays at its newest line while the
      // player has not scrolled away from it.
      if (follows_.count(name) && atEnd && rows->rowCount() > 0) v->scrollToBottom();
      // The model's current row, shown and scrolled to; this dispatches nothing.
      const int cur = st.currentRow < rows->rowCount() ? st.currentRow : -1;
      if (v->currentIndex().row() != cur) {
        if (cur >= 0) {
          const QModelIndex i = rows->index(cur, 0);
          v->selectionModel()->setCurrentIndex(
              i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
          v->scrollTo(i);
        } else {
          v->selectionModel()->clear();
        }
      }
      break;
    }
    case Kind::Picture: {
      QImage image;
      bool ready = false;
      {
        std::lock_guard lock(mutex_);
        auto it = decoded_.find(name);
        if (it != decoded_.end() && it->second.bytes == st.picture) {
          image = it->second.image;
          ready = true;
        }
      }
      // Written before the view subscribed: decoded here once.
      if (!ready) image.loadFromData(reinterpret_cast<const uchar*>(st.picture.data()), int(st.picture.size()));
      const QPixmap pm = QPixmap::fromImage(image);
      auto* box = static_cast<PictureBox*>(w);
      box->setPixmap(pm);
      box->setHighlighted(st.checked);
      break;
    }
    case Kind::StatusBar: {
      auto* bar = static_cast<QStatusBar*>(w);
      for (size_t i = 0; i < st.items.size(); ++i)
        if (auto* pane = bar->findChild<QLabel*>(QString("pane%1").arg(i)))
        {
          pane->setText(q(st.items[i]));
          pane->setToolTip(pane->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored ? q(st.items[i]) : QString());
        }
      break;
    }
    case Kind::Browser: {
      if (!st.text.empty() && lastAddress_[name] != st.text && browserFactory().load) {
        lastAddress_[name] = st.text;
        browserFactory().load(w, st.text);
      }
      break;
    }
    default:
      break;
  }
}

BrowserFactory& browserFactory() {
  static BrowserFactory factory;
  return factory;
}

Views::Views(Model& model, const std::map<std::string, QStringList>& inChild) {
  for (Form* f : model.forms()) {
    auto child = inChild.find(f->id());
    if (child == inChild.end())
      views_[f->id()] = std::make_unique<FormView>(*f);
    else
      remotes_[f->id()] = std::make_unique<RemoteForm>(*f, child->second);
  }
}

Views::~Views() = default;

FormView* Views::view(const std::string& formId) {
  auto it = views_.find(formId);
  return it == views_.end() ? nullptr : it->second.get();
}

RemoteForm* Views::remote(const std::string& formId) {
  auto it = remotes_.find(formId);
  return it == remotes_.end() ? nullptr : it->second.get();
}

}  // namespace jc::ui
