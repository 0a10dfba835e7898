// Entry point: the GUI by default, or the same program without widgets (--headless), either
// optionally played by a driver script.
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>
#include <unistd.h>

#include "app/features.h"
#include "core/files.h"
#include "schedule/scheduler.h"
#include "shell/console.h"
#include "shell/driver.h"
#include "shell/profile.h"
#include "shell/qt_setup.h"
#include "shell/runtime.h"
#include "shell/startup.h"
#include "shell/stats_hook.h"
#include "shell/windows.h"
#include "stats/recorder.h"
#include "stats/summary.h"
#include "workbench/traffic_log.h"

#ifdef JC_WITH_GUI
#include <QApplication>
#include <QImage>

#include "ui/views.h"
#endif

namespace {

// kUsage repeats this version as literal text, so the two must be changed together.
constexpr const char* kVersion = "1.0.4.0";

// Printed for --help, and after every command-line error through usageError.
constexpr const char* kUsage =
    "Usage: jcgj [options]\n"
    "岚朵王国霁川挂机助手 — idle-play helper for 岚朵王国.\n"
    "\n"
    "Options:\n"
    "  --help             show this text and exit\n"
    "  --version          show the version (1.0.4.0) and exit\n"
    "  --headless         run without windows (no display needed); prints each status\n"
    "                     change and message box on stdout\n"
    "  --quiet            with --headless or --drive: do not print them\n"
    "  --debug            let Qt and the browser engine log to stderr\n"
    "  --config FILE      deployment INI: addresses of the game's services\n"
    "  --time-scale X     multiply every pause by X (0.01 = a hundred times faster);\n"
    "                     0 = pauses take no time at all: only for driver scripts that\n"
    "                     never connect to a live server (needs --drive)\n"
    "  --drive FILE       play the driver script FILE, then exit with its result\n"
    "  --local-time T     the date and time the program goes by, \"YYYY-MM-DD HH:MM:SS\"\n"
    "                     (then advancing with the program's clock)\n"
    "  --seed N           seed chance with N, so runs repeat\n"
    "  --trace FILE       write every frame and web request to FILE as they happen, one\n"
    "                     line each, credentials masked\n"
    "  --profile-dir DIR  keep the per-account settings in DIR instead of\n"
    "                     $XDG_CONFIG_HOME/jcgj\n"
    "  --no-profile       neither read nor write per-account settings\n"
    "  --stats            print the earnings statistics (today, 7 days, everything) and\n"
    "                     exit without connecting; the database is\n"
    "                     $XDG_DATA_HOME/jcgj/stats.db, or stats.db in --profile-dir\n"
    "  --since YYYY-MM-DD with --stats: one period, from that day on\n"
    "  --account QQ       with --stats: only that account\n"
    "  --stats-csv FILE   write the period's rows to FILE (UTF-8 CSV) and exit\n"
    "  --schedule FILE    run the scheduled tasks of FILE (INI, one section per task)\n"
    "                     instead of the account's own\n";

// Filled by the argument loop in main. An empty string means the option was not given, and later
// steps test emptiness rather than a separate flag.
struct Options {
  bool headless = false;
  bool quiet = false;
  bool debug = false;
  std::string config;
  double timeScale = 1.0;
  std::string drive;
  std::string localTime;
  std::string seed;
  std::string trace;
  std::string profileDir;
  bool noProfile = false;
  bool stats = false;
  std::string since;
  std::string account;
  std::string statsCsv;
  std::string schedule;
};

#ifdef JC_WITH_GUI
// Dialogs answered by the script, but real windows to take pictures of.
class DrivenDesktop : public jc::RecordingDesktop {
 public:
  // Holds a reference to main's Views pointer, which is set only once the windows are built.
  // Before then, screenshots and window changes report failure and onscreen reports no answer.
  explicit DrivenDesktop(jc::ui::Views*& views) : views_(views) {}
  bool screenshot(const std::string& form, const std::string& path) override {
    return views_ && jc::ui::saveScreenshot(*views_, form, path);
  }
  std::optional<bool> onscreen(const std::string& form, const std::string& control) override {
    if (!views_) return std::nullopt;
    return jc::ui::controlOnscreen(*views_, form, control);
  }
  bool resizeWindow(const std::string& form, int width, int height) override {
    return views_ && jc::ui::resizeWindow(*views_, form, width, height);
  }
  bool maximizeWindow(const std::string& form) override {
    return views_ && jc::ui::maximizeWindow(*views_, form);
  }

 private:
  // A reference to the pointer, not a copy, so the desktop sees the views as soon as main assigns
  // them after the desktop was made.
  jc::ui::Views*& views_;
};
#endif

#ifdef JC_WITH_GUI
// Decodes any image format Qt reads, then converts it to 8-bit RGB. It fills rgb with tightly
// packed rows, three bytes per pixel. For example, a 10×2 picture gives 60 bytes. A buffer that
// does not decode returns false and leaves the outputs untouched.
bool decodePicture(const std::string& bytes, int* width, int* height, std::string* rgb) {
  QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                  int(bytes.size()));
  if (image.isNull()) return false;
  image = image.convertToFormat(QImage::Format_RGB888);
  *width = image.width();
  *height = image.height();
  rgb->clear();
  // Qt scanlines can carry padding at their end, so each row copies exactly width*3 bytes instead
  // of the whole line.
  for (int y = 0; y < image.height(); ++y)
    rgb->append(reinterpret_cast<const char*>(image.constScanLine(y)), size_t(image.width()) * 3);
  return true;
}
#endif

// Headless with no script, nobody can close a window that waits for a person (the update
// window): print it and close it as the person would.
void closeUnattendedWindows(jc::Model& model, bool quiet) {
  // The main and login windows are left out; only the other forms get this watcher.
  for (jc::Form* f : model.forms()) {
    if (f->id() == jc::kMainForm || f->id() == jc::kLoginForm) continue;
    f->subscribe([f, quiet](const std::string&, const std::string& control) {
      // Only form-level changes (an empty control name) are of interest, not changes to single
      // controls.
      if (!control.empty()) return;
      const jc::FormState s = f->state();
      if (!s.exists || !s.visible) return;
      jc::runOnGui([f, quiet] {
        const jc::FormState now = f->state();
        // The state is read again on the GUI thread, because the form may have been hidden or
        // removed between the notification and this run.
        if (!now.exists || !now.visible) return;
        std::string text = "[窗口] " + now.title;
        for (const auto& d : f->declarations()) {
          const jc::ControlState c = f->get(d.name);
          // The printed line lists the title, then the text of each visible control, skipping
          // empty texts and pages.
          if (c.visible && !c.text.empty() && c.kind != jc::Kind::Page) text += " | " + c.text;
        }
        if (!quiet) jc::consoleLine(text + " (closed: nobody here to close it)");
        const jc::Event close{f->id(), "", jc::EventKind::Close};
        // The close goes through the normal Close handlers. If dispatch returns false, the form is
        // taken down directly with setExists(false).
        if (!jc::runtime().events.dispatch(close)) f->setExists(false);
      });
    });
  }
}

// Exit code 2 is shared by every startup failure in main.
int usageError(const std::string& what) {
  std::fprintf(stderr, "jcgj: %s\n%s", what.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the next argument as the option's value. It returns false when the option is the
    // last argument, so for example a trailing "--trace" becomes a usage error.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    // --help and --version return at once, so any options after them are never checked.
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("jcgj %s\n", kVersion);
      return 0;
    } else if (a == "--headless") {
      opt.headless = true;
    } else if (a == "--quiet") {
      opt.quiet = true;
    } else if (a == "--debug") {
      opt.debug = true;
    } else if (a == "--local-time") {
      if (!value(&opt.localTime) || !jc::parseLocalTime(opt.localTime).isValid())
        return usageError("--local-time needs \"YYYY-MM-DD HH:MM:SS\"");
    } else if (a == "--seed") {
      // Only decimal digits pass. For example, "-5", "1e3" and an empty value are refused; the
      // accepted text is converted later with strtoull.
      const bool digits = value(&opt.seed) && !opt.seed.empty() &&
                          opt.seed.find_first_not_of("0123456789") == std::string::npos;
      if (!digits) return usageError("--seed needs a whole number");
    } else if (a == "--trace") {
      if (!value(&opt.trace)) return usageError("--trace needs a file");
    } else if (a == "--profile-dir") {
      if (!value(&opt.profileDir) || opt.profileDir.empty()) return usageError("--profile-dir needs a folder");
    } else if (a == "--stats") {
      opt.stats = true;
    } else if (a == "--since") {
      if (!value(&opt.since)) return usageError("--since needs YYYY-MM-DD");
    } else if (a == "--account") {
      if (!value(&opt.account) || opt.account.empty()) return usageError("--account needs a QQ number");
    } else if (a == "--stats-csv") {
      if (!value(&opt.statsCsv) || opt.statsCsv.empty()) return usageError("--stats-csv needs a file");
    } else if (a == "--no-profile") {
      opt.noProfile = true;
    } else if (a == "--schedule") {
      if (!value(&opt.schedule)) return usageError("--schedule needs a file");
    } else if (a == "--config") {
      if (!value(&opt.config)) return usageError("--config needs a file");
    } else if (a == "--drive") {
      if (!value(&opt.drive)) return usageError("--drive needs a file");
    } else if (a == "--time-scale") {
      if (!value(&v)) return usageError("--time-scale needs a number");
      char* end = nullptr;
      opt.timeScale = std::strtod(v.c_str(), &end);
      // A non-null character at end means text followed the number. For example, "0.5x" is
      // refused, and so is any negative scale.
      if (*end || opt.timeScale < 0) return usageError("bad --time-scale " + v);
    } else {
      return usageError("unknown option " + a);
    }
  }
  // The statistics report runs before any clock, Qt application or feature is set up, and exits
  // with the report's result. --local-time is applied first, before nowMs is read for it.
  if (opt.stats || !opt.statsCsv.empty()) {
    if (!opt.localTime.empty()) jc::setLocalTime(jc::parseLocalTime(opt.localTime));
    return jc::stats::runReport(jc::stats::databasePath(opt.profileDir), opt.since, opt.account, opt.statsCsv,
                                opt.stats, jc::statrec::nowMs());
  }
#ifndef JC_WITH_GUI
  // A build without the GUI always runs headless, whatever the options say.
  opt.headless = true;
#endif
  // Without a driver the program always talks to a live server, whose replies take real time:
  // on the virtual clock it would fight a thousand battles a second.
  if (opt.timeScale == 0 && opt.drive.empty())
    return usageError("--time-scale 0 is for driver scripts without a live server (--drive); "
                      "use a small scale such as 0.05 instead");
#ifdef JC_WITH_GUI
  // Checked before any QApplication is created, so a missing display gives a clear message and
  // exit code 2.
  if (!opt.headless && !jc::haveDisplay(argc, argv)) {
    std::fprintf(stderr,
                 "jcgj: no display to show the windows on (DISPLAY and WAYLAND_DISPLAY are not "
                 "set); run with --headless\n");
    return 2;
  }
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
  // The script is read and parsed before anything else is set up, so a bad script ends the program
  // with exit code 2 before any window or connection.
  if (!opt.drive.empty()) {
    const jc::FileRead file = jc::readWholeFile(opt.drive);
    if (!file) {
      std::fprintf(stderr, "jcgj: cannot read %s\n", opt.drive.c_str());
      return 2;
    }
    const std::string& text = file.bytes;
    std::string error;
    if (!jc::parseDriverScript(text, &script, &error)) {
      std::fprintf(stderr, "jcgj: %s: %s\n", opt.drive.c_str(), error.c_str());
      return 2;
    }
  }
  // Scale 0 switches to the virtual clock; any other scale stretches or shrinks real pauses.
  if (opt.timeScale == 0)
    jc::clock().setVirtual();
  else
    jc::clock().setScaled(opt.timeScale);
  if (!opt.localTime.empty()) jc::setLocalTime(jc::parseLocalTime(opt.localTime));
  if (!opt.seed.empty()) jc::setRandomSeed(std::strtoull(opt.seed.c_str(), nullptr, 10));

  // A QApplication only when windows are shown; otherwise the plainer QCoreApplication made below.
  std::unique_ptr<QCoreApplication> app;
#ifdef JC_WITH_GUI
  std::unique_ptr<jc::ui::Views> views;
  std::string privateRuntimeDir;
  if (!opt.headless) {
    // quietQtAndChromium returns a private runtime folder, which is removed by the shutdown hook
    // added below.
    privateRuntimeDir = jc::quietQtAndChromium(opt.debug);
    app = std::make_unique<QApplication>(argc, argv);
    // The program ends through its own shutdown; a message box closed while the main window
    // sits in the tray must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
  }
#endif
  if (!app) app = std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName("jcgj");
  QCoreApplication::setApplicationVersion(kVersion);
  // applicationDirPath needs the application object, so programDir is set only after it exists.
  rt.programDir = QCoreApplication::applicationDirPath().toStdString();
  jc::installQtChinese();
#ifdef JC_WITH_GUI
  if (!privateRuntimeDir.empty())
    rt.hooks.atShutdown.push_back([privateRuntimeDir] {
      std::error_code ignored;
      std::filesystem::remove_all(privateRuntimeDir, ignored);
    });
  jc::Driver::setPictureDecoder(decodePicture);
#endif

  // The shell windows come first, because features declare their controls on those forms (for
  // example, the main form).
  jc::declareShellWindows(rt.model);
  jc::declareFeatures(rt, !opt.headless);
  // The schedule file is loaded only after declareFeatures has installed the scheduler.
  if (!opt.schedule.empty()) {
    std::string error;
    if (!jc::schedule::loadScheduleFile(opt.schedule, &error)) {
      std::fprintf(stderr, "jcgj: %s\n", error.c_str());
      return 2;
    }
  }
  if (!opt.trace.empty()) {
    if (!jc::traffic::traceTo(opt.trace)) {
      std::fprintf(stderr, "jcgj: cannot write %s\n", opt.trace.c_str());
      return 2;
    }
    // Stopping the trace at shutdown closes the trace file cleanly.
    rt.hooks.atShutdown.push_back([] { jc::traffic::stopTrace(); });
  }
  jc::configureProfiles(opt.profileDir, !opt.noProfile);
  jc::installProfiles(rt);
  jc::stats::startRecording(jc::stats::databasePath(opt.profileDir));
  // The exit session event is written before recording stops, so it reaches the database.
  rt.hooks.atShutdown.push_back([] {
    jc::statrec::sessionEvent("退出");
    jc::stats::stopRecording();
  });
  jc::applyProgramSettings();
  jc::bindShellHandlers();

#ifdef JC_WITH_GUI
  // Stays null until the Views exist; DrivenDesktop reads it through its reference.
  jc::ui::Views* viewsPtr = nullptr;
  auto recorder = std::make_shared<DrivenDesktop>(viewsPtr);
#else
  auto recorder = std::make_shared<jc::RecordingDesktop>();
#endif
  // Without windows, or with a script answering the dialogs, the person watching reads what
  // happens on stdout.
  const bool echo = !opt.quiet && (opt.headless || !opt.drive.empty());
  recorder->setEcho(echo);
  if (echo) jc::echoStatusPanes(jc::mainForm(), "状态条1");
  // Only an unscripted headless run needs this; a driver script answers windows itself.
  if (opt.headless && opt.drive.empty()) closeUnattendedWindows(rt.model, opt.quiet);
  // The recording desktop is the default. An undriven GUI run replaces it below with the Qt
  // desktop that shows real dialogs.
  rt.desktop = recorder;
#ifdef JC_WITH_GUI
  if (!opt.headless) {
    // The login window and its web engine live in a child process that ends with the login,
    // so the engine's memory does not stay with the program for the hours it runs.
    QStringList child{QCoreApplication::applicationDirPath() + "/jcgj-login", "-platform",
                      QGuiApplication::platformName()};
    if (opt.debug) child << "--debug";
    // The Views open the login form in the jcgj-login child command given in this map.
    views = std::make_unique<jc::ui::Views>(rt.model, std::map<std::string, QStringList>{
                                                          {jc::kLoginForm, child}});
    viewsPtr = views.get();
    // A driven window still answers its dialogs from the script.
    if (opt.drive.empty()) rt.desktop = std::make_shared<jc::ui::QtDesktop>(*views);
  }
#endif

  // A zero-delay timer runs this once the event loop has started in exec. The lambda captures
  // main's locals by reference; they stay alive because exec does not return until the program
  // ends.
  QTimer::singleShot(0, [&] {
    if (!opt.drive.empty()) {
      // The script runs on its own detached thread, so the GUI thread stays free to process
      // events. The driver's result becomes the exit code through shutdown.
      std::thread([&script, recorder] {
        jc::Driver driver(std::move(script), recorder, std::cout);
        std::string error;
        int code = driver.run(&error);
        if (code) std::fprintf(stderr, "drive: %s\n", error.c_str());
        jc::shutdown(code);
      }).detach();
    }
    // Startup runs on the event loop whether or not a script is being played.
    jc::runStartup();
  });
  return app->exec();
}
