#pragma once
// One ordered trace of what an activity does: frames sent, pauses taken, web requests made
// ("GET path", "POST path body", the web server's address and the credential tail cut to
// "…") and status texts ("status TEXT"), against a fresh program and the stand-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/session.h"
#include "session/web.h"
#include "standin/standin.h"
#include "support/fresh_program.h"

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

// Credential tails as the fixture's session gives them.
inline const std::string kTailA = "@StdIn001&skey=&angel_uin=12345678&angel_key=K64";
inline const std::string kTailB = "@StdIn001&skey=&platfrom=2&angel_uin=12345678&angel_key=K64";
inline const std::string kTailC = "@StdIn001&skey=@StdIn001&platfrom=2&angel_uin=12345678&angel_key=K64";
inline const std::string kTailU = "&angel_uin=12345678&angel_key=K64";

}  // namespace jc::testing
