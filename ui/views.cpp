/*
 * Builds the Qt windows of forms and keeps them in step with the model. FormView subscribes to its
 * Form: each change, from any thread, goes into a dirty set under the mutex and one flush is
 * queued to the GUI thread. That flush builds or destroys the window on form-level changes and
 * refreshes the named controls. Window, the QMainWindow subclass, writes the player's minimizing,
 * moving, resizing and closing back into the model. Views owns one FormView or RemoteForm per
 * form, depending on whether a child process shows it.
 */
#include "ui/views.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QIcon>
#include <QMainWindow>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>

#include "shell/runtime.h"
#include "ui/remote_form.h"
#include "ui/view_parts.h"

namespace jc::ui {

namespace {

class Window : public QMainWindow {
 public:
  explicit Window(Form& form) : form_(form) {}

 protected:
  // The user may restore a minimized window from the task bar: the model follows.
  void changeEvent(QEvent* e) override {
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    const bool now = isMinimized();
    // Written only when it differs, so a state the model itself set does not come back as another
    // update.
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
    // With a Close handler the window stays open and the handler decides; without one the model's
    // form is hidden so it stays hidden on the next refresh.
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
    // Only a visible normal window's geometry is kept, so the remembered size and place are the
    // restored ones.
    if (!isVisible() || isMinimized() || isMaximized() || isFullScreen()) return;
    const QPoint at = pos();
    const QSize size = this->size();
    const FormState s = form_.state();
    // Unchanged geometry stops here; this also keeps refreshForm's own moves and resizes, which
    // already match the model, from being noted as player input.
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
  // The main window is found by its object name, which build sets to the form id; if several
  // match, the last visible one wins.
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->objectName() == kMainForm && t->isVisible()) main = t;
  QScreen* screen = main ? main->screen() : w->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QRect r(QPoint(0, 0), w->size());
  r.moveCenter(main ? main->frameGeometry().center() : area.center());
  // Clamped right and bottom first, then left and top, so a window larger than the screen keeps
  // its top-left corner visible. Example: an 800-wide window centred near x 1800 on a 1920-wide
  // screen would reach about 2200; it moves left until its right edge is the screen's.
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  w->move(r.topLeft());
}


}  // namespace

QIcon programIcon() {
  // A 64-pixel rounded square, filled with a solid colour, with one bold white character centred
  // on it.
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
  // The callback runs on the writer's thread; the direct changed("") makes the first flush build a
  // form that already exists.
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
      // Decoding runs only when the bytes differ from the last decoded ones, and the lock is not
      // held during loadFromData.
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
    // Only the first change after a flush queues one; later ones only add names, so a burst of
    // changes costs one flush.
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
    // Taken under the lock, so changes arriving during this flush queue a new one.
    todo.swap(dirty_);
    queued_ = false;
  }
  // The form comes first: it may build the window, and build refreshes every control itself.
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
    // The destroyed form's state is remembered so the next build and refresh compare against it.
    shown_ = st;
    return;
  }
  if (!window_) return;
  if (st.title != shown_.title || !window_->isWindow()) window_->setWindowTitle(q(st.title));
  if (st.width != shown_.width || st.height != shown_.height) window_->resize(st.width, st.height);
  // Negative coordinates mean no stored position; the pos check skips a move to where the window
  // already is.
  if ((st.x != shown_.x || st.y != shown_.y) && st.x >= 0 && st.y >= 0 && window_->pos() != QPoint(st.x, st.y))
    window_->move(st.x, st.y);
  if (st.visible != window_->isVisible()) {
    // A secondary window with no stored position is centred over the main window only as it goes
    // from hidden to shown.
    if (st.visible && secondary() && st.x < 0 && !shown_.visible) centerOnMainWindow(window_);
    if (st.visible) {
      // A window hidden while minimized (or iconified by the window manager on hiding) would
      // come back as a task-bar button; shown normal it comes back on top.
      if (!st.minimized) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
      window_->show();
      window_->raise();
      if (!st.minimized) window_->activateWindow();
      // A record opened while full starts at its newest line: only now is it laid out.
      for (const auto& name : follows_)
        if (auto* v = qobject_cast<QTableView*>(widget(name)))
          QTimer::singleShot(0, v, [v] { v->scrollToBottom(); });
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
  // shown_ records what has been applied, for the comparisons of the next refresh.
  shown_ = st;
}

void FormView::build() {
  FormState st = form_.state();
  window_ = new Window(form_);
  window_->setObjectName(q(form_.id()));
  // Closing only hides the window; it is deleted only in destroy.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  if (secondary()) {
    // Esc closes a secondary window as its close button does.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), window_);
    // Calls close(), so the Esc key goes through closeEvent and any Close handler.
    QObject::connect(esc, &QShortcut::activated, window_, [w = window_.data()] { w->close(); });
  }
  window_->setWindowIcon(programIcon());
  window_->setWindowTitle(q(st.title));
  auto* central = new QWidget;
  auto* grid = new QGridLayout(central);
  grid->setContentsMargins(4, 4, 4, 4);
  window_->setCentralWidget(central);
  // The central grid is registered as the container with the empty name.
  containers_[""] = grid;
  const auto decls = form_.declarations();
  plan(decls);
  for (const auto& d : decls) addControl(d);
  layOut();
  orderTabs();
  window_->resize(st.width, st.height);
  shown_ = st;
  // Marked not visible so the refreshForm that follows sees the difference and shows the window.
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
  // window_ is a QPointer that would clear itself on deletion, but deletion is deferred, so it is
  // cleared now.
  window_ = nullptr;
  // Every per-window table is emptied so the next build starts from nothing.
  widgets_.clear();
  containers_.clear();
  cursor_.clear();
  columns_.clear();
  sideBySide_.clear();
  strips_.clear();
  stretched_.clear();
  cells_.clear();
  growing_.clear();
  pages_.clear();
  inGap_.clear();
  lists_.clear();
  follows_.clear();
  gapCaptions_.clear();
  gaps_.clear();
  lastAddress_.clear();
}


BrowserFactory& browserFactory() {
  // A function-local static, created on first use; C++ makes that initialisation thread-safe.
  static BrowserFactory factory;
  return factory;
}

Views::Views(Model& model, const std::map<std::string, QStringList>& inChild) {
  for (Form* f : model.forms()) {
    // A form listed in inChild gets a RemoteForm with that command line; every other form gets a
    // local FormView.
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
