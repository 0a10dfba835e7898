// Entry point: the GUI by default, or the same program without widgets (--headless), either
// optionally played by a driver script.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>
#include <unistd.h>

#include "app/features.h"
#include "shell/driver.h"
#include "shell/runtime.h"
#include "shell/startup.h"
#include "shell/windows.h"

#ifdef JC_WITH_GUI
#include <QApplication>

#include "ui/views.h"
#endif

namespace {

constexpr const char* kVersion = "1.0.4.0";

constexpr const char* kUsage =
    "Usage: jcgj [options]\n"
    "岚朵王国霁川挂机助手 — idle-play helper for 岚朵王国.\n"
    "\n"
    "Options:\n"
    "  --help             show this text and exit\n"
    "  --version          show the version (1.0.4.0) and exit\n"
    "  --headless         run without windows (no display needed)\n"
    "  --config FILE      deployment INI: addresses of the game's services\n"
    "  --time-scale X     multiply every pause by X (0.01 = a hundred times faster;\n"
    "                     0 = pauses take no time at all)\n"
    "  --drive FILE       play the driver script FILE, then exit with its result\n";

struct Options {
  bool headless = false;
  std::string config;
  double timeScale = 1.0;
  std::string drive;
};

#ifdef JC_WITH_GUI
// Dialogs answered by the script, but real windows to take pictures of.
class DrivenDesktop : public jc::RecordingDesktop {
 public:
  explicit DrivenDesktop(jc::ui::Views*& views) : views_(views) {}
  bool screenshot(const std::string& form, const std::string& path) override {
    return views_ && jc::ui::saveScreenshot(*views_, form, path);
  }

 private:
  jc::ui::Views*& views_;
};
#endif

int usageError(const std::string& what) {
  std::fprintf(stderr, "jcgj: %s\n%s", what.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("jcgj %s\n", kVersion);
      return 0;
    } else if (a == "--headless") {
      opt.headless = true;
    } else if (a == "--config") {
      if (!value(&opt.config)) return usageError("--config needs a file");
    } else if (a == "--drive") {
      if (!value(&opt.drive)) return usageError("--drive needs a file");
    } else if (a == "--time-scale") {
      if (!value(&v)) return usageError("--time-scale needs a number");
      char* end = nullptr;
      opt.timeScale = std::strtod(v.c_str(), &end);
      if (*end || opt.timeScale < 0) return usageError("bad --time-scale " + v);
    } else {
      return usageError("unknown option " + a);
    }
  }
#ifndef JC_WITH_GUI
  opt.headless = true;
#endif

  jc::Runtime& rt = jc::runtime();
  if (!opt.config.empty()) {
    std::string error;
    if (!rt.config.load(opt.config, &error)) {
      std::fprintf(stderr, "jcgj: %s\n", error.c_str());
      return 2;
    }
  }
  std::vector<jc::DriverCommand> script;
  if (!opt.drive.empty()) {
    std::ifstream in(opt.drive, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "jcgj: cannot read %s\n", opt.drive.c_str());
      return 2;
    }
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::string error;
    if (!jc::parseDriverScript(text, &script, &error)) {
      std::fprintf(stderr, "jcgj: %s: %s\n", opt.drive.c_str(), error.c_str());
      return 2;
    }
  }
  if (opt.timeScale == 0)
    jc::clock().setVirtual();
  else
    jc::clock().setScaled(opt.timeScale);

  std::unique_ptr<QCoreApplication> app;
#ifdef JC_WITH_GUI
  std::unique_ptr<jc::ui::Views> views;
  if (!opt.headless) {
    // Chromium refuses to start as root with its sandbox on; only then is it turned off.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app = std::make_unique<QApplication>(argc, argv);
    // The program ends through its own shutdown; a message box closed while the main window
    // sits in the tray must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
  }
#endif
  if (!app) app = std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName("jcgj");
  QCoreApplication::setApplicationVersion(kVersion);
  rt.programDir = QCoreApplication::applicationDirPath().toStdString();

  jc::declareShellWindows(rt.model);
  jc::declareFeatures(rt, !opt.headless);
  jc::bindShellHandlers();

#ifdef JC_WITH_GUI
  jc::ui::Views* viewsPtr = nullptr;
  auto recorder = std::make_shared<DrivenDesktop>(viewsPtr);
#else
  auto recorder = std::make_shared<jc::RecordingDesktop>();
#endif
  recorder->setEcho(true);
  rt.desktop = recorder;
#ifdef JC_WITH_GUI
  if (!opt.headless) {
    views = std::make_unique<jc::ui::Views>(rt.model);
    viewsPtr = views.get();
    // A driven window still answers its dialogs from the script.
    if (opt.drive.empty()) rt.desktop = std::make_shared<jc::ui::QtDesktop>(*views);
  }
#endif

  QTimer::singleShot(0, [&] {
    if (!opt.drive.empty()) {
      std::thread([&script, recorder] {
        jc::Driver driver(std::move(script), recorder, std::cout);
        std::string error;
        int code = driver.run(&error);
        if (code) std::fprintf(stderr, "drive: %s\n", error.c_str());
        jc::shutdown(code);
      }).detach();
    }
    jc::runStartup();
  });
  return app->exec();
}
