// The driver language, and the whole program run headless under a driver script.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "shell/driver.h"
#include "standin/standin.h"

namespace jc {
namespace {

TEST(DriverScript, ParsesQuotesCommentsAndRejectsBadLines) {
  std::vector<DriverCommand> cmds;
  std::string error;
  ASSERT_TRUE(parseDriverScript("# comment\n\nset 服务器编号 \"8 0\"\r\nassert x text \"a\\\"b\\r\\n\"\n",
                                &cmds, &error))
      << error;
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].line, 3);
  EXPECT_EQ(cmds[0].words, (std::vector<std::string>{"set", "服务器编号", "8 0"}));
  // Inside quotes the escapes \", \r and \n become the characters themselves.
  EXPECT_EQ(cmds[1].words[3], "a\"b\r\n");

  const std::pair<const char*, const char*> bad[] = {
      {"jump x", "line 1: unknown command 'jump'"},
      {"click", "line 1: wrong number of arguments for 'click'"},
      {"\nset a \"open", "line 2: unterminated quote"},
  };
  for (const auto& [text, message] : bad) {
    // Cleared before each call so the check does not rely on what a failed parse leaves in the
    // vector.
    cmds.clear();
    EXPECT_FALSE(parseDriverScript(text, &cmds, &error)) << text;
    EXPECT_EQ(error, message);
  }
}

// Holds the exit code and the captured standard output and standard error of one run.
struct ProgramRun {
  int code;
  std::string out, err;
};

// Runs the program headless against a stand-in that waits for the user to log in.
ProgramRun runProgram(const std::string& script, const QStringList& extra = {},
                      standin::Scenario scenario = {}) {
  standin::StandIn server(scenario);
  server.start();
  // The process id keeps the script and config files of test binaries running at the same time
  // apart.
  auto base = std::filesystem::temp_directory_path() / ("jc-drive-" + std::to_string(::getpid()));
  std::ofstream(base.string() + ".txt") << script;
  std::ofstream(base.string() + ".ini") << server.deploymentIni();
  QProcess p;
  QStringList args{"--headless", "--config", QString::fromStdString(base.string() + ".ini")};
  // With an empty script no --drive is passed, and the program runs unattended.
  if (!script.empty()) args << "--drive" << QString::fromStdString(base.string() + ".txt");
  p.start(JC_PROGRAM, args + extra);
  // A run that outlasts 60 s is killed, so the test fails instead of hanging.
  if (!p.waitForFinished(60000)) p.kill();
  std::filesystem::remove(base.string() + ".txt");
  std::filesystem::remove(base.string() + ".ini");
  // The code is the program's own exit code only after a normal exit; otherwise it is -1.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

TEST(HeadlessProgram, DriverClicksWaitsAndAsserts) {
  ProgramRun r = runProgram(R"(# tray mode, as a user would do it
waitfor @login visible
form login
assert 服务器编号 text "79"
waitfor 超文本浏览框1 contains "appid=37000201"
set 服务器编号 80
assert 服务器编号 text "80"
form main
show main
answer ok
click 托盘
assertbox "已打开最小化托盘"
assert @main hidden
dblclick 托盘图标
waitstatus 1 "成功关闭托盘模式" 2000
assert @main visible
assert 高级选择夹2 items 6
print 状态条1
wait 50
)");
  EXPECT_EQ(r.code, 0) << r.err;
  // "print" writes the control's description to standard output.
  EXPECT_NE(r.out.find("状态条1: statusbar"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("成功关闭托盘模式"), std::string::npos) << r.out;
}

TEST(HeadlessProgram, FalseAssertionFailsClearly) {
  ProgramRun r = runProgram("form login\nassert 服务器编号 text \"81\"\nclick 托盘\n");
  // A failed assertion ends the run with code 1, and the message names the line, the command, the
  // expectation and what the control showed.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("drive: line 2 (assert): expected \"text\" \"81\"; found 服务器编号: edit "
                       "text=\"79\""),
            std::string::npos)
      << r.err;
  // Nothing after the failure ran.
  EXPECT_EQ(r.err.find("最小化托盘"), std::string::npos);
}

TEST(HeadlessProgram, WaitTimesOutWithWhatItSaw) {
  // A 100 ms limit; the timeout message quotes what pane 2 showed at that moment.
  ProgramRun r = runProgram("waitstatus 2 \"战斗胜利\" 100\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("timed out; pane 2 shows \"未操作\""), std::string::npos) << r.err;
}

TEST(HeadlessProgram, ClosingTheLoginWindowEndsWithZero) {
  ProgramRun r = runProgram("waitfor @login visible\nclose login\nwait 5000\nquit 3\n");
  // Code 0 rather than 3 shows that closing the login window ended the program before the script's
  // quit line ran.
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(HeadlessProgram, OptionsAndErrors) {
  QProcess p;
  p.start(JC_PROGRAM, {"--version"});
  p.waitForFinished(10000);
  EXPECT_EQ(p.readAllStandardOutput().toStdString(), "jcgj 1.0.4.0\n");
  const std::pair<QStringList, const char*> bad[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--headless", "--time-scale", "0"}, "--time-scale 0 is for driver scripts"},
      {{"--local-time", "2024-13-01 00:00:00"}, "--local-time needs"},
      {{"--seed", "-3"}, "--seed needs a whole number"},
  };
  for (const auto& [args, message] : bad) {
    p.start(JC_PROGRAM, args);
    p.waitForFinished(10000);
    // Bad options end with code 2, as the unknown driver command below does, which keeps usage
    // errors apart from failed assertions (1).
    EXPECT_EQ(p.exitCode(), 2) << message;
    EXPECT_NE(p.readAllStandardError().toStdString().find(message), std::string::npos) << message;
  }
  ProgramRun r = runProgram("frobnicate\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("unknown command 'frobnicate'"), std::string::npos);
}

// "HH:MM:SS.mmm " and the rest of the line, for each time-stamped line of `out`.
std::vector<std::string> stampedLines(const std::string& out) {
  // MultilineOption lets ^ and $ match at each line, and group 1 is the text after the stamp, e.g.
  // "12:03:04.567 [状态1] 成功关闭托盘模式" gives "[状态1] 成功关闭托盘模式".
  static const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (.*)$",
                                        QRegularExpression::MultilineOption);
  std::vector<std::string> lines;
  for (auto it = stamp.globalMatch(QString::fromStdString(out)); it.hasNext();)
    lines.push_back(it.next().captured(1).toStdString());
  return lines;
}

TEST(HeadlessProgram, PrintsStatusChangesAndBoxesUnlessQuiet) {
  const std::string script = "waitfor @login visible\nshow main\nclick 托盘\n"
                             "dblclick 托盘图标\nwaitstatus 1 \"成功关闭托盘模式\" 2000\n";
  ProgramRun r = runProgram(script);
  ASSERT_EQ(r.code, 0) << r.err;
  const auto lines = stampedLines(r.out);
  for (const char* line : {"[消息框] 提示: 已打开最小化托盘,双击图标可重新打开哦。",
                           "[状态1] 成功关闭托盘模式"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.out;
  // Status and message-box lines go to standard output only.
  EXPECT_EQ(r.err, "");

  r = runProgram(script, {"--quiet"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Under --quiet the same script still passes but prints no stamped line at all.
  EXPECT_EQ(stampedLines(r.out), std::vector<std::string>{}) << r.out;
}

TEST(HeadlessProgram, UnattendedUpdateWindowIsPrintedAndClosed) {
  // No script: nobody can close the update window.
  standin::Scenario s;
  // A newer version than the program's own makes the update message box and window appear.
  s.newestVersion = "1.0.5.0";
  ProgramRun r = runProgram("", {}, s);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  const auto lines = stampedLines(r.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[消息框] 更新提示: 辅助发现更新了,赶快下载更新吧！"),
            lines.end())
      << r.out;
  EXPECT_NE(r.out.find("[窗口] 更新窗口"), std::string::npos) << r.out;
}

#ifdef JC_PROGRAM_HAS_WINDOWS
TEST(HeadlessProgram, WindowsWithoutADisplaySayToUseHeadless) {
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  // With every display variable removed and no --headless, the program exits with 2 and tells the
  // user to run headless.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  p.setProcessEnvironment(env);
  p.start(JC_PROGRAM, {});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_NE(p.readAllStandardError().toStdString().find("run with --headless"), std::string::npos);
}
#endif

}  // namespace
}  // namespace jc
