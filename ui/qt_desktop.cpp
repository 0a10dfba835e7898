/*
 * Puts the program's desktop services (message boxes, file dialogs, clipboard, links, the tray
 * check and the driver's window queries) on top of Qt. Each QtDesktop method wraps its work in
 * onGui, which runs it at once on the GUI thread and otherwise posts it to the application object
 * and blocks until it returns, so a worker thread gets its answer synchronously. The window
 * queries are free functions taking Views. They look up a form's FormView, or its RemoteForm for
 * screenshots, act on its window, and expect to run on the GUI thread.
 */
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QMainWindow>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTreeView>
#include <QUrl>

#include "shell/events.h"
#include "ui/remote_form.h"
#include "ui/views.h"

namespace jc::ui {

namespace {

// Runs `fn` on the GUI thread and returns its result; dialogs are only opened there.
template <class F>
auto onGui(F fn) -> decltype(fn()) {
  if (onGuiThread()) return fn();
  // The result is default-constructed here and assigned inside the posted lambda, so F's return
  // type must be default-constructible and assignable; capturing by reference holds because the
  // call blocks until the lambda has run.
  decltype(fn()) result{};
  QMetaObject::invokeMethod(qApp, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
  return result;
}

// May be null when no window of the program is active, in which case the dialog opens unparented.
QWidget* activeParent() { return QApplication::activeWindow(); }

// Qt's own file dialog, wide enough that sizes and dates show whole (its columns follow their
// contents); the headings come from the Chinese Qt translation the program installs.
std::string runFileDialog(QFileDialog::AcceptMode mode, const std::string& title,
                          const std::string& filter, const std::string& suggested) {
  QFileDialog d(activeParent(), QString::fromStdString(title), QString::fromStdString(suggested),
                QString::fromStdString(filter));
  d.setAcceptMode(mode);
  // Opening requires an existing file; saving accepts any name, including a new one.
  d.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  d.setViewMode(QFileDialog::Detail);
  d.resize(820, 460);
  // For each tree view inside the dialog, columns 1 to 3 fit their contents, column 0 starts 360
  // pixels wide, and the last column no longer stretches to fill the row.
  for (QTreeView* files : d.findChildren<QTreeView*>()) {
    QHeaderView* h = files->header();
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(60);
    for (int c = 1; c < 4; ++c) h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    h->resizeSection(0, 360);
  }
  // Cancelling or accepting with nothing selected gives an empty string.
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  return d.selectedFiles().front().toStdString();
}

}  // namespace

int QtDesktop::messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                          MsgButtons buttons) {
  return onGui([&] {
    QMessageBox::Icon i = QMessageBox::NoIcon;
    switch (icon) {
      case MsgIcon::Information: i = QMessageBox::Information; break;
      case MsgIcon::Warning: i = QMessageBox::Warning; break;
      case MsgIcon::Critical: i = QMessageBox::Critical; break;
      case MsgIcon::Question: i = QMessageBox::Question; break;
      case MsgIcon::None: break;
    }
    // Starts as Ok so every value of MsgButtons still yields a box with a button.
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    switch (buttons) {
      case MsgButtons::Ok: b = QMessageBox::Ok; break;
      case MsgButtons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
      case MsgButtons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
      case MsgButtons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    QMessageBox box(i, QString::fromStdString(title), QString::fromStdString(text), b,
                    activeParent());
    // The clicked standard button is mapped back to the program's answer codes; Ok and any other
    // result fall to kAnswerOk.
    switch (box.exec()) {
      case QMessageBox::Cancel: return kAnswerCancel;
      case QMessageBox::Yes: return kAnswerYes;
      case QMessageBox::No: return kAnswerNo;
      default: return kAnswerOk;
    }
  });
}

std::string QtDesktop::openFileName(const std::string& title, const std::string& filter,
                                    const std::string& suggested) {
  return onGui([&] { return runFileDialog(QFileDialog::AcceptOpen, title, filter, suggested); });
}

std::string QtDesktop::saveFileName(const std::string& title, const std::string& filter,
                                    const std::string& suggested) {
  return onGui([&] { return runFileDialog(QFileDialog::AcceptSave, title, filter, suggested); });
}

void QtDesktop::setClipboard(const std::string& text) {
  // The lambda returns 0 only because onGui needs a result it can default-construct and assign.
  onGui([&] {
    QApplication::clipboard()->setText(QString::fromStdString(text));
    return 0;
  });
}

std::string QtDesktop::clipboard() {
  return onGui([] { return QApplication::clipboard()->text().toStdString(); });
}

void QtDesktop::openLink(const std::string& url) {
  onGui([&] { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); });
}

bool QtDesktop::screenshot(const std::string& form, const std::string& path) {
  return onGui([&] { return saveScreenshot(views_, form, path); });
}

std::optional<bool> QtDesktop::onscreen(const std::string& form, const std::string& control) {
  return onGui([&] { return controlOnscreen(views_, form, control); });
}
bool QtDesktop::resizeWindow(const std::string& form, int width, int height) {
  return onGui([&] { return ui::resizeWindow(views_, form, width, height); });
}
bool QtDesktop::maximizeWindow(const std::string& form) {
  return onGui([&] { return ui::maximizeWindow(views_, form); });
}

// A missing form, window or control gives false rather than an empty optional, and so does a
// hidden window or control.
std::optional<bool> controlOnscreen(Views& views, const std::string& form, const std::string& control) {
  FormView* v = views.view(form);
  if (!v || !v->window()) return false;
  QWidget* w = v->widget(control);
  QWidget* window = v->window();
  if (!w || !window->isVisible() || !w->isVisible()) return false;
  // Up through every parent to the window: a rectangle that leaves one is clipped there (a
  // scroll area's viewport, a group, the window's edge).
  QRect r = w->rect();
  // r starts in the control's own coordinates and each step shifts it by the widget's position
  // into its parent's. Example: a 100×20 control at (10, 300) in a 400×200 viewport becomes (10,
  // 300, 100, 20), which the viewport's rect (0, 0, 400, 200) does not contain, so the control
  // counts as off screen. Being partly clipped counts as off screen too.
  for (QWidget* at = w; at != window; at = at->parentWidget()) {
    QWidget* parent = at->parentWidget();
    // A control outside this window's widget tree runs out of parents before reaching the window.
    if (!parent) return false;
    r.translate(at->pos());
    if (!parent->rect().contains(r)) return false;
  }
  return true;
}

bool resizeWindow(Views& views, const std::string& form, int width, int height) {
  FormView* v = views.view(form);
  if (!v || !v->window()) return false;
  // Restored first so a maximized or minimized window takes the new size; processEvents lets the
  // resize happen before the caller looks again.
  v->window()->showNormal();
  v->window()->resize(width, height);
  QApplication::processEvents();
  return true;
}

bool maximizeWindow(Views& views, const std::string& form) {
  FormView* v = views.view(form);
  if (!v || !v->window()) return false;
  v->window()->showMaximized();
  QApplication::processEvents();
  return true;
}

bool QtDesktop::hasSystemTray() {
  return onGui([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
}

bool saveScreenshot(Views& views, const std::string& form, const std::string& path) {
  // A form shown by a child process is captured by that child; a local window is grabbed after
  // pending events, such as paints, have run.
  if (RemoteForm* r = views.remote(form)) return r->screenshot(path);
  FormView* v = views.view(form);
  if (!v || !v->window()) return false;
  QApplication::processEvents();
  // QPixmap::save picks the image format from the path's extension.
  return v->window()->grab().save(QString::fromStdString(path));
}

}  // namespace jc::ui
