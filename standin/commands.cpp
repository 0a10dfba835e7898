#include "standin/commands.h"

#include <cctype>

#include "standin/quiz.h"

namespace jc::standin {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

bool addCannedReply(Scenario& scenario, std::string_view keyValue, bool extra) {
  // The '=' of "?cmd=N" belongs to the key.
  const std::size_t cmd = keyValue.find("?cmd=");
  const std::size_t eq = keyValue.find('=', cmd < keyValue.find('=') ? cmd + 5 : 0);
  if (eq == std::string_view::npos || eq == 0) return false;
  CgiReply& first = scenario.cgiReplies[std::string(keyValue.substr(0, eq))];
  if (!extra && !first.message.empty()) first.then.push_back({});
  CgiReply& r = first.then.empty() ? first : first.then.back();
  (extra ? r.extra : r.message) = std::string(keyValue.substr(eq + 1));
  return true;
}

CommandResult runCommand(StandIn& standIn, std::string_view line) {
  line = trim(line);
  const std::size_t space = line.find(' ');
  const std::string_view word = line.substr(0, space);
  const std::string_view arg = space == std::string_view::npos ? "" : trim(line.substr(space));
  if (word == "close" && arg.empty()) {
    standIn.closeConnections();
    return {"closed every game connection"};
  }
  if (word == "quit" && arg.empty()) return {"", true};
  if (word == "push") {
    // Whole bytes of hex only: anything else could not go out as the frame it names.
    std::string hex;
    for (char c : arg) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return {"push wants hex digits"};
      hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (hex.empty() || hex.size() % 2) return {"push wants an even number of hex digits"};
    standIn.pushFrame(hex);
    return {"pushed " + std::to_string(hex.size() / 2) + " bytes"};
  }
  if (word == "scene") {
    unsigned long map = 0;
    if (!arg.empty()) {
      const bool digits = arg.size() <= 5 && arg.find_first_not_of("0123456789") == std::string_view::npos;
      if (digits) map = std::stoul(std::string(arg));
      if (!digits || map < 1 || map > 65535) return {"scene wants a map number from 1 to 65535"};
    }
    standIn.pushScene(static_cast<std::uint16_t>(map));
    return {map ? "sent the scene of map " + std::to_string(map) : "sent the scene of each map"};
  }
  if (word == "island-signup" && arg.empty()) {
    standIn.pushFrame(quiz::islandSignUpFrame(standIn.scenario().uin));
    return {"pushed the island sign-up announcement"};
  }
  if (word == "contest-announce" && arg.empty()) {
    standIn.pushFrame(quiz::contestAnnounceFrame(standIn.scenario().uin));
    return {"pushed the contest announcement"};
  }
  if (line.empty()) return {};
  return {"unknown command: " + std::string(line) + " (" + kCommandHelp + ")"};
}

}  // namespace jc::standin
