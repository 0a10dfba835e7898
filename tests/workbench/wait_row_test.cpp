// Rows that wait for a reply, through the sender's buttons on the virtual clock: a reply for
// this player passes them (also one that came in right after the frame before), anything else
// does not; a time-out ends the run naming the row, the stop button ends an endless wait, and
// malformed rows are refused before anything is sent.
#include <atomic>
#include <cctype>

#include "core/codec.h"
#include "sender_fixture.h"
#include "session/dispatcher.h"

namespace jc::testing {
namespace {

const std::string kHead = "9527000000FF0001";  // nothing the stand-in sends
std::string reply(const std::string& head, const std::string& uin) { return head + uin + "00000000" "00000002" "0001"; }
const std::string kMine = reply(kHead, kUin);
const std::string kOthers = reply(kHead, "00ABCDEF");
const std::string kUnrelated = reply("9527000000FF0002", kUin);

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class WaitRows : public Sender {
 protected:
  // The sender's frames and pauses; at its `at`-th pause, `piece` is read from the server as
  // one piece and dispatched, as the connection does.
  void attachInjecting(int at, const std::string& piece) {
    pauses = 0;
    attach([this, at, piece] {
      if (++pauses == at) runOnGuiAndWait([piece] { receiveBytes(hexToBytes(piece)); });
    });
  }
  std::atomic<int> pauses{0};
};

TEST_F(WaitRows, PassOnlyOnAReplyForThisPlayerSinceTheFrameBefore) {
  const std::string wait = "等待回复 " + kHead;
  const std::string timedOut2 = "第2行等待回复超时,已停止发送";
  const struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> list;
    const char* passes;
    int injectAt;
    std::string piece;
    std::vector<std::string> sent;
    std::string last;
  } cases[] = {
      {"the reply behind another player's in one piece",
       {{kF1, "10"}, {wait + " 1000", ""}, {kF2, "10"}}, "1", 2, kOthers + kMine,
       {kF1, pause(10), pause(50), kF2, pause(10)}, kStopped},
      {"a lower-case head, the reply behind another frame; no time-out",
       {{kF1, "10"}, {lower(wait), ""}, {kF2, "10"}}, "1", 2, kUnrelated + kMine,
       {kF1, pause(10), pause(50), kF2, pause(10)}, kStopped},
      {"the reply came during the frame's own pause",
       {{kF1, "10"}, {wait + " 1000", ""}, {kF2, "10"}}, "1", 1, kMine,
       {kF1, pause(10), kF2, pause(10)}, kStopped},
      {"another player's reply only: the time-out ends every pass",
       {{kF1, "10"}, {wait + " 120", ""}, {kF2, "10"}}, "3", 2, kOthers,
       {kF1, pause(10), pause(50), pause(50), pause(20)}, timedOut2},
      {"a reply before the last frame sent answers nothing after it",
       {{kF1, "10"}, {kF2, "10"}, {wait + " 100", ""}}, "1", 1, kMine,
       {kF1, pause(10), kF2, pause(10), pause(50), pause(50)}, "第3行等待回复超时,已停止发送"},
      {"inside an inner loop",
       {{"开始循环3", ""}, {kF1, "10"}, {wait + " 50", ""}}, "1", 0, "",
       {kF1, pause(10), pause(50)}, "第3行等待回复超时,已停止发送"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    packets::clear();
    rows(c.list);
    attachInjecting(c.injectAt, c.piece);
    mainForm().setText(kPasses, c.passes);
    startClick();
    ASSERT_TRUE(ended(c.last)) << (panes(1).empty() ? "" : panes(1).back());
    expectIdle();
    EXPECT_EQ(trace.items(), c.sent);
  }
}

TEST_F(WaitRows, StopEndsAWaitWithoutTimeOut) {
  rows({{"等待回复 " + kHead, ""}, {kF1, ""}});
  attach([this] {
    if (++pauses == 3) click(kStop);
  });
  send();
  EXPECT_EQ(trace.items(), (std::vector<std::string>{pause(50), pause(50), pause(50)}));
  const auto p = panes(1);
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p[p.size() - 3], "第1行正在等待回复" + kHead);
  EXPECT_EQ(p[p.size() - 2], "正在停止发送封包,请稍后...");
}

// The list stays editable while the sender runs.
TEST_F(WaitRows, ARowTurnedIntoAWaitRowDuringTheRun) {
  const std::pair<std::string, std::string> cases[] = {
      {"等待回复 " + kHead + " 50", "第2行等待回复超时,已停止发送"},
      {"等待回复 9527", "第2行等待回复有误,应为:等待回复 16位封包头 [超时毫秒],已停止发送"},
  };
  for (const auto& [edit, last] : cases) {
    packets::clear();
    rows({{kF1, "10"}, {kF2, "10"}});
    attach([edit] { packets::setText(1, edit); });
    startClick();
    ASSERT_TRUE(ended(last)) << edit;
    const auto items = trace.items();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], kF1);
    EXPECT_EQ(std::count(items.begin(), items.end(), kF2), 0) << edit;
  }
}

TEST_F(WaitRows, MalformedRowsAreRefusedBeforeAnythingIsSent) {
  const char* texts[] = {
      "等待回复",
      "等待回复 95270000000B006",           // 15 digits
      "等待回复 95270000000B006G 100",      // not hex
      "等待回复 95270000000B0069 3s",       // time-out not digits
      "等待回复 95270000000B0069 -5",
      "等待回复 95270000000B0069 100 200",  // one word too many
  };
  attach();
  for (const char* text : texts) {
    packets::clear();
    rows({{kF1, ""}, {text, ""}});
    startClick();
    EXPECT_EQ(pane(1), "第2行等待回复有误,应为:等待回复 16位封包头 [超时毫秒],未发送") << text;
    expectIdle();
    EXPECT_EQ(runningWorkers(), 0) << text;
  }
  EXPECT_EQ(trace.items(), std::vector<std::string>{});
  EXPECT_EQ(requests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace jc::testing
