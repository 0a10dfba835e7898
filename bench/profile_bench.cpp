// Per-account settings on the GUI thread. BM_ApplyProfile500: a profile of 500 values (edit
// boxes, check boxes, combos, each with a handler bound) applied after log-in, the file read
// included. BM_NotePlayerInput: what one keystroke into a remembered box costs the GUI thread
// (the write itself runs on the profile's own thread).
#include <benchmark/benchmark.h>

#include <QSettings>
#include <QTemporaryDir>

#include "core/session.h"
#include "qt_main.h"
#include "shell/profile.h"
#include "shell/runtime.h"
#include "shell/windows.h"

namespace {

constexpr int kEach = 170;  // of edits, check boxes and combos: 510 values

void setUp(const std::string& dir) {
  jc::resetRuntime();
  jc::declareShellWindows(jc::runtime().model);
  jc::Form& main = jc::mainForm();
  main.declare({{"配置组", jc::Kind::Group, "设置", "配置组"}});
  for (int i = 0; i < kEach; ++i) {
    const std::string n = std::to_string(i);
    main.declare({{"编辑" + n, jc::Kind::Edit, "配置组", "1"},
                  {"勾选" + n, jc::Kind::CheckBox, "配置组", "勾选"},
                  {"选择" + n, jc::Kind::Combo, "配置组", "甲", {"甲", "乙", "丙"}}});
    main.setSelected("选择" + n, 0);
    for (const char* c : {"编辑", "勾选", "选择"})
      jc::runtime().events.on(jc::kMainForm, c + n, jc::EventKind::Change, [](const jc::Event&) {});
  }
  jc::configureProfiles(dir, true);
  jc::installProfiles(jc::runtime());
}

void BM_ApplyProfile500(benchmark::State& state) {
  QTemporaryDir dir;
  setUp(dir.path().toStdString());
  {
    QSettings ini(QString::fromStdString(jc::profilePath("12345678")), QSettings::IniFormat);
    ini.setValue("profile/version", 1);
    for (int i = 0; i < kEach; ++i) {
      const QString n = QString::number(i);
      ini.setValue("controls/编辑" + n, QString::number(i * 7));
      ini.setValue("controls/勾选" + n, "1");
      ini.setValue("controls/选择" + n, "丙");
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kEach; ++i) {  // back to the defaults, so every value applies anew
      const std::string n = std::to_string(i);
      jc::mainForm().setText("编辑" + n, "1");
      jc::mainForm().setChecked("勾选" + n, false);
      jc::mainForm().setSelected("选择" + n, 0);
    }
    state.ResumeTiming();
    jc::applyProfile("12345678");
  }
  if (jc::mainForm().text("编辑99") != "693") state.SkipWithError("the profile did not apply");
}
BENCHMARK(BM_ApplyProfile500)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_NotePlayerInput(benchmark::State& state) {
  QTemporaryDir dir;
  setUp(dir.path().toStdString());
  jc::applyProfile("12345678");
  int i = 0;
  for (auto _ : state) {
    jc::mainForm().setText("编辑7", std::to_string(++i));
    jc::notePlayerInput(jc::kMainForm, "编辑7");
  }
  jc::saveProfileNow();
}
BENCHMARK(BM_NotePlayerInput)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return jc::bench::runWithQt(argc, argv); }
