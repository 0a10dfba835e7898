#pragma once
// The player's settings, kept per QQ account: what he ticked, typed and chose in the main
// window, the tab he left each tab control on, and where and how large each window was. After
// log-in the account's profile is applied through the same writes and events a player's input
// makes; his later input is saved as it happens (at most once a second, on a thread of its
// own) and at exit. Nothing the server fills, no run state and no key goes in.
//
//   <base>/profiles/<QQ>.ini   the account's profile   (0600, written whole or not at all)
//   <base>/jcgj.ini            program-wide: the login window's server number
//
// <base> is --profile-dir, else $XDG_CONFIG_HOME/jcgj (~/.config/jcgj).
#include <string>

namespace jc {

struct Runtime;

inline constexpr int kProfileVersion = 1;

// Where profiles live; empty `dir` = the XDG folder. `enabled` false (--no-profile) neither
// reads nor writes anything.
void configureProfiles(const std::string& dir, bool enabled);
std::string profileBaseDir();
std::string profilePath(const std::string& qq);

// Declares 导出配置 and 导入配置 in 设置, listens to the player's input and window placement,
// applies the account's profile after log-in and writes what is pending at shutdown.
void installProfiles(Runtime& rt);

// Applies `qq`'s profile to the main window (GUI thread). Values that cannot be applied are
// skipped, the rest applies; pane 1 says how many were skipped. A file that cannot be read as
// a profile at all is kept as <QQ>.ini.bad. False when nothing could be read.
bool applyProfile(const std::string& qq);
// Writes the current account's profile now, on the calling thread (exit, tests).
void saveProfileNow();

// The whole profile as INI text of `path`, or read from it (applied at once and kept as the
// current account's).
bool exportProfile(const std::string& path);
bool importProfile(const std::string& path);

// The login window's server number, program-wide.
void applyProgramSettings();
void saveProgramSettings();

}  // namespace jc
