#pragma once
// Commands of the stand-in program's standard input, one a line.
#include <string>
#include <string_view>

#include "standin/standin.h"

namespace jc::standin {

struct CommandResult {
  std::string reply;  // one line for the terminal, without the newline
  bool quit = false;
};

// close | quit | push HEX | scene [MAP] | island-signup | contest-announce
CommandResult runCommand(StandIn& standIn, std::string_view line);

// One --cgi-reply (extra false) or --cgi-extra (extra true) option, "KEY=VALUE" with KEY
// "program" or "program?cmd=N". A reply given again for a key queues the next answer; an extra
// goes to the key's latest answer. False (nothing changed) without a KEY.
bool addCannedReply(Scenario& scenario, std::string_view keyValue, bool extra);

inline constexpr const char* kCommandHelp =
    "close, quit, push HEX (a frame to every logged-in connection), scene [MAP], island-signup, "
    "contest-announce";

}  // namespace jc::standin
