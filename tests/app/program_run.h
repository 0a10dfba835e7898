#pragma once
// The whole program run headless (or offscreen) under a driver script against a fresh
// stand-in, in a temporary folder of its own.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "standin/standin.h"

namespace jc {

namespace fs = std::filesystem;

// The first lines of a script that starts once the stand-in's player has logged in.
inline constexpr const char* kLoggedIn = R"(waitfor 30000 @main visible
form main
waitstatus 1 "登录成功" 30000
)";

struct Outcome {
  int code;
  std::string out, err;
};

class ProgramRun : public ::testing::Test {
 protected:
  void start(standin::Scenario scenario = {}, bool autoLogin = true) {
    scenario.autoLogin = autoLogin;
    server = std::make_unique<standin::StandIn>(scenario);
    std::string error;
    ASSERT_TRUE(server->start({}, &error)) << error;
    dir = fs::temp_directory_path() / ("jc-e2e-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "deploy.ini") << server->deploymentIni();
  }
  void TearDown() override {
    if (server) server->stop();
    fs::remove_all(dir);
  }
  Outcome run(const std::string& script, QStringList extra = {}, bool windows = false) {
    std::ofstream(dir / "script.txt") << script;
    QProcess p;
    // Settings, data and cache of this test's own: a profile written by one run is read by
    // the next run of the same test only.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((dir / "data").string()));
    env.insert("XDG_CACHE_HOME", QString::fromStdString((dir / "cache").string()));
    if (windows) env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    QStringList args{"--config", QString::fromStdString((dir / "deploy.ini").string()), "--drive",
                     QString::fromStdString((dir / "script.txt").string())};
    if (!windows) args << "--headless";
    p.start(JC_PROGRAM, args + extra);
    EXPECT_TRUE(p.waitForFinished(90000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
  }
  // The program run without a script or a server (`--stats`, `--stats-csv`), on this test's
  // settings and data.
  Outcome command(QStringList args) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((dir / "data").string()));
    env.insert("XDG_CACHE_HOME", QString::fromStdString((dir / "cache").string()));
    p.setProcessEnvironment(env);
    p.start(JC_PROGRAM, args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
  }
  std::vector<std::string> frames() { return server->framesReceived(); }
  // The log-in frames among what the stand-in received (one per log-in, reconnects included).
  static int loginFrames(const std::vector<standin::Event>& events) {
    int n = 0;
    for (const auto& e : events)
      if (e.kind == standin::Event::Kind::Frame && e.data.rfind("9527000000030001", 0) == 0) ++n;
    return n;
  }

  std::unique_ptr<standin::StandIn> server;
  fs::path dir;
};

}  // namespace jc
