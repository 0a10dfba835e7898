#pragma once
// The guess-picture contest (group "猜图赛"): the announcement, joining, each question's
// candidate characters turned into likely words from the two word banks, and the answers,
// refreshes and skips sent by hand or automatically.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace jc {

struct Runtime;

inline constexpr const char* kContestOn = "开启猜图";
inline constexpr const char* kContestAuto = "自动猜图";
inline constexpr const char* kContestJoin = "参加猜图";
inline constexpr const char* kContestRefresh = "刷新题目";
inline constexpr const char* kContestSend = "发送答案";
inline constexpr const char* kContestSkip = "pass";
inline constexpr const char* kContestHelp = "猜图说明";
inline constexpr const char* kContestList = "猜图列表";
inline constexpr const char* kContestQuestion = "猜图题目";
inline constexpr const char* kContestAnswer = "猜图答案";
inline constexpr const char* kContestMark = "猜图对错";
inline constexpr const char* kContestBox = "分组框170";
inline constexpr const char* kContestAutoJoin = "自动_猜图";

// The two word banks: the k-th character of the first-character text starts every word on
// line k of the word lines ("、" between words).
class GuessWords {
 public:
  GuessWords(const std::string& firstChars, const std::string& bank);
  // Likely words for the candidate characters (UTF-8, in order) and an answer of `length`
  // characters, best first, each once.
  std::vector<std::string> search(const std::vector<std::string>& candidates, int length) const;

 private:
  std::unordered_map<std::string, std::size_t> lineOf_;  // first occurrence of each character
  std::vector<std::string> lines_;
};

// The UTF-8 characters of a text.
std::vector<std::string> utf8Characters(const std::string& text);

// Candidate characters of a question frame's hex (the last 8 digits dropped, pieces between
// "2203" of exactly 6 digits, each one UTF-8 character).
std::vector<std::string> contestCandidates(const std::string& hex);
// Answer body: per character "0A", its UTF-8 length and bytes; with its length byte ahead.
std::string contestAnswerTail(const std::string& word);

// The frames of the contest with the current serial byte.
std::string contestJoinFrame();
std::string contestRefreshFrame();
std::string contestSkipFrame();
std::string contestAnswerFrame(const std::string& word);

// The follow-up worker's body for `question` (the candidate text it was started with).
void contestFollowUp(const std::string& question);

void contestAnnouncement(const std::string& hex);
void handleContest(const std::string& hex);

// Declares the group, 自动_猜图 in the settings group, and fills the contest slots.
void installGuessContest(Runtime& rt);

}  // namespace jc
