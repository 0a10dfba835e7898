#pragma once
// Message boxes, file dialogs, clipboard, links and screenshots. Real Qt dialogs live in ui/;
// tests and headless runs use the recording desktop, answered by the driver.
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace jc {

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
// Answer codes of a message box.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

struct MessageBoxCall {
  std::string text;
  std::string title;
  MsgIcon icon = MsgIcon::None;
  MsgButtons buttons = MsgButtons::Ok;
  int answer = kAnswerOk;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Callable from any thread; blocks the caller until answered.
  virtual int messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                         MsgButtons buttons) = 0;
  // Empty when cancelled.
  virtual std::string openFileName(const std::string& title, const std::string& filter,
                                   const std::string& suggested) = 0;
  virtual std::string saveFileName(const std::string& title, const std::string& filter,
                                   const std::string& suggested) = 0;
  virtual void setClipboard(const std::string& text) = 0;
  virtual std::string clipboard() = 0;
  virtual void openLink(const std::string& url) = 0;
  // Saves a picture of a window; false where there are no windows.
  virtual bool screenshot(const std::string& form, const std::string& path) = 0;
  // Whether the desktop has a notification area that can hold the tray icon.
  virtual bool hasSystemTray() = 0;
  // With windows (GUI thread): whether a control is shown and its whole rectangle visible in
  // its window at the current size, not clipped by a scroll area, a parent or the window's
  // edge; nullopt where there are no windows.
  virtual std::optional<bool> onscreen(const std::string& form, const std::string& control);
  // Resizes or maximizes a window; false where there are no windows.
  virtual bool resizeWindow(const std::string& form, int width, int height);
  virtual bool maximizeWindow(const std::string& form);
};

class RecordingDesktop : public Desktop {
 public:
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
  bool hasSystemTray() override { return tray_; }
  void setSystemTray(bool available) { tray_ = available; }

  // Answers for the next boxes / file dialogs, in order; without one a box answers its first
  // button (OK or Yes) and a file dialog is cancelled.
  void queueAnswer(int answer);
  void queueFileName(const std::string& path);
  std::vector<MessageBoxCall> boxes() const;
  std::vector<std::string> links() const;
  // Also print each box on stdout (runs without windows show what a user would have seen).
  void setEcho(bool on) { echo_ = on; }

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::deque<std::string> files_;
  std::vector<MessageBoxCall> boxes_;
  std::vector<std::string> links_;
  std::string clipboard_;
  bool echo_ = false;
  std::atomic<bool> tray_{true};
};

}  // namespace jc
