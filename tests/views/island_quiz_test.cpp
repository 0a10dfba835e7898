// The mystery-island quiz: question frames, answers from the bank and the wrong-question file,
// the answer frames with their pauses, results, and the reminder's entering and leaving.
#include <gtest/gtest.h>

#include <QDateTime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/codec.h"
#include "core/text.h"
#include "pet_fixture.h"
#include "session/chat_teleport.h"
#include "shell/startup.h"
#include "session/flags.h"
#include "standin/quiz.h"
#include "views/island_quiz.h"

namespace jc::testing {
namespace {

namespace quiz = standin::quiz;
// The same account as kUin in the fixture: 12345678 is 0x00BC614E, so frames built from this
// number carry the kUinHex that the expected frames below spell out.
constexpr std::uint32_t kUinNumber = 12345678;

// Three bank lines in the bank's own format: the quoted question, an arrow, the quoted answer,
// then CRLF. The lookup tests read it directly, and SetUp installs it as the runtime's bank.
const std::string kBank =
    "\"世界上最大的岛属于哪个国\"→\"丹麦\"\r\n\"中国最长的河流是\"→\"长江\"\r\n\"熊猫最喜欢吃什么\"→\"竹子\"\r\n";

std::string questionFrame(int number, std::string q, std::array<std::string, 4> options) {
  return quiz::islandQuestionFrame(kUinNumber, number, {std::move(q), std::move(options), 1});
}

// Binary mode keeps GBK bytes and CRLF exactly as written, so the file can be compared byte for
// byte with utf8ToGbkBytes output.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Starts each test on the island map (1388, id 5000) with island mode on, the test bank loaded,
// both counters at zero and a fixed random seed, so a guessed answer comes out the same on every
// run.
class IslandTest : public PetTest {
 protected:
  void SetUp() override {
    PetTest::SetUp();
    // The data folder is named after cacheDir, which already holds the process id and test name,
    // so no two tests share a wrong-question file.
    dataDir = cacheDir.string() + "-data";
    std::filesystem::create_directories(dataDir);
    runtime().config.dataDir = dataDir.string();
    runtime().setQuestionBank(kBank);
    installDispatcher(runtime());
    installIslandQuiz(runtime());
    setMap("1388", "5000");
    receiveRoutes().islandMode = true;
    // The counts label is checked as absolute text ("答对:0 … 答错:1"), so both counters must start
    // from zero in every test.
    islandProgress().right = 0;
    islandProgress().wrong = 0;
    setRandomSeed(7);
  }
  void TearDown() override {
    // Waits for any answer worker to finish before the data folder is removed, so no worker is
    // still working when the folder and the fixture go away.
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }));
    // Clears the local time that the reminder tests set with setLocalTime.
    setLocalTime(QDateTime());
    std::filesystem::remove_all(dataDir);
    PetTest::TearDown();
  }
  static void setMap(const std::string& hex, const std::string& id) {
    // The map hex and id are written in one update, so nothing ever reads a pair where only one of
    // them has changed.
    sessionState().map.update([&](MapPosition& m) {
      m.mapHex = hex;
      m.mapId = id;
    });
  }
  // Delivers a question and waits for its answer worker.
  void ask(int number, std::string q, std::array<std::string, 4> options) {
    // The answer runs on a worker, so pumping until none is running makes every answer frame and
    // pause part of the log before the test checks it.
    dispatchChunk(questionFrame(number, std::move(q), std::move(options)));
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }));
  }
  static std::string text(const char* control) { return mainForm().text(control); }
  // Keeps log entries that start with head (rfind at position 0 is a prefix test). Pause entries
  // start with "pause", so they never match a hex head.
  std::vector<std::string> framesWithHead(const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& e : sent())
      if (e.rfind(head, 0) == 0) out.push_back(e);
    return out;
  }
  std::filesystem::path wrongFile() const { return dataDir / kWrongQuestionFile; }

  std::filesystem::path dataDir;
};

// The question loses its book-title marks, comma, space and question mark. The options lose inner
// spaces, curly quotes and the trailing full-width colon and question mark.
TEST(IslandParse, QuestionAndOptionsAreCleanedAndNumbered) {
  const auto q = parseIslandQuestion(
      questionFrame(7, "《西游记》的作者, 是谁?", {"施耐庵", "罗 贯中", "“曹雪芹”", "吴承恩：？"}));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->number, 7);
  EXPECT_EQ(q->question, "西游记的作者是谁");
  EXPECT_EQ(q->options, (std::array<std::string, 4>{"施耐庵", "罗贯中", "曹雪芹", "吴承恩"}));
}

// A question of one or two characters, one made only of a question mark, or an empty one gives no
// result, and so does a chunk that is only the 16-character head.
TEST(IslandParse, ShortOrBlankQuestionsAreIgnored) {
  for (const std::string q : {"?", "？", "天", "火车", ""})
    EXPECT_FALSE(parseIslandQuestion(questionFrame(1, q, {"a", "b", "c", "d"}))) << q;
  EXPECT_FALSE(parseIslandQuestion("9527000000030041"));
}

TEST(IslandParse, OptionsPastTheEndOfTheChunkAreEmpty) {
  const std::string full = questionFrame(3, "中国最长的河流是", {"黄河", "珠江", "长江", "淮河"});
  // Cut inside C's text, inside D's length, and right after B.
  const std::size_t bEnd = full.size() - 2 * (2 + 4) - 2 * (2 + 4);
  struct Cut {
    std::size_t keep;
    std::array<std::string, 4> options;
  } cuts[] = {
      {full.size() - 14, {"黄河", "珠江", "", ""}},
      {full.size() - 10, {"黄河", "珠江", "长江", ""}},
      {bEnd, {"黄河", "珠江", "", ""}},
  };
  for (const Cut& c : cuts) {
    std::optional<IslandQuestion> q;
    // A cut chunk must neither throw nor be rejected; only the options that were cut off come back
    // empty.
    ASSERT_NO_THROW(q = parseIslandQuestion(full.substr(0, c.keep))) << c.keep;
    ASSERT_TRUE(q);
    EXPECT_EQ(q->options, c.options) << c.keep;
  }
}

// The exact lookup needs the whole question. The loose lookup also matches a question that only
// contains the text, and what it returns is pinned here as the test expects it.
TEST(IslandLookup, ExactAndLooseAnswers) {
  EXPECT_EQ(exactIslandAnswer(kBank, "中国最长的河流是"), "长江");
  EXPECT_EQ(exactIslandAnswer(kBank, "最长的河流是"), "");  // only a part of a question
  EXPECT_EQ(looseIslandAnswer(kBank, "最长的河流是"), "长江\"");
  EXPECT_EQ(exactIslandAnswer(kBank, "不在题库的题目"), "");
  EXPECT_EQ(looseIslandAnswer(kBank, "不在题库的题目"), "");
}

// Expected order: two one-second pauses, then four 0042 frames whose fields step 1 to 4 with 100
// ms after each. The answer frame follows twice, ending in 3 for C, with 200 ms after each. Last
// come four 0047 frames ending 1, 1, 0, 0, each followed by 100 ms.
TEST_F(IslandTest, KnownQuestionRunsUpAndAnswersWithItsPauses) {
  ask(4, "中国最长的河流是", {"黄河", "珠江", "长江", "淮河"});
  EXPECT_EQ(text(kIslandQuestionLabel), "中国最长的河流是");
  EXPECT_EQ(text(kIslandQuestionBox), "迷之岛题目  第4道题  ");
  EXPECT_EQ(text("迷之岛C"), "C:长江");
  EXPECT_EQ(text(kIslandBankAnswer), "长江");
  EXPECT_EQ(text(kIslandLetter), "C");
  const std::string run = "9527000000030042" + kUinHex + "000000000000000800000";
  const std::string after = "9527000000030047" + kUinHex + "0000000000000004578B1EE";
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "pause 1000", "pause 1000",
                        run + "00001000000", "pause 100", run + "00200000000", "pause 100",
                        run + "00300000000", "pause 100", run + "00400000000", "pause 100",
                        run + "00000000003", "pause 200", run + "00000000003", "pause 200",
                        after + "1", "pause 100", after + "1", "pause 100",
                        after + "0", "pause 100", after + "0", "pause 100"}));
}

// 竹子 stands at A, C and D, and the letter shown is D. The wait field is read as whole seconds: "0"
// and "abc" give no one-second pauses, and "3秒" gives three.
TEST_F(IslandTest, LastOfEqualOptionsWinsAndTheWaitIsWholeSeconds) {
  struct Case {
    std::string wait;
    int pauses;
  } cases[] = {{"0", 0}, {"abc", 0}, {"3秒", 3}};
  for (const Case& c : cases) {
    // The log is cleared each round, so the pause count belongs to this case only.
    clearLog();
    mainForm().setText(kIslandWait, c.wait);
    ask(1, "熊猫最喜欢吃什么", {"竹子", "苹果", "竹子", "竹子"});
    EXPECT_EQ(text(kIslandLetter), "D");
    const std::vector<std::string> log = sent();
    EXPECT_EQ(std::count(log.begin(), log.end(), "pause 1000"), c.pauses) << c.wait;
    // The fifth 0042 frame (index 4) is the first answer frame, and its last character is the
    // chosen option's number: 4 for D.
    EXPECT_EQ(framesWithHead("9527000000030042").at(4).back(), '4');
  }
}

TEST_F(IslandTest, UnknownQuestionIsGuessedAndKeptInGbkWhenWrong) {
  // Something gathered in an earlier run stays: the file is appended to, not rewritten.
  const std::string earlier = utf8ToGbkBytes("\"旧题\"→\"旧答案\"\r\n");
  // Text from an earlier run is put in the file first, so the check below shows that the new entry
  // is appended to it.
  std::ofstream(wrongFile(), std::ios::binary) << earlier;
  ask(9, "霁川小镇的钟楼有几层", {"三层", "五层", "七层", "九层"});
  EXPECT_EQ(text(kIslandLetter), "？");
  EXPECT_EQ(text(kIslandBankAnswer), "");
  const std::vector<std::string> answers = framesWithHead("9527000000030042");
  ASSERT_EQ(answers.size(), 6u);
  // With no bank answer the option is guessed, so only the range 1 to 4 is checked, not a
  // particular number.
  EXPECT_NE(std::string("1234").find(answers[4].back()), std::string::npos);

  // The server says B was right and this answer wrong.
  dispatchChunk(quiz::islandResultFrame(kUinNumber, 9, 2, false));
  EXPECT_EQ(text(kIslandResult), "×");
  EXPECT_EQ(text(kIslandCounts), "答对:0\r\n\r\n\r\n答错:1");
  const std::string entry = "\"霁川小镇的钟楼有几层\"→\"五层\"\r\n";
  // The stored entry pairs the question with the text of the option the server named (B = 五层),
  // encoded in GBK after the earlier bytes.
  EXPECT_EQ(readFile(wrongFile()), earlier + utf8ToGbkBytes(entry));
  // Only the start of the status text is compared, so the message may carry more text after it.
  EXPECT_EQ(mainForm().get("状态条1").items[1].rfind("迷之岛当前题目出现问题,辅助已经对该题进行了收录", 0), 0u);

  // A wrong-question file that cannot be written (a folder in its place) is said, not claimed
  // as kept; reading it is skipped with a status, and the quiz goes on.
  {
    // The file's content is saved and a folder of the same name is put in its place, so both
    // reading and writing fail. The content is restored afterwards for the next question.
    const std::string kept = readFile(wrongFile());
    std::filesystem::remove(wrongFile());
    std::filesystem::create_directories(wrongFile());
    ask(11, "哪种鸟不会飞", {"企鹅", "麻雀", "燕子", "老鹰"});
    EXPECT_EQ(text(kIslandLetter), "？");
    dispatchChunk(quiz::islandResultFrame(kUinNumber, 11, 1, false));
    EXPECT_EQ(mainForm().get("状态条1").items[1], "迷之岛当前题目出现问题,但错题题库无法写入,该题未能收录");
    std::filesystem::remove(wrongFile());
    std::ofstream(wrongFile(), std::ios::binary) << kept;
  }

  // Next time the kept line answers it.
  clearLog();
  // After the restore, the entry stored above answers the question: B, sent as option number 2.
  ask(10, "霁川小镇的钟楼有几层", {"三层", "五层", "七层", "九层"});
  EXPECT_EQ(text(kIslandLetter), "B");
  EXPECT_EQ(framesWithHead("9527000000030042").at(4).back(), '2');
}

// A short question frame leaves options empty; finding no answer must not pick one of them
// as if it were the answer: the wrong-question file is still asked, else the answer is guessed.
TEST_F(IslandTest, NoAnswerNamesNoEmptyOption) {
  // C and D are empty here. With nothing found in the bank or the file, the letter stays "？"
  // rather than naming an empty option.
  ask(5, "霁川小镇的钟楼有几层", {"三层", "五层", "", ""});
  EXPECT_EQ(text(kIslandLetter), "？");
  EXPECT_EQ(text(kIslandBankAnswer), "");

  // Once the file holds the answer in GBK, the same short frame is answered as B (2), even though
  // C and D are empty.
  std::ofstream(wrongFile(), std::ios::binary) << utf8ToGbkBytes("\"霁川小镇的钟楼有几层\"→\"五层\"\r\n");
  clearLog();
  ask(6, "霁川小镇的钟楼有几层", {"三层", "五层", "", ""});
  EXPECT_EQ(text(kIslandLetter), "B");
  EXPECT_EQ(framesWithHead("9527000000030042").at(4).back(), '2');
}

// A right guess (the server names 4 as right) is stored too, with option D's text as the answer.
TEST_F(IslandTest, RightGuessIsKeptAndKnownEntriesAreNotRepeated) {
  ask(2, "霁川湖里住着哪种鱼", {"金鱼", "鲤鱼", "鲨鱼", "鲸鱼"});
  ASSERT_EQ(text(kIslandLetter), "？");
  dispatchChunk(quiz::islandResultFrame(kUinNumber, 2, 4, true));
  EXPECT_EQ(text(kIslandResult), "√");
  EXPECT_EQ(gbkToUtf8(readFile(wrongFile())), "\"霁川湖里住着哪种鱼\"→\"鲸鱼\"\r\n");

  // A wrong answer to a question the bank already holds as the server says adds nothing.
  std::filesystem::remove(wrongFile());
  ask(3, "中国最长的河流是", {"黄河", "珠江", "长江", "淮河"});
  dispatchChunk(quiz::islandResultFrame(kUinNumber, 3, 3, false));
  EXPECT_FALSE(std::filesystem::exists(wrongFile()));
  EXPECT_EQ(text(kIslandCounts), "答对:1\r\n\r\n\r\n答错:1");
}

// Result option 7 names none of the four options, so nothing is stored and the status says the
// answer could not be saved.
TEST_F(IslandTest, ResultOutsideTheOptionsIsNotKept) {
  ask(5, "霁川小镇的钟楼有几层", {"三层", "五层", "七层", "九层"});
  dispatchChunk(quiz::islandResultFrame(kUinNumber, 5, 7, false));
  EXPECT_EQ(mainForm().get("状态条1").items[1], "答案出现错误,无法保存。");
  EXPECT_FALSE(std::filesystem::exists(wrongFile()));
}

TEST_F(IslandTest, TwentiethResultLeavesForTheTheatre) {
  for (int n : {19, 20}) {
    clearLog();
    // The log is cleared after the answer, so only the frames that follow the result are compared.
    ask(n, "熊猫最喜欢吃什么", {"竹子", "苹果", "鱼", "肉"});
    clearLog();
    dispatchChunk(quiz::islandResultFrame(kUinNumber, n, 1, true));
    const std::vector<std::string> leave = framesWithHead("9527000000030050");
    const std::vector<std::string> teleports = framesWithHead("9527000000030004");
    if (n == 19) {
      EXPECT_TRUE(leave.empty());
      EXPECT_TRUE(teleports.empty());
    } else {
      // The 20th result sends the 0050 frame, pauses 200 ms, then teleports from 1388 to map 144.
      EXPECT_EQ(sent(), (std::vector<std::string>{"9527000000030050" + kUinHex + "000000680000000400000004",
                                                  "pause 200", teleportFrame(kUinHex, "1388", 144, '1')}));
      EXPECT_EQ(mainForm().get("状态条1").items[1], "答题完成！自动瞬移大剧院！");
    }
  }
}

TEST_F(IslandTest, LeavingTheIslandMapsEndsIslandMode) {
  // Map 0090 (id 144) is not the island. A question arriving there switches island mode off, fills
  // no label and sends nothing.
  setMap("0090", "144");
  dispatchChunk(questionFrame(1, "熊猫最喜欢吃什么", {"竹子", "苹果", "鱼", "肉"}));
  EXPECT_FALSE(receiveRoutes().islandMode);
  EXPECT_EQ(text(kIslandQuestionLabel), "");
  EXPECT_TRUE(sent().empty());
}

TEST_F(IslandTest, BankReloadHelpAndLinks) {
  // Loading a file that is not a bank fails: the box unticks, the status reports it, and the
  // entries of the bank loaded in SetUp are no longer found afterwards.
  std::ofstream(dataDir / "霁川题库.txt", std::ios::binary) << "not a bank";
  mainForm().setChecked(kIslandLoadBank, true);
  runtime().events.dispatch({kMainForm, kIslandLoadBank, EventKind::Click});
  EXPECT_FALSE(mainForm().checked(kIslandLoadBank));
  EXPECT_EQ(mainForm().get("状态条1").items[1], "加载题库失败,无法进行迷之岛答题哦");
  EXPECT_EQ(runtime().questionBank().find("世界上最大的岛"), std::string::npos);

  // The desktop in use records message boxes and opened links instead of showing them. Help shows
  // one box, and link controls 1 and 7 open the site link and then the feedback link.
  const auto desk = std::dynamic_pointer_cast<RecordingDesktop>(runtime().desktop);
  ASSERT_TRUE(desk);
  runtime().events.dispatch({kMainForm, kIslandHelp, EventKind::Click});
  ASSERT_EQ(desk->boxes().size(), 1u);
  EXPECT_EQ(desk->boxes()[0].title, "迷之岛说明");
  for (const char* link : {"超级链接框1", "超级链接框7"}) runtime().events.dispatch({kMainForm, link, EventKind::Click});
  EXPECT_EQ(desk->links(), (std::vector<std::string>{runtime().config.siteLink, runtime().config.feedbackLink}));
}

// Days run 1 (Monday) to 7 (Sunday). Entering and leaving have separate windows: on Monday 18:56
// is neither, 18:57 enters and 19:10 leaves. On Friday 12:30 is neither and 13:00 enters.
TEST(IslandReminder, Windows) {
  struct Case {
    int day, hour, minute;
    bool enter, leave;
  } cases[] = {
      {1, 18, 56, false, false}, {1, 18, 57, true, false}, {1, 19, 10, false, true},
      {4, 19, 30, true, false},  {4, 19, 36, false, false}, {4, 19, 58, true, false},
      {4, 20, 3, true, false},   {4, 20, 6, false, false},  {4, 20, 59, false, true},
      {5, 12, 30, false, false}, {5, 13, 0, true, false},   {6, 15, 29, true, false},
      {7, 19, 40, false, true},  {7, 19, 59, true, false},  {7, 20, 30, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(islandEnterDue(c.day, c.hour, c.minute), c.enter) << c.day << " " << c.hour << ":" << c.minute;
    EXPECT_EQ(islandLeaveDue(c.day, c.hour, c.minute), c.leave) << c.day << " " << c.hour << ":" << c.minute;
  }
  // islandDayOf turns a label back into its day number, which is the reverse of islandDayLabel.
  EXPECT_EQ(islandDayOf(islandDayLabel(7)), 7);
  EXPECT_EQ(islandDayLabel(7), "今天:星期天");
}

// Starts off the island (map 0090, id 144) with island mode off and the shell handlers bound, so
// the reminder's timer control actually fires. TearDown switches the reminder off before the base
// teardown.
class IslandReminderTest : public IslandTest {
 protected:
  void SetUp() override {
    IslandTest::SetUp();
    bindShellHandlers();  // runs the timer controls
    receiveRoutes().islandMode = false;
    setMap("0090", "144");
  }
  void TearDown() override {
    mainForm().setChecked(kIslandReminder, false);
    runtime().events.dispatch({kMainForm, kIslandReminder, EventKind::Click});
    IslandTest::TearDown();
  }
  static void switchOn(const QDateTime& at) {
    setLocalTime(at);
    mainForm().setChecked(kIslandReminder, true);
    runtime().events.dispatch({kMainForm, kIslandReminder, EventKind::Click});
  }
  // 13 + day makes day 1 a Monday through day 7 a Sunday, the numbering that islandDayLabel and
  // the window functions use.
  static QDateTime at(int day, int hour, int minute) {  // 2026-12-14 is a Monday
    return QDateTime(QDate(2026, 12, 13 + day), QTime(hour, minute));
  }
};

TEST_F(IslandReminderTest, EntersInAWindowAndLeavesAfterIt) {
  // Switching on sets the day label, the button caption and a 20-second timer. After one tick in
  // an entering window, the expected frames are: a teleport to 0090 (5), a one-second pause, then
  // 0051, 0040, a teleport to 1388, 0003 and 0048, each followed by 400 ms. Island mode is then
  // on.
  switchOn(at(1, 19, 58));
  EXPECT_EQ(text(kIslandReminderDay), "今天:星期一");
  EXPECT_EQ(text(kIslandReminder), "关闭迷之岛提醒");
  EXPECT_EQ(mainForm().get(kIslandReminderTimer).timerMs, 20000);
  delayMs(20000);
  const std::string u = kUinHex;
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "pause 20000", teleportFrame(u, "0090", 5, '1'), "pause 1000",
                        "9527000000030051" + u + "0000000000000000", "pause 400",
                        "9527000000030040" + u + "0000000000000000", "pause 400",
                        "9527000000030004" + u + "000000000000000A00051388000000000001", "pause 400",
                        "9527000000030003" + u + "00000000000000021388", "pause 400",
                        "9527000000030048" + u + "0000000000000000", "pause 400"}));
  EXPECT_TRUE(receiveRoutes().islandMode);

  // On the island at 19:10 it leaves; while the quiz runs there it does not enter again.
  setMap("1388", "5000");
  clearLog();
  setLocalTime(at(1, 19, 10));
  delayMs(20000);
  EXPECT_EQ(framesWithHead("9527000000030004"), (std::vector<std::string>{teleportFrame(u, "1388", 144, '1')}));
  clearLog();
  setLocalTime(at(1, 19, 30));
  delayMs(20000);
  EXPECT_TRUE(framesWithHead("9527000000030051").empty());
}

TEST_F(IslandReminderTest, AReminderLeftOnOverMidnightGoesByTheNewDay) {
  // Switched on late on Thursday; at the next tick the clock is on Friday, so the label turns to
  // Friday and Friday's 13:28 window sends one entering frame.
  switchOn(at(4, 23, 59));
  EXPECT_EQ(text(kIslandReminderDay), "今天:星期四");
  setLocalTime(at(5, 13, 28));  // Friday: Thursday has no window at 13:28
  delayMs(20000);
  EXPECT_EQ(text(kIslandReminderDay), "今天:星期五");
  EXPECT_EQ(framesWithHead("9527000000030051").size(), 1u);
}

TEST_F(IslandReminderTest, SwitchingOffStopsTheTimer) {
  switchOn(at(1, 19, 58));
  // Switching off resets the caption and sets the timer to 0, so a full minute later no entering
  // frame has been sent.
  mainForm().setChecked(kIslandReminder, false);
  runtime().events.dispatch({kMainForm, kIslandReminder, EventKind::Click});
  EXPECT_EQ(text(kIslandReminder), "开启迷之岛提醒");
  EXPECT_EQ(mainForm().get(kIslandReminderTimer).timerMs, 0);
  EXPECT_EQ(mainForm().get("状态条1").items[1], "成功关闭迷之岛提醒");
  delayMs(60000);
  EXPECT_TRUE(framesWithHead("9527000000030051").empty());
}

}  // namespace
}  // namespace jc::testing
