/*
 * Gives each test a fresh program with the workbench installed and a session whose uin is set. The
 * user helpers first change the form model and only then dispatch the event, so each handler finds
 * the state it reads. The reading helpers return the packet rows and the status bar's second item.
 */
#pragma once
// A fresh program with the workbench installed and a player logged in (uin 12345678), on
// the virtual clock, dialogs recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/session.h"
#include "shell/runtime.h"
#include "support/fresh_program.h"
#include "workbench/packet_list.h"
#include "workbench/workbench.h"

namespace jc::testing {

inline constexpr const char* kPlayerUin = "00BC614E";  // 12345678

class WorkbenchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    program = freshProgram();
    installWorkbench(runtime());
    logIn();
  }
  void TearDown() override { leaveProgram(); }

  // An empty uinHex also clears the uin, which acts as logged out. Any other hex value sets the
  // uin to "12345678" whatever the hex says.
  static void logIn(const std::string& uinHex = kPlayerUin) {
    sessionState().session.update([&](Session& s) {
      s.uin = uinHex.empty() ? "" : "12345678";
      s.uinHex = uinHex;
    });
  }

  // What the user does: the model first, then the event.
  static void click(const std::string& name, const std::string& form = kMainForm) {
    runtime().events.dispatch({form, name, EventKind::Click});
  }
  static void type(const std::string& name, const std::string& text) {
    mainForm().setText(name, text);
    runtime().events.dispatch({kMainForm, name, EventKind::Change, -1, text});
  }
  // The current row is set before the Select event, so the handler reads the row being selected.
  static void selectRow(int r) {
    packets::setCurrent(r);
    runtime().events.dispatch({kMainForm, kPacketList, EventKind::Select, r});
  }
  static void menu(const std::string& item) {
    runtime().events.dispatch({kMainForm, kPacketList, EventKind::MenuItem, -1, item});
  }

  static std::vector<PacketRow> rows() {
    std::vector<PacketRow> out;
    for (int i = 0; i < packets::count(); ++i) out.push_back(packets::row(i));
    return out;
  }
  static std::string pane1() { return mainForm().get("状态条1").items.at(1); }

  FreshProgram program;
};

}  // namespace jc::testing
