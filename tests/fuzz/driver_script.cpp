// Driver scripts: any text parses or fails with a message naming its line; what parses,
// written back with every word quoted, parses to the same commands.
#include <vector>

#include "shell/driver.h"
#include "support.h"

namespace {

// Wraps a word in double quotes, escaping backslash, quote, newline, carriage return and tab, so
// the reparse below must give back the same word.
std::string quoted(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<jc::DriverCommand> commands;
  std::string error;
  if (!jc::parseDriverScript(text, &commands, &error)) {
    // rfind at position 0 only matches at the start, so this is a starts-with test for "line ".
    FUZZ_CHECK(error.rfind("line ", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(error.empty());
  int lastLine = 0;
  std::string written;
  for (const jc::DriverCommand& c : commands) {
    // Line numbers must strictly increase, so no two commands share a line.
    FUZZ_CHECK(c.line > lastLine);
    lastLine = c.line;
    FUZZ_CHECK(!c.words.empty() && !c.words[0].empty());
    for (const std::string& w : c.words) written += quoted(w) + " ";
    // One command per written line, each word quoted and followed by a space.
    written += "\n";
  }

  std::vector<jc::DriverCommand> again;
  FUZZ_CHECK(jc::parseDriverScript(written, &again, &error));
  FUZZ_CHECK(again.size() == commands.size());
  // Only the words are compared: the written text puts commands on new lines, so their line
  // numbers can differ.
  for (std::size_t i = 0; i < again.size(); ++i) FUZZ_CHECK(again[i].words == commands[i].words);
  return 0;
}
