/*
 * Runs the island quiz. handleIsland is registered for the island receive slot and drops every
 * frame unless the current map id is "5000" or "10000". On those maps it writes each question
 * frame into the form's labels and starts answerIslandQuestion on a worker, and it counts each
 * result frame. The worker reads the question and captions back from those labels, so the form is
 * the state the handler and the worker share. It looks the question up in the bank, then in the
 * wrong-question file, then loosely, and guesses an option when none matches. A 20-second reminder
 * timer checks the leave and entry windows on each tick.
 */
#include "views/island_quiz.h"

#include <QDateTime>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string_view>

#include "battle/loop.h"
#include "core/files.h"
#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "core/text.h"
#include "session/chat_teleport.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/protocol_guard.h"
#include "session/flags.h"
#include "shell/clock.h"
#include "shell/data_paths.h"
#include "shell/runtime.h"
#include "shell/startup.h"

namespace jc {

namespace {

constexpr const char* kGroup = "迷之岛操作";
constexpr const char* kSettings = "设置";
constexpr std::array<const char*, 4> kLetters = {"A", "B", "C", "D"};
// Separator between a bank line's quoted question and its answer. The answer begins right after
// it, and its size is in bytes (the arrow is multibyte UTF-8).
constexpr std::string_view kArrowQuote = "→\"";

constexpr const char* kQuestionHead = "9527000000030041";
constexpr const char* kResultHead = "9527000000030043";
constexpr const char* kReminderOn = "开启迷之岛提醒";
constexpr const char* kReminderOff = "关闭迷之岛提醒";
// The entry windows of islandEnterDue are at least three minutes wide, so a 20-second tick falls
// inside each one more than once.
constexpr int kReminderPeriodMs = 20000;

constexpr const char* kHelpText =
    "智能模式：自动跑题,自动进行答题操作，如果不选中则无法进行答题！\r\n"
    "温馨提示：[首页]选中迷之岛提醒，可以实现自动进入迷之岛，自动完成操作哦！\r\n"
    "迷之岛开启时间为：周一至周四19:00、19:30、20:00;周五至周日13:30-19:30期间(每半小时开启一次)\r\n"
    "特别提示：发现错题一定要及时提交,以免下次出错。题库要和助手放在同一目录,且不要更改题库名称。";

std::string currentMapId() {
  return sessionState().map.read([](const MapPosition& m) { return m.mapId; });
}

std::string removeAll(std::string text, std::initializer_list<std::string_view> marks) {
  for (std::string_view mark : marks)
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.erase(at, mark.size());
  return text;
}

// A bank of ten thousand lines is searched per question: a skip table instead of a
// character-by-character scan over all its quotes.
std::size_t findText(const std::string& hay, std::string_view needle, std::size_t from = 0) {
  // A start past the end finds nothing. An empty needle matches at `from`, as std::string::find
  // does.
  if (from > hay.size()) return std::string::npos;
  if (needle.empty()) return from;
  const auto it = std::search(hay.begin() + std::ptrdiff_t(from), hay.end(),
                              std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  return it == hay.end() ? std::string::npos : std::size_t(it - hay.begin());
}

// A hex number of exactly `digits` digits at `pos1`; nullopt when the chunk ends before it.
std::optional<long> hexNumber(const std::string& hex, std::size_t pos1, std::size_t digits) {
  const std::string field = hexField(hex, pos1, digits);
  if (field.size() != digits) return std::nullopt;
  // The field goes through decimal text. An empty conversion gives nullopt, so std::stol is never
  // handed an empty string and cannot throw on it.
  const std::string decimal = convertRadix(field, 16, 10);
  if (decimal.empty()) return std::nullopt;
  return std::stol(decimal);
}

// GBK text of `digits` hex digits at `pos1`; empty unless the whole field is in the chunk.
std::string gbkTextAt(const std::string& hex, std::size_t pos1, std::size_t digits) {
  const std::string field = hexField(hex, pos1, digits);
  if (field.size() != digits) return {};
  return gbkToUtf8(hexToBytes(field));
}

std::optional<std::string> readWrongQuestions() {
  const FileRead file = readWholeFile(wrongQuestionPath());
  if (!file) {
    // Not written yet is normal; one that cannot be read is said, and the quiz goes on.
    if (file.fault != FileFault::Missing) setStatus("错题题库无法读取(" + fileFaultText(file.fault) + ")");
    return std::nullopt;
  }
  // The file is GBK, as recordQuestion writes it. It is turned into UTF-8 so the same lookups as
  // for the bank apply.
  return gbkToUtf8(file.bytes);
}

void showCounts() {
  const IslandProgress& p = islandProgress();
  mainForm().setText(kIslandCounts,
                     "答对:" + std::to_string(p.right) + "\r\n\r\n\r\n答错:" + std::to_string(p.wrong));
}

void setReminderTimer(int ms) {
  mainForm().update(kIslandReminderTimer, [ms](ControlState& s) { s.timerMs = ms; });
}

// Keeps the question on display with the option the server says was right (1-4).
void recordQuestion(int option) {
  Form& main = mainForm();
  const std::string question = main.text(kIslandQuestionLabel);
  if (question.empty()) return;
  if (option < 1 || option > 4) {
    setStatus("答案出现错误,无法保存。");
    return;
  }
  // Captions read "X:" followed by the option, and the letter and colon are two bytes, so "B:北京"
  // leaves "北京".
  const std::string caption = main.text(kIslandOptions[std::size_t(option - 1)]);
  const std::string answer = caption.size() > 2 ? caption.substr(2) : std::string();
  const std::string entry = "\"" + question + "\"→\"" + answer + "\"";
  // Only the loaded bank is searched for the entry, in the same "question"→"answer" form the
  // lookups expect.
  if (findText(runtime().questionBank(), entry) != std::string::npos) return;
  // Appended, never rewritten: the file may hold lines gathered over many runs.
  if (!appendToFile(wrongQuestionPath(), utf8ToGbkBytes(entry + "\r\n"))) {
    setStatus("迷之岛当前题目出现问题,但错题题库无法写入,该题未能收录");
    return;
  }
  setStatus("迷之岛当前题目出现问题,辅助已经对该题进行了收录,欢迎各位到论坛提交,地址:" +
            runtime().config.feedbackLink);
}

void showQuestion(const IslandQuestion& q) {
  Form& main = mainForm();
  main.setText(kIslandQuestionLabel, q.question);
  // A number above 20 is still shown, with an error status beside it.
  if (q.number > 20) setStatus("错误");
  main.setText(kIslandQuestionBox, "迷之岛题目  第" + std::to_string(q.number) + "道题  ");
  // The "A:" form is what optionOf in answerIslandQuestion matches and what recordQuestion strips
  // back off.
  for (std::size_t i = 0; i < 4; ++i) main.setText(kIslandOptions[i], std::string(kLetters[i]) + ":" + q.options[i]);
}

void handleResult(const std::string& hex) {
  Form& main = mainForm();
  // Hex digit 47 holds the server's option as one decimal digit. A short frame or a non-digit
  // there gives 0, which recordQuestion rejects with a status.
  const char digit = hex.size() >= 48 ? hex[47] : '0';
  const int option = digit >= '0' && digit <= '9' ? digit - '0' : 0;
  const std::string uin = currentUinHex();
  IslandProgress& p = islandProgress();
  // A result counts as right only when the player's uin followed by "01" appears anywhere in the
  // frame. Without a uin, every result counts as wrong.
  if (!uin.empty() && hex.find(uin + "01") != std::string::npos) {
    ++p.right;
    main.setText(kIslandResult, "√");
  } else {
    ++p.wrong;
    main.setText(kIslandResult, "×");
    recordQuestion(option);
  }
  // A guess that happened to be right is kept too: the bank did not know it.
  if (main.text(kIslandLetter) == "？" && !main.text(kIslandQuestionLabel).empty() &&
      main.text(kIslandOptions[0]) != "A:" && main.text(kIslandResult) != "×")
    recordQuestion(option);
  // The box text carries the number showQuestion wrote, so question 20 matches here. The frame
  // below is then sent, and after 200 ms the teleport to map 144 follows.
  if (main.text(kIslandQuestionBox).find("20") != std::string::npos) {
    sendFrame("9527000000030050" + uin + "000000680000000400000004");
    delayMs(200);
    setStatus("答题完成！自动瞬移大剧院！");
    teleport(144);
  }
}

// Both bounds are inclusive: minuteIn(25, 7, 25) is true.
bool minuteIn(int minute, int from, int to) { return minute >= from && minute <= to; }

}  // namespace

std::string cleanIslandQuestion(std::string text) {
  return removeAll(std::move(text), {"“", "”", "？", "?", ":", "《", "》", ",", "，", " "});
}

std::string cleanIslandOption(std::string text) {
  return removeAll(std::move(text), {" ", "“", "”", "？", "?", "：", "《", "》", ",", "，"});
}

std::optional<IslandQuestion> parseIslandQuestion(const std::string& hex, std::string* tooShort) {
  auto cut = [&](std::size_t needed) {
    if (tooShort) *tooShort = "迷之岛题目只有" + std::to_string(hex.size()) + "位,读取需要" + std::to_string(needed) + "位";
    return std::nullopt;
  };
  // 52 hex digits reach the end of the 4-digit length field read at 49.
  if (hex.size() < 52) return cut(52);
  const std::optional<long> length = hexNumber(hex, 49, 4);
  if (!length) return std::nullopt;
  // The length is in bytes, so `t` is in hex digits. A length of 0x0010 gives t = 32: 16 bytes of
  // GBK text from position 53.
  const std::size_t t = 2 * std::size_t(*length);
  // Under 4 bytes fails here before any text is read. The bytes.size() <= 5 test below then raises
  // the minimum to 6.
  if (t < 8) return std::nullopt;
  if (hex.size() < 52 + t) return cut(52 + t);
  const std::string bytes = hexToBytes(hexField(hex, 53, t));
  if (bytes.size() != t / 2 || bytes.size() <= 5) return std::nullopt;
  const std::string raw = gbkToUtf8(bytes);
  if (raw.empty() || raw == "?" || raw == "？") return std::nullopt;
  IslandQuestion q;
  q.question = cleanIslandQuestion(raw);
  // A number that cannot be read becomes 0 instead of failing the question.
  q.number = hexNumber(hex, 41, 8).value_or(0);
  // Two unread bytes follow the question; then each option is a 2-byte length and its text.
  std::size_t at = 57 + t;
  for (std::string& option : q.options) {
    // A length field off the chunk reads as 0. A text running past the end comes back empty from
    // gbkTextAt, so missing options are empty while `at` still advances.
    const std::size_t digits = 2 * std::size_t(hexNumber(hex, at, 4).value_or(0));
    option = cleanIslandOption(gbkTextAt(hex, at + 4, digits));
    at += 4 + digits;
  }
  return q;
}

std::string exactIslandAnswer(const std::string& bank, const std::string& question) {
  // Quotes on both sides stop a question that is only the start of a longer one from matching.
  const std::string key = "\"" + question + "\"";
  const std::size_t at = findText(bank, key);
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size();
  // Only the first quoted hit is tried. For "Q"→"A" followed by CR LF, `between` is →"A and the
  // answer is A; a line with no →" gives empty.
  const std::size_t end = findText(bank, "\"\r\n", from);
  if (end == std::string::npos) return {};
  const std::string_view between = std::string_view(bank).substr(from, end - from);
  const std::size_t arrow = between.find(kArrowQuote);
  return arrow == std::string_view::npos ? std::string() : std::string(between.substr(arrow + kArrowQuote.size()));
}

std::string looseIslandAnswer(const std::string& bank, const std::string& question) {
  // This search is unquoted, so the first place the question occurs, even inside a longer
  // question, decides the answer.
  const std::size_t at = findText(bank, question);
  if (at == std::string::npos) return {};
  const std::size_t from = at + question.size();
  std::size_t end = bank.find("\r\n", from);
  // A last line without CR LF ends at the end of the bank.
  if (end == std::string::npos) end = bank.size();
  const std::string_view rest = std::string_view(bank).substr(from, end - from);
  const std::size_t arrow = rest.find(kArrowQuote);
  return arrow == std::string_view::npos ? std::string() : std::string(rest.substr(arrow + kArrowQuote.size()));
}

// Monday to Thursday, the leave windows are minutes 7-25 and 37-55 of hour 19, plus 20:07 onward.
// Friday to Sunday, the same two ranges apply in each hour from 13 to 19. Tuesday 19:40 is due;
// 19:30 is not.
bool islandLeaveDue(int day, int hour, int minute) {
  if (day >= 1 && day <= 4)
    return (hour == 19 && (minuteIn(minute, 7, 25) || minuteIn(minute, 37, 55))) || (hour == 20 && minute >= 7);
  if (day >= 5 && day <= 7)
    return hour >= 13 && hour <= 19 && (minuteIn(minute, 7, 25) || minuteIn(minute, 37, 55));
  return false;
}

// Saturday 13:30 and 14:02 are due, but 13:40 is not. Monday to Thursday, the windows are
// 18:57-18:59, 19:28-19:35 and 19:57-20:05.
bool islandEnterDue(int day, int hour, int minute) {
  if (day >= 1 && day <= 4)
    return (hour == 18 && minute >= 57) || (hour == 19 && (minuteIn(minute, 28, 35) || minute >= 57)) ||
           (hour == 20 && minute <= 5);
  if (day >= 5 && day <= 7)
    return hour >= 13 && hour <= 19 &&
           (minuteIn(minute, 28, 35) || minute >= 57 || minute <= 5);
  return false;
}

std::string islandDayLabel(int day) {
  static constexpr std::array<const char*, 7> kDays = {"星期一", "星期二", "星期三", "星期四",
                                                       "星期五", "星期六", "星期天"};
  return day >= 1 && day <= 7 ? std::string("今天:") + kDays[std::size_t(day - 1)] : std::string();
}

int islandDayOf(const std::string& label) {
  for (int day = 1; day <= 7; ++day)
    if (label == islandDayLabel(day)) return day;
  return 0;
}

std::string wrongQuestionPath() { return writableDataDir() + "/" + kWrongQuestionFile; }

void handleIsland(const std::string& hex) {
  const std::string map = currentMapId();
  // Off these two maps, island mode is switched off and the frame is ignored.
  if (map != "5000" && map != "10000") {
    receiveRoutes().islandMode = false;
    return;
  }
  // rfind at position 0 is a prefix test.
  if (hex.rfind(kQuestionHead, 0) == 0) {
    std::string tooShort;
    if (std::optional<IslandQuestion> q = parseIslandQuestion(hex, &tooShort)) {
      showQuestion(*q);
      // The worker reads the question back from the form, so showQuestion has to run before it
      // starts.
      startWorker(answerIslandQuestion);
    } else if (!tooShort.empty()) {
      protocolMismatch(tooShort);
    }
  } else if (hex.rfind(kResultHead, 0) == 0) {
    handleResult(hex);
  }
  // The counts are redrawn after every frame seen on these maps, whatever its kind.
  showCounts();
}

void answerIslandQuestion() {
  Form& main = mainForm();
  const std::string question = main.text(kIslandQuestionLabel);
  // An empty or all-space question, such as before the first frame, is not answered and sends
  // nothing.
  if (removeAll(question, {" "}).empty()) return;
  std::array<std::string, 4> captions;
  for (std::size_t i = 0; i < 4; ++i) captions[i] = main.text(kIslandOptions[i]);
  // The last option whose caption reads "X:" + answer (D beats C beats B beats A), or 0. No
  // answer names no option, not even one left empty by a short question frame.
  auto optionOf = [&](const std::string& answer) {
    int option = 0;
    if (answer.empty()) return option;
    for (std::size_t i = 0; i < 4; ++i)
      if (std::string(kLetters[i]) + ":" + answer == captions[i]) option = int(i) + 1;
    return option;
  };

  const std::string bank = runtime().questionBank();
  std::string answer = exactIslandAnswer(bank, question);
  main.setText(kIslandBankAnswer, answer);
  // The wrong-question file is read only when the bank's exact answer names no option. Its answer
  // replaces the bank's only when it is non-empty.
  if (optionOf(answer) == 0) {
    if (std::optional<std::string> wrong = readWrongQuestions()) {
      if (std::string kept = exactIslandAnswer(*wrong, question); !kept.empty()) {
        answer = std::move(kept);
        main.setText(kIslandBankAnswer, answer);
      }
    }
  }
  // The loose lookup runs only when both exact lookups came back empty. An exact answer matching
  // no caption is kept, and it leads to the guess below.
  if (answer.empty()) {
    answer = looseIslandAnswer(bank, question);
    main.setText(kIslandBankAnswer, answer);
  }
  int option = optionOf(answer);
  if (option == 0) {
    main.setText(kIslandLetter, "？");
    setStatus("没有找到正确答案,请手动选择");
    // The "？" letter marks a guess. handleResult records it when the server does not mark it
    // wrong.
    option = randomInt(1, 4);
  } else {
    main.setText(kIslandLetter, kLetters[std::size_t(option - 1)]);
  }

  // Waits the box's number of whole seconds; zero or a negative value skips the wait.
  for (int s = controlInt(kIslandWait); s > 0; --s) delayMs(1000);
  const std::string uin = currentUinHex();
  const std::string head = "9527000000030042" + uin;
  // The four frames below differ only in a digit 1 to 4. They are sent in that order, 100 ms
  // apart, before the chosen option.
  for (const char* body : {"00000000000000080000000001000000", "00000000000000080000000200000000",
                           "00000000000000080000000300000000", "00000000000000080000000400000000"}) {
    sendFrame(head + body);
    delayMs(100);
  }
  for (int i = 0; i < 2; ++i) {
    // The chosen option, 1-4, is the last hex digit of this frame, which is sent twice 200 ms
    // apart.
    sendFrame(head + "0000000000000008000000000000000" + std::to_string(option));
    delayMs(200);
  }
  const std::string after = "9527000000030047" + uin + "0000000000000004578B1EE";
  // The same frame is sent four times, with final digits 1, 1, 0, 0 in that order.
  for (const char* last : {"1", "1", "0", "0"}) {
    sendFrame(after + last);
    delayMs(100);
  }
}

void enterIsland() {
  // From any map but "5", it teleports there first and waits a second.
  if (currentMapId() != "5") {
    teleport(5);
    delayMs(1000);
  }
  const std::string uin = currentUinHex();
  for (const std::string& frame : {"9527000000030051" + uin + "0000000000000000",
                                   "9527000000030040" + uin + "0000000000000000",
                                   "9527000000030004" + uin + "000000000000000A00051388000000000001",
                                   "9527000000030003" + uin + "00000000000000021388",
                                   "9527000000030048" + uin + "0000000000000000"}) {
    // Five fixed frames, 400 ms apart, in the order listed.
    sendFrame(frame);
    delayMs(400);
  }
  // The enter box is unticked so that it acts again on its next tick. islandMode then keeps
  // islandReminderTick from re-entering while on map 5000.
  mainForm().setChecked(kIslandEnter, false);
  receiveRoutes().islandMode = true;
  // Answers whatever question the form shows. With none shown, the empty-question check returns at
  // once.
  answerIslandQuestion();
}

void islandReminderTick() {
  Form& main = mainForm();
  // Unticking stops the timer, but the tick that noticed it still runs to the end.
  if (!main.checked(kIslandReminder)) setReminderTimer(0);
  const QDateTime now = localNow();
  const int day = now.date().dayOfWeek();
  const int hour = now.time().hour();
  const int minute = now.time().minute();
  // The day shown is the day the entry windows go by; kept live, so a reminder left on past
  // midnight does not enter by yesterday's times.
  main.setText(kIslandReminderDay, islandDayLabel(day));
  // Leaving is checked before entering, so on map 5000 in a leave window the teleport out comes
  // first.
  if (currentMapId() == "5000" && islandLeaveDue(day, hour, minute)) teleport(144);
  // While island mode is on and the player is on map 5000, no entry is tried.
  if (receiveRoutes().islandMode && currentMapId() == "5000") return;
  // The day is read back from the label set above. A label of no known day gives 0, which matches
  // no window.
  if (islandEnterDue(islandDayOf(main.text(kIslandReminderDay)), hour, minute)) enterIsland();
}

void installIslandQuiz(Runtime& rt) {
  Form& main = rt.model.form(kMainForm);
  ControlDecl smart{"智能答题", Kind::CheckBox, kGroup, "智能模式"};
  smart.checked = true;
  main.declare({
      {kIslandQuestionBox, Kind::Group, kGroup, "迷之岛题目    第0道"},
      {kIslandQuestionLabel, Kind::Label, kIslandQuestionBox, ""},
      {kIslandOptions[0], Kind::Label, kIslandQuestionBox, "A:"},
      {kIslandOptions[1], Kind::Label, kIslandQuestionBox, "B:"},
      {kIslandOptions[2], Kind::Label, kIslandQuestionBox, "C:"},
      {kIslandOptions[3], Kind::Label, kIslandQuestionBox, "D:"},
      {"题库答案标签", Kind::Label, kGroup, "题库答案:"},
      {kIslandBankAnswer, Kind::Label, kGroup, ""},
      {"正确答案标签", Kind::Label, kGroup, "选择:"},
      {kIslandLetter, Kind::Label, kGroup, "？"},
      {"答题状态标签", Kind::Label, kGroup, "结果:"},
      {kIslandResult, Kind::Label, kGroup, "×"},
      {kIslandCounts, Kind::Label, kGroup, "答对:0\r\n\r\n\r\n答错:0"},
      {"跑题间隔标签", Kind::Label, kGroup, "跑题间隔       秒"},
      {.name = kIslandWait, .kind = Kind::Edit, .parent = kGroup, .text = "2", .inCaption = "跑题间隔标签"},
      smart,
      // Boxes that act when ticked, not switches.
      {.name = kIslandLoadBank, .kind = Kind::CheckBox, .parent = kGroup, .text = "加载题库", .remember = Remember::No},
      {.name = kIslandEnter, .kind = Kind::CheckBox, .parent = kGroup, .text = "瞬移至迷之岛", .remember = Remember::No},
      {"超级链接框1", Kind::Link, kGroup, "题库下载"},
      {"超级链接框7", Kind::Link, kGroup, "错题收集"},
      {kIslandHelp, Kind::Link, kGroup, "说明"},
      {kIslandReminder, Kind::CheckBox, kSettings, kReminderOn},
      {kIslandReminderDay, Kind::Label, kSettings, ""},
      {kIslandReminderTimer, Kind::Timer},
  });

  rt.events.on(kMainForm, kIslandLoadBank, EventKind::Click, [](const Event&) {
    mainForm().setChecked(kIslandLoadBank, false);
    loadQuestionBank();
  });
  rt.events.on(kMainForm, kIslandEnter, EventKind::Click, [](const Event&) {
    if (mainForm().checked(kIslandEnter)) enterIsland();
  });
  rt.events.on(kMainForm, kIslandReminder, EventKind::Click, [](const Event&) {
    Form& main = mainForm();
    // Ticking writes today's label first, which the tick's entry check reads, then starts the
    // 20-second timer. Unticking sets the timer period to 0.
    if (main.checked(kIslandReminder)) {
      main.setText(kIslandReminderDay, islandDayLabel(localNow().date().dayOfWeek()));
      main.setText(kIslandReminder, kReminderOff);
      setReminderTimer(kReminderPeriodMs);
      setStatus("成功开启迷之岛提醒");
    } else {
      setStatus("成功关闭迷之岛提醒");
      main.setText(kIslandReminder, kReminderOn);
      setReminderTimer(0);
    }
  });
  rt.events.on(kMainForm, kIslandReminderTimer, EventKind::Tick, [](const Event&) { islandReminderTick(); });
  rt.events.on(kMainForm, "超级链接框1", EventKind::Click,
               [](const Event&) { desktop().openLink(runtime().config.siteLink); });
  rt.events.on(kMainForm, "超级链接框7", EventKind::Click,
               [](const Event&) { desktop().openLink(runtime().config.feedbackLink); });
  rt.events.on(kMainForm, kIslandHelp, EventKind::Click, [](const Event&) { messageBox(kHelpText, "迷之岛说明"); });
  // Island frames reach handleIsland only through this slot.
  setReceiveHandler(ReceiveSlot::Island, handleIsland);
}

}  // namespace jc
