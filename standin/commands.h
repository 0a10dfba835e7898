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

inline constexpr const char* kCommandHelp =
    "close, quit, push HEX (a frame to every logged-in connection), scene [MAP], island-signup, "
    "contest-announce";

}  // namespace jc::standin
