#pragma once
// Every test starts from an empty program: a new runtime with the shell's windows, empty
// session and pet records, an empty receive table, the battle flags down, the virtual clock,
// dialogs recorded and the exit code kept instead of ending the test.
#include <memory>

#include "core/pets.h"
#include "core/session.h"
#include "session/dispatcher.h"
#include "session/flags.h"
#include "shell/runtime.h"
#include "shell/windows.h"

namespace jc {

struct FreshProgram {
  std::shared_ptr<RecordingDesktop> desk;
  std::shared_ptr<std::vector<int>> exits;
};

inline FreshProgram freshProgram() {
  resetRuntime();
  sessionState().reset();
  petState().reset();
  resetReceiveTable();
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
