#pragma once
// What the battle tests share: a trace of frames and pauses in the order they happen, a
// fresh runtime with the battle controls on the virtual clock, and a link to the stand-in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "battle/battle.h"
#include "core/codec.h"
#include "core/frames.h"
#include "core/pets.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/flags.h"
#include "session/player_status.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "standin/standin.h"
#include "support/fresh_program.h"
#include "support/pump.h"

namespace jc::testing {

using namespace std::chrono_literals;

inline constexpr const char* kUin = "00BC614E";  // 12345678

// head + uin + tail, as on the wire.
inline std::string fr(const std::string& head, const std::string& tail) { return head + kUin + tail; }
inline std::string pause(int ms) { return "·" + std::to_string(ms); }

// Frames of the battle notation, written out from the frame tables.
inline std::string enterF(const std::string& kind, const std::string& id) {
  return fr("95270000000B0001", "0000000000000009" + kind + id + "00000000");
}
inline const std::string kStartF = fr("95270000000B0002", "000000000000000400000000");
inline const std::string kConfirmF = fr("95270000000B0006", "000000000000000400000000");
inline const std::string kRefreshF = fr("95270000000B000A", "000000000000000400000000");
inline std::string skillF(int pet, const std::string& skill) {
  return fr("95270000000B0003", "000000000000000601" + std::string("0") + std::to_string(pet) + "0000" + skill);
}
inline std::string swapInF(int pet, int other) {
  return fr("95270000000B0003", "000000000000000602" + std::string("0") + std::to_string(pet) + "0000000" +
                                    std::to_string(other));
}
inline const std::string kVipHealF = fr("95270000000B0018", "000000000000000400000000");
inline std::string coinHealF(int pet) {
  return fr("95270000000B000F", "000000000000000C0000023E0" + std::to_string(pet) + "02000000000001");
}

// Frames sent and pauses taken, in order, from any thread.
class Trace {
 public:
  void add(std::string item) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
  }
  std::vector<std::string> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
  }
  // Installs itself as the send observer and the pause observer; `onPause` runs after the
  // pause is recorded (on the pausing thread).
  void attach(std::function<void(int64_t)> onPause = {}) {
    setSendObserver([this](std::string_view hex) { add(std::string(hex)); });
    clock().setPauseObserver([this, onPause](int64_t ms) {
      add(pause(int(ms)));
      if (onPause) onPause(ms);
    });
  }
  static void detach() {
    setSendObserver({});
    clock().setPauseObserver({});
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> items_;
};

inline std::string pane(int n) {
  const auto items = mainForm().get("状态条1").items;
  return int(items.size()) > n ? items[std::size_t(n)] : std::string();
}

// A bag whose first pet knows the skills `ids` (up to four; empty strings for none).
inline void setFirstPetSkills(std::array<std::string, 4> ids) {
  PetBag bag;
  bag.hasSlots = true;
  bag.count = 2;
  // slot() rather than the member: Qt's headers define `slots` as a macro.
  bag.slot(1)->number = "001";
  bag.slot(1)->level = "30";
  bag.slot(1)->skillIds = ids;
  bag.slot(2)->number = "002";
  bag.slot(2)->level = "20";
  petState().bag.set(bag);
}

// A fresh program with the battle controls, on the virtual clock, with a known uin.
class BattleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    closeGameConnection();
    desk = freshProgram().desk;
    installBattle(runtime());
    sessionState().session.update([](Session& s) {
      s.uin = "12345678";
      s.uinHex = kUin;
      s.vip = 1;
    });
    // Pane 1 and pane 2 texts as they change, from any thread. A change of another pane
    // adds nothing, also after a test has cleared the history; an emptied pane is no text.
    listener = mainForm().subscribe([this](const std::string&, const std::string& control) {
      if (control != "状态条1") return;
      const auto items = mainForm().get("状态条1").items;
      std::lock_guard lock(statusMutex);
      for (std::size_t p = 1; p <= 2; ++p) {
        if (items.size() <= p || lastPane[p] == items[p]) continue;
        lastPane[p] = items[p];
        if (!items[p].empty()) (p == 1 ? pane1 : pane2).push_back(items[p]);
      }
    });
  }
  void TearDown() override {
    // Workers write through this fixture's observers and listener: they end before it goes.
    EXPECT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 20000)) << "a worker is still running";
    Trace::detach();
    mainForm().unsubscribe(listener);
    clock().setReal();
  }

  // Starts the status history over with an empty pane 1, so the next text counts even when
  // it repeats the last one.
  void clearPanes() {
    setStatus("", 1);
    std::lock_guard lock(statusMutex);
    pane1.clear();
  }

  std::vector<std::string> panes(int p) {
    std::lock_guard lock(statusMutex);
    return p == 1 ? pane1 : pane2;
  }

  // True once pane 1 ends on `text` and no worker is left (a loop writes its final message
  // before it gives the controls back).
  bool ended(const std::string& text, int timeoutMs = 20000) {
    return pumpUntil([&] {
      const auto p = panes(1);
      return !p.empty() && p.back() == text && runningWorkers() == 0;
    }, timeoutMs);
  }

  // The per-battle status lines ("正在第…") pane 1 has shown.
  std::vector<std::string> battleStatuses() {
    std::vector<std::string> out;
    for (const auto& s : panes(1))
      if (s.starts_with("正在第")) out.push_back(s);
    return out;
  }

  void click(const std::string& control) {
    runtime().events.dispatch(Event{kMainForm, control, EventKind::Click});
  }

  std::shared_ptr<RecordingDesktop> desk;
  Trace trace;
  int listener = 0;
  std::mutex statusMutex;
  std::vector<std::string> pane1, pane2;
  std::array<std::string, 3> lastPane;  // as last recorded, by pane
};

// The program connected and logged in to a stand-in, its replies dispatched on this thread.
class StandInLink {
 public:
  explicit StandInLink(standin::Scenario scenario) : standIn(scenario) {}
  ~StandInLink() {
    closeGameConnection();
    standIn.stop();
  }

  // False (with a reason in the test output) when the stand-in or the log-in fails.
  bool connect() {
    if (!standIn.start()) return false;
    DeploymentConfig& c = runtime().config;
    c.gatewayA = c.gatewayB = "127.0.0.1";
    c.port = standIn.ports().game;
    c.zoneHostPattern = standin::StandIn::zoneHostPattern();
    c.gameWeb = standIn.baseUrl(standIn.ports().web);
    const standin::Scenario s = standIn.scenario();
    sessionState().session.update([&](Session& x) {
      x.uin = std::to_string(s.uin);
      x.uinHex = uinField(x.uin);
      x.angelKey = s.effectiveAngelKey();
      x.angelKeyHex = bytesToHex(x.angelKey);
    });
    installDispatcher(runtime());
    if (!mainForm().has("人物名称")) installPlayerStatus(runtime());
    setStatus("");
    connectGameServer(79);
    // The log-in flow ends with the character info's online-time request (the log-in reply
    // sends the first): a frame a test counts or records must not meet a late one of these.
    return pumpUntil([this] { return pane(1).starts_with("登录成功") && onlineTimeRequests() >= 2; });
  }

  int onlineTimeRequests() const {
    const std::string head(frameTemplate(FrameKind::OnlineTime).head);
    int n = 0;
    for (const standin::Event& e : standIn.events())
      n += e.kind == standin::Event::Kind::Frame && e.data.starts_with(head);
    return n;
  }

  standin::StandIn standIn;
};

}  // namespace jc::testing
