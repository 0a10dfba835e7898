#pragma once
// Proxy levelling: pet proxy (宠物代刷) runs one long script until stopped; super proxy
// (超级代刷) runs its phases of a set number of battles each.
namespace jc {

struct Runtime;

// Form of the pet-proxy help window.
inline constexpr const char* kProxyHelpForm = "宠物代刷说明";

// Declares the pages "宠物代刷" and "超级代刷" of 高级选择夹2 and the help window, and binds
// them.
void installProxyLevelling(Runtime& rt);

}  // namespace jc
