// The quest file (任务脚本.ini in the data folder), any bytes, read when an entry of any
// catalogue is started. What goes out is the built-in script, or the file's section when it
// fits the entry's shape, frame by frame with its pauses; anything else sends nothing and says
// why. A fitting script written back as a section reads back the same.
#include <filesystem>
#include <fstream>

#include "activities/quests.h"
#include "app/features.h"
#include "core/text.h"
#include "program.h"
#include "session/connection.h"
#include "support.h"

namespace {

using namespace jc;
using namespace jc::act;

std::vector<std::string> g_sent;
std::vector<int64_t> g_pauses;

std::string section(Catalogue c, int index, const QuestScript& script) {
  std::string text = "[" + std::string(catalogueList(c)) + ":" + std::to_string(index) + "]\r\n";
  for (const QuestStep& s : script) text += s.head + "00ABCDEF" + s.tail + "," + std::to_string(s.pauseMs) + "\r\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  runtime().config.dataDir = fuzz::scratchDir();
  declareFeatures(runtime(), true);
  setSendObserver([](std::string_view hex) { g_sent.emplace_back(hex); });
  jc::clock().setPauseObserver([](int64_t ms) { g_pauses.push_back(ms); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const auto c = Catalogue(in.byte() % 3);
  const int index = int(in.byte() % (catalogueSize(c) + 1)) - 1;  // -1: nothing chosen
  const std::string_view bytes = in.rest();
  {
    std::ofstream out(fuzz::scratchDir() + "/" + std::string(kQuestFileName), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }

  fuzz::logIn();
  g_sent.clear();
  g_pauses.clear();
  mainForm().setSelected(std::string(catalogueList(c)), index);
  runtime().events.dispatch({kMainForm, std::string(catalogueButton(c)), EventKind::Click});
  FUZZ_CHECK(mainForm().enabled(std::string(catalogueButton(c))));

  const std::optional<QuestScript> builtin = index >= 0 ? builtinScript(c, index) : std::nullopt;
  const FileScript fromFile = index >= 0 ? scriptFromFile(c, index, gbkToUtf8(bytes)) : FileScript{};
  const QuestScript* played = builtin ? &*builtin : fromFile.fault.empty() && fromFile.script ? &*fromFile.script : nullptr;
  if (!played || played->empty()) {
    FUZZ_CHECK(g_sent.empty() && g_pauses.empty());
    const std::string text = index >= 0 ? entryShape(c, index).text : "";
    FUZZ_CHECK(fuzz::status() == (fromFile.fault.empty() ? text + std::string(kScriptMissing)
                                                         : text + "任务脚本不符,未发送:" + fromFile.fault));
    return 0;
  }

  // What went out fits the entry, frame by frame, with the script's own pauses.
  FUZZ_CHECK(shapeFault(c, index, *played).empty());
  FUZZ_CHECK(int(played->size()) == entryShape(c, index).frames && g_sent.size() == played->size());
  std::vector<int64_t> pauses;
  for (std::size_t i = 0; i < played->size(); ++i) {
    const QuestStep& s = (*played)[i];
    FUZZ_CHECK(g_sent[i] == s.head + fuzz::kUinHex + s.tail);
    if (s.pauseMs > 0) pauses.push_back(s.pauseMs);
  }
  FUZZ_CHECK(g_pauses == pauses);
  FUZZ_CHECK(fuzz::status() == entryShape(c, index).text + "任务已经完成");

  const FileScript again = scriptFromFile(c, index, section(c, index, *played));
  FUZZ_CHECK(again.fault.empty() && again.script == *played);
  return 0;
}
