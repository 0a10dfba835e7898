#include "views/guess_contest.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "core/codec.h"
#include "core/frames.h"
#include "core/gamedata.h"
#include "core/session.h"
#include "core/text.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "shell/clock.h"
#include "shell/after_delay.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kGroup = "猜图赛";
constexpr const char* kSeparator = "、";
constexpr const char* kRight = "√";
constexpr const char* kWrong = "×";
constexpr int kRightsToFinish = 40;
constexpr int kOfferedSkips = 3;
constexpr int64_t kJoinLockMs = 500000;

constexpr const char* kHelpText =
    "你可以根据自己选择猜图方式,分别为自动模式和手动模式\r\n"
    "自动模式：选中自动猜图模式,当你自动进入猜图时请不要随意操作,等待辅助完成\r\n"
    "手动模式：不选中自动猜图模式,你可以点击参加猜图进入,并点击刷新题目和发送答案进行答题哦\r\n"
    "本分岚朵进入时错过了进入时间,请不要担心,你选中开启猜图模式并选中自动猜图模式,然后点击参加猜图,"
    "最后点击刷新题目,辅助就会自己进入猜图了\r\n"
    "猜图时间:周一到周五：18:00、19:00、20:00、21:00;周六到周日：14:00、15:00、16:00、17:00";

struct ContestState {
  std::atomic<int> nextSerial{0};
  std::atomic<int> skips{0};
  std::atomic<int> rights{0};
};

ContestState& contest() {
  static ContestState state;
  return state;
}

std::string serialByte() {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", unsigned(contest().nextSerial.load()) & 0xFFu);
  return text;
}

// GBK bytes of one character: the banks' lengths and positions count in them.
std::size_t gbkWidth(const std::string& character) { return character.size() == 1 ? 1 : 2; }

// The word banks of the data block in use, parsed once per bank text.
std::shared_ptr<const GuessWords> currentWords() {
  static std::mutex mutex;
  static std::string first, bank;
  static std::shared_ptr<const GuessWords> cached;
  auto [f, b] = sessionState().gameData.read(
      [](const GameData& g) { return std::make_pair(g.guessFirstChars, g.guessBank); });
  std::lock_guard lock(mutex);
  if (!cached || f != first || b != bank) {
    cached = std::make_shared<const GuessWords>(f, b);
    first = std::move(f);
    bank = std::move(b);
  }
  return cached;
}

bool marked() { return mainForm().text(kContestMark) == kRight; }

void sendAnswerButton() {
  sendFrame(contestAnswerFrame(mainForm().text(kContestAnswer)));
  delayMs(500);
}

void refreshButton() {
  sendFrame(contestRefreshFrame());
  delayMs(500);
}

void skipButton() {
  ++contest().skips;
  sendFrame(contestSkipFrame());
  mainForm().setVisible(kContestSkip, false);
}

void joinButton() {
  Form& main = mainForm();
  main.setEnabled(kContestJoin, false);
  sendFrame(contestJoinFrame());
  // A timer, not a pause: a pause of this length on the GUI thread would hold every other
  // paused handler under it (the contest's own answering among them) until it ended.
  afterDelay(kJoinLockMs, [] { mainForm().setEnabled(kContestJoin, true); });
}

void contestSwitch() {
  Form& main = mainForm();
  const bool on = main.checked(kContestOn);
  receiveRoutes().contestMode = on;
  for (const char* name : {kContestSend, kContestRefresh, kContestSkip, kContestJoin}) main.setEnabled(name, on);
}

void countdown() {
  Form& main = mainForm();
  main.setText(kContestQuestion, "已参加猜图赛");
  sendFrame(contestJoinFrame());
  delayMs(1000);
  for (int n = 60; n >= 0; n -= 5) {
    delayMs(5000);
    setStatus(std::to_string(n) + "秒后开始");
  }
  delayMs(1000);
  sendFrame(contestRefreshFrame());
  setStatus("正在自动猜图中");
  delayMs(1000);
}

}  // namespace

// Tries the question's words again a little later, as long as the question is still shown.
void contestFollowUp(const std::string& question) {
  Form& main = mainForm();
  const auto same = [&] { return main.text(kContestQuestion) == question; };
  delayMs(1300);
  for (int pass = 0; pass < 3; ++pass) {
    if (same()) {
      sendAnswerButton();
      refreshButton();
      delayMs(200);
      if (marked()) break;
    }
    if (same()) {
      const std::vector<std::string> words = main.get(kContestList).items;
      for (std::size_t i = 1; i < words.size(); ++i) {
        main.setText(kContestAnswer, words[i]);
        sendFrame(contestAnswerFrame(words[i]));
        sendFrame(contestRefreshFrame());
        if (marked()) return;
        delayMs(400);
      }
    }
    if (marked()) break;
  }
  // A newer question on display is not this worker's to skip.
  if (!marked() && same()) skipButton();
}

namespace {

void searchAndAnswer(const std::string& question, const std::vector<std::string>& candidates, int length) {
  Form& main = mainForm();
  const std::vector<std::string> words = currentWords()->search(candidates, length);
  const bool automatic = main.checked(kContestAuto);
  if (words.empty()) {
    main.setText(kContestAnswer, "没有搜索到该题的答案。");
    if (automatic) {
      ++contest().skips;
      sendFrame(contestSkipFrame());
    }
    return;
  }
  main.setItems(kContestList, words);
  main.setText(kContestAnswer, words.front());
  if (automatic) {
    for (const std::string& word : words) {
      sendFrame(contestAnswerFrame(word));
      delayMs(1000);
      if (marked()) break;
    }
    if (!marked()) {
      ++contest().skips;
      sendFrame(contestSkipFrame());
    } else {
      sendFrame(contestRefreshFrame());
    }
  }
  // The second after the automatic answers is waited out by the follow-up worker, not here:
  // the next question arrives in it, and handling it inside this handler's pause, question
  // after question, would nest deeper than received frames are dispatched (its results
  // would wait until the whole chain returned).
  const int64_t settle = automatic ? 1000 : 0;
  startWorker([question, settle] {
    if (settle > 0) delayMs(settle);
    contestFollowUp(question);
  });
}

void handleQuestion(const std::string& hex, bool refreshed) {
  Form& main = mainForm();
  main.setEnabled(kContestRefresh, false);
  main.setEnabled(kContestSend, true);
  const char digit = hex.size() >= 5 ? (refreshed ? hex[hex.size() - 5] : hex.back()) : '0';
  const int length = digit >= '0' && digit <= '9' ? digit - '0' : 0;
  const std::vector<std::string> candidates = contestCandidates(hex);
  if (candidates.empty()) return;
  std::string text;
  for (const std::string& c : candidates) text += c + "\r\n";
  main.setText(kContestQuestion, text);
  searchAndAnswer(text, candidates, length);
}

void handleAnswerResult(const std::string& hex) {
  Form& main = mainForm();
  ContestState& state = contest();
  if (hexField(hex, 52, 1) == "1") {
    main.setText(kContestMark, kWrong);
    if (state.skips < kOfferedSkips) main.setVisible(kContestSkip, true);
    return;
  }
  main.setText(kContestMark, kRight);
  main.setEnabled(kContestRefresh, true);
  main.setVisible(kContestSkip, false);
  main.setEnabled(kContestSend, false);
  const int rights = ++state.rights;
  main.setText(kContestBox, "猜图大赛题目  已答对：" + std::to_string(rights) + "题");
  if (rights >= kRightsToFinish) {
    state.rights = 0;
    state.skips = 0;
    main.setText(kContestQuestion, "猜图已经完成，感谢你本次的参与");
    setStatus("本次猜图已经完成，感谢你的参与");
    main.setVisible(kContestJoin, true);
    main.setChecked(kContestOn, false);
    receiveRoutes().contestMode = false;
  }
}

}  // namespace

std::vector<std::string> utf8Characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    n = std::min(n, text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

GuessWords::GuessWords(const std::string& firstChars, const std::string& bank) {
  // Line k holds the words of the k-th two-byte slot of the first-character text, counted in
  // GBK bytes as the banks were made (the CR LF ahead of the section fills slot 0).
  std::size_t bytePos = 0;
  for (const std::string& c : utf8Characters(firstChars)) {
    lineOf_.try_emplace(c, bytePos / 2);
    bytePos += gbkWidth(c);
  }
  for (std::size_t from = 0; from <= bank.size();) {
    std::size_t end = bank.find('\n', from);
    if (end == std::string::npos) end = bank.size();
    std::string line = bank.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    from = end + 1;
  }
}

std::vector<std::string> GuessWords::search(const std::vector<std::string>& candidates, int length) const {
  std::string gathered;
  for (const std::string& c : candidates) {
    const auto it = lineOf_.find(c);
    if (it == lineOf_.end() || c == "\r" || c == "\n") continue;
    if (it->second < lines_.size()) gathered += lines_[it->second];
    gathered += kSeparator;
  }
  std::vector<std::string> words;
  const std::string_view sep = kSeparator;
  for (std::size_t from = 0; from <= gathered.size();) {
    std::size_t end = gathered.find(sep, from);
    if (end == std::string::npos) end = gathered.size();
    words.push_back(gathered.substr(from, end - from));
    from = end + sep.size();
  }
  // The gathered text ends with a separator: the empty word after it would match anything.
  std::erase(words, std::string());

  // A character past a word's end reads as empty text, which every text contains.
  const auto among = [&](const std::string& c) {
    return c.empty() || std::find(candidates.begin(), candidates.end(), c) != candidates.end();
  };
  const auto fits = [&](const std::string& word, bool checkLength) {
    const std::vector<std::string> chars = utf8Characters(word);
    std::size_t bytes = 0;
    for (const std::string& c : chars) bytes += gbkWidth(c);
    if (checkLength && bytes + (bytes & 1) != 2 * std::size_t(std::max(0, length))) return false;
    const std::string none;
    const std::string& last = chars.empty() ? none : chars.back();
    const std::string& second = chars.size() > 1 ? chars[1] : none;
    const std::string& third = chars.size() > 2 ? chars[2] : none;
    return among(last) && among(second) && (bytes < 8 || among(third));
  };
  std::vector<std::string> kept;
  for (bool checkLength : {true, false}) {
    for (const std::string& w : words)
      if (fits(w, checkLength)) kept.push_back(w);
    if (!kept.empty()) break;
  }
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (std::string& w : kept)
    if (seen.insert(w).second) out.push_back(std::move(w));
  return out;
}

std::vector<std::string> contestCandidates(const std::string& hex) {
  std::vector<std::string> out;
  if (hex.size() <= 8) return out;
  const std::string_view body = std::string_view(hex).substr(0, hex.size() - 8);
  for (std::size_t from = 0; from <= body.size();) {
    std::size_t end = body.find("2203", from);
    if (end == std::string_view::npos) end = body.size();
    if (end - from == 6) out.push_back(sanitizeUtf8(hexToBytes(body.substr(from, 6))));
    from = end + 4;
  }
  return out;
}

std::string contestAnswerTail(const std::string& word) {
  std::string body;
  for (const std::string& c : utf8Characters(word))
    body += "0A" + padZeros(convertRadix(std::to_string(c.size()), 10, 16), 2) + bytesToHex(c);
  const std::string length = padZeros(convertRadix(std::to_string(body.size() / 2), 10, 16), 2);
  return length.substr(length.size() - 2) + body;
}

std::string contestJoinFrame() { return "95270000000320EA" + currentUinHex() + "0000002200000000"; }

std::string contestRefreshFrame() { return "95270000000320EB" + currentUinHex() + "000000" + serialByte() + "00000000"; }

std::string contestSkipFrame() { return "95270000000320EC" + currentUinHex() + "000000" + serialByte() + "000000020803"; }

std::string contestAnswerFrame(const std::string& word) {
  return "95270000000320ED" + currentUinHex() + "000000" + serialByte() + "000000" + contestAnswerTail(word);
}

void contestAnnouncement(const std::string&) {
  Form& main = mainForm();
  if (!main.checked(kContestAutoJoin)) {
    setStatus("还有1分钟就要开始了!!!!你未开启自动猜图哦。");
    return;
  }
  setStatus("还有1分钟就要开始了!!!!已开启自动猜图了。");
  contest().skips = 0;
  contest().rights = 0;
  main.setVisible(kContestJoin, true);
  main.setChecked(kContestAuto, true);
  delayMs(1000);
  startWorker(countdown);
  main.setChecked(kContestOn, true);
  receiveRoutes().contestMode = true;
}

void handleContest(const std::string& hex) {
  if (hexField(hex, 9, 7) != "000320E") return;
  const std::string serial = convertRadix(hexField(hex, 31, 2), 16, 10);
  contest().nextSerial = (serial.empty() ? 0 : std::stoi(serial)) + 1;
  const std::string command = hexField(hex, 9, 8);
  if (command == "000320EA") {
    if (hex.find("FFFFFFFFFFFFFF") == std::string::npos) {
      mainForm().setText(kContestQuestion, "参加猜图赛成功");
      mainForm().setEnabled(kContestRefresh, true);
    } else {
      mainForm().setText(kContestQuestion, "参加猜图赛失败");
    }
  } else if (command == "000320EB" || command == "000320EC") {
    handleQuestion(hex, command == "000320EB");
  } else if (command == "000320ED") {
    handleAnswerResult(hex);
  }
}

void installGuessContest(Runtime& rt) {
  contest().nextSerial = 0;
  contest().skips = 0;
  contest().rights = 0;
  Form& main = rt.model.form(kMainForm);
  ControlDecl skip{kContestSkip, Kind::Button, kGroup, "跳过题目"};
  skip.enabled = false;
  main.declare({
      {.name = kContestOn, .kind = Kind::CheckBox, .parent = kGroup, .text = "开启猜图大赛", .remember = Remember::No},
      {kContestAuto, Kind::CheckBox, kGroup, "自动猜图模式"},
      {.name = kContestJoin, .kind = Kind::Button, .parent = kGroup, .text = "参与猜图", .enabled = false},
      {.name = kContestRefresh, .kind = Kind::Button, .parent = kGroup, .text = "刷新题目", .enabled = false},
      {.name = kContestSend, .kind = Kind::Button, .parent = kGroup, .text = "发送答案", .enabled = false},
      skip,
      {kContestHelp, Kind::Button, kGroup, "猜图说明"},
      {kContestBox, Kind::Group, kGroup, "猜猜大赛题目    答对：0道"},
      {kContestQuestion, Kind::Label, kContestBox, "题目正在获取中。。。"},
      {kContestAnswer, Kind::Label, kContestBox, "正在搜寻答案中。。。"},
      {kContestMark, Kind::Label, kContestBox, kWrong},
      {.name = kContestList, .kind = Kind::ListBox, .parent = kContestBox, .remember = Remember::No},
      {kContestAutoJoin, Kind::CheckBox, "设置", "自动进入猜图"},
  });
  // Offered only after a wrong answer.
  main.setVisible(kContestSkip, false);

  rt.events.on(kMainForm, kContestOn, EventKind::Click, [](const Event&) { contestSwitch(); });
  rt.events.on(kMainForm, kContestJoin, EventKind::Click, [](const Event&) { joinButton(); });
  rt.events.on(kMainForm, kContestRefresh, EventKind::Click, [](const Event&) { refreshButton(); });
  rt.events.on(kMainForm, kContestSend, EventKind::Click, [](const Event&) { sendAnswerButton(); });
  rt.events.on(kMainForm, kContestSkip, EventKind::Click, [](const Event&) { skipButton(); });
  rt.events.on(kMainForm, kContestHelp, EventKind::Click, [](const Event&) { messageBox(kHelpText, "猜图说明"); });
  rt.events.on(kMainForm, kContestList, EventKind::Select, [](const Event& e) {
    const std::vector<std::string> items = mainForm().get(kContestList).items;
    if (e.index >= 0 && std::size_t(e.index) < items.size()) mainForm().setText(kContestAnswer, items[std::size_t(e.index)]);
  });
  setReceiveHandler(ReceiveSlot::ContestAnnounce, contestAnnouncement);
  setReceiveHandler(ReceiveSlot::Contest, handleContest);
}

}  // namespace jc
