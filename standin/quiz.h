#pragma once
// The island quiz and the guess-picture contest of the stand-in: the frames they push and the
// questions they ask by default.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace jc::standin {

struct IslandQuestion {
  std::string question;                // UTF-8; goes out as GBK
  std::array<std::string, 4> options;
  int answer = 1;                      // 1-4
};

// Run on every arrival on map 5000 while it has questions: the first question after
// firstDelayMs, each result answerWindowMs after its question (judged by the last answer
// frame received for it), the next question gapMs after a result.
struct IslandFlow {
  std::vector<IslandQuestion> questions;
  int firstDelayMs = 500;
  int answerWindowMs = 1500;
  int gapMs = 300;
  int signUpAfterLoginMs = 0;  // > 0: push the sign-up announcement this long after log-in
};

struct ContestQuestion {
  std::string answer;      // UTF-8 word
  std::string candidates;  // UTF-8 characters offered
};

// Joining, refreshing, skipping and answering; every contest reply carries the next serial.
struct ContestFlow {
  std::vector<ContestQuestion> questions;
  bool refuseJoin = false;
  std::uint8_t firstSerial = 0x10;
  int announceAfterLoginMs = 0;  // > 0: push the announcement this long after log-in
};

namespace quiz {

// Twenty questions: most from the program's built-in bank, some it does not know.
std::vector<IslandQuestion> defaultIslandQuestions();
// Words of the built-in word banks, and one whose first character is in none.
std::vector<ContestQuestion> defaultContestQuestions();

std::string islandSignUpFrame(std::uint32_t uin);
// number(4) + length(2) + GBK question + 2 bytes + four times (length(2) + GBK option).
std::string islandQuestionFrame(std::uint32_t uin, int number, const IslandQuestion& q);
// The right option in the body's fourth byte, then the uin and 01 (right) or 00.
std::string islandResultFrame(std::uint32_t uin, int number, int rightOption, bool answeredRight);
// The option number of an answer frame's 8-byte body (0 for the run-up frames).
int islandAnswerOf(const std::string& bodyHex);

std::string contestAnnounceFrame(std::uint32_t uin);
std::string contestJoinFrame(std::uint32_t uin, std::uint8_t serial, bool refused);
// 0x000320EB (refreshed) carries the answer length 5th from the end, 0x000320EC (after a skip)
// last.
std::string contestQuestionFrame(std::uint32_t uin, std::uint8_t serial, const ContestQuestion& q,
                                 bool afterSkip);
std::string contestResultFrame(std::uint32_t uin, std::uint8_t serial, bool right);
// The word of an answer frame's body ("0A", length, UTF-8 bytes per character).
std::string contestAnswerOf(const std::string& bodyHex);

}  // namespace quiz
}  // namespace jc::standin
