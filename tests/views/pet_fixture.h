#pragma once
// Shared set-up of the pet tests: a fresh runtime on the virtual clock with the pet windows
// installed, small name banks, and one log of the frames sent and
// the pauses taken, in order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/frames.h"
#include "core/pets.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "views/icons.h"
#include "views/pets.h"
#include "support/fresh_program.h"
#include "support/pump.h"

namespace jc::testing {

inline const std::string kUin = "12345678";
inline const std::string kUinHex = "00BC614E";

// Banks in the built-in data's line format. 1357 is there so that a lookup of 13 or 135 would
// find it if the number were matched as a prefix.
inline const std::string kPetBank = "\r\n『1小火苗』\r\n『7小叶子』\r\n『12雷霆豹』\r\n『42小木偶』\r\n『1357黄灵』\r\n";
inline const std::string kSkillBank =
    "\r\n0001-撞击\r\n0002-抓挠\r\n000A-火花\r\n0042-水流冲击\r\n01B7-寒冰箭\r\n0405-天雷破\r\n";

class PetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freshProgram();
    sessionState().session.update([](Session& s) {
      s.uin = kUin;
      s.uinHex = kUinHex;
    });
    sessionState().gameData.update([](GameData& g) {
      g.petNumberBank = kPetBank;
      g.skillBank = kSkillBank;
    });
    setSendObserver([this](std::string_view hex) { log(std::string(hex)); });
    clock().setPauseObserver([this](int64_t ms) { log("pause " + std::to_string(ms)); });
    cacheDir = std::filesystem::temp_directory_path() /
               ("jc-icons-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(cacheDir);
    setIconCacheDir(cacheDir.string());
    installPets(runtime());
  }

  void TearDown() override {
    closeGameConnection();
    setReceiver({});
    setSendObserver({});
    clock().setPauseObserver({});
    clock().setReal();
    resetReceiveTable();
    setIconCacheDir("");
    std::filesystem::remove_all(cacheDir);
  }

  void log(std::string entry) {
    std::lock_guard lock(logMutex_);
    log_.push_back(std::move(entry));
  }
  std::vector<std::string> sent() {
    std::lock_guard lock(logMutex_);
    return log_;
  }
  void clearLog() {
    std::lock_guard lock(logMutex_);
    log_.clear();
  }

  // The skill choosers of the smart-levelling page, as the battle feature declares them.
  static void declareSkillChoosers() {
    std::vector<ControlDecl> decls;
    for (const char* n : {"技能1", "技能2", "技能3", "技能4", "一号技能", "二号技能", "三号技能", "四号技能"})
      decls.push_back({n, Kind::Radio, "", "未读取"});
    mainForm().declare(decls);
  }

  // The windows are declared by installPets; these open them (or leave them closed).
  static Form& declareBackpackWindow(bool exists = true) {
    Form& f = runtime().model.form(kBackpackForm);
    f.setExists(exists);
    return f;
  }

  static Form& declareStorageWindow(bool exists = true) {
    Form& f = runtime().model.form(kStorageForm);
    f.setExists(exists);
    return f;
  }

  std::filesystem::path cacheDir;

 private:
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

inline std::vector<std::string> cells(const ControlState& list, std::size_t row) {
  return row < list.rows.size() ? list.rows[row].cells.toVector() : std::vector<std::string>{};
}

}  // namespace jc::testing
