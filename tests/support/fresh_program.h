#pragma once
// Every test starts from an empty program: a new runtime with the shell's windows, empty
// session and pet records, an empty receive table, the battle flags down, the virtual clock,
// dialogs recorded and the exit code kept instead of ending the test.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/pets.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/flags.h"
#include "shell/runtime.h"
#include "shell/windows.h"

namespace jc {

struct FreshProgram {
  std::shared_ptr<RecordingDesktop> desk;
  std::shared_ptr<std::vector<int>> exits;
};

// Frames sent and pauses taken ("pause N"), in order, from any thread.
struct Wire {
  std::mutex mutex;
  std::vector<std::string> log;
  void add(std::string entry) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(entry));
  }
  std::vector<std::string> get() {
    std::lock_guard lock(mutex);
    return log;
  }
  std::vector<std::string> frames() {
    std::vector<std::string> out;
    for (auto& e : get())
      if (e.rfind("pause", 0) != 0) out.push_back(e);
    return out;
  }
};

// Records every frame sent and every pause taken into a new wire log.
inline std::shared_ptr<Wire> recordWire() {
  auto wire = std::make_shared<Wire>();
  setSendObserver([w = wire](std::string_view hex) { w->add(std::string(hex)); });
  clock().setPauseObserver([w = wire](int64_t ms) { w->add("pause " + std::to_string(ms)); });
  return wire;
}

// Undoes what a test set up around the program: observers, receive table, real clock.
inline void leaveProgram() {
  setSendObserver(nullptr);
  clock().setPauseObserver(nullptr);
  resetReceiveTable();
  clock().setReal();
}

inline FreshProgram freshProgram() {
  resetRuntime();
  sessionState().reset();
  petState().reset();
  resetReceiveTable();
  resetReconnectPacing();
  battleOver = false;
  autoHeal = false;
  updateStatusHooks([](StatusHooks& h) { h = {}; });
  clock().setVirtual();
  declareShellWindows(runtime().model);
  FreshProgram p{std::make_shared<RecordingDesktop>(), std::make_shared<std::vector<int>>()};
  runtime().desktop = p.desk;
  runtime().exit = [e = p.exits](int code) { e->push_back(code); };
  return p;
}

}  // namespace jc
