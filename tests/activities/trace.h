#pragma once
// One ordered trace of what an activity does: frames sent, pauses taken, web requests made
// ("GET path", "POST path body", the web server's address and the credential tail cut to
// "…") and status texts ("status TEXT"), against a fresh program and the stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "core/pets.h"
#include "core/session.h"
#include "session/login.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "standin/standin.h"
#include "support/fresh_program.h"
#include "support/pump.h"

namespace jc::testing {

class ActivityFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    program = freshProgram();
    standIn = std::make_unique<standin::StandIn>();
    ASSERT_TRUE(standIn->start());
    web = standIn->baseUrl(standIn->ports().web);
    runtime().config.gameWeb = web;
    runtime().config.gameWeb2 = standIn->baseUrl(standIn->ports().web2);
    addCookie("127.0.0.1", "uin", "o0012345678");
    addCookie("127.0.0.1", "skey", standIn->scenario().skey);
    sessionState().session.update([](Session& s) {
      s.uin = "12345678";
      s.uinHex = "00BC614E";
      s.skey = "@StdIn001";
      s.angelKey = "K64";
      s.angelUinTail = "&angel_uin=12345678&angel_key=K64";
    });
    wire = recordWire();
    setWebObserver([this, w = wire](const std::string& method, const std::string& url, const std::string& body) {
      std::string path = url.rfind(web, 0) == 0 ? url.substr(web.size()) : url;
      w->add(method + " " + path + (body.empty() ? "" : " " + body));
    });
    statusListener = mainForm().subscribe([w = wire](const std::string&, const std::string& control) {
      if (control == "状态条1") w->add("status " + mainForm().get("状态条1").items.at(1));
    });
  }
  void TearDown() override {
    mainForm().unsubscribe(statusListener);
    setWebObserver(nullptr);
    leaveProgram();
    standIn.reset();
  }

  FreshProgram program;
  std::unique_ptr<standin::StandIn> standIn;
  std::string web;
  std::shared_ptr<Wire> wire;
  int statusListener = 0;
};

// Activities whose runs fetch the session keys first, with resource pictures from the stand-in.
class KeyedActivity : public ActivityFixture {
 protected:
  void SetUp() override {
    ActivityFixture::SetUp();
    runtime().config.resources = standIn->baseUrl(standIn->ports().res);
    // Every run fetches the keys first; the stand-in gives the same ones each time.
    fetchSessionKeys();
    tailU = "&angel_uin=12345678&angel_key=" + sessionState().session.read([](const Session& s) { return s.angelKey; });
  }
  // A click on a fresh trace.
  void click(const std::string& name) {
    wire->log.clear();
    EXPECT_TRUE(runtime().events.dispatch({kMainForm, name}));
  }
  // Replies to `key` in this order, the last one repeated.
  void canned(const std::string& key, std::vector<standin::CgiReply> replies) {
    standIn->updateScenario([&](standin::Scenario& s) {
      standin::CgiReply first = replies.front();
      first.then.assign(replies.begin() + 1, replies.end());
      s.cgiReplies[key] = first;
    });
  }
  static std::size_t count(const std::vector<std::string>& t, const std::string& prefix) {
    return std::count_if(t.begin(), t.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  }

  std::string tailU;
};

// Activities that fight: the battle core installed, a VIP player, every run ended before the
// next test.
class FightingActivity : public ActivityFixture {
 protected:
  void SetUp() override {
    ActivityFixture::SetUp();
    installBattle(runtime());
    sessionState().session.update([](Session& s) { s.vip = 1; });
  }
  void TearDown() override {
    EXPECT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 60000));
    ActivityFixture::TearDown();
  }
  void click(const char* control) { runtime().events.dispatch({kMainForm, control, EventKind::Click}); }
  // The first pet knows only `code`, and the first skill is the chosen one.
  void setSkill(const std::string& code) {
    PetBag bag;
    bag.hasSlots = true;
    bag.count = 1;
    bag.slot(1)->number = "001";
    bag.slot(1)->skillIds = {code, "", "", ""};
    petState().bag.set(bag);
    mainForm().setChecked("一号技能", true);
  }
};

// Credential tails as the fixture's session gives them.
inline const std::string kTailA = "@StdIn001&skey=&angel_uin=12345678&angel_key=K64";
inline const std::string kTailB = "@StdIn001&skey=&platfrom=2&angel_uin=12345678&angel_key=K64";
inline const std::string kTailC = "@StdIn001&skey=@StdIn001&platfrom=2&angel_uin=12345678&angel_key=K64";
inline const std::string kTailU = "&angel_uin=12345678&angel_key=K64";

}  // namespace jc::testing
