#pragma once
// The character's avatar in the main window (the animation box).
#include <string>
#include <string_view>

namespace jc {

struct Runtime;

inline constexpr const char* kAvatarBox = "动画框";

// "/res/avatar/<layer>/<id>_big.png" on the resource server.
std::string avatarLayerPath(int layer, std::string_view id);

// Downloads the nine layers named by the session's avatar ids, draws them into the animation
// box, releases ids and pictures, hides the backpack window, teleports to map 144, waits a
// second and asks for the backpack page. Runs on a worker, once per run (the character
// information handler starts it).
void loadAvatar();

// Declares the animation box in 人物信息 and hands the loader to the character information
// handler.
void installAvatar(Runtime& rt);

}  // namespace jc
