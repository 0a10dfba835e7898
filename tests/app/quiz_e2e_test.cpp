// The two quizzes through the whole program, headless, against the stand-in: the island quiz
// from the reminder to leaving, and the contest from the announcement to the last question.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <iterator>

#include "core/codec.h"
#include "core/text.h"
#include "program_run.h"

namespace jc {
namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class QuizE2E : public ProgramRun {
 protected:
  // The question bank is copied beside the run, where the wrong-question file is written too.
  void startWith(standin::Scenario s) {
    start(std::move(s));
    fs::copy_file(fs::path(JC_PROGRAM).parent_path() / "霁川题库.txt", dir / "霁川题库.txt",
                  fs::copy_options::overwrite_existing);
    std::ofstream(dir / "deploy.ini", std::ios::app) << "\n[files]\ndataDir=" << dir.string() << "\n";
  }
  std::vector<std::string> framesWithHead(const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& f : frames())
      if (f.rfind(head, 0) == 0) out.push_back(f);
    return out;
  }
};

TEST_F(QuizE2E, IslandFromTheReminderToLeaving) {
  standin::Scenario s;
  s.island.questions = standin::quiz::defaultIslandQuestions();
  s.island.firstDelayMs = 300;
  s.island.answerWindowMs = 1000;  // the answer takes 105 ms at this scale
  s.island.gapMs = 150;
  startWith(s);
  // Monday 19:58: inside the 19:57 window. Once on the island the reminder is switched off,
  // or it would take the player back in after the quiz while the 20:00 window lasts.
  const Outcome r = run(std::string(kLoggedIn) + R"(set 跑题间隔 1
localtime "2026-12-14 19:58:00"
tick 迷之岛提醒
waitstatus 1 "成功开启迷之岛提醒" 5000
waitfor 30000 题目框 contains "第1道题"
untick 迷之岛提醒
waitstatus 1 "答题完成！自动瞬移大剧院！" 60000
assert 迷之岛题目 text "迷之岛答题每次共有多少道题"
print 判断正确
)",
                        {"--time-scale", "0.05", "--seed", "11"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;

  // The answers the program gave, two frames per question.
  std::vector<int> options;
  for (const std::string& f : framesWithHead("9527000000030042")) {
    const char d = f.back();
    if (f.compare(40, 15, std::string(15, '0')) == 0 && d >= '1' && d <= '4') options.push_back(d - '0');
  }
  const auto questions = standin::quiz::defaultIslandQuestions();
  ASSERT_EQ(options.size(), 2 * questions.size());
  int right = 0;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    EXPECT_EQ(options[2 * i], options[2 * i + 1]);
    if (options[2 * i] == questions[i].answer) ++right;
    // Every question the bank knows is answered from it.
    if (i != 2 && i != 8 && i != 15) {
      EXPECT_EQ(options[2 * i], questions[i].answer) << i;
    }
  }
  EXPECT_NE(r.out.find("text=\"答对:" + std::to_string(right) + "\\r\\n\\r\\n\\r\\n答错:" +
                       std::to_string(20 - right) + "\""),
            std::string::npos)
      << r.out;

  // The three unknown questions are kept, whether the guess was right or wrong, in GBK.
  EXPECT_EQ(readFile(dir / "霁川迷之岛错题题库.txt"),
            utf8ToGbkBytes("\"霁川小镇的钟楼有几层\"→\"五层\"\r\n"
                           "\"岚朵王国最早的一只宠物叫什么\"→\"小火苗\"\r\n"
                           "\"霁川湖里住着哪种鱼\"→\"鲸鱼\"\r\n"));

  // Entered by the reminder, left after the twentieth result.
  const std::string uin = "00BC614E";
  const std::vector<std::string> teleports = framesWithHead("9527000000030004");
  ASSERT_GE(teleports.size(), 3u);
  // (The first after log-in is the avatar loader's, to 144.)
  EXPECT_NE(std::find(teleports.begin(), teleports.end(),
                      "9527000000030004" + uin + "000000000000000A00051388000000000001"),
            teleports.end());
  EXPECT_EQ(teleports.back().substr(40, 8), "13880090");  // from 5000 to 144
  EXPECT_EQ(framesWithHead("9527000000030050").size(), 1u);
}

TEST_F(QuizE2E, ContestJoinedOnTheAnnouncementAnswersAndSkips) {
  standin::Scenario s;
  s.contest.questions = standin::quiz::defaultContestQuestions();
  s.contest.announceAfterLoginMs = 2500;
  startWith(s);
  const Outcome r = run(std::string(kLoggedIn) + R"(tick 自动_猜图
waitstatus 1 "还有1分钟就要开始了!!!!已开启自动猜图了。" 20000
waitstatus 1 "正在自动猜图中" 30000
waitfor 30000 猜图答案 text "没有搜索到该题的答案。"
assert 分组框170 text "猜图大赛题目  已答对：4题"
assert 猜图对错 text "√"
assert 猜图列表 items 1
print 猜图列表
)",
                        // Each answer waits 200 ms for its result, which the stand-in sends at once.
                        {"--time-scale", "0.2"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("items=[\"汉堡包\"]"), std::string::npos) << r.out;

  // The words answered, in order: the third question's right word is its fourth.
  std::vector<std::string> answered;
  for (const std::string& f : framesWithHead("95270000000320ED")) {
    std::string word;
    const std::string body = hexToBytes(f.substr(40));
    for (std::size_t i = 0; i + 2 <= body.size(); i += 2 + std::size_t(std::uint8_t(body[i + 1])))
      word += body.substr(i + 2, std::uint8_t(body[i + 1]));
    answered.push_back(word);
  }
  EXPECT_EQ(answered, (std::vector<std::string>{"苹果", "长颈鹿", "火车", "火箭", "火山", "火锅", "汉堡包"}));
  // One skip, for the question no bank word fits; every frame carries the serial after the
  // stand-in's last reply (its replies count up from 0x11).
  const std::vector<std::string> skips = framesWithHead("95270000000320EC");
  EXPECT_EQ(skips.size(), 1u);
  for (const std::string& f : framesWithHead("95270000000320E")) {
    if (f.rfind("95270000000320EA", 0) == 0) continue;
    EXPECT_GE(std::stoi(f.substr(30, 2), nullptr, 16), 0x12) << f;
  }
}

}  // namespace
}  // namespace jc
