#pragma once
// Chat (by hand, repeated, and the periodic advert), teleport and the time freeze switch.
// sendChat and teleport may be called from any thread.
#include <optional>
#include <string>

namespace jc {

struct Runtime;

inline constexpr const char* kChatTooLong = "喊话内容过长(最多127字节)";

// Sends one chat frame on channel 0-3 and writes "发送消息完成!". A text over 127 UTF-8
// bytes cannot be carried by the frame's one-byte lengths: nothing is sent, the status
// line says kChatTooLong, and the result is false.
bool sendChat(const std::string& utf8Text, int channel = 0);

// The fixed advert of the timer `时钟1` (52 UTF-8 bytes).
const std::string& advertText();

inline constexpr const char* kNoCurrentMap = "尚未收到当前地图,暂时无法瞬移";
inline constexpr const char* kAdvertSwitch = "定时广告";  // 设置: send the periodic advert

// Moves the player to map `mapId`: variant '1', '2' or '3', or the map's own variant when
// none is given. Records the map left in previousMapHex. Sends nothing (false) for ids
// outside 0-65535, which do not fit the frame's 16-bit field, and while the server has not
// yet told the current map, which the frame carries as its start.
bool teleport(int mapId, std::optional<char> variant = std::nullopt);
// True once a log-in reply or map change has given the current map.
bool hasCurrentMap();

// Map ids of the quick teleport and the treasure teleport, by list index.
inline constexpr int kQuickMapIds[] = {59, 108, 109, 83, 42, 88, 305, 369};
inline constexpr int kTreasureMapIds[] = {126, 103, 42, 148};

// Declares the chat page, 时钟1, the teleport and time-freeze controls of the settings group,
// the quick teleport (高级选择夹3) and the treasure teleport group (高级选择夹5 / 挖宝), and
// binds their handlers.
void installChatTeleport(Runtime& rt);

}  // namespace jc
