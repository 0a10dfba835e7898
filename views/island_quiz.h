#pragma once
// The mystery-island quiz (group "迷之岛操作"): question and result frames, answers from the
// question bank and the wrong-question file, the answer frames, entering and leaving the
// island, and the reminder of the settings group.
#include <array>
#include <optional>
#include <string>

namespace jc {

struct Runtime;

inline constexpr const char* kIslandQuestionLabel = "迷之岛题目";
inline constexpr const char* kIslandQuestionBox = "题目框";
inline constexpr const char* kIslandBankAnswer = "题库答案";
inline constexpr const char* kIslandLetter = "迷之岛_正确答案";
inline constexpr const char* kIslandResult = "答题状态";
inline constexpr const char* kIslandCounts = "判断正确";
inline constexpr const char* kIslandWait = "跑题间隔";
inline constexpr const char* kIslandLoadBank = "加载题库";
inline constexpr const char* kIslandEnter = "瞬移迪兰";
inline constexpr const char* kIslandReminder = "迷之岛提醒";
inline constexpr const char* kIslandReminderDay = "迷之岛星期";
inline constexpr const char* kIslandReminderTimer = "迷之岛开始";
inline constexpr const char* kIslandHelp = "超级链接框8";
inline constexpr const char* kWrongQuestionFile = "霁川迷之岛错题题库.txt";
inline constexpr std::array<const char*, 4> kIslandOptions = {"迷之岛A", "迷之岛B", "迷之岛C", "迷之岛D"};

// Cleaned as a question: “ ” ？ ? : 《 》 , ， and spaces removed.
std::string cleanIslandQuestion(std::string text);
// Cleaned as an option: the same with the full-width colon "：" instead of ":".
std::string cleanIslandOption(std::string text);

struct IslandQuestion {
  long number = 0;
  std::string question;                // cleaned
  std::array<std::string, 4> options;  // cleaned; empty past the end of the chunk
};
// A question frame (0x00030041); nullopt when it is too short or its question is empty,
// "?", "？" or at most 5 GBK bytes. A frame shorter than the positions it reads also says so
// in `tooShort`, for the protocol guard.
std::optional<IslandQuestion> parseIslandQuestion(const std::string& hex, std::string* tooShort = nullptr);

// The answer of `question` in a bank text of `"question"→"answer"` lines (CR LF): exact, or
// empty. The loose lookup finds the question anywhere and keeps the rest of its line after
// →", closing quote included.
std::string exactIslandAnswer(const std::string& bank, const std::string& question);
std::string looseIslandAnswer(const std::string& bank, const std::string& question);

// The reminder's windows. `day` is Qt's day of the week (Monday 1 … Sunday 7).
bool islandLeaveDue(int day, int hour, int minute);
bool islandEnterDue(int day, int hour, int minute);
// "今天:星期一" … "今天:星期天" for Qt's day of the week; 0 for a text that is none of them.
std::string islandDayLabel(int day);
int islandDayOf(const std::string& label);

// The run directory's wrong-question file.
std::string wrongQuestionPath();

void handleIsland(const std::string& hex);
// Answers the question on display (any thread; pauses with delayMs).
void answerIslandQuestion();
// Enters the island (GUI thread).
void enterIsland();
void islandReminderTick();

// Declares the group's controls and the reminder in the settings group; fills the island slot.
void installIslandQuiz(Runtime& rt);

}  // namespace jc
