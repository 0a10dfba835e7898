#pragma once
// Start order, tray mode, timers and shutdown of the two long-lived windows.
#include <functional>
#include <string>

#include "shell/config.h"

namespace jc {

// Address of the QQ web-login page that sends the browser on to the game's page.
std::string loginPageUrl(const DeploymentConfig& config);

// Handlers of the shell's own controls (tray, window closing) and the timer service.
void bindShellHandlers();

// Start steps after the windows exist: login window (update check, login page, wait until it
// is gone), the update path, then the main window. Runs on the GUI thread.
void runStartup();

// Reads the question-bank file of the data folder, deciphers it and reports on the status line.
// True when the probe question is in it.
// With `keepSaid`, a text already on pane 1 (a connection lost while the program started, say)
// is written again after the bank's own, so it has the last word.
bool loadQuestionBank(bool keepSaid = false);

// Restricts every thread of the process to the first processor.
void restrictToFirstCpu();

// Runs the GUI thread's events until `done` holds.
void waitUntil(const std::function<bool()>& done);

}  // namespace jc
