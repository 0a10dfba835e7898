#include "shell/runtime.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

void startWorker(std::function<void()> body) { std::thread(std::move(body)).detach(); }

std::recursive_mutex& battleLock() { return runtime().battleLock; }

Desktop& desktop() { return *runtime().desktop; }

int messageBox(const std::string& text, const std::string& title, MsgIcon icon,
               MsgButtons buttons) {
  auto d = runtime().desktop;  // keep it alive across the wait
  return d->messageBox(text, title, icon, buttons);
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
