// The widget of each control kind: made from its declaration, bound to the model both ways
// (user input written before the handlers run) and refreshed from the model.
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionFocusRect>
#include <QSystemTrayIcon>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

#include "shell/runtime.h"
#include "ui/chart_view.h"
#include "ui/view_parts.h"
#include "ui/views.h"

namespace jc::ui {

void dispatch(Form& f, const std::string& control, EventKind kind, int index, const std::string& text) {
  // What the player did to a control (its value is in the model already) is his choice.
  if (kind == EventKind::Click || kind == EventKind::Change || kind == EventKind::Select ||
      kind == EventKind::RowTick)
    notePlayerInput(f.id(), control);
  runtime().events.dispatch({f.id(), control, kind, index, text});
}

namespace {

constexpr std::size_t kWrapBytes = 120;  // UTF-8 bytes: about forty Chinese characters
// Lists grow with the window; this much shows a few rows on the smallest one.
constexpr int kListMinHeight = 72;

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


// A list view: a table, which keeps nothing per row but its hidden row header's size entry (a
// tree keeps a layout item per row, most of what a million-row packet file costs beyond its
// rows), made to look and act like the one-level tree it replaces. Keyboard moves pick a row
// as a click does.
class ListView : public QTableView {
 public:
  std::function<void(int row)> picked;
  std::function<void()> deleteKey;  // the popup menu's delete item, when it has one

  explicit ListView(bool ticks) : ticks_(ticks) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);  // Tab goes on to the window's next control, not the next cell
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* top = horizontalHeader();
    top->setStretchLastSection(true);
    top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top->setHighlightSections(false);
    top->setSectionsClickable(false);
    top->setSectionsMovable(true);
    top->setFirstSectionMovable(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);  // rows are never measured
    fitRowsToFont();
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Delete && deleteKey) {
      deleteKey();
      return;
    }
    const int before = currentIndex().row();
    QTableView::keyPressEvent(e);
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) e->accept();  // they scrolled
    const int after = currentIndex().row();
    if (after != before && after >= 0 && picked) picked(after);
  }

  // As in the tree: Home and End go to the first and last row (a table's go to the first and
  // last column), Left and Right scroll sideways (a table's move the cursor to the next cell,
  // where Space no longer ticks the row).
  QModelIndex moveCursor(CursorAction a, Qt::KeyboardModifiers m) override {
    const int n = model() ? model()->rowCount() : 0;
    if ((a == MoveHome || a == MoveEnd) && n > 0)
      return model()->index(a == MoveHome ? 0 : n - 1, std::max(currentIndex().column(), 0));
    if (a == MoveLeft || a == MoveRight) {
      horizontalScrollBar()->triggerAction(a == MoveLeft ? QAbstractSlider::SliderSingleStepSub
                                                         : QAbstractSlider::SliderSingleStepAdd);
      return currentIndex();
    }
    return QTableView::moveCursor(a, m);
  }

  void changeEvent(QEvent* e) override {
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) fitRowsToFont();
  }

  // The focus frame goes round the whole current row, as the tree drew it, not round one cell
  // (the delegate draws none).
  void paintEvent(QPaintEvent* e) override {
    QTableView::paintEvent(e);
    const QModelIndex cur = currentIndex();
    if (!cur.isValid() || !(hasFocus() || viewport()->hasFocus())) return;
    QStyleOptionFocusRect o;
    o.initFrom(this);
    o.state |= QStyle::State_KeyboardFocusChange;
    const bool selected = selectionModel() && selectionModel()->isRowSelected(cur.row(), {});
    o.backgroundColor = palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled,
                                        selected ? QPalette::Highlight : QPalette::Window);
    o.rect = QRect(-horizontalOffset(), rowViewportPosition(cur.row()), horizontalHeader()->length(),
                   rowHeight(cur.row()));
    QPainter p(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
  }
  // The frame moves with the current row (a table repaints only the two cells).
  void currentChanged(const QModelIndex& now, const QModelIndex& before) override {
    QTableView::currentChanged(now, before);
    updateRow(before);
    updateRow(now);
  }

 private:
  // Rows as tall as the tree's were: a line of text, Chinese and Latin, beside its tick box.
  void fitRowsToFont() {
    QStyleOptionViewItem o;
    initViewItemOption(&o);
    o.features |= QStyleOptionViewItem::HasDisplay;
    if (ticks_) o.features |= QStyleOptionViewItem::HasCheckIndicator;
    o.text = QStringLiteral("封包Ag");
    const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &o, QSize(), this).height();
    verticalHeader()->setMinimumSectionSize(height);  // the row header's own minimum is taller
    verticalHeader()->setDefaultSectionSize(height);
  }
  void updateRow(const QModelIndex& i) {
    if (i.isValid())
      viewport()->update(QRect(0, rowViewportPosition(i.row()), viewport()->width(), rowHeight(i.row())));
  }

  const bool ticks_;
};

// A list cell too narrow for its text shows the whole text as its tooltip; one that shows it
// whole has none.
class CutTextTips : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = option;
    o.state &= ~QStyle::State_HasFocus;  // the list frames its whole current row
    QStyledItemDelegate::paint(p, o, index);
  }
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

// A label (or status pane) too narrow for its text shows the whole text as its tooltip.
class CutLabelTip : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return QObject::eventFilter(o, e);
    auto* l = static_cast<QLabel*>(o);
    if (!l->text().isEmpty() && l->sizeHint().width() > l->width())
      QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), l->text(), l);
    else
      QToolTip::hideText();
    return true;
  }
};

// A one-line label too narrow for its text ends it with "…" (the whole text is its tooltip),
// so a cut count never reads as a smaller number.
class ElidingLabel : public QLabel {
 protected:
  void paintEvent(QPaintEvent* e) override {
    const QRect r = contentsRect();
    const QString t = text();
    if (wordWrap() || t.contains('\n') || fontMetrics().horizontalAdvance(t) <= r.width()) {
      QLabel::paintEvent(e);
      return;
    }
    QPainter p(this);
    drawFrame(&p);
    style()->drawItemText(&p, r, QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
                          fontMetrics().elidedText(t, Qt::ElideRight, r.width()), foregroundRole());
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
      if (r < int(st.rows.size()) && st.rows[std::size_t(r)].checked != on) {
        st.rows.setChecked(std::size_t(r), on);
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

void FormView::addControl(const ControlDecl& d) {
  Form& f = form_;
  const std::string name = d.name;
  QWidget* w = nullptr;
  switch (d.kind) {
    case Kind::TabControl: {
      auto* tabs = new QTabWidget;
      // The arrows that scroll a long row of tabs are for the mouse; keys move between tabs.
      for (auto* arrow : tabs->tabBar()->findChildren<QToolButton*>()) arrow->setFocusPolicy(Qt::NoFocus);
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
      page->setAutoFillBackground(false);
      // Pages never scroll: the window is never smaller than its largest page needs, so no
      // control is ever out of reach and only lists and boxes scroll.
      if (tabs)
        tabs->addTab(page, q(d.text));
      else
        delete page;
      widgets_[name] = tabs ? page : nullptr;
      return;
    }
    case Kind::Group: {
      auto* box = new QGroupBox(q(d.text));
      auto* grid = new QGridLayout(box);
      grid->setContentsMargins(4, 4, 4, 4);
      containers_[name] = grid;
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
      w = new ElidingLabel;
      static_cast<QLabel*>(w)->setWordWrap(false);
      w->installEventFilter(new CutLabelTip(w));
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
      // A box declared with a width shows that many characters (a whole frame, say).
      if (!d.widths.empty())
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(d.widths[0], '0')) + 12);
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
      // As wide as its longest item, so no choice is cut.
      c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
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
      auto* v = new ListView(d.rowTicks);
      auto* rows = new RowsModel(f, name, d.columns, d.rowTicks, v);
      if (d.followsEnd) follows_.insert(name);
      v->setModel(rows);
      v->setItemDelegate(new CutTextTips(v));
      v->setMinimumHeight(kListMinHeight);
      for (size_t c = 0; c < d.widths.size() && int(c) < rows->columnCount(); ++c)
        v->horizontalHeader()->resizeSection(int(c), d.widths[c]);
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
        pane->installEventFilter(new CutLabelTip(pane));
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
    // Eight characters wide, or as many as the declaration gives (the edit box sets its minimum).
    w->setMaximumWidth(w->fontMetrics().horizontalAdvance(QString(d.widths.empty() ? 8 : d.widths[0], '0')) + 16);
    gap->second.row->insertWidget(1, w);
    inGap_[d.inCaption].push_back(name);
    return;
  }
  const bool caption = d.kind == Kind::Label || d.kind == Kind::CheckBox || d.kind == Kind::Radio;
  if (caption && gapCaptions_.count(name)) w = withGap(name, w);
  cells_[d.parent].push_back({name, w, d.kind});  // placed by layOut, once all exist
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
      // Its first text sets how narrow it may get: a longer one the program writes later (a
      // row count, a name) takes the room there is, is cut with a tooltip beyond it, and
      // never widens the window.
      if (l->minimumWidth() == 0 && !caption.empty() && !l->wordWrap())
        l->setMinimumWidth(l->minimumSizeHint().width());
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
      auto* v = static_cast<QTableView*>(w);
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

}  // namespace jc::ui
