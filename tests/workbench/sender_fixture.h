#pragma once
// The packet sender's buttons against the stand-in, on the virtual clock: the list filled,
// a run clicked and awaited, and the sender's frames and pauses in order.
#include <algorithm>
#include <ostream>
#include <tuple>

#include "battle/harness.h"
#include "session/web.h"
#include "workbench/packet_list.h"
#include "workbench/sender.h"
#include "workbench/workbench.h"

namespace jc {
// Rows in failure messages as their text, label and interval.
inline void PrintTo(const PacketRow& r, std::ostream* os) { *os << '{' << r.text << ", " << r.type << ", " << r.interval << '}'; }
}  // namespace jc

namespace jc::testing {

inline constexpr const char* kStart = "开始发送封包";
inline constexpr const char* kStop = "停止发送封包";
inline constexpr const char* kPasses = "发送封包次数";
inline constexpr const char* kInterval = "发送封包间隔";
inline constexpr const char* kStopped = "发送封包已经停止";
inline constexpr const char* kNoSkill = "首选宠物没有所选的技能,请先读取宠物信息";

inline const std::string kF1 = kStartF;
inline const std::string kF2 = kConfirmF;
// A skill frame whose skill field is the placeholder.
inline const std::string kSkillRow = fr("95270000000B0003", "000000000000000601010000使用技能");
inline std::string skillFrame(const std::string& code) { return fr("95270000000B0003", "000000000000000601010000" + code); }

inline std::string status(int pass, int row) { return "正在发送第" + std::to_string(pass) + "次第" + std::to_string(row) + "个封包"; }
inline std::string loopStatus(int pass, int row, int step) {
  return "正在发送第" + std::to_string(pass) + "次第" + std::to_string(row) + "次内置循环第" + std::to_string(step) + "个封包";
}

class Sender : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    installWorkbench(runtime());
    link = std::make_unique<StandInLink>(standin::Scenario{});
    ASSERT_TRUE(link->connect());
    runtime().config.gameWeb2 = link->standIn.baseUrl(link->standIn.ports().web2);
    addCookie("127.0.0.1", "uin", "o0012345678");
    addCookie("127.0.0.1", "skey", link->standIn.scenario().skey);
    tail = "&angel_uin=12345678&angel_key=" + link->standIn.scenario().effectiveAngelKey();
  }
  void TearDown() override {
    BattleFixture::TearDown();
    link.reset();
  }

  void rows(std::vector<std::pair<std::string, std::string>> textAndInterval) {
    std::vector<PacketRow> list;
    for (auto& [text, interval] : textAndInterval) list.push_back({text, "", interval});
    packets::append(std::move(list));
  }

  // Clicks start with these counts and runs the GUI thread until the sender has ended.
  void send(const std::string& passes = "1", const std::string& interval = "600") {
    mainForm().setText(kPasses, passes);
    mainForm().setText(kInterval, interval);
    startClick();
    waitUntilEnded();
  }
  void startClick() {
    clearPanes();
    link->standIn.clearEvents();
    click(kStart);
  }
  void waitUntilEnded() {
    ASSERT_TRUE(pumpUntil([this] {
      const auto p = panes(1);
      return !p.empty() && p.back() == kStopped && runningWorkers() == 0;
    }, 20000)) << (panes(1).empty() ? "" : panes(1).back());
    expectIdle();
  }

  static void expectIdle() {
    for (const char* c : {kStart, kPasses, kInterval}) EXPECT_TRUE(mainForm().enabled(c)) << c;
    EXPECT_FALSE(mainForm().enabled(kStop));
  }

  // The sender's frames and pauses: the log-in's follow-ups and timers run on this thread.
  void attach(std::function<void()> onPause = {}) {
    trace.clear();
    setSendObserver([this](std::string_view hex) {
      if (!onGuiThread()) trace.add(std::string(hex));
    });
    clock().setPauseObserver([this, onPause](int64_t ms) {
      if (onGuiThread()) return;
      trace.add(pause(int(ms)));
      if (onPause) onPause();
    });
  }

  // The sender's web requests (key refreshes and web rows), as "listener target".
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& e : link->standIn.events())
      if (e.kind == standin::Event::Kind::Http &&
          (e.target.starts_with("/fcgi-bin/login2") || e.target.find("-bin/echo") != std::string::npos))
        out.push_back(e.source + " " + e.target);
    return out;
  }

  std::unique_ptr<StandInLink> link;
  std::string tail;  // the session's angel_uin tail after a key refresh
};

}  // namespace jc::testing
