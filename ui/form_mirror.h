#pragma once
// A form kept in step with its copy in another process over a line pipe. Each line is a list
// of fields separated by tabs; a field is escaped so that it holds no tab, CR or LF.
//
//   form     title width height exists visible minimized
//   control  name text enabled visible checked selected item...
//   event    control kind index text          (a user's action on the copy)
//   cookie   domain name value path secure httpOnly expires
//   shot     path (asked)  |  shot 1/0 (answered)
//   quit
#include <QObject>
#include <QPointer>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/controls.h"
#include "shell/events.h"
#include "shell/runtime.h"

namespace jc::ui {

std::string pipeLine(const std::vector<std::string>& fields);  // ends in '\n'
std::vector<std::string> pipeFields(std::string_view line);    // a line without its '\n'

std::vector<std::string> cookieFields(const BrowserCookie& cookie);
bool cookieFromFields(const std::vector<std::string>& fields, BrowserCookie* cookie);

std::vector<std::string> eventFields(const Event& event);
bool eventFromFields(const std::vector<std::string>& fields, const std::string& form, Event* event);

// Sends the form's changes to the other side, and applies the other side's. Changes this
// mirror applies are not sent back, so a copy being typed into never gets an older text back.
class FormMirror {
 public:
  using Send = std::function<void(const std::string& line)>;  // called on the GUI thread
  FormMirror(Form& form, Send send);
  ~FormMirror();
  FormMirror(const FormMirror&) = delete;
  FormMirror& operator=(const FormMirror&) = delete;

  void sendAll();  // the whole form (GUI thread)
  void flush();    // the changes not yet sent (GUI thread)
  // Applies a "form" or "control" line; false for any other (GUI thread).
  bool apply(const std::vector<std::string>& fields);

 private:
  void changed(const std::string& control);  // any thread
  void sendControl(const std::string& name);
  void sendForm();

  Form& form_;
  Send send_;
  int subscription_ = 0;
  QObject context_;  // queued flushes die with the mirror
  std::mutex mutex_;
  std::set<std::string> dirty_;  // "" = the window itself
  bool queued_ = false;
  int applying_ = 0;  // GUI thread only
};

}  // namespace jc::ui
