// The battle script notation: any text parses or fails with a column inside the text; a
// parsed script binds or fails the same way; a bound script sends only well-formed frames,
// as many as it counts, and pauses as long as it sums.
#include <cstring>
#include <vector>

#include "battle/script.h"
#include "core/codec.h"
#include "core/frame_stream.h"
#include "program.h"
#include "support.h"

namespace {

using namespace jc;

// Values tried for variables: fitting ones for every field kind and a few that do not fit.
constexpr const char* kValues[] = {"01", "0001ACE8", "1", "2", "100", "01B7", "", "G", "99999999999"};

struct Stop {};  // ends a run that would go on too long

constexpr std::size_t kRunBudget = 4000;

// Every group of the (parsed, so balanced) text has a frame token in its body. Then each
// repetition sends, and a run within the frame budget ends soon; a group of only messages or
// empty groups may legitimately spin for 10^8 rounds, which is no fault but would stall the
// fuzzer.
bool everyGroupSends(std::string_view text) {
  std::string plain;  // without variable names, which may hold any letter
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      const std::size_t end = text.find('}', i);
      if (end == std::string_view::npos) break;
      i = end;
      continue;
    }
    plain += text[i];
  }
  std::vector<bool> sends;  // per open group
  for (char c : plain) {
    if (c == '[') {
      sends.push_back(false);
    } else if (c == ']') {
      if (sends.empty() || !sends.back()) return false;
      sends.pop_back();
    } else if (c != '\0' && std::strchr("ESCRKWF", c)) {
      for (std::size_t k = 0; k < sends.size(); ++k) sends[k] = true;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();  // "text" steps write the status line
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t pick = in.byte();
  const std::string_view text = in.rest();

  Script script;
  try {
    script = Script::parse(text);
  } catch (const ScriptError& e) {
    FUZZ_CHECK(e.column() >= 1 && e.column() <= text.size() + 1);
    return 0;
  }
  ScriptVars vars;
  std::size_t k = pick;
  for (const std::string& name : script.variables()) {
    FUZZ_CHECK(text.find("{" + name + "}") != std::string_view::npos);
    vars[name] = kValues[k++ % std::size(kValues)];
  }
  BoundScript bound;
  try {
    bound = script.bind(vars);
  } catch (const ScriptError& e) {
    FUZZ_CHECK(e.column() >= 1 && e.column() <= text.size());
    return 0;
  }

  if (text.find('"') != std::string_view::npos || !everyGroupSends(text) ||
      bound.frameCount() > kRunBudget)
    return 0;

  std::size_t frames = 0;
  int64_t pauses = 0;
  std::size_t steps = 0;
  ScriptRun how;
  how.uinHex = fuzz::kUinHex;
  how.interval = [] { return int64_t{0}; };
  how.send = [&](std::string_view hex) {
    FUZZ_CHECK(fuzz::upperHex(hex) && hex.size() % 2 == 0 && hex.size() >= 40);
    // F(h,t) may carry any head; the uin always sits after it.
    FUZZ_CHECK(hex.substr(16, 8) == fuzz::kUinHex);
    FUZZ_CHECK(frameBodyLength(hexToBytes(hex)) * 2 + 40 == hex.size());
    ++frames;
    if (++steps > kRunBudget) throw Stop{};
  };
  how.pause = [&](int64_t ms) {
    FUZZ_CHECK(ms >= 0);
    pauses += ms;
    if (++steps > kRunBudget) throw Stop{};
  };
  how.battleOver = [] { return false; };
  bool whole = true;
  try {
    bound.run(how);
  } catch (const Stop&) {
    whole = false;
  }
  if (whole) {
    FUZZ_CHECK(frames == bound.frameCount());
    FUZZ_CHECK(pauses == bound.fixedPauseMs());
  } else {
    FUZZ_CHECK(frames <= bound.frameCount());
    FUZZ_CHECK(pauses <= bound.fixedPauseMs());
  }
  return 0;
}
