#include "shell/runtime.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace jc {

namespace {
Runtime* g_runtime = new Runtime;

void defaultExit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker threads are never joined: end the process at once rather than run destructors
  // under their feet.
  ::_exit(code);
}
}  // namespace

std::string Runtime::questionBank() const {
  std::lock_guard lock(bankMutex_);
  return questionBank_;
}

void Runtime::setQuestionBank(std::string text) {
  std::lock_guard lock(bankMutex_);
  questionBank_ = std::move(text);
}

Runtime& runtime() { return *g_runtime; }

void resetRuntime() { g_runtime = new Runtime; }

Form& mainForm() { return runtime().model.form(kMainForm); }
Form& loginForm() { return runtime().model.form(kLoginForm); }

void setStatus(const std::string& text, int pane) {
  if (pane < 0 || pane > 3) return;
  mainForm().update("状态条1", [&](ControlState& s) {
    if (int(s.items.size()) <= pane) s.items.resize(pane + 1);
    s.items[pane] = text;
  });
}

namespace {
std::atomic<int> g_workers{0};
std::mutex g_launcherMutex;
std::function<void(std::function<void()>)> g_launcher;

// A worker's body let an exception out: say so on the status line and let the thread end,
// since an exception leaving a thread ends the whole process.
void reportWorkerFailure(const std::string& what) {
  std::fprintf(stderr, "worker: %s\n", what.c_str());
  try {
    setStatus("后台任务出错:" + what);
  } catch (...) {
    // No status line (the windows are gone): stderr has it.
  }
}
}  // namespace

void startWorker(std::function<void()> body) {
  ++g_workers;
  std::function<void()> run = [body = std::move(body)]() mutable {
    try {
      body();
    } catch (const std::exception& e) {
      reportWorkerFailure(e.what());
    } catch (...) {
      reportWorkerFailure("未知错误");
    }
    body = nullptr;  // what it holds goes before the count says the worker is done
    --g_workers;
  };
  std::function<void(std::function<void()>)> launch;
  {
    std::lock_guard lock(g_launcherMutex);
    launch = g_launcher;
  }
  if (launch)
    launch(std::move(run));
  else
    std::thread(std::move(run)).detach();
}

void setWorkerLauncher(std::function<void(std::function<void()>)> launch) {
  std::lock_guard lock(g_launcherMutex);
  g_launcher = std::move(launch);
}

int runningWorkers() { return g_workers.load(); }

std::recursive_mutex& battleLock() { return runtime().battleLock; }

Desktop& desktop() { return *runtime().desktop; }

void notePlayerInput(const std::string& form, const std::string& control) {
  if (runtime().hooks.playerInput) runtime().hooks.playerInput(form, control);
}

int messageBox(const std::string& text, const std::string& title, MsgIcon icon,
               MsgButtons buttons) {
  auto d = runtime().desktop;  // keep it alive across the wait
  return d->messageBox(text, title.empty() ? kProgramName : title, icon, buttons);
}

void shutdown(int code) {
  Runtime& rt = runtime();
  if (!onGuiThread() && QCoreApplication::instance()) {
    runOnGui([code] { shutdown(code); });
    if (!rt.exit) for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    return;
  }
  if (rt.model.hasForm(kMainForm) && mainForm().has("托盘图标"))
    mainForm().setVisible("托盘图标", false);
  for (auto& hook : rt.hooks.atShutdown) hook();
  if (rt.exit)
    rt.exit(code);
  else
    defaultExit(code);
}

}  // namespace jc
