// The island quiz's wrong-question file (霁川迷之岛错题题库.txt), any bytes, read as a second
// bank when a question on display is answered. For a question that heads a well-formed line
// `"question"→"answer"`, the exact lookup gives that line's answer, and with an empty bank the
// option showing it is the one answered; the answer frames always carry an option 1-4.
#include <filesystem>
#include <fstream>

#include "app/features.h"
#include "core/text.h"
#include "program.h"
#include "session/connection.h"
#include "support.h"
#include "views/island_quiz.h"

namespace {

using namespace jc;

std::vector<std::string> g_sent;

// Every text between a pair of ASCII quotes, in order.
std::vector<std::string> quoted(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t open = text.find('"'); open != std::string::npos;) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    out.push_back(text.substr(open + 1, close - open - 1));
    open = text.find('"', close + 1);
  }
  return out;
}

// The answer of the first line that is exactly `"question"→"answer"` for `question`, ended
// by CR LF as the file's lines are, and where that line starts; npos when there is none.
std::pair<std::string, std::size_t> lineAnswer(const std::string& text, const std::string& question) {
  const std::string head = "\"" + question + "\"→\"";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    const std::string_view line = std::string_view(text).substr(at, end - at);
    if (line.starts_with(head) && line.size() > head.size() && line.back() == '"') {
      const std::string_view answer = line.substr(head.size(), line.size() - head.size() - 1);
      if (answer.find('"') == std::string_view::npos) return {std::string(answer), at};
    }
    at = end + 2;
  }
  return {"", std::string::npos};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  runtime().config.dataDir = fuzz::scratchDir();
  declareFeatures(runtime(), true);
  setSendObserver([](std::string_view hex) { g_sent.emplace_back(hex); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.byte();
  const std::uint8_t pick = in.byte();
  const std::string_view bytes = in.rest();
  {
    std::ofstream out(wrongQuestionPath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  const std::string text = gbkToUtf8(bytes);

  // The question on display and its options, taken from the file's quoted texts so that the
  // lookup has something to find.
  const std::vector<std::string> texts = quoted(text);
  const std::string question = texts.empty() ? "霁川没有的题目" : texts[pick % texts.size()];
  std::array<std::string, 4> options{"甲", "乙", "丙", "丁"};
  for (std::size_t i = 0; i < 4 && !texts.empty(); ++i) options[i] = texts[(pick + 1 + i * (mode >> 2)) % texts.size()];
  const bool emptyBank = mode & 1;
  runtime().setQuestionBank(emptyBank ? "" : "\"中国最长的河流是\"→\"长江\"\r\n\"熊猫最喜欢吃什么\"→\"竹子\"\r\n");

  fuzz::logIn();
  g_sent.clear();
  Form& main = mainForm();
  main.setText(kIslandQuestionLabel, question);
  for (std::size_t i = 0; i < 4; ++i) main.setText(kIslandOptions[i], std::string(1, char('A' + i)) + ":" + options[i]);
  main.setText(kIslandWait, mode & 2 ? "0" : "1");
  answerIslandQuestion();

  const std::string exact = exactIslandAnswer(text, question);
  FUZZ_CHECK(fuzz::validUtf8(exact) && fuzz::validUtf8(looseIslandAnswer(text, question)));
  const auto [answer, line] = lineAnswer(text, question);
  // Only when the question's first quoted appearance is that line's head: an earlier
  // appearance (inside another line) is where the lookup starts.
  const bool headsItsLine = line != std::string::npos && text.find("\"" + question + "\"") == line;
  if (headsItsLine) FUZZ_CHECK(exact == answer);

  if (question.find_first_not_of(' ') == std::string::npos) {
    FUZZ_CHECK(g_sent.empty());  // nothing on display to answer
    return 0;
  }
  const std::string letter = main.text(kIslandLetter);
  FUZZ_CHECK(fuzz::validUtf8(main.text(kIslandBankAnswer)));
  const std::string shown = main.text(kIslandBankAnswer);
  int option = 0;  // the last option showing the answer found, 1-4
  for (int i = 0; i < 4 && !shown.empty(); ++i)
    if (main.text(kIslandOptions[std::size_t(i)]) == std::string(1, char('A' + i)) + ":" + shown) option = i + 1;
  FUZZ_CHECK(letter == (option == 0 ? "？" : std::string(1, char('A' + option - 1))));
  if (emptyBank && headsItsLine && !answer.empty()) FUZZ_CHECK(shown == answer);

  // Four run-up frames, the answer twice, four closing frames.
  FUZZ_CHECK(g_sent.size() == 10);
  for (std::size_t i = 4; i < 6; ++i) {
    FUZZ_CHECK(g_sent[i].starts_with("9527000000030042" + std::string(fuzz::kUinHex)));
    const char digit = g_sent[i].back();
    FUZZ_CHECK(digit >= '1' && digit <= '4');
    if (option > 0) FUZZ_CHECK(digit == char('0' + option));
  }
  return 0;
}
