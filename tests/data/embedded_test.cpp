// The data block built into the program and the question-bank file the build writes.
#include "core/codec.h"
#include "core/gamedata.h"
#include "core/keys.h"
#include "core/rc4.h"
#include "core/text.h"
#include "data/datablock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, which the
// tests assert against.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A source file as the program sees it: non-empty lines, each ended by CR LF.
std::string sourceLines(const char* name) {
  std::istringstream in(readFile(std::filesystem::path(JC_DATA_SOURCE_DIR) / name));
  std::string result, line;
  while (std::getline(in, line)) {
    // Dropping a trailing CR makes CRLF and LF source files compare alike, and skipping blank
    // lines matches how the sections are stored.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) result += line + "\r\n";
  }
  return result;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Pairs each source file with the GameData member for its section through a pointer to member, so
// one loop checks all five.
struct SectionCase {
  const char* source;
  std::string jc::GameData::*field;
};
const SectionCase kSections[] = {
    {"maps.txt", &jc::GameData::mapList},
    {"guess_first_chars.txt", &jc::GameData::guessFirstChars},
    {"guess_bank.txt", &jc::GameData::guessBank},
    {"skills.txt", &jc::GameData::skillBank},
    {"pets.txt", &jc::GameData::petNumberBank},
};

TEST(EmbeddedBlock, HoldsFiveSectionsOfCrLfLinesWithoutMarkersOrDashLines) {
  const jc::GameData data = jc::decipherGameData(jc::data::dataBlock());
  for (const auto& s : kSections) {
    const std::string& text = data.*s.field;
    ASSERT_FALSE(text.empty()) << s.source;
    EXPECT_FALSE(contains(text, "-----")) << s.source;
    // The cut starts right after the marker text, so each section begins with the marker's own
    // CRLF.
    EXPECT_TRUE(text.starts_with("\r\n")) << s.source;
    EXPECT_TRUE(text.ends_with("\r\n")) << s.source;
    // Every LF must follow a CR and every CR must precede an LF, so splitting on CRLF leaves no
    // stray breaks.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << s.source << " bare LF at " << i;
      } else if (text[i] == '\r') {
        EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << s.source << " bare CR at " << i;
      }
    }
  }
  EXPECT_TRUE(contains(data.mapList, "\r\n144:大剧院\r\n"));
}

TEST(EmbeddedBlock, EachSectionIsItsSourceFileLineForLine) {
  const jc::GameData data = jc::decipherGameData(jc::data::dataBlock());
  for (const auto& s : kSections) {
    const std::string lines = sourceLines(s.source);
    ASSERT_FALSE(lines.empty()) << s.source;
    // Apart from the leading CRLF, each section must match its source file line for line.
    EXPECT_EQ(data.*s.field, "\r\n" + lines) << s.source;
  }
}

TEST(EmbeddedBlock, IsRc4OverGbkText) {
  const std::string_view block = jc::data::dataBlock();
  // The key is stored as hex and decoded first; RC4 keeps the length, which the next check relies
  // on.
  const std::string plain = jc::rc4(jc::hexToBytes(jc::kDataBlockKeyHex), block);
  ASSERT_EQ(plain.size(), block.size());
  EXPECT_NE(plain, block);
  // 大剧院 in GBK is B4F3 BEE7 D4BA; the plain text holds those bytes, the block does not.
  const std::string gbkName = "144:\xB4\xF3\xBE\xE7\xD4\xBA\r\n";
  EXPECT_TRUE(contains(plain, gbkName));
  EXPECT_FALSE(contains(plain, "大剧院"));
  EXPECT_FALSE(contains(block, gbkName));
  EXPECT_FALSE(contains(block, "大剧院"));
  EXPECT_FALSE(contains(block, std::string(49, '-')));
  EXPECT_TRUE(plain.starts_with(jc::utf8ToGbkBytes("---------------地图------------------------\r\n")));
  // The plain text ends with the 49-dash line that closes the last section.
  EXPECT_TRUE(plain.ends_with(std::string(49, '-') + "\r\n"));
}

std::filesystem::path runtimeDir() {
  // The Linux /proc link gives the test binary's directory, where the bank file is expected.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

TEST(QuestionBankFile, SitsBesideTheProgramsAndDeciphersToItsSource) {
  const std::string file = readFile(runtimeDir() / "霁川题库.txt");
  ASSERT_FALSE(file.empty()) << runtimeDir();
  const std::string bank = jc::decipherQuestionBank(file, jc::kQuestionBankKey);
  EXPECT_EQ(bank, sourceLines("question_bank.txt"));
  EXPECT_TRUE(contains(bank, "\"世界上最大的岛属于哪个国\"→\"丹麦\"\r\n"));
  EXPECT_FALSE(contains(file, jc::utf8ToGbkBytes("世界上最大的岛")));
  // A wrong key must not yield the text, which shows the key is what deciphers it.
  EXPECT_FALSE(contains(jc::decipherQuestionBank(file, "jc"), "世界上最大的岛"));
}

TEST(QuestionBankFile, EveryLineIsACleanedQuestionAndAnswer) {
  const std::string bank =
      jc::decipherQuestionBank(readFile(runtimeDir() / "霁川题库.txt"), jc::kQuestionBankKey);
  // What the quiz strips from frame texts before it looks them up.
  const std::string_view questionStrip[] = {"“", "”", "？", "?", ":", "《", "》", ",", "，", " ", "\""};
  // The two lists differ only in the colon: questions must lack the ASCII one, answers the
  // full-width one.
  const std::string_view answerStrip[] = {"“", "”", "？", "?", "：", "《", "》", ",", "，", " ", "\""};
  std::set<std::string> questions;
  std::size_t start = 0;
  for (std::size_t end; (end = bank.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = bank.substr(start, end - start);
    const std::size_t arrow = line.find("\"→\"");
    ASSERT_TRUE(line.size() > 2 && line.front() == '"' && line.back() == '"' &&
                arrow != std::string::npos)
        << line;
    const std::string question = line.substr(1, arrow - 1);
    // The separator is a quote, the three-byte arrow and a quote, 5 bytes in all. For "ab"→"c" (10
    // bytes, separator at 3), the question is bytes 1 to 2 and the answer is 1 byte from 8,
    // leaving out the final quote.
    const std::string answer = line.substr(arrow + 5, line.size() - arrow - 6);
    EXPECT_FALSE(question.empty()) << line;
    EXPECT_FALSE(answer.empty()) << line;
    for (auto s : questionStrip) EXPECT_FALSE(contains(question, s)) << line;
    for (auto s : answerStrip) EXPECT_FALSE(contains(answer, s)) << line;
    // insert returns false on a repeat, so each question may appear only once.
    EXPECT_TRUE(questions.insert(question).second) << "repeated: " << line;
  }
  // Ending exactly at the size means the last line also ends with CRLF.
  EXPECT_EQ(start, bank.size());
  EXPECT_GE(questions.size(), 30u);
}

}  // namespace
