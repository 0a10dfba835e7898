#pragma once
// Packet frames of the session core: the templates as data, their builders, and the codes
// the receive side looks for.
//
// Wire layout (hex digits, 1-based):
//   1-4 "9527" | 5-8 aux | 9-16 command | 17-24 uin | 25-32 serial | 33-40 body length | 41- body
// A frame to send is head (digits 1-16) + uinHex + serial + body length + body.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace jc {

enum class FrameKind {
  Login,
  Teleport,
  CharacterInfo,
  OnlineTime,
  TimeFreezeOn,
  TimeFreezeOff,
  Chat,
  AdvertChannel0,
  AdvertChannel1,
  Backpack,
};

struct FrameTemplate {
  FrameKind kind;
  std::string_view name;        // name in the packet list; empty when it has none
  std::string_view head;        // 16 digits
  std::string_view serial;      // 8 digits, sent as given
  std::string_view bodyLength;  // 8 digits, or kComputedLength
};

// Body length marker: the builder writes the body's byte count instead.
inline constexpr std::string_view kComputedLength = "computed";

inline constexpr std::array<FrameTemplate, 10> kFrameTemplates{{
    {FrameKind::Login, "", "9527000000030001", "00000000", "00000042"},
    {FrameKind::Teleport, "地图瞬移", "9527000000030004", "00000000", "0000000A"},
    {FrameKind::CharacterInfo, "", "9527000000030015", "0000001C", "00000004"},
    {FrameKind::OnlineTime, "刷新在线时间", "9527000000030033", "00000000", "00000000"},
    {FrameKind::TimeFreezeOn, "进入静止", "952700000003008D", "0000002F", "00000002"},
    {FrameKind::TimeFreezeOff, "停止静止", "952700000003008D", "0000002F", "00000002"},
    {FrameKind::Chat, "开始喊话", "9527000000032457", "0000002D", kComputedLength},
    {FrameKind::AdvertChannel0, "", "9527000000032457", "00000196", kComputedLength},
    {FrameKind::AdvertChannel1, "", "9527000000032457", "00001196", kComputedLength},
    {FrameKind::Backpack, "打开背包", "95270000000B0069", "00000000", "00000004"},
}};

const FrameTemplate& frameTemplate(FrameKind kind);

// head + uinHex + serial + bodyLength + body, nothing checked.
std::string buildFrame(std::string_view head, std::string_view uinHex, std::string_view serialHex,
                       std::string_view bodyLengthHex, std::string_view body);
// The template's head, serial and length (or the body's byte count when computed).
std::string buildFrame(FrameKind kind, std::string_view uinHex, std::string_view body);

// The frame's uin field: decimal uin to 8 hex digits ("3000000000" -> "B2D05E00").
std::string uinField(std::string_view decimalUin);

// Body: server number (4 digits) + angelKeyHex; body length stays 0x42 whatever the key's size.
std::string loginFrame(std::string_view uinHex, int serverNo, std::string_view angelKeyHex);

// Variant digit of a teleport to `mapId` when the caller gives none: '2', '3' or '1'.
char teleportVariant(int mapId);
// current map (4 digits) + target map (4 digits) + "00000000000" + variant digit.
std::string teleportBody(std::string_view currentMapHex, int targetMapId, char variant);
std::string teleportFrame(std::string_view uinHex, std::string_view currentMapHex, int targetMapId,
                          char variant);

// Body is the uin field once more.
std::string characterInfoFrame(std::string_view uinHex);
std::string onlineTimeFrame(std::string_view uinHex);
// "0801" freezes, "0800" releases.
std::string timeFreezeFrame(std::string_view uinHex, bool freeze);
// "00000000": the first backpack page.
std::string backpackFrame(std::string_view uinHex);

// Protocol-buffers body: 08 <channel> 12 <n> <n UTF-8 bytes>.
// Both length fields of the frame are single bytes, so a text over 127 bytes (or a channel
// that is not one decimal digit) cannot be encoded: the result is empty and the caller
// refuses the message with a status text instead of sending a corrupt frame.
inline constexpr std::size_t kMaxChatBytes = 127;
std::string chatBody(std::string_view utf8Text, int channel);
std::string chatFrame(std::string_view uinHex, std::string_view utf8Text, int channel,
                      FrameKind kind = FrameKind::Chat);

// The one guard for fields spliced into a frame to send: exactly `width` hex digits (either
// case); width 0 takes any non-empty run of hex digits.
bool isHexField(std::string_view value, std::size_t width);
// What is wrong with a frame tail (serial 8 + body length 8 + body) whose body does not fill
// its length field; empty when it fits. A frame that lies about its length misframes every
// frame after it on the connection.
std::string frameLengthFault(std::string_view tail);

// Receive side. Short codes are digits 12-16 of a received frame.
namespace rx {
inline constexpr std::string_view kWrapper = "10002";        // carries a log-in reply from digit 57
inline constexpr std::string_view kLoginReply = "30001";
inline constexpr std::string_view kCharacterInfo = "30015";
inline constexpr std::string_view kMapChange = "30004";
inline constexpr std::string_view kPetBag = "B0069";
inline constexpr std::string_view kStoragePage = "B0067";
inline constexpr std::string_view kStoragePet = "B0012";
inline constexpr std::string_view kPetB000D = "B000D";

// Digits 25-56 of the online-time reply: serial 0, length 10, eight zero bytes.
inline constexpr std::string_view kOnlineTimeMarker = "000000000000000A0000000000000000";
// Digits 9-16: the guess-picture contest starts in one minute.
inline constexpr std::string_view kContestAnnounce = "000320E9";

inline constexpr std::string_view kBattleAny = "95270000000B000";
inline constexpr std::string_view kBattleEnter = "95270000000B0001";
inline constexpr std::string_view kBattleStarted = "95270000000B0002";
inline constexpr std::string_view kBattleResult = "95270000000B0004";
inline constexpr std::string_view kSceneEnter = "95270000000F0001";
inline constexpr std::string_view kSceneStarted = "95270000000F0002";
inline constexpr std::string_view kSceneMonsters = "95270000000F0004";
inline constexpr std::string_view kIslandAnnounce = "9527000000030024";

inline constexpr std::string_view kVictory = "03000200";
inline constexpr std::string_view kDefeat = "00000300010";
inline constexpr std::string_view kEscape = "01040";  // digits 73-77 of a battle result

// GBK hex of texts found in replies.
inline constexpr std::string_view kLoginTooOften = "C4E3B5C4B5C7C2BCB4CECAFDCCABB9FDC6B5B7B1";  // 你的登录次数太过频繁
inline constexpr std::string_view kServerFull = "D2D1C2FA";                                  // 已满
inline constexpr std::string_view kNoSuchServer = "B7FECEF1C6F7B2BBB4E6D4DA";                // 服务器不存在
inline constexpr std::string_view kBagRequestFailed = "1CC7EBC7F3CAA7B0DCA3A1";  // length byte + 请求失败！
inline constexpr std::string_view kIslandSignUp =                              // 进行的谜之岛游戏开始报名，…
    "BDF8D0D0B5C4C3D5D6AEB5BAD3CECFB7BFAACABCB1A8C3FBA3ACC7EBB4F3BCD2C7B0CDF9C4A7B7A8D1A7D4BA"
    "B5CFC0BCB4A6B1A8C3FBA3A1";
}  // namespace rx

// Digits pos1 .. pos1+len-1 (1-based); shorter or empty past the end.
std::string hexField(std::string_view frame, std::size_t pos1, std::size_t len);
// Digits 9-16.
std::string commandOf(std::string_view frameHex);
// Digits 12-16, e.g. "B0069".
std::string shortCode(std::string_view frameHex);
// head + uinHex + eleven zeros: a frame with zero serial searched for anywhere in a chunk.
std::string headWithUin(std::string_view head, std::string_view uinHex);
// Hex of the text's GBK bytes, for searching received frames.
std::string gbkHex(std::string_view utf8Text);
// GBK text in hex, up to its first zero byte, as UTF-8.
std::string readGbkName(std::string_view hex);

}  // namespace jc
