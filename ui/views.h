#pragma once
// Widgets built from the control declarations and kept in step with the model. The model is
// the truth: user input is written to it before the handlers run, and every model change
// (from any thread) refreshes the widgets on the GUI thread.
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/controls.h"
#include "shell/desktop.h"

class QWidget;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QSystemTrayIcon;

namespace jc::ui {

class RowsModel;

class FormView : public QObject {
 public:
  explicit FormView(Form& form);
  ~FormView() override;

  Form& form() { return form_; }
  QMainWindow* window() { return window_; }
  QWidget* widget(const std::string& name);

 private:
  void changed(const std::string& control);  // any thread
  void flush();                              // GUI thread
  void refreshForm();
  void refresh(const std::string& name);
  void build();
  void destroy();
  bool secondary() const;  // not the main or the login window
  void addControl(const ControlDecl& d);          // widgets.cpp
  void plan(const std::vector<ControlDecl>& decls);  // layout.cpp: before the widgets exist
  void layOut();                                   // layout.cpp: once they all exist
  void orderTabs();                                // layout.cpp: Tab follows the reading order
  void arrange(const std::string& container, const std::vector<std::vector<std::string>>& table);
  void place(const std::string& parent, QWidget* w, bool wide, bool beside = false,
             bool grows = false);
  int columnsOf(const std::string& container) const;
  QWidget* withGap(const std::string& caption, QWidget* w);

  Form& form_;
  int subscription_ = 0;
  QPointer<QMainWindow> window_;
  std::map<std::string, QWidget*> widgets_;
  std::map<std::string, QGridLayout*> containers_;
  std::map<std::string, std::pair<int, int>> cursor_;  // next row/column per container
  std::map<std::string, int> columns_;                 // grid columns per container
  // Groups small enough to stand beside each other, and per container the row of such groups
  // being filled (none once anything else has been placed after them).
  std::set<std::string> sideBySide_;
  std::map<std::string, std::pair<QHBoxLayout*, int>> strips_;
  std::set<std::string> stretched_;  // containers with a row that takes the spare height
  // Each container's children in declaration order, with the widget that stands in its grid
  // (a caption with a box in its gap stands as one cell).
  struct Cell {
    std::string name;
    QWidget* widget = nullptr;
    Kind kind = Kind::Label;
  };
  std::map<std::string, std::vector<Cell>> cells_;
  std::set<std::string> growing_;  // controls that take spare room, themselves or by a child
  std::map<std::string, std::vector<std::string>> pages_;  // per tab control, in order
  std::map<std::string, std::vector<std::string>> inGap_;  // boxes per caption
  std::map<std::string, RowsModel*> lists_;  // list views' row models
  std::set<std::string> follows_;            // list views that follow their last row
  // Captions that hold a box in their gap: the row's layout and the text after the gap.
  struct Gap {
    QHBoxLayout* row = nullptr;
    QLabel* after = nullptr;
  };
  std::set<std::string> gapCaptions_;
  std::map<std::string, Gap> gaps_;
  std::map<std::string, std::string> lastAddress_;     // browser address the view has shown
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::mutex mutex_;
  std::set<std::string> dirty_;
  // The last picture bytes per picture control and their pixels, decoded on the writer's thread.
  struct Decoded {
    std::string bytes;
    QImage image;
  };
  std::map<std::string, Decoded> decoded_;
  bool queued_ = false;
  FormState shown_;
};

// How a browser control is made. Empty (a blank placeholder) unless the web engine is linked
// in: only the login browser's own process sets it (ui/browser), so the program that keeps
// running after the login never loads the engine.
struct BrowserFactory {
  // A new browser widget; `loaded` is called with the address of each finished page load.
  std::function<QWidget*(std::function<void(const std::string& url)> loaded)> create;
  std::function<void(QWidget*, const std::string& url)> load;
};
BrowserFactory& browserFactory();

class RemoteForm;

// Every window of the model. A form listed in `inChild` is shown by a child process started
// with that command line (program first) while the form exists, mirrored over a pipe.
class Views {
 public:
  explicit Views(Model& model, const std::map<std::string, QStringList>& inChild = {});
  ~Views();
  FormView* view(const std::string& formId);
  RemoteForm* remote(const std::string& formId);

 private:
  std::map<std::string, std::unique_ptr<FormView>> views_;
  std::map<std::string, std::unique_ptr<RemoteForm>> remotes_;
};

// Real dialogs, clipboard and links; callable from any thread.
class QtDesktop : public Desktop {
 public:
  explicit QtDesktop(Views& views) : views_(views) {}
  int messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                 MsgButtons buttons) override;
  std::string openFileName(const std::string& title, const std::string& filter,
                           const std::string& suggested) override;
  std::string saveFileName(const std::string& title, const std::string& filter,
                           const std::string& suggested) override;
  void setClipboard(const std::string& text) override;
  std::string clipboard() override;
  void openLink(const std::string& url) override;
  bool screenshot(const std::string& form, const std::string& path) override;
  bool hasSystemTray() override;
  std::optional<bool> onscreen(const std::string& form, const std::string& control) override;
  bool resizeWindow(const std::string& form, int width, int height) override;
  bool maximizeWindow(const std::string& form) override;

 private:
  Views& views_;
};

// Saves a picture of a window (GUI thread).
bool saveScreenshot(Views& views, const std::string& form, const std::string& path);
// What the driver asks of the real windows (GUI thread): see Desktop.
std::optional<bool> controlOnscreen(Views& views, const std::string& form, const std::string& control);
bool resizeWindow(Views& views, const std::string& form, int width, int height);
bool maximizeWindow(Views& views, const std::string& form);

// The program's icon, drawn (no image files to ship).
QIcon programIcon();

}  // namespace jc::ui
