#pragma once
// The main program's side of a window shown by a child process: the child runs while the
// form exists, the two copies of the form are mirrored, and what the user does in the child
// (typing, closing, the browser's page loads and cookies) arrives here as if done here.
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "shell/controls.h"
#include "ui/form_mirror.h"

namespace jc::ui {

class RemoteForm : public QObject {
 public:
  // `command`: the child program, then its arguments.
  RemoteForm(Form& form, QStringList command);
  ~RemoteForm() override;

  // A picture of the child's window (GUI thread; waits for the child's answer).
  bool screenshot(const std::string& path);
  qint64 childPid() const;

 private:
  void formChanged();  // GUI thread
  void start();
  void send(const std::string& line);
  void readLines();
  void handle(const std::vector<std::string>& fields);
  void finished(int code);

  Form& form_;
  QStringList command_;
  std::unique_ptr<QProcess> process_;
  FormMirror mirror_;
  QByteArray pending_;
  std::optional<bool> shot_;
  QEventLoop* shotLoop_ = nullptr;
  bool quitting_ = false;
  int subscription_ = 0;
};

}  // namespace jc::ui
