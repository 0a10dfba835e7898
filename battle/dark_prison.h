#pragma once
// The dark prison (暗黑囚笼): a few floors fought on the GUI thread, without the battle lock
// or a stop button, each floor's result handed in on the web.
namespace jc {

struct Runtime;

inline constexpr const char* kTooManyFloors = "每天最大5次,你输入错误,请重新输入。";
// A floor whose battle id would not fit its one-byte field (floors 1-209).
inline constexpr const char* kFloorOutOfRange = "层数超出范围(1-209层),请重新输入。";

// Declares the dark prison's group on the page "冒险章程" of 高级选择夹3 and binds it.
void installDarkPrison(Runtime& rt);

}  // namespace jc
