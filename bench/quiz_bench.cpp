// The quizzes' lookups at full size: a contest question matched against a word bank of
// 10,000 words, and an island question looked up in a bank of 10,000 questions. One iteration
// is one question.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "views/guess_contest.h"
#include "views/island_quiz.h"

namespace {

// The n-th character of the CJK block as UTF-8 (all of them are in GBK).
std::string cjk(int n) {
  const unsigned cp = 0x4E00u + unsigned(n);
  return {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
}

struct Banks {
  std::string first = "\r\n", words = "\r\n";
};

// 500 first characters, 20 words of two to four characters on each line.
Banks wordBanks() {
  Banks b;
  for (int line = 0; line < 500; ++line) {
    b.first += cjk(line);
    for (int w = 0; w < 20; ++w) {
      std::string word = cjk(line);
      for (int c = 1; c < 2 + w % 3; ++c) word += cjk(1000 + (line * 7 + w * 3 + c) % 2000);
      b.words += word + (w < 19 ? "、" : "\r\n");
    }
  }
  return b;
}

void BM_ContestWordSearch(benchmark::State& state) {
  const Banks b = wordBanks();
  const jc::GuessWords bank(b.first, b.words);
  // Eight first characters and sixteen others, as a question offers them.
  std::vector<std::string> candidates;
  for (int i = 0; i < 8; ++i) candidates.push_back(cjk(i * 60));
  for (int i = 0; i < 16; ++i) candidates.push_back(cjk(1000 + i * 97));
  for (auto _ : state) benchmark::DoNotOptimize(bank.search(candidates, 2));
}
BENCHMARK(BM_ContestWordSearch)->Unit(benchmark::kMicrosecond);

std::string questionBank() {
  std::string bank;
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    bank.append("\"").append(cjk(i % 300)).append(cjk(300 + i % 500)).append("题目").append(n);
    bank.append("是什么\"→\"答案").append(n).append("\"\r\n");
  }
  return bank;
}

void BM_IslandLookupLastQuestion(benchmark::State& state) {
  const std::string bank = questionBank();
  const std::string question = cjk(9999 % 300) + cjk(300 + 9999 % 500) + "题目9999是什么";
  if (jc::exactIslandAnswer(bank, question) != "答案9999") state.SkipWithError("lookup failed");
  for (auto _ : state) benchmark::DoNotOptimize(jc::exactIslandAnswer(bank, question));
}
BENCHMARK(BM_IslandLookupLastQuestion)->Unit(benchmark::kMicrosecond);

// A question the bank does not know: the exact and the loose lookup both read it all.
void BM_IslandLookupUnknownQuestion(benchmark::State& state) {
  const std::string bank = questionBank();
  const std::string question = "霁川小镇的钟楼有几层";
  for (auto _ : state) {
    benchmark::DoNotOptimize(jc::exactIslandAnswer(bank, question));
    benchmark::DoNotOptimize(jc::looseIslandAnswer(bank, question));
  }
}
BENCHMARK(BM_IslandLookupUnknownQuestion)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
