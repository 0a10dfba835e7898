/*
 * Stands in for real dialogs when there are no windows. Each message box is recorded together with
 * its answer, taken from a queue the driver fills or else a default, and is optionally echoed to
 * the console. File dialogs pop queued paths, while the clipboard and opened links are only
 * stored. One mutex guards every queue and record, so calls from any thread are serialized.
 */
#include "shell/desktop.h"

#include "shell/console.h"
#include "shell/runtime.h"

namespace jc {

int RecordingDesktop::messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                                 MsgButtons buttons) {
  std::lock_guard lock(mutex_);
  // Without a queued answer, Yes/No boxes answer Yes (6) and every other box answers OK (1),
  // including OkCancel boxes.
  int answer = buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? kAnswerYes
                                                                                  : kAnswerOk;
  // A queued answer is used as given, even when it is not one of this box's buttons.
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  boxes_.push_back({text, title, icon, buttons, answer});
  // The program's own name, the title of a box given none, says nothing on its own console.
  const std::string shown = title == kProgramName ? std::string() : title;
  if (echo_) consoleLine("[消息框] " + shown + (shown.empty() ? "" : ": ") + text);
  return answer;
}

std::string RecordingDesktop::openFileName(const std::string&, const std::string&, const std::string&) {
  std::lock_guard lock(mutex_);
  if (files_.empty()) return {};
  auto f = files_.front();
  files_.pop_front();
  return f;
}

std::string RecordingDesktop::saveFileName(const std::string& title, const std::string& filter,
                                           const std::string&) {
  // Save dialogs draw from the same queue as open dialogs, so each queued path answers whichever
  // file dialog comes next.
  return openFileName(title, filter, {});
}

void RecordingDesktop::setClipboard(const std::string& text) {
  std::lock_guard lock(mutex_);
  clipboard_ = text;
}

std::string RecordingDesktop::clipboard() {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

void RecordingDesktop::openLink(const std::string& url) {
  std::lock_guard lock(mutex_);
  links_.push_back(url);
}

bool RecordingDesktop::screenshot(const std::string&, const std::string&) { return false; }

// Base-class defaults for desktops without windows: nothing is known to be on screen, and nothing
// can be resized or maximized.
std::optional<bool> Desktop::onscreen(const std::string&, const std::string&) { return std::nullopt; }
bool Desktop::resizeWindow(const std::string&, int, int) { return false; }
bool Desktop::maximizeWindow(const std::string&) { return false; }

void RecordingDesktop::queueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void RecordingDesktop::queueFileName(const std::string& path) {
  std::lock_guard lock(mutex_);
  files_.push_back(path);
}

std::vector<MessageBoxCall> RecordingDesktop::boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

std::vector<std::string> RecordingDesktop::links() const {
  std::lock_guard lock(mutex_);
  return links_;
}

}  // namespace jc
