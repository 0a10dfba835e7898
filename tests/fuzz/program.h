#pragma once
// A whole program without windows for the targets that run real handlers: the application
// object, an empty runtime on the virtual clock with the shell's windows and the built-in
// game data, and nothing on the network (web calls go to a closed port and fail at once).
#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/gamedata.h"
#include "core/session.h"
#include "data/datablock.h"
#include "shell/runtime.h"
#include "support/fresh_program.h"

namespace jc::fuzz {

inline constexpr const char* kUin = "12345678";
inline constexpr const char* kUinHex = "00BC614E";
inline constexpr const char* kNowhere = "http://127.0.0.1:1";

inline void startProgram() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  (void)app;
  freshProgram();
  runtime().config.gameWeb = kNowhere;
  runtime().config.resources = kNowhere;
  const GameData data = decipherGameData(data::dataBlock());
  sessionState().gameData.set(data);
}

// The logged-in session every input starts from.
inline void logIn() {
  sessionState().session.update([](Session& s) {
    s = Session{};
    s.uin = kUin;
    s.uinHex = kUinHex;
    s.serverNo = "79";
  });
}

// A fresh recording desktop, so boxes shown by earlier inputs do not pile up.
inline void freshDesktop() { runtime().desktop = std::make_shared<RecordingDesktop>(); }

// A private scratch folder for the run, removed at exit.
inline const std::string& scratchDir() {
  // Never destroyed, so the removal at exit can still read it.
  static const std::string* dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("jc-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return new std::string(d.string());
  }();
  static const bool removeAtExit = [] {
    std::atexit([] { std::filesystem::remove_all(*dir); });
    return true;
  }();
  (void)removeAtExit;
  return *dir;
}

}  // namespace jc::fuzz
