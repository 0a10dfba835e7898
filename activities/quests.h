#pragma once
// The three quest catalogues of the weekly page. Each entry is a quest chain played blind as
// frames (head + uin + tail, a pause after each). Only a few scripts are built in; the others
// are captured game data a player supplies in the quest file of the data folder. Every script
// is checked against its entry's shape before anything is sent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/runtime.h"

namespace jc::act {

enum class Catalogue { Weekly, Side, MagicLog };

struct QuestStep {
  std::string head;  // 16 hex digits
  std::string tail;  // serial + body length + body
  int pauseMs = 0;
  bool operator==(const QuestStep&) const = default;
};
using QuestScript = std::vector<QuestStep>;

struct EntryShape {
  std::string text;
  int frames = 0;                   // 0: the entry has no script at all
  std::vector<std::string> quests;  // quest ids in the order started
  // Pauses: every frame `pauseMs`, or the entry's own rule (weekly 52), or as built in.
  int pauseMs = 0;
};

// The list's control, its button and the quest file's section name.
std::string_view catalogueList(Catalogue c);
std::string_view catalogueButton(Catalogue c);
int catalogueSize(Catalogue c);
EntryShape entryShape(Catalogue c, int index);

// The built-in script of an entry (weekly 0, 1, 51, 53; side 0; magic log 24).
std::optional<QuestScript> builtinScript(Catalogue c, int index);

// First difference between a script and its entry's shape; empty when it fits.
std::string shapeFault(Catalogue c, int index, const QuestScript& script);

// The quest file in the data folder ("任务脚本.ini"): sections "[list:index]", e.g.
// "[支线列表:1]", each holding the lines of a packet file as the workbench saves them.
inline constexpr std::string_view kQuestFileName = "任务脚本.ini";
struct FileScript {
  std::optional<QuestScript> script;  // empty when the section is absent
  std::string fault;                  // the section's first fault (unreadable row or shape)
};
FileScript scriptFromFile(Catalogue c, int index, const std::string& fileText);

// What the entry plays: built in, else from the quest file; a fault names the first difference.
FileScript scriptFor(Catalogue c, int index);

inline constexpr std::string_view kScriptMissing = "任务脚本数据缺失,未发送";

// Plays the entry with the catalogue's controls and status texts (GUI thread, in the click).
void runTaskScript(Catalogue c, int index);

void installQuests(Runtime& rt);

}  // namespace jc::act
