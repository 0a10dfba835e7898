/*
 * Prepares the process for Qt: checks that windows can be shown before Qt starts, drops Qt
 * warnings and Chromium logging unless debugging, creates a private runtime folder when
 * XDG_RUNTIME_DIR is unset, and loads Qt's Chinese texts once the application object exists.
 */
#include "shell/qt_setup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace jc {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Platforms that draw nowhere, or on a device of their own rather than a display server.
const std::set<std::string> kNoDisplayNeeded = {"offscreen", "minimal", "minimalegl", "vnc",
                                                "linuxfb",   "eglfs",   "vkkhrdisplay"};

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Only what ends the program is worth the user's stderr.
  if (type == QtFatalMsg) std::fprintf(stderr, "jcgj: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

bool haveDisplay(int argc, char** argv) {
  std::string platform = env("QT_QPA_PLATFORM");
  // A "-platform" argument overrides QT_QPA_PLATFORM, the last one winning; stopping at argc - 1
  // keeps argv[i + 1] valid.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) platform = argv[i + 1];
  // Keeps the name before any colon, e.g. "vnc:size=800x600" becomes "vnc"; without a colon find
  // gives npos and the whole string stays.
  platform = platform.substr(0, platform.find(':'));  // "vnc:size=…"
  if (kNoDisplayNeeded.count(platform)) return true;
  if (platform.rfind("wayland", 0) == 0) return !env("WAYLAND_DISPLAY").empty();
  if (platform == "xcb") return !env("DISPLAY").empty();
  // An empty or unrecognised platform accepts either display.
  return !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty();
}

std::string quietQtAndChromium(bool debug) {
  std::string runtimeDir;
  if (env("XDG_RUNTIME_DIR").empty()) {
    std::string tmp = env("TMPDIR").empty() ? "/tmp" : env("TMPDIR");
    std::string pattern = tmp + "/jcgj-runtime-XXXXXX";
    if (char* made = ::mkdtemp(pattern.data())) {  // mkdtemp creates it 0700
      runtimeDir = made;
      ::setenv("XDG_RUNTIME_DIR", made, 1);
    }
  }
  if (debug) return runtimeDir;
  qInstallMessageHandler(quietHandler);
  std::string flags = env("QTWEBENGINE_CHROMIUM_FLAGS");
  // Flags already set are kept, after the two logging switches.
  flags = "--disable-logging --log-level=3" + (flags.empty() ? "" : " " + flags);
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  return runtimeDir;
}

bool installQtChinese() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  // Parented to the application, so it goes with it; deleted here if loading fails.
  auto* translator = new QTranslator(app);
  if (!translator->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace jc
