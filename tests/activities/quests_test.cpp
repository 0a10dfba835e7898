// The quest catalogues: the built-in scripts and weekly 53 give exact frames and pauses;
// every entry's shape holds together; a quest file's sections are checked against their
// shapes; an entry without a script sends nothing and says so.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "activities/quests.h"
#include "core/text.h"
#include "trace.h"

namespace jc::testing {
namespace {

using namespace act;
using Trace = std::vector<std::string>;
const std::string me = "00BC614E";

class Quests : public ActivityFixture {
 protected:
  void SetUp() override {
    ActivityFixture::SetUp();
    folder = std::filesystem::temp_directory_path() / ("jc-quests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    runtime().config.dataDir = folder.string();
    installQuests(runtime());
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    ActivityFixture::TearDown();
  }
  Trace play(Catalogue c, int index) {
    wire->log.clear();
    mainForm().setSelected(std::string(catalogueList(c)), index);
    EXPECT_TRUE(runtime().events.dispatch({kMainForm, std::string(catalogueButton(c))}));
    return wire->get();
  }
  void writeQuestFile(const std::string& utf8) {
    std::ofstream(folder / std::string(kQuestFileName), std::ios::binary) << utf8ToGbkBytes(utf8);
  }
  std::filesystem::path folder;
};

TEST_F(Quests, BuiltInScriptsSendExactFramesAndPauses) {
  EXPECT_EQ(play(Catalogue::Weekly, 0),
            (Trace{"status 正在进行2014.10.10任务—太古魔兽+寻找代言人任务中...",
                   "95270000000E0002" + me + "0000002E00000002081B", "pause 200",
                   "95270000000E0003" + me + "0000003400000002081B", "pause 200",
                   "95270000000E0002" + me + "00000043000000021020", "pause 200",
                   "95270000000E0003" + me + "0000004D000000021020", "pause 200",
                   "status 2014.10.10任务—太古魔兽+寻找代言人任务已经完成"}));

  // Weekly 51: the finish frames of 0C4F and 0C50 have no pause after them.
  const Trace w51 = play(Catalogue::Weekly, 51);
  ASSERT_EQ(w51.size(), 2u + 12u + 10u);
  EXPECT_EQ(w51[w51.size() - 2], "95270000000E0003" + me + "00000034000000020C50");
  EXPECT_EQ(w51[w51.size() - 6], "95270000000E0002" + me + "00000029000000020C50");
  EXPECT_EQ(w51[w51.size() - 7], "95270000000E0003" + me + "00000034000000020C4F");

  const Trace side = play(Catalogue::Side, 0);
  EXPECT_EQ(side[1], "95270000000E0002" + me + "000001C5000000025209");
  EXPECT_EQ(side[side.size() - 3], "95270000000E0003" + me + "00000215000000025209");
  EXPECT_EQ(side.back(), "status [1]神秘的学院任务已经完成");

  const Trace log = play(Catalogue::MagicLog, 24);
  EXPECT_EQ(log.size(), 2u + 32u);
  EXPECT_EQ(log[log.size() - 3], "9527000000030017" + me + "0000000000000000");
  EXPECT_EQ(log[log.size() - 2], "pause 500");
}

TEST_F(Quests, Weekly53IsComputed) {
  const Trace t = play(Catalogue::Weekly, 53);
  Trace frames, pauses;
  for (std::size_t i = 1; i + 1 < t.size(); ++i) (t[i].rfind("pause", 0) == 0 ? pauses : frames).push_back(t[i]);
  ASSERT_EQ(frames.size(), 24u);
  EXPECT_EQ(frames[0], "95270000000E0002" + me + "00000029000000020C51");
  EXPECT_EQ(frames[1], "95270000000C0002" + me + "00000000000000040005E17C");
  EXPECT_EQ(frames[2], "95270000000C0002" + me + "00000000000000040005E1E0");
  EXPECT_EQ(frames[3], "95270000000E0003" + me + "00000034000000020C51");
  EXPECT_EQ(frames[21], "95270000000C0002" + me + "00000000000000040005E758");
  EXPECT_EQ(frames[22], "95270000000C0002" + me + "00000000000000040005E7BC");
  EXPECT_EQ(frames[23], "95270000000E0003" + me + "00000034000000020C56");
  EXPECT_EQ(pauses, Trace(12, "pause 100"));
  EXPECT_EQ(t[2], "pause 100");
  EXPECT_EQ(t[3], frames[1]);  // no pause after the first dialogue step
}

// Every entry's shape admits a script of its own kind: quests in order, each started and
// finished once, dialogue steps filling the frame count, paced by the entry's rule.
// The frame only magic log entries 1 and 3 hold, and the quest it sits in.
struct Special {
  QuestStep step;
  std::string quest;
};
std::optional<Special> specialOf(Catalogue c, int i) {
  if (c == Catalogue::MagicLog && i == 1) return Special{{"95270000000C0001", "000000210000000400000C04", 500}, "4E2A"};
  if (c == Catalogue::MagicLog && i == 3) return Special{{"9527000000000002", "0000000000000000", 500}, "4E38"};
  return std::nullopt;
}

// A script that fits entry i's shape: its quests in order, the spare frames as dialogue steps
// in the first quest, an entry's own frame inside its quest.
QuestScript genericScript(Catalogue c, int i) {
  const EntryShape shape = entryShape(c, i);
  const std::optional<Special> special = specialOf(c, i);
  QuestScript script;
  int dialogues = shape.frames - 2 * int(shape.quests.size()) - (special ? 1 : 0);
  EXPECT_GE(dialogues, 0);
  for (const std::string& q : shape.quests) {
    script.push_back({"95270000000E0002", "0000000000000002" + q, shape.pauseMs});
    if (special && special->quest == q) script.push_back(special->step);
    for (; dialogues > 0; --dialogues) script.push_back({"95270000000C0002", "000000000000000400000000", shape.pauseMs});
    script.push_back({"95270000000E0003", "0000000000000002" + q, shape.pauseMs});
  }
  return script;
}

TEST(QuestShapes, EveryEntryHoldsTogether) {
  EXPECT_EQ(catalogueSize(Catalogue::Weekly), 54);
  EXPECT_EQ(catalogueSize(Catalogue::Side), 48);
  EXPECT_EQ(catalogueSize(Catalogue::MagicLog), 25);
  EXPECT_EQ(entryShape(Catalogue::MagicLog, 0).quests.front(), "4E21");
  EXPECT_EQ(entryShape(Catalogue::MagicLog, 1).quests.front(), "4E27");
  EXPECT_EQ(entryShape(Catalogue::MagicLog, 24).quests,
            (std::vector<std::string>{"4E9A", "4E9B", "4E9C", "4E9D", "4E9E"}));
  for (Catalogue c : {Catalogue::Weekly, Catalogue::Side, Catalogue::MagicLog})
    for (int i = 0; i < catalogueSize(c); ++i) {
      const EntryShape shape = entryShape(c, i);
      SCOPED_TRACE(shape.text);
      if (auto built = builtinScript(c, i)) {
        EXPECT_EQ(shapeFault(c, i, *built), "");
        continue;
      }
      if (shape.frames == 0 || (c == Catalogue::Weekly && i == 52)) continue;
      EXPECT_EQ(shapeFault(c, i, genericScript(c, i)), "");
    }
  // Weekly 52 paces by its own rule: 50 after the finish of 0C52-0C55, none after 0C55's
  // first dialogue step, 100 elsewhere.
  QuestScript w52;
  for (const char* q : {"0C51", "0C52", "0C53", "0C54", "0C55"}) {
    const bool late = std::string(q) != "0C51";
    w52.push_back({"95270000000E0002", std::string("0000000000000002") + q, 100});
    w52.push_back({"95270000000C0002", "000000000000000400000000", std::string(q) == "0C55" ? 0 : 100});
    if (std::string(q) == "0C55") w52.push_back({"95270000000C0002", "000000000000000400000000", 100});
    w52.push_back({"95270000000E0003", std::string("0000000000000002") + q, late ? 50 : 100});
  }
  EXPECT_EQ(shapeFault(Catalogue::Weekly, 52, w52), "");
  w52[13].pauseMs = 100;
  EXPECT_EQ(shapeFault(Catalogue::Weekly, 52, w52), "第14帧停顿100毫秒,应为0");
}

TEST(QuestShapes, ScriptsThatBreakTheirShapeAreRefusedAtTheFirstDifference) {
  const QuestScript good = *builtinScript(Catalogue::Weekly, 1);
  struct Case {
    const char* name;
    std::function<void(QuestScript&)> change;
    std::string fault;
  };
  const Case cases[] = {
      {"frame count", [](QuestScript& s) { s.pop_back(); }, "帧数3,应为4"},
      {"head", [](QuestScript& s) { s[1].head = "9527000000030017"; }, "第2帧帧头9527000000030017不是任务帧"},
      {"body length", [](QuestScript& s) { s[1].tail = "00000000000000040005"; },
       "第2帧:frame body is 2 bytes, its length field says 4"},
      {"finish of another quest", [](QuestScript& s) { s[3].tail = "00000047000000020C0C"; },
       "第4帧完成任务0C0C与开始任务0C0B不符"},
      {"quest out of order", [](QuestScript& s) {
         s[0].tail = "00000034000000020C0C";
         s[3].tail = "00000047000000020C0C";
       },
       "第1帧开始任务0C0C,应为0C0B"},
      {"pause", [](QuestScript& s) { s[2].pauseMs = 100; }, "第3帧停顿100毫秒,应为200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuestScript s = good;
    c.change(s);
    EXPECT_EQ(shapeFault(Catalogue::Weekly, 1, s), c.fault);
  }
}

// Magic log 1's own frame is checked byte for byte and must sit inside quest 4E2A, once.
TEST(QuestShapes, AnEntrysOwnFrameKeepsItsTailAndItsPlace) {
  const QuestScript good = genericScript(Catalogue::MagicLog, 1);
  const auto own = std::find_if(good.begin(), good.end(), [](const QuestStep& s) { return s.head == "95270000000C0001"; });
  ASSERT_NE(own, good.end());
  const std::size_t at = std::size_t(own - good.begin());
  const std::string where = "第" + std::to_string(at + 1) + "帧";
  ASSERT_EQ(shapeFault(Catalogue::MagicLog, 1, good), "");
  struct Case {
    const char* name;
    std::function<void(QuestScript&)> change;
    std::string fault;
  };
  const Case cases[] = {
      {"another tail", [&](QuestScript& s) { s[at].tail = "000000210000000400000C05"; },
       where + "帧尾000000210000000400000C05,应为000000210000000400000C04"},
      {"outside its quest", [&](QuestScript& s) { std::swap(s[at], s[at - 1]); },
       "第" + std::to_string(at) + "帧帧头95270000000C0001应在任务4E2A之内"},
      {"twice", [&](QuestScript& s) { s[at + 1] = s[at]; }, "第" + std::to_string(at + 2) + "帧帧头95270000000C0001重复"},
      {"missing", [&](QuestScript& s) { s[at] = {"95270000000C0002", "000000000000000400000000", 500}; },
       "缺少帧头95270000000C0001的帧"},
      {"in another entry", [&](QuestScript& s) { s = genericScript(Catalogue::MagicLog, 2); s[1] = good[at]; },
       "第2帧帧头95270000000C0001不是任务帧"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuestScript s = good;
    c.change(s);
    EXPECT_EQ(shapeFault(Catalogue::MagicLog, c.fault.find("不是任务帧") != std::string::npos ? 2 : 1, s), c.fault);
  }
}

// A quest file as the workbench saves it, one section per entry: the good one plays, the
// broken one is refused with its first difference, and sends nothing.
TEST_F(Quests, QuestFileEntriesAreCheckedAgainstTheirShapes) {
  writeQuestFile(
      "[支线列表:1]\r\n[霁川WPE封包]=2\r\n"
      "95270000000E000200ABCDEF00000011000000025DC1,500\r\n95270000000E000300ABCDEF00000022000000025DC1,500\r\n"
      "[支线列表:2]\r\n[霁川WPE封包]=4\r\n"
      "95270000000E000200ABCDEF0000001100000002526D,500\r\n95270000000C000200ABCDEF000000000000000400000001,500\r\n"
      "95270000000C000200ABCDEF000000000000000400000002,500\r\n95270000000E000300ABCDEF0000002200000002526D,500\r\n");
  EXPECT_EQ(play(Catalogue::Side, 1),
            (Trace{"status 正在进行[2]城堡守护者任务中...", "95270000000E0002" + me + "00000011000000025DC1",
                   "pause 500", "95270000000E0003" + me + "00000022000000025DC1", "pause 500",
                   "status [2]城堡守护者任务已经完成"}));
  EXPECT_EQ(play(Catalogue::Side, 2),
            (Trace{"status 正在进行我的庄园任务中...", "status 我的庄园任务脚本不符,未发送:第1帧开始任务526D,应为52D1"}));
  EXPECT_TRUE(mainForm().enabled("支线任务完成"));
}

TEST_F(Quests, AnEntryWithoutAScriptSendsNothingAndSaysSo) {
  struct Case {
    Catalogue c;
    int index;
    std::string text;
  };
  const Case cases[] = {
      {Catalogue::Side, 46, "海洋之音"},
      {Catalogue::Side, 47, "英雄神殿"},
      {Catalogue::Weekly, 2, "2014 10.24任务—我是你的眼+神秘使者"},
      {Catalogue::MagicLog, 12, "自然先驱[1-4]"},
      {Catalogue::Weekly, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(play(c.c, c.index),
              (Trace{"status 正在进行" + c.text + "任务中...", "status " + c.text + std::string(kScriptMissing)}));
    EXPECT_TRUE(mainForm().enabled(std::string(catalogueButton(c.c))));
  }
  EXPECT_TRUE(mainForm().enabled("每周任务列表"));
}

// A quest file that cannot be read (here a folder) is said on the status line; nothing is sent
// and the program goes on.
TEST_F(Quests, AnUnreadableQuestFileIsSaidNotFatal) {
  std::filesystem::create_directories(folder / std::string(kQuestFileName));
  EXPECT_EQ(play(Catalogue::Side, 46),
            (Trace{"status 正在进行海洋之音任务中...",
                   "status 海洋之音任务脚本不符,未发送:" + std::string(kQuestFileName) + "无法读取(不是普通文件)"}));
  EXPECT_TRUE(mainForm().enabled(std::string(catalogueButton(Catalogue::Side))));
}

// While a weekly script pauses its button and its list are disabled; the side quest's
// button stays free.
TEST_F(Quests, WeeklyRunnerHoldsItsControlsWhilePlaying) {
  std::vector<std::string> seen;
  clock().setPauseObserver([&](int64_t) {
    seen.push_back(std::string(mainForm().enabled("开始任务") ? "button" : "-") +
                   (mainForm().enabled("每周任务列表") ? "list" : "-") +
                   (mainForm().enabled("支线任务完成") ? "side" : "-"));
  });
  play(Catalogue::Weekly, 0);
  EXPECT_EQ(seen, std::vector<std::string>(4, "--side"));
  EXPECT_TRUE(mainForm().enabled("开始任务"));
  EXPECT_TRUE(mainForm().enabled("每周任务列表"));
}

}  // namespace
}  // namespace jc::testing
