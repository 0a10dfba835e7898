#pragma once
// The traffic inspector window "封包监视": every frame and web request in order, filtered by
// direction and command, ticked rows copied into the packet list.
namespace jc {

struct Runtime;

inline constexpr const char* kInspectorForm = "封包监视";
inline constexpr const char* kInspectorList = "监视列表";

// Starts the traffic record, declares the window and the 常用操作 button that opens it.
void installInspector(Runtime& rt);

// Appends what arrived since the last call to the open window (its timer calls it).
void refreshInspector();

}  // namespace jc
