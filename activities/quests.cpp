#include "activities/quests.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "core/files.h"
#include "core/frames.h"
#include "core/packet_text.h"
#include "core/session.h"
#include "core/text.h"
#include "session/connection.h"
#include "shell/data_paths.h"

namespace jc::act {

namespace {

constexpr std::string_view kStart = "95270000000E0002";
constexpr std::string_view kDialogue = "95270000000C0002";
constexpr std::string_view kFinish = "95270000000E0003";
// Heads that only one magic log entry uses.
constexpr std::string_view kLogOne = "95270000000C0001";    // entry 1
constexpr std::string_view kLogThree = "9527000000000002";  // entry 3
constexpr std::string_view kRefresh = "9527000000030017";   // the end of entry 24

// The frames only one entry holds: fixed tails, each exactly once, inside its quest (or last).
struct SpecialFrame {
  Catalogue catalogue;
  int index;
  std::string_view head;
  std::string_view tail;
  std::string_view quest;  // empty: the entry's last frame
};
constexpr SpecialFrame kSpecialFrames[] = {
    {Catalogue::MagicLog, 1, kLogOne, "000000210000000400000C04", "4E2A"},
    {Catalogue::MagicLog, 3, kLogThree, "0000000000000000", "4E38"},
    {Catalogue::MagicLog, 24, kRefresh, "0000000000000000", ""},
};

// Pause marker: the entry paces its frames by its own rule.
constexpr int kOwnRule = -1;

const std::vector<EntryShape> kWeekly = {
    {"2014.10.10任务—太古魔兽+寻找代言人", 4, {"081B", "1020"}, 200},
    {"2014.10.17任务—疯狂联盟", 4, {"0C0B"}, 200},
    {"2014 10.24任务—我是你的眼+神秘使者", 5, {"15AB", "1021"}, 200},
    {"2014.10.31任务—决战万圣夜", 3, {"1022"}, 200},
    {"2014.11.07任务—全民争霸赛+明星大魔法", 6, {"081C", "1023"}, 200},
    {"2014.11.14任务—真梦之园", 3, {"0C0C"}, 200},
    {"2014.11.21任务—审判之庭+正面交锋", 5, {"15AC", "1024"}, 200},
    {"2014.11.28任务—黑河彼端", 2, {"1025"}, 200},
    {"2014.12.05任务—剧毒之箭+营救行动", 5, {"1B76", "1026"}, 200},
    {"2014.12.12任务—遗迹神像", 3, {"081D"}, 200},
    {"2014.12.19任务—全新蛋生", 2, {"0C0D"}, 200},
    {"2014.12.26任务—恩佐日记", 3, {"15AD"}, 200},
    {"2015.01.01任务—迷雾重重", 2, {"1027"}, 200},
    {"2015.01.09任务—疑点再现", 3, {"1B77"}, 200},
    {"2015.01.16任务—神秘的新老师+福到了", 5, {"1B78", "081E"}, 200},
    {"2015.01.23任务—下一个失踪者+爆竹比赛", 6, {"1B79", "0C0E"}, 200},
    {"2015.01.31任务—跟踪与反跟踪+不明生物", 7, {"1B7A", "15AE"}, 200},
    {"2015.02.06任务—最后的通牒+暗夜怪谈5+舞狮风波", 8, {"1B7B", "1028", "1029"}, 200},
    {"2015.02.13任务—终极讨伐+拜财神", 5, {"1B7C", "081F"}, 200},
    {"2015.03.06任务—百年大潮", 5, {"0C0F"}, 200},
    {"2015.03.13任务—全民寻宝", 3, {"15AF"}, 200},
    {"2015.03.20任务—森林幻想+旅途的开始", 7, {"102A", "15B0"}, 200},
    {"2015.03.27任务—藏宝地库的敌人+小分队成立", 6, {"0820", "15B1"}, 200},
    {"2015.04.03任务—坏宠物？好宠物？+宝藏？？？", 5, {"1B7D", "15B2"}, 200},
    {"2015.04.10任务—谢谢你麻球+夺宝小分队", 6, {"0C10", "15B3"}, 200},
    {"2015.04.17任务—天界神宠", 3, {"102B"}, 200},
    {"2015.04.24任务—天界三皇", 2, {"15B4"}, 200},
    {"2015.05.01任务—天界第一强者", 3, {"0821"}, 200},
    {"2015.05.15任务—调虎离山+再见，莉娜", 5, {"102C", "102D"}, 200},
    {"2015.05.22任务—战火不休", 3, {"1B7E"}, 200},
    {"2015.05.31任务—万物之源", 4, {"0822"}, 200},
    {"2015.06.13任务—水之源守护+争夺水之源", 6, {"15B5", "0C11"}, 200},
    {"2015.06.19任务—寻找热之源1", 3, {"0C12"}, 200},
    {"2015.06.26任务—寻找热之源2", 3, {"0C13"}, 200},
    {"2015.07.03任务—寻找土之源", 4, {"0C14"}, 200},
    {"2015.07.10任务—眩惑之光", 5, {"0C15"}, 200},
    {"2015.07.17任务—麻辣焰火", 3, {"0C16"}, 200},
    {"2015.07.24任务—源头活水", 3, {"0C17"}, 200},
    {"2015.07.31任务—新月之狼", 3, {"0C18"}, 200},
    {"2015.08.07任务—破解诅咒", 3, {"0C19"}, 200},
    {"2015.08.14任务—麻球觉醒", 3, {"0C1A"}, 200},
    {"2015.08.21任务—合体崛起+合体的传承", 6, {"0C1B", "1B7F"}, 200},
    {"2015.11.20任务—暗黑法典+神水降临", 7, {"0C28", "0C29"}, 200},
    {"2015.12.11任务—《保卫法典》", 9, {"0C2A", "0C2B", "0C2C"}, 200},
    {"2016.01.01任务—《登天之路》", 10, {"0C2D", "0C2E", "0C2F"}, 200},
    {"2016.02.06任务—《王者归来》", 10, {"0C32", "0C33", "0C34"}, 200},
    {"2016.02.18任务—《征战之路》", 2, {"0C35"}, 200},
    {"2016.04.03任务—《浪子回头》", 9, {"0C39", "0C3A", "0C3B"}, 200},
    {"2016.05.01任务—《双子迷宫》", 12, {"0C3E", "0C3F", "0C40", "0C41"}, 200},
    {"2016.06.02任务—《巨蟹情仇》", 12, {"0C42", "0C43", "0C44", "0C45"}, 200},
    {"2016.07.15任务—《光影交错》", 16, {"0C47", "0C48", "0C49", "0C4A", "0C4B"}, 100},
    {"2016.07.29任务—《黑潮再起》", 12, {"0C4C", "0C4D", "0C4F", "0C50"}, -1},
    {"2016.10.1任务—《忧愁暗恨》", 16, {"0C51", "0C52", "0C53", "0C54", "0C55"}, -1},
    {"2016.10.7任务—《未知》", 24, {"0C51", "0C52", "0C53", "0C54", "0C55", "0C56"}, -1},
};
const std::vector<EntryShape> kSide = {
    {"[1]神秘的学院", 5, {"5209"}, 500},
    {"[2]城堡守护者", 2, {"5DC1"}, 500},
    {"我的庄园", 4, {"52D1"}, 500},
    {"温暖的家", 4, {"526D"}, 500},
    {"草原上的小伙伴1", 2, {"55F1"}, 500},
    {"神奇的弹弹机", 2, {"6591"}, 500},
    {"激战赛", 2, {"5335"}, 500},
    {"魔力同盟", 4, {"5461"}, 500},
    {"扬帆远航", 3, {"54C5"}, 500},
    {"海外投资", 3, {"5529"}, 500},
    {"繁华的城市", 5, {"520A"}, 500},
    {"木豆丁的锻炼", 2, {"5DC2"}, 500},
    {"经营农场", 2, {"52D2"}, 500},
    {"布置我的家", 2, {"526E"}, 500},
    {"草原的小伙伴2", 2, {"55F2"}, 500},
    {"再会弹弹机", 2, {"6592"}, 500},
    {"岚朵星工场", 3, {"7149"}, 500},
    {"打擂台", 2, {"5399"}, 500},
    {"航行的更远", 2, {"54C6"}, 500},
    {"白银骑士团", 3, {"5462"}, 500},
    {"春花浪漫", 3, {"520B"}, 500},
    {"海洋拼拼乐", 2, {"5DC3"}, 500},
    {"催熟的方法", 2, {"52D3"}, 500},
    {"三会弹弹机", 2, {"6593"}, 500},
    {"再次投资", 2, {"552A"}, 500},
    {"海洋的小伙伴", 2, {"55F3"}, 500},
    {"再次激战", 2, {"5336"}, 500},
    {"星工场深造", 3, {"520C"}, 500},
    {"盛夏的情杯", 3, {"5463"}, 500},
    {"加入探险协会", 2, {"5DC4"}, 500},
    {"海洋之音", 3, {"52D4"}, 500},
    {"保护农作物", 2, {"61A9"}, 500},
    {"朋友间的切磋", 4, {"6D61"}, 500},
    {"神秘的外遇", 2, {"55F4"}, 500},
    {"火山的小伙伴", 2, {"526F"}, 500},
    {"多余的家具", 2, {"54C7"}, 500},
    {"海洋领主", 3, {"520D"}, 500},
    {"自然的力量", 3, {"5464"}, 500},
    {"加入商贸协会", 2, {"5DC5"}, 500},
    {"野外拍摄", 3, {"52D5"}, 500},
    {"农场稻草人", 2, {"552B"}, 500},
    {"大商人", 2, {"61AA"}, 500},
    {"再次切磋", 2, {"55F5"}, 500},
    {"矿山的小伙伴", 3, {"520E"}, 500},
    {"家具会魔法", 2, {"74F2"}, 500},
    {"有一种石头", 2, {"59D9"}, 500},
    {"海洋之音", 0, {}, 500},
    {"英雄神殿", 0, {}, 500},
};
// Quest ids follow from the brackets: entry k takes the next n ids from 4E21.
const std::vector<std::pair<std::string_view, int>> kMagicLog = {
    {"你好!魔法学院[1-6]", 32},
    {"进军草原[1-7]", 31},
    {"海下探险[1-7]", 34},
    {"火山试炼[1-8]", 43},
    {"神秘洞窰[1-6]", 29},
    {"冰封奇迹[1-6]", 30},
    {"雷霆之劫[1-5]", 27},
    {"天空之翼[1-5]", 29},
    {"幽暗使者[1-5]", 24},
    {"英雄先驱[1-5]", 30},
    {"暗影先驱[1-4]", 23},
    {"土灵先驱[1-4]", 19},
    {"自然先驱[1-4]", 17},
    {"魔像先驱[1-4]", 15},
    {"诙谐先驱[1-4]", 17},
    {"机械先驱者[1-4]", 21},
    {"巨龙先驱者[1-4]", 17},
    {"幽灵先驱者[1-3]", 14},
    {"瑞亚的盔甲[1-5]", 15},
    {"提亚的头饰[1-5]", 15},
    {"泰西的武器[1-5]", 15},
    {"菲碧的新衣[1-5]", 15},
    {"莫伊莱的弓箭[1-5]", 15},
    {"奥克索的腰带[1-5]", 15},
    {"塔纳托斯能源[1-5]", 16},
};

std::vector<EntryShape> magicLogShapes() {
  std::vector<EntryShape> out;
  int next = 0x4E21;
  for (const auto& [text, frames] : kMagicLog) {
    // "[1-n]": the entry takes the next n quest ids.
    const std::size_t dash = text.rfind('-');
    const int n = std::stoi(std::string(text.substr(dash + 1, text.size() - dash - 2)));
    EntryShape e{std::string(text), frames, {}, text == "自然先驱[1-4]" ? 300 : 500};
    for (int i = 0; i < n; ++i) {
      char id[12];
      std::snprintf(id, sizeof id, "%04X", next++);
      e.quests.push_back(id);
    }
    out.push_back(std::move(e));
  }
  return out;
}

const std::vector<EntryShape>& shapes(Catalogue c) {
  static const std::vector<EntryShape> magic = magicLogShapes();
  return c == Catalogue::Weekly ? kWeekly : c == Catalogue::Side ? kSide : magic;
}

QuestStep s(std::string_view head, std::string_view tail, int pause) {
  return {std::string(head), std::string(tail), pause};
}

QuestScript weekly53() {
  QuestScript out;
  const char* hex = "0123456789ABCDEF";
  for (int i = 1; i <= 6; ++i) {
    char first[12], second[12];
    std::snprintf(first, sizeof first, "%05X", 0x5E050 + 300 * i);
    std::snprintf(second, sizeof second, "%05X", 0x5E050 + 300 * i + 100);
    out.push_back(s(kStart, std::string("00000029000000020C5") + hex[i], 100));
    out.push_back(s(kDialogue, std::string("0000000000000004000") + first, 0));
    out.push_back(s(kDialogue, std::string("0000000000000004000") + second, 100));
    out.push_back(s(kFinish, std::string("00000034000000020C5") + hex[i], 0));
  }
  return out;
}

// Weekly 52: 100 ms, 50 after the finish frames of 0C52-0C55, none after the first dialogue
// step of 0C55.
std::string weekly52PauseFault(const QuestScript& script) {
  std::string open;
  bool firstDialogueOf55 = true;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const QuestStep& st = script[i];
    const std::string quest = st.tail.size() >= 20 ? st.tail.substr(16, 4) : "";
    int want = 100;
    if (st.head == kStart) open = quest;
    if (st.head == kFinish && quest >= "0C52" && quest <= "0C55") want = 50;
    if (st.head == kDialogue && open == "0C55" && firstDialogueOf55) {
      want = 0;
      firstDialogueOf55 = false;
    }
    if (st.pauseMs != want)
      return "第" + std::to_string(i + 1) + "帧停顿" + std::to_string(st.pauseMs) + "毫秒,应为" + std::to_string(want);
  }
  return {};
}

std::string upper(std::string text) {
  for (char& ch : text) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

int indexOf(std::string_view list) {
  if (list == "每周任务列表") return 0;
  if (list == "支线列表") return 1;
  if (list == "日志列表") return 2;
  return -1;
}

}  // namespace

std::string_view catalogueList(Catalogue c) {
  return c == Catalogue::Weekly ? "每周任务列表" : c == Catalogue::Side ? "支线列表" : "日志列表";
}

std::string_view catalogueButton(Catalogue c) {
  return c == Catalogue::Weekly ? "开始任务" : c == Catalogue::Side ? "支线任务完成" : "魔法日志";
}

int catalogueSize(Catalogue c) { return int(shapes(c).size()); }

EntryShape entryShape(Catalogue c, int index) { return shapes(c).at(index); }

std::optional<QuestScript> builtinScript(Catalogue c, int index) {
  if (c == Catalogue::Weekly && index == 0)
    return QuestScript{s(kStart, "0000002E00000002081B", 200), s(kFinish, "0000003400000002081B", 200),
                       s(kStart, "00000043000000021020", 200), s(kFinish, "0000004D000000021020", 200)};
  if (c == Catalogue::Weekly && index == 1)
    return QuestScript{s(kStart, "00000034000000020C0B", 200), s(kDialogue, "000000000000000400055A50", 200),
                       s(kDialogue, "000000000000000400055AB4", 200), s(kFinish, "00000047000000020C0B", 200)};
  if (c == Catalogue::Weekly && index == 51)
    return QuestScript{
        s(kStart, "00000034000000020C4C", 200),     s(kDialogue, "00000000000000040005E4FC", 200),
        s(kFinish, "0000004E000000020C4C", 200),    s(kStart, "00000033000000020C4D", 200),
        s(kDialogue, "00000000000000040005E628", 200), s(kFinish, "00000040000000020C4D", 200),
        s(kStart, "00000029000000020C4F", 100),     s(kDialogue, "00000000000000040005E880", 100),
        s(kFinish, "00000034000000020C4F", 0),      s(kStart, "00000029000000020C50", 100),
        s(kDialogue, "00000000000000040005E9AC", 100), s(kFinish, "00000034000000020C50", 0)};
  if (c == Catalogue::Weekly && index == 53) return weekly53();
  if (c == Catalogue::Side && index == 0)
    return QuestScript{s(kStart, "000001C5000000025209", 500), s(kDialogue, "000000000000000400061B16", 500),
                       s(kDialogue, "000000000000000400061B17", 500), s(kDialogue, "000000000000000400061B18", 500),
                       s(kFinish, "00000215000000025209", 500)};
  if (c == Catalogue::MagicLog && index == 24)
    return QuestScript{
        s(kStart, "00000090000000024E9A", 500),     s(kDialogue, "000000000000000400061C86", 500),
        s(kFinish, "000000BF000000024E9A", 500),    s(kStart, "000000C5000000024E9B", 500),
        s(kDialogue, "000000000000000400061C87", 500), s(kFinish, "000000BF000000024E9B", 500),
        s(kStart, "000000C4000000024E9C", 500),     s(kDialogue, "000000000000000400061C88", 500),
        s(kFinish, "0000008B000000024E9C", 500),    s(kStart, "00000090000000024E9D", 500),
        s(kDialogue, "000000000000000400061C89", 500), s(kFinish, "0000005F000000024E9D", 500),
        s(kStart, "00000043000000024E9E", 500),     s(kDialogue, "000000000000000400061C8A", 500),
        s(kFinish, "00000064000000024E9E", 500),    s(kRefresh, "0000000000000000", 500)};
  return std::nullopt;
}

std::string shapeFault(Catalogue c, int index, const QuestScript& script) {
  if (index < 0 || index >= catalogueSize(c)) return "没有这一项";
  const EntryShape shape = entryShape(c, index);
  if (shape.frames == 0) return "这一项没有任务脚本";
  if (int(script.size()) != shape.frames)
    return "帧数" + std::to_string(script.size()) + ",应为" + std::to_string(shape.frames);
  const SpecialFrame* special = nullptr;
  for (const SpecialFrame& f : kSpecialFrames)
    if (f.catalogue == c && f.index == index) special = &f;
  int specialsSeen = 0;
  std::vector<std::string> started;
  std::string open;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const QuestStep& st = script[i];
    const std::string at = "第" + std::to_string(i + 1) + "帧";
    if (special && st.head == special->head) {
      if (st.tail != special->tail) return at + "帧尾" + st.tail + ",应为" + std::string(special->tail);
      if (++specialsSeen > 1) return at + "帧头" + st.head + "重复";
      if (special->quest.empty() ? i + 1 != script.size() : open != special->quest)
        return at + "帧头" + st.head + (special->quest.empty() ? std::string("应为最后一帧")
                                                              : "应在任务" + std::string(special->quest) + "之内");
      continue;
    }
    if (st.head != kStart && st.head != kDialogue && st.head != kFinish)
      return at + "帧头" + st.head + "不是任务帧";
    const std::string lengthFault = frameLengthFault(st.tail);
    if (!lengthFault.empty()) return at + ":" + lengthFault;
    if (st.head == kStart || st.head == kFinish) {
      if (st.tail.size() != 20) return at + "任务号不是4位";
      const std::string quest = st.tail.substr(16, 4);
      if (st.head == kStart) {
        if (!open.empty()) return at + "开始任务" + quest + "时任务" + open + "尚未完成";
        open = quest;
        started.push_back(quest);
        if (started.size() > shape.quests.size() || shape.quests[started.size() - 1] != quest)
          return at + "开始任务" + quest + ",应为" +
                 (started.size() > shape.quests.size() ? std::string("无") : shape.quests[started.size() - 1]);
      } else {
        if (quest != open) return at + "完成任务" + quest + "与开始任务" + (open.empty() ? "无" : open) + "不符";
        open.clear();
      }
    } else if (st.head == kDialogue && st.tail.size() != 24) {
      return at + "对话步骤号不是8位";
    }
  }
  if (!open.empty()) return "任务" + open + "没有完成帧";
  if (special && specialsSeen == 0) return "缺少帧头" + std::string(special->head) + "的帧";
  if (started != shape.quests) return "任务数" + std::to_string(started.size()) + ",应为" + std::to_string(shape.quests.size());
  if (c == Catalogue::Weekly && index == 52) return weekly52PauseFault(script);
  if (shape.pauseMs != kOwnRule)
    for (std::size_t i = 0; i < script.size(); ++i)
      if (script[i].pauseMs != shape.pauseMs)
        return "第" + std::to_string(i + 1) + "帧停顿" + std::to_string(script[i].pauseMs) + "毫秒,应为" +
               std::to_string(shape.pauseMs);
  return {};
}

FileScript scriptFromFile(Catalogue c, int index, const std::string& fileText) {
  std::string wanted = "[";
  wanted.append(catalogueList(c)).append(":").append(std::to_string(index)).append("]");
  FileScript out;
  std::size_t at = 0;
  std::string body;
  bool inSection = false, found = false;
  while (at <= fileText.size()) {
    std::size_t end = fileText.find('\n', at);
    if (end == std::string::npos) end = fileText.size();
    std::string line = fileText.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    // A section line names a list; the packet file's own header line stays in the body.
    const bool section = line.size() > 2 && line.front() == '[' && line.back() == ']' &&
                         indexOf(line.substr(1, line.find(':') == std::string::npos ? 0 : line.find(':') - 1)) >= 0;
    if (section) {
      inSection = line == wanted;
      found = found || inSection;
      continue;
    }
    if (inSection) body += line + "\r\n";
  }
  if (!found) return out;
  QuestScript script;
  for (const PacketRow& row : parsePacketFile(body, "", nullptr)) {
    const std::size_t n = script.size() + 1;
    if (row.text.size() < 40 || !isHexField(row.text, 0))
      return {QuestScript{}, "第" + std::to_string(n) + "行不是封包"};
    int pause = 0;
    if (!row.interval.empty()) {
      if (!std::all_of(row.interval.begin(), row.interval.end(), [](unsigned char ch) { return std::isdigit(ch); }) ||
          row.interval.size() > 7)
        return {QuestScript{}, "第" + std::to_string(n) + "行停顿不是数字"};
      pause = std::stoi(row.interval);
    }
    script.push_back({upper(row.text.substr(0, 16)), upper(row.text.substr(24)), pause});
  }
  out.fault = shapeFault(c, index, script);
  if (out.fault.empty()) out.script = std::move(script);
  else out.script = QuestScript{};
  return out;
}

FileScript scriptFor(Catalogue c, int index) {
  if (auto built = builtinScript(c, index)) return {std::move(built), {}};
  const FileRead file = readWholeFile(dataFilePath(std::string(kQuestFileName)));
  if (!file) {
    FileScript out;
    if (file.fault != FileFault::Missing) out.fault = std::string(kQuestFileName) + "无法读取(" + fileFaultText(file.fault) + ")";
    return out;
  }
  return scriptFromFile(c, index, gbkToUtf8(file.bytes));
}

void runTaskScript(Catalogue c, int index) {
  Form& main = mainForm();
  const std::string list(catalogueList(c)), button(catalogueButton(c));
  main.setEnabled(button, false);
  if (c == Catalogue::Weekly) main.setEnabled(list, false);
  const std::string text = index >= 0 && index < catalogueSize(c) ? entryShape(c, index).text : "";
  setStatus("正在进行" + text + "任务中...");

  // A script that does not fit its entry, or none at all, sends nothing: a guessed frame
  // would reach the server as quest protocol.
  std::string closing = text + "任务已经完成";
  const FileScript found = index >= 0 ? scriptFor(c, index) : FileScript{};
  if (!found.fault.empty()) {
    closing = text + "任务脚本不符,未发送:" + found.fault;
  } else if (!found.script || found.script->empty()) {
    closing = text + std::string(kScriptMissing);
  } else {
    const std::string uin = sessionState().session.read([](const Session& x) { return x.uinHex; });
    for (const QuestStep& st : *found.script) {
      sendFrame(st.head + uin + st.tail);
      if (st.pauseMs > 0) delayMs(st.pauseMs);
    }
  }

  if (c == Catalogue::Weekly) {
    main.setEnabled(button, true);
    main.setEnabled(list, true);
    setStatus(closing);
  } else if (c == Catalogue::Side) {
    setStatus(closing);
    main.setEnabled(button, true);
  } else {
    main.setEnabled(button, true);
    setStatus(closing);
  }
}

void installQuests(Runtime& rt) {
  // The built-in scripts must fit their own shapes; a slip here stops the program at start.
  for (Catalogue c : {Catalogue::Weekly, Catalogue::Side, Catalogue::MagicLog})
    for (int i = 0; i < catalogueSize(c); ++i)
      if (auto built = builtinScript(c, i)) {
        const std::string fault = shapeFault(c, i, *built);
        if (!fault.empty()) throw std::logic_error(entryShape(c, i).text + ": " + fault);
      }

  auto texts = [](Catalogue c) {
    std::vector<std::string> out;
    for (const EntryShape& e : shapes(c)) out.push_back(e.text);
    return out;
  };
  Form& main = rt.model.form(kMainForm);
  const std::string weeklyPage = pageName("每周", "每周任务");
  const std::string logPage = pageName("每周", "魔法成长日记");
  main.declare({
      {"每 周 任 务 列 表", Kind::Group, weeklyPage, "每 周 任 务 列 表"},
      {"每周任务列表", Kind::Combo, "每 周 任 务 列 表", "", texts(Catalogue::Weekly)},
      {"开始任务", Kind::Button, "每 周 任 务 列 表", "开始任务"},
      {"支线任务[火爆更新中]", Kind::Group, weeklyPage, "支线任务[火爆更新中]"},
      {"支线列表", Kind::Combo, "支线任务[火爆更新中]", "", texts(Catalogue::Side)},
      {"支线任务完成", Kind::Button, "支线任务[火爆更新中]", "开始任务"},
      {"魔法成长日志[已完成]", Kind::Group, logPage, "魔法成长日志[已完成]"},
      {"日志列表", Kind::Combo, "魔法成长日志[已完成]", "", texts(Catalogue::MagicLog)},
      {"魔法日志", Kind::Button, "魔法成长日志[已完成]", "开始任务"},
  });
  for (Catalogue c : {Catalogue::Weekly, Catalogue::Side, Catalogue::MagicLog}) {
    main.setSelected(std::string(catalogueList(c)), 0);
    rt.events.on(kMainForm, std::string(catalogueButton(c)), EventKind::Click,
                 [c](const Event&) { runTaskScript(c, mainForm().selected(std::string(catalogueList(c)))); });
  }
}

}  // namespace jc::act
