#pragma once
// Taps on the game connection: any number of listeners of every frame sent and received
// (the traffic inspector, recording into the packet list, rows that wait for a reply).
#include <functional>
#include <string_view>

namespace jc {

// Note: not a frame but a remark on the traffic (what the protocol guard found).
enum class Direction { Sent, Received, Note };

// Sent frames reach a tap on the sender's thread in wire order (also when the connection is
// closed and the frame is lost); received pieces on the GUI thread as they are read, before
// they are dispatched. A tap must be quick and must not send.
using FrameTap = std::function<void(Direction, std::string_view hex)>;
int addFrameTap(FrameTap tap);  // its id, for removeFrameTap
void removeFrameTap(int id);

// Called by the connection and the dispatcher.
void tapFrame(Direction direction, std::string_view hex);

// One listener of every web request as it ends (on the requesting thread): method, the URL
// as asked for (credentials included: the listener masks them), HTTP status or 0 without a
// reply.
using WebTap = std::function<void(std::string_view method, std::string_view url, int status)>;
void setWebTap(WebTap tap);
void tapWeb(std::string_view method, std::string_view url, int status);

}  // namespace jc
