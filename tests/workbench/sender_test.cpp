// The packet sender through its buttons against the stand-in, on the virtual clock: frames and
// pauses in order, the status texts, inner loops, web rows of both kinds on their two servers,
// the stop button, the skill placeholder, and the starts it refuses.
#include "sender_fixture.h"

namespace jc::testing {
namespace {

TEST_F(Sender, TwoPassesOverFramesAndAnEmptyRow) {
  rows({{kF1, "100"}, {"", ""}, {kF2, ""}});
  attach();
  send("2", "600");

  const std::vector<std::string> pass = {kF1, pause(100), pause(600), kF2, pause(600)};
  std::vector<std::string> expected = pass;
  expected.insert(expected.end(), pass.begin(), pass.end());
  EXPECT_EQ(trace.items(), expected);
  EXPECT_EQ(panes(1), (std::vector<std::string>{status(1, 1), status(1, 2), status(1, 3), status(2, 1),
                                                status(2, 2), status(2, 3), kStopped}));
  // On the wire as they stand, and the keys were refreshed once.
  std::vector<std::string> sent;
  ASSERT_TRUE(link->standIn.waitFor([&](const std::vector<standin::Event>& events) {
    sent.clear();
    for (const auto& e : events)
      if (e.kind == standin::Event::Kind::Frame && (e.data == kF1 || e.data == kF2)) sent.push_back(e.data);
    return sent.size() >= 4;
  }, 5s));
  EXPECT_EQ(sent, (std::vector<std::string>{kF1, kF2, kF1, kF2}));
  EXPECT_EQ(requests(), (std::vector<std::string>{"web2 /fcgi-bin/login2?platfrom_src=2"}));
}

// A connection lost before a frame row: the run ends there and says why; nothing is claimed
// sent.
TEST_F(Sender, ALostConnectionEndsTheRunSayingSo) {
  rows({{"", "50"}, {kF1, "100"}, {kF2, ""}});
  attach();
  closeGameConnection();
  mainForm().setText(kPasses, "2");
  startClick();
  ASSERT_TRUE(pumpUntil([this] {
    const auto p = panes(1);
    return !p.empty() && p.back() == kSenderLostConnection && runningWorkers() == 0;
  }, 20000));
  expectIdle();
  EXPECT_EQ(trace.items(), (std::vector<std::string>{pause(50)}));
}

TEST_F(Sender, InnerLoopCountsRowSteps) {
  rows({{"开始循环5", ""}, {kF1, ""}, {"结束循环", ""}});
  attach();
  send();

  // Steps: marker, F1, end, marker, F1; then the main pass visits F1 and the end again.
  EXPECT_EQ(trace.items(), (std::vector<std::string>{kF1, pause(600), kF1, pause(600), kF1, pause(600)}));
  EXPECT_EQ(panes(1), (std::vector<std::string>{status(1, 1), loopStatus(1, 1, 1), loopStatus(1, 1, 2),
                                                loopStatus(1, 1, 3), loopStatus(1, 1, 4), loopStatus(1, 1, 5),
                                                status(1, 2), status(1, 3), kStopped}));
}

TEST_F(Sender, LoopCountIsTheNumberAfterTheMarkerUpToADash) {
  const std::pair<const char*, int> cases[] = {
      {"开始循环5", 3}, {"开始循环4-9", 2}, {"开始循环7", 3}, {"开始循环8", 4}, {"开始循环", 1}, {"开始循环x5", 1},
  };
  for (const auto& [marker, times] : cases) {
    packets::clear();
    rows({{marker, ""}, {kF1, "10"}, {"结束循环", ""}});
    attach();
    send();
    const auto items = trace.items();
    EXPECT_EQ(std::count(items.begin(), items.end(), kF1), times) << marker;
  }
}

// Kinds A and B, with and without "&unkown=", in the main pass and in the inner loop: the
// server, the path, the query and its tail, and the CDATA answer at the end of the next
// main-pass status.
TEST_F(Sender, WebRowsOfBothKinds) {
  rows({{"网页代码echo?cmd=1&unkown=old&x=1", ""},
        {"网页代码echo?cmd=2&name=霁川", ""},
        {"网页最新代码echo?cmd=3&unkown=", ""},
        {"网页最新代码echo?cmd=4", ""},
        {"开始循环3", ""},
        {"网页代码echo?cmd=5&unkown=", ""},
        {"网页最新代码echo?cmd=6&unkown=", ""}});
  attach();
  send();

  const std::string q1 = "cmd=1&unkown=@StdIn001&skey=&platfrom=2" + tail;
  const std::string q2 = "cmd=2&name=%F6%AB%B4%A8" + tail;  // GBK bytes of 霁川
  const std::string q3 = "cmd=3&unkown=@StdIn001&skey=&platfrom=2" + tail;
  const std::string q4 = "cmd=4" + tail;
  const std::string q5loop = "cmd=5&unkown=@StdIn001&skey=" + tail;
  const std::string q6loop = "cmd=6&unkown=@StdIn001&skey=" + tail;
  const std::string q5 = "cmd=5&unkown=@StdIn001&skey=&platfrom=2" + tail;
  const std::string q6 = "cmd=6&unkown=@StdIn001&skey=&platfrom=2" + tail;
  const std::string keys = "web2 /fcgi-bin/login2?platfrom_src=2";
  EXPECT_EQ(requests(), (std::vector<std::string>{
                                keys, "web /cgi-bin/echo?" + q1, "web /cgi-bin/echo?" + q2,
                                keys, "web2 /fcgi-bin/echo?" + q3, keys, "web2 /fcgi-bin/echo?" + q4,
                                "web /cgi-bin/echo?" + q5loop, keys, "web2 /fcgi-bin/echo?" + q6loop,
                                "web /cgi-bin/echo?" + q5, keys, "web2 /fcgi-bin/echo?" + q6}));
  EXPECT_EQ(panes(1), (std::vector<std::string>{status(1, 1), status(1, 2) + q1, status(1, 3) + q2,
                                                status(1, 4) + q3, status(1, 5) + q4, loopStatus(1, 5, 1),
                                                loopStatus(1, 5, 2), loopStatus(1, 5, 3), status(1, 6) + q6loop,
                                                status(1, 7) + q5, kStopped}));
  EXPECT_EQ(trace.items(), std::vector<std::string>(8, pause(50)));
}

TEST(SenderWebRow, TargetBelowItsServer) {
  freshProgram();
  sessionState().session.update([](Session& s) {
    s.skey = "SK";
    s.angelUinTail = "&angel_uin=1";
  });
  const std::string a997(997, 'a'), a998(998, 'a');
  const std::tuple<std::string, bool, bool, std::string> cases[] = {
      {"网页代码a?b=1", false, false, "/cgi-bin/a?b=1&angel_uin=1"},
      {"网页代码a?b=1&unkown=x&c=2", false, false, "/cgi-bin/a?b=1&unkown=SK&skey=&platfrom=2&angel_uin=1"},
      {"网页代码a?b=1&unkown=", false, true, "/cgi-bin/a?b=1&unkown=SK&skey=&angel_uin=1"},
      {"网页最新代码a?b=1&unkown=", true, false, "/fcgi-bin/a?b=1&unkown=SK&skey=&platfrom=2&angel_uin=1"},
      {"网页最新代码a?b=1&unkown=", true, true, "/fcgi-bin/a?b=1&unkown=SK&skey=&angel_uin=1"},
      {"网页代码霁川?x=川", false, false, "/cgi-bin/%F6%AB%B4%A8?x=%B4%A8&angel_uin=1"},
      // The prefix further in: as many characters as it has are cut from the start.
      {"xy网页代码a", false, false, "/cgi-bin/%B4%FA%C2%EBa&angel_uin=1"},
      // At most 999 GBK bytes, and never half a character.
      {"网页代码" + a997 + "霁", false, false, "/cgi-bin/" + a997 + "%F6%AB&angel_uin=1"},
      {"网页代码" + a998 + "霁", false, false, "/cgi-bin/" + a998 + "&angel_uin=1"},
      {"网页代码" + a998 + "ab", false, false, "/cgi-bin/" + a998 + "a&angel_uin=1"},
  };
  for (const auto& [text, latest, inLoop, target] : cases)
    EXPECT_EQ(webRowTarget(text, latest, inLoop), target) << text.substr(0, 40);
  leaveProgram();
}

TEST_F(Sender, StopDuringAWaitEndsAfterIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> list;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"main pass", {{kF1, "100"}, {kF2, "100"}}, {kF1, pause(100)}},
      {"inner loop", {{"开始循环100", ""}, {kF1, ""}}, {kF1, pause(600)}},
  };
  for (const Case& c : cases) {
    packets::clear();
    rows(c.list);
    attach([this] {
      if (mainForm().enabled(kStop)) click(kStop);  // the worker pauses; the model is shared
    });
    send("3");
    EXPECT_EQ(trace.items(), c.sent) << c.what;
    const auto p = panes(1);
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p[p.size() - 2], "正在停止发送封包,请稍后...") << c.what;
  }
}

TEST_F(Sender, SkillPlaceholderBecomesTheChosenSkill) {
  setFirstPetSkills({"01B7", "0102", "0203", "0304"});
  mainForm().setChecked("二号技能", true);
  rows({{"开始循环2", ""}, {kSkillRow, ""}});
  attach();
  send();
  EXPECT_EQ(trace.items(), (std::vector<std::string>{skillFrame("0102"), pause(600), skillFrame("0102"), pause(600)}));
}

// A skill code that is not four hex digits would misframe every later frame: the start is
// refused with nothing switched and nothing sent. A list without the placeholder runs anyway.
TEST_F(Sender, WithoutAFourDigitSkillAListThatUsesItDoesNotStart) {
  const std::array<std::string, 4> bags[] = {{"", "", "", ""}, {"1B7", "", "", ""}, {"01G7", "", "", ""}};
  mainForm().setChecked("一号技能", true);
  rows({{kF1, ""}, {kSkillRow, ""}});
  attach();
  for (const auto& bag : bags) {
    setFirstPetSkills(bag);
    setStatus("");
    startClick();
    EXPECT_EQ(pane(1), kNoSkill) << bag[0];
    expectIdle();
    EXPECT_EQ(runningWorkers(), 0);
  }
  pumpUntil([] { return false; }, 100);
  EXPECT_EQ(trace.items(), std::vector<std::string>{});
  EXPECT_EQ(requests(), std::vector<std::string>{});

  packets::remove(1);
  send();
  EXPECT_EQ(trace.items(), (std::vector<std::string>{kF1, pause(600)}));
}

// The click switches the controls itself: a second click right after it finds the start
// button off, and one sender runs.
TEST_F(Sender, DoubleClickStartsOneSender) {
  rows({{kF1, ""}});
  attach();
  mainForm().setText(kPasses, "1");
  startClick();
  for (const char* c : {kStart, kPasses, kInterval}) EXPECT_FALSE(mainForm().enabled(c)) << c;
  EXPECT_TRUE(mainForm().enabled(kStop));
  click(kStart);
  waitUntilEnded();
  EXPECT_EQ(trace.items(), (std::vector<std::string>{kF1, pause(600)}));
  EXPECT_EQ(requests().size(), 1u);  // one key refresh
}

TEST_F(Sender, EmptyListShowsNoPackets) {
  startClick();
  ASSERT_EQ(desk->boxes().size(), 1u);
  EXPECT_EQ(desk->boxes()[0].text, "无封包");
  expectIdle();
  EXPECT_EQ(runningWorkers(), 0);
  EXPECT_EQ(requests(), std::vector<std::string>{});
}

// Counts and intervals that are not numbers count as 0.
TEST_F(Sender, NonNumericCountsAndIntervals) {
  const std::tuple<const char*, const char*, const char*, std::vector<std::string>> cases[] = {
      {"abc", "600", "", {}},
      {"", "600", "", {}},
      {"1", "x", "", {kF1, pause(0)}},
      {"1", "600", "y", {kF1, pause(0)}},
  };
  for (const auto& [passes, interval, rowInterval, sent] : cases) {
    packets::clear();
    rows({{kF1, rowInterval}});
    attach();
    send(passes, interval);
    EXPECT_EQ(trace.items(), sent) << passes << "/" << interval << "/" << rowInterval;
    if (sent.empty()) {
      EXPECT_EQ(panes(1), std::vector<std::string>{kStopped});
    }
  }
}

}  // namespace
}  // namespace jc::testing
