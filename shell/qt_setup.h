#pragma once
// Setting Qt up for this process before and after the application object exists.
#include <string>

namespace jc {

// Whether a windowed run has somewhere to show its windows: a display (DISPLAY,
// WAYLAND_DISPLAY), or a Qt platform that needs none (QT_QPA_PLATFORM or "-platform offscreen",
// "minimal", …). Call before Qt starts: without one, Qt aborts.
bool haveDisplay(int argc, char** argv);

// Keeps stderr for the program's own messages: Qt's warnings and Chromium's logging are
// dropped unless `debug`. When XDG_RUNTIME_DIR is unset, points it at a new private (0700)
// folder and returns its path (the caller removes it at shutdown); otherwise returns "".
// Call before the application object is created.
std::string quietQtAndChromium(bool debug);

// Loads Qt's own Chinese texts, so standard buttons and dialogs read 确定/取消/打开/保存.
// Needs the application object; false when the translation file is not installed.
bool installQtChinese();

}  // namespace jc
