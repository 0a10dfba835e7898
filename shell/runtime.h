#pragma once
// Process-wide machinery every feature uses: the control model, events, dialogs, the status
// line, worker threads, the battle lock and shutdown.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/clock.h"
#include "shell/config.h"
#include "shell/controls.h"
#include "shell/desktop.h"
#include "shell/events.h"

namespace jc {

// Form ids.
inline constexpr const char* kMainForm = "main";
inline constexpr const char* kLoginForm = "login";
inline constexpr const char* kUpdateForm = "update";

// A cookie as the login browser holds it. A domain cookie keeps its leading dot
// (".example.com": that domain and its subdomains); without one it is for that host only.
struct BrowserCookie {
  std::string domain;
  std::string name;
  std::string value;
  std::string path = "/";
  bool secure = false;    // only over HTTPS
  bool httpOnly = false;
  long long expires = 0;  // unix seconds; 0 = ends with the session
  bool operator==(const BrowserCookie&) const = default;
};

// Slots that later parts of the program fill.
struct StartupHooks {
  std::function<void()> checkForUpdate;    // may set updatePending and destroy the login window
  std::vector<std::function<void()>> atShutdown;  // tray removal, closing the connection
  // Holds received data back (true) until the main window has opened (false).
  std::function<void(bool)> holdReceived;
  // The login browser reports each cookie it stores, with all its attributes.
  std::function<void(const BrowserCookie&)> browserCookie;
  // The player changed a control (typed, ticked, chose): the windows and the driver say so,
  // any thread; the program's own writes do not.
  std::function<void(const std::string& form, const std::string& control)> playerInput;
  // Once the main window has opened after log-in (the account is known).
  std::function<void()> afterLogIn;
};

struct Runtime {
  Model model;
  Events events;
  DeploymentConfig config;
  std::shared_ptr<Desktop> desktop = std::make_shared<RecordingDesktop>();
  StartupHooks hooks;
  std::recursive_mutex battleLock;
  std::atomic<int> updatePending{0};
  std::string programDir;  // where the program runs from

  std::string questionBank() const;
  void setQuestionBank(std::string text);

  // Ends the process; tests replace it to observe the exit code.
  std::function<void(int)> exit;

 private:
  mutable std::mutex bankMutex_;
  std::string questionBank_;
};

Runtime& runtime();
// Starts over with an empty runtime (tests). The old one is kept alive for stray workers.
void resetRuntime();

Form& mainForm();
Form& loginForm();

// What the windows and the driver call on a player's input into a control.
void notePlayerInput(const std::string& form, const std::string& control);

// Writes `text` into pane 0–3 of the main status bar; other panes are ignored.
void setStatus(const std::string& text, int pane = 1);
// Runs `body` on a new detached thread. An exception it lets out is shown on the status line
// and ends only that thread.
void startWorker(std::function<void()> body);
// Workers started and not yet finished (tests wait for 0 before tearing down).
int runningWorkers();
// Where startWorker's bodies run: a new detached thread each unless set. The fuzz targets
// hand them to threads they keep, as a thread made per worker costs more than most handlers.
// `launch` must run each body on a thread other than the caller's, without waiting for others.
void setWorkerLauncher(std::function<void(std::function<void()>)> launch);
// The one process-wide re-entrant lock that battle loops hold for their whole run.
std::recursive_mutex& battleLock();
// The program's name, the title of a message box given none.
inline constexpr const char* kProgramName = "岚朵王国霁川挂机助手";
int messageBox(const std::string& text, const std::string& title = "",
               MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok);
Desktop& desktop();

// Removes the tray icon, closes the connection and ends the process with `code`. From another
// thread it hands over to the GUI thread and does not return.
void shutdown(int code = 0);

}  // namespace jc
