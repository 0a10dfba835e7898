// The driver run in-process against the shell's windows: commands, assertions and their
// failure messages.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "shell/driver.h"
#include "shell/runtime.h"
#include "shell/startup.h"
#include "shell/windows.h"

namespace jc {
namespace {

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntime();
    clock().setVirtual();
    declareShellWindows(runtime().model);
    bindShellHandlers();
    desk = std::make_shared<RecordingDesktop>();
    runtime().desktop = desk;
    runtime().exit = [](int) {};
    mainForm().setVisible(true);
  }
  void TearDown() override { clock().setReal(); }

  // Runs `script` on a thread of its own, as the program does, while this (GUI) thread keeps
  // handling events. Returns the exit code; `error` gets the failure message.
  int drive(const std::string& script, std::string* error = nullptr) {
    std::vector<DriverCommand> cmds;
    std::string why;
    if (!parseDriverScript(script, &cmds, &why)) {
      if (error) *error = why;
      return 2;
    }
    std::atomic<bool> done{false};
    int code = -1;
    std::thread t([&] {
      Driver d(std::move(cmds), desk, out);
      code = d.run(&why);
      done = true;
    });
    waitUntil([&] { return done.load(); });
    t.join();
    if (error) *error = why;
    return code;
  }

  std::shared_ptr<RecordingDesktop> desk;
  std::ostringstream out;
};

TEST_F(DriverTest, EachWaitOfOnePeriodRunsExactlyOneTick) {
  mainForm().declare({ControlDecl{"刷新时间", Kind::Timer, ""},
                      ControlDecl{"计数", Kind::Label, "", "0"}});
  int ticks = 0;
  runtime().events.on(kMainForm, "刷新时间", EventKind::Tick, [&](const Event&) {
    mainForm().setText("计数", std::to_string(++ticks));
  });
  mainForm().update("刷新时间", [](ControlState& s) { s.timerMs = 30000; });
  std::string script;
  for (int n = 1; n <= 7; ++n)
    script += "wait 30000\nassert 计数 text " + std::to_string(n) + "\n";
  std::string error;
  EXPECT_EQ(drive(script), 0) << error;
  EXPECT_EQ(ticks, 7);
}

}  // namespace
}  // namespace jc
