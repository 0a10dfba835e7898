// The guess-picture contest: word search over the two banks, the frames with their serial,
// the handler's questions and results, the buttons, the announcement and the follow-up worker.
#include <gtest/gtest.h>

#include "core/codec.h"
#include "pet_fixture.h"
#include "standin/quiz.h"
#include "views/guess_contest.h"

namespace jc::testing {
namespace {

namespace quiz = standin::quiz;
constexpr std::uint32_t kUinNumber = 12345678;

// In the data block's layout: each section starts with CR LF.
const std::string kFirst = "\r\n苹火长汉冰还";
const std::string kBank =
    "\r\n苹果、苹果树、苹果派\r\n火车、火箭、火山、火锅\r\n长城、长颈鹿、长江\r\n汉堡、汉字、汉堡包\r\n"
    "冰箱、冰糖葫芦\r\n还原、还是\r\n";

using Words = std::vector<std::string>;

TEST(GuessWords, Search) {
  const GuessWords words(kFirst, kBank);
  struct Case {
    Words candidates;
    int length;
    Words expected;
  } cases[] = {
      {{"苹", "果", "火", "车", "箭"}, 2, {"苹果", "火车", "火箭"}},
      // A line gathered through two characters gives each word once.
      {{"火", "火", "车", "锅"}, 2, {"火车", "火锅"}},
      // No two-character word: the second pass offers the longer ones.
      {{"长", "颈", "鹿"}, 2, {"长颈鹿"}},
      // Three characters: the third is the last, nothing more to check.
      {{"长", "颈", "鹿", "江"}, 3, {"长颈鹿"}},
      // Four characters: the third must be a candidate too.
      {{"冰", "糖", "芦"}, 4, {}},
      {{"冰", "糖", "葫", "芦"}, 4, {"冰糖葫芦"}},
      // Nothing fits: the empty word after the last separator is not an answer.
      {{"苹", "梨"}, 2, {}},
      {{"梨", "桃"}, 2, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(words.search(c.candidates, c.length), c.expected) << c.candidates[0];
}

TEST(GuessWords, FirstCharactersAreFoundAsCharactersNotAsBytes) {
  // In GBK the second byte of 苹 and the first of 果 spell 还: a byte search would take 苹's line.
  const GuessWords words("\r\n苹果还", "\r\n苹果、苹果树\r\n果汁\r\n还原、还是\r\n");
  EXPECT_EQ(words.search({"还", "原"}, 2), (Words{"还原"}));
}

class ContestTest : public PetTest {
 protected:
  void SetUp() override {
    PetTest::SetUp();
    sessionState().gameData.update([](GameData& g) {
      g.guessFirstChars = kFirst;
      g.guessBank = kBank;
    });
    installDispatcher(runtime());
    installGuessContest(runtime());
    mainForm().setChecked(kContestOn, true);
    click(kContestOn);
  }
  void TearDown() override {
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }));
    PetTest::TearDown();
  }
  static void click(const std::string& control, EventKind kind = EventKind::Click, int index = -1) {
    runtime().events.dispatch({kMainForm, control, kind, index});
  }
  static std::string text(const char* control) { return mainForm().text(control); }
  static std::string question(const std::string& candidates, const std::string& answer, std::uint8_t serial,
                              bool afterSkip = false) {
    return quiz::contestQuestionFrame(kUinNumber, serial, {answer, candidates}, afterSkip);
  }
  std::vector<std::string> framesWithHead(const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& e : sent())
      if (e.rfind(head, 0) == 0) out.push_back(e);
    return out;
  }
  void settle() { ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; })); }
};

TEST_F(ContestTest, FramesCarryTheNextSerial) {
  struct Case {
    std::uint8_t serial;
    std::string next;
  } cases[] = {{0x10, "11"}, {0x7F, "80"}, {0xFF, "00"}};
  for (const Case& c : cases) {
    dispatchChunk(quiz::contestResultFrame(kUinNumber, c.serial, false));
    EXPECT_EQ(contestRefreshFrame(), "95270000000320EB" + kUinHex + "000000" + c.next + "00000000");
    EXPECT_EQ(contestSkipFrame(), "95270000000320EC" + kUinHex + "000000" + c.next + "000000020803");
  }
  // L is hexadecimal: four characters are 20 bytes, "14".
  EXPECT_EQ(contestAnswerFrame("冰糖葫芦"), "95270000000320ED" + kUinHex + "00000000" + "00000014" +
                                              "0A03E586B0" + "0A03E7B396" + "0A03E891AB" + "0A03E88AA6");
  EXPECT_EQ(contestJoinFrame(), "95270000000320EA" + kUinHex + "0000002200000000");
}

TEST_F(ContestTest, JoinResults) {
  dispatchChunk(quiz::contestJoinFrame(kUinNumber, 1, true));
  EXPECT_EQ(text(kContestQuestion), "参加猜图赛失败");
  mainForm().setEnabled(kContestRefresh, false);
  dispatchChunk(quiz::contestJoinFrame(kUinNumber, 2, false));
  EXPECT_EQ(text(kContestQuestion), "参加猜图赛成功");
  EXPECT_TRUE(mainForm().enabled(kContestRefresh));
}

TEST_F(ContestTest, ManualQuestionListsTheWordsAndTheFollowUpTriesThem) {
  dispatchChunk(question("火车箭锅", "火锅", 0x20));
  EXPECT_EQ(text(kContestQuestion), "火\r\n车\r\n箭\r\n锅\r\n");
  EXPECT_EQ(mainForm().get(kContestList).items, (Words{"火车", "火箭", "火锅"}));
  EXPECT_FALSE(mainForm().enabled(kContestRefresh));
  EXPECT_TRUE(mainForm().enabled(kContestSend));
  settle();
  // Nobody answers here: each of three passes sends the chosen answer (the last word tried
  // stays chosen) and then the second to the last word; a skip ends it.
  std::vector<std::string> answers;
  for (const std::string& f : framesWithHead("95270000000320ED")) answers.push_back(f.substr(40));
  const std::string che = "0A03E781AB0A03E8BDA6", jian = "0A03E781AB0A03E7AEAD", guo = "0A03E781AB0A03E99485";
  EXPECT_EQ(answers, (Words{che, jian, guo, guo, jian, guo, guo, jian, guo}));
  EXPECT_EQ(framesWithHead("95270000000320EC").size(), 1u);
  EXPECT_EQ(framesWithHead("95270000000320EB").size(), 9u);

  // Choosing a word makes it the answer the button sends.
  click(kContestList, EventKind::Select, 1);
  EXPECT_EQ(text(kContestAnswer), "火箭");
}

TEST_F(ContestTest, FollowUpLeavesANewerQuestionAlone) {
  mainForm().setText(kContestQuestion, "新\r\n题\r\n");
  mainForm().setItems(kContestList, {"火车", "火箭"});
  contestFollowUp("火\r\n车\r\n");
  EXPECT_TRUE(framesWithHead("95270000000320EC").empty());
  EXPECT_TRUE(framesWithHead("95270000000320ED").empty());
}

TEST_F(ContestTest, AutomaticModeAnswersEveryWordThenSkipsAndSkipsWhatItCannotAnswer) {
  mainForm().setChecked(kContestAuto, true);
  // Leave the follow-up nothing to do: a newer question is shown before it looks.
  setSendObserver([this](std::string_view hex) {
    log(std::string(hex));
    if (hex.rfind("95270000000320EC", 0) == 0) mainForm().setText(kContestQuestion, "下一题");
  });
  dispatchChunk(question("苹果火车", "火车", 0x30));
  settle();
  std::vector<std::string> frames;
  for (const std::string& e : sent()) frames.push_back(e.rfind("pause", 0) == 0 ? e : e.substr(0, 16));
  EXPECT_EQ(frames, (Words{"95270000000320ED", "pause 1000", "95270000000320ED", "pause 1000",
                           "95270000000320EC", "pause 1000", "pause 1300"}));

  clearLog();
  dispatchChunk(question("梨桃", "梨桃", 0x31));
  EXPECT_EQ(text(kContestAnswer), "没有搜索到该题的答案。");
  EXPECT_EQ(sent(), (Words{"95270000000320EC" + kUinHex + "00000032000000020803"}));
}

TEST_F(ContestTest, ResultsCountRightAnswersAndOfferTheSkip) {
  dispatchChunk(quiz::contestResultFrame(kUinNumber, 1, false));
  EXPECT_EQ(text(kContestMark), "×");
  EXPECT_TRUE(mainForm().visible(kContestSkip));
  for (int i = 0; i < 3; ++i) click(kContestSkip);
  EXPECT_FALSE(mainForm().visible(kContestSkip));
  dispatchChunk(quiz::contestResultFrame(kUinNumber, 2, false));
  EXPECT_FALSE(mainForm().visible(kContestSkip));  // three skips used

  for (int i = 1; i <= 39; ++i) dispatchChunk(quiz::contestResultFrame(kUinNumber, 3, true));
  EXPECT_EQ(text(kContestMark), "√");
  EXPECT_EQ(text(kContestBox), "猜图大赛题目  已答对：39题");
  EXPECT_TRUE(mainForm().enabled(kContestRefresh));
  EXPECT_FALSE(mainForm().enabled(kContestSend));
  dispatchChunk(quiz::contestResultFrame(kUinNumber, 4, true));
  EXPECT_EQ(text(kContestQuestion), "猜图已经完成，感谢你本次的参与");
  EXPECT_EQ(mainForm().get("状态条1").items[1], "本次猜图已经完成，感谢你的参与");
  EXPECT_FALSE(mainForm().checked(kContestOn));
  EXPECT_FALSE(receiveRoutes().contestMode);
  // Contest frames are no longer handled.
  dispatchChunk(question("苹果", "苹果", 5));
  EXPECT_EQ(text(kContestQuestion), "猜图已经完成，感谢你本次的参与");
}

TEST_F(ContestTest, JoinButtonComesBackByTimerWithoutHoldingTheGuiThread) {
  click(kContestJoin);
  EXPECT_EQ(sent(), (Words{contestJoinFrame()}));
  EXPECT_FALSE(mainForm().enabled(kContestJoin));
  delayMs(499999);
  EXPECT_FALSE(mainForm().enabled(kContestJoin));
  delayMs(1);
  EXPECT_TRUE(mainForm().enabled(kContestJoin));
}

TEST_F(ContestTest, AnnouncementJoinsOnlyWhenArmed) {
  mainForm().setChecked(kContestOn, false);
  click(kContestOn);
  dispatchChunk(quiz::contestAnnounceFrame(kUinNumber));
  EXPECT_EQ(mainForm().get("状态条1").items[1], "还有1分钟就要开始了!!!!你未开启自动猜图哦。");
  EXPECT_FALSE(receiveRoutes().contestMode);
  EXPECT_TRUE(sent().empty());

  mainForm().setChecked(kContestAutoJoin, true);
  dispatchChunk(quiz::contestAnnounceFrame(kUinNumber));
  settle();
  EXPECT_TRUE(receiveRoutes().contestMode);
  EXPECT_TRUE(mainForm().checked(kContestOn));
  EXPECT_TRUE(mainForm().checked(kContestAuto));
  std::vector<std::string> heads;
  for (const std::string& f : framesWithHead("95270000000320E")) heads.push_back(f.substr(0, 16));
  EXPECT_EQ(heads, (Words{"95270000000320EA", "95270000000320EB"}));
  const std::vector<std::string> statuses = mainForm().get("状态条1").items;
  EXPECT_EQ(statuses[1], "正在自动猜图中");
  std::vector<std::string> log = sent();
  EXPECT_EQ(std::count(log.begin(), log.end(), "pause 5000"), 13);
}

}  // namespace
}  // namespace jc::testing
