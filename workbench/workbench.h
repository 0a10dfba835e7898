#pragma once
// The packet workbench: the packet list and its file, the sender, the editing commands, the
// sharing window and recording.

namespace jc {

struct Runtime;

inline constexpr const char* kShareForm = "封包共享";

// Declares the workbench's controls and the sharing window, and binds them.
void installWorkbench(Runtime& rt);

// Parts, each binding its own controls (declared by installWorkbench).
void installPacketFile(Runtime& rt);
void installSender(Runtime& rt);
void installEditing(Runtime& rt);
void installSharing(Runtime& rt);
void installRecording(Runtime& rt);

}  // namespace jc
