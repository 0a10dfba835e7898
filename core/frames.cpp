/*
 * Builds outgoing frames as hex text from the rows of kFrameTemplates, and reads fields out of
 * received hex frames. Each typed builder makes a body and passes it to buildFrame(kind, ...).
 * That overload looks up the template and supplies its head, its serial, and either the fixed or
 * the computed body length. isHexField and frameLengthFault check spliced fields and frame tails.
 * The receive helpers take 1-based digit ranges, as the header's layout numbers them.
 */
#include "core/frames.h"

#include <algorithm>

#include "core/codec.h"
#include "core/text.h"

namespace jc {

namespace {

std::string decimalToHex(long long value, std::size_t width) {
  // Decimal text is converted to base 16 by convertRadix, then brought to `width` digits by
  // padZeros.
  return padZeros(convertRadix(std::to_string(value), 10, 16), width);
}

}  // namespace

const FrameTemplate& frameTemplate(FrameKind kind) {
  const auto it = std::find_if(kFrameTemplates.begin(), kFrameTemplates.end(),
                               [kind](const FrameTemplate& t) { return t.kind == kind; });
  // A linear search over the ten rows.
  return *it;  // every FrameKind has exactly one row
}

std::string buildFrame(std::string_view head, std::string_view uinHex, std::string_view serialHex,
                       std::string_view bodyLengthHex, std::string_view body) {
  std::string out;
  // One allocation for the whole frame.
  out.reserve(head.size() + uinHex.size() + serialHex.size() + bodyLengthHex.size() + body.size());
  out.append(head).append(uinHex).append(serialHex).append(bodyLengthHex).append(body);
  return out;
}

std::string buildFrame(FrameKind kind, std::string_view uinHex, std::string_view body) {
  const FrameTemplate& t = frameTemplate(kind);
  // The body is hex text, so its byte count is half its digit count. Example: a 12-digit chat body
  // gives the length "00000006".
  if (t.bodyLength == kComputedLength) {
    return buildFrame(t.head, uinHex, t.serial, decimalToHex(static_cast<long long>(body.size() / 2), 8),
                      body);
  }
  // A fixed length is sent as the template states, whatever the body's real size.
  return buildFrame(t.head, uinHex, t.serial, t.bodyLength, body);
}

std::string uinField(std::string_view decimalUin) {
  return padZeros(convertRadix(decimalUin, 10, 16), 8);
}

std::string loginFrame(std::string_view uinHex, int serverNo, std::string_view angelKeyHex) {
  // The server number comes first as four hex digits. Example: server 12 gives "000C".
  std::string body = decimalToHex(serverNo, 4);
  body.append(angelKeyHex);
  return buildFrame(FrameKind::Login, uinHex, body);
}

char teleportVariant(int mapId) {
  constexpr int kVariant2[] = {1, 10, 13, 22, 102, 119, 139, 214, 232, 240, 241, 242, 347};
  // 26 is tested first and is not in the variant-2 list, so it always yields '3'.
  if (mapId == 26) return '3';
  if (std::find(std::begin(kVariant2), std::end(kVariant2), mapId) != std::end(kVariant2)) return '2';
  return '1';
}

std::string teleportBody(std::string_view currentMapHex, int targetMapId, char variant) {
  std::string body(currentMapHex);
  // Example: current map "0090" and target 144 give "0090" "0090" "00000000000" "1". That is 20
  // digits, or 10 bytes, the fixed length in the teleport template.
  body.append(decimalToHex(targetMapId, 4)).append("00000000000").push_back(variant);
  return body;
}

std::string teleportFrame(std::string_view uinHex, std::string_view currentMapHex, int targetMapId,
                          char variant) {
  return buildFrame(FrameKind::Teleport, uinHex, teleportBody(currentMapHex, targetMapId, variant));
}

std::string characterInfoFrame(std::string_view uinHex) {
  // The uin field doubles as the body. With an 8-digit uinHex it fills the template's fixed length
  // of 4 bytes.
  return buildFrame(FrameKind::CharacterInfo, uinHex, uinHex);
}

std::string onlineTimeFrame(std::string_view uinHex) {
  return buildFrame(FrameKind::OnlineTime, uinHex, "");
}

std::string timeFreezeFrame(std::string_view uinHex, bool freeze) {
  // Both templates share head and serial and differ only in the body.
  return freeze ? buildFrame(FrameKind::TimeFreezeOn, uinHex, "0801")
                : buildFrame(FrameKind::TimeFreezeOff, uinHex, "0800");
}

std::string backpackFrame(std::string_view uinHex) {
  return buildFrame(FrameKind::Backpack, uinHex, "00000000");
}

std::string chatBody(std::string_view utf8Text, int channel) {
  // A text over 127 bytes no longer fits one length byte. An empty text is allowed and still gives
  // a non-empty body.
  if (utf8Text.size() > kMaxChatBytes || channel < 0 || channel > 9) return {};
  std::string body = "080";
  body.push_back(static_cast<char>('0' + channel));
  // Example: the text "hi" on channel 1 gives "0801" + "12" + "02" + "6869".
  body.append("12").append(decimalToHex(static_cast<long long>(utf8Text.size()), 2));
  body.append(bytesToHex(utf8Text));
  return body;
}

std::string chatFrame(std::string_view uinHex, std::string_view utf8Text, int channel,
                      FrameKind kind) {
  const std::string body = chatBody(utf8Text, channel);
  // An empty body means chatBody refused the text or the channel; an empty text never causes it.
  if (body.empty()) return {};
  return buildFrame(kind, uinHex, body);
}

bool isHexField(std::string_view value, std::size_t width) {
  if (value.empty() || (width > 0 && value.size() != width)) return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

std::string frameLengthFault(std::string_view tail) {
  if (tail.size() < 16) return "frame tail shorter than serial and length";
  if (!isHexField(tail, 0)) return "frame tail is not hex";
  // The length field is digits 9-16 of the tail, parsed as hex. The whole tail was checked as hex
  // first, so stoul sees only hex digits.
  const std::size_t declared = std::stoul(std::string(tail.substr(8, 8)), nullptr, 16);
  if (tail.size() % 2 != 0) return "odd number of hex digits in the frame tail";
  // Example: the tail "00000000" "00000002" "0801" has 20 digits, a 2-byte body, which matches its
  // length field.
  const std::size_t body = (tail.size() - 16) / 2;
  if (body != declared)
    return "frame body is " + std::to_string(body) + " bytes, its length field says " + std::to_string(declared);
  return {};
}

std::string hexField(std::string_view frame, std::size_t pos1, std::size_t len) {
  // A pos1 past the end gives an empty result. A range that runs past the end is clipped by
  // substr.
  if (pos1 == 0 || pos1 > frame.size()) return {};
  return std::string(frame.substr(pos1 - 1, len));
}

std::string commandOf(std::string_view frameHex) { return hexField(frameHex, 9, 8); }

std::string shortCode(std::string_view frameHex) { return hexField(frameHex, 12, 5); }

std::string headWithUin(std::string_view head, std::string_view uinHex) {
  std::string out(head);
  // The eleven zeros cover the 8-digit serial and the first three digits of the body length.
  out.append(uinHex).append("00000000000");
  return out;
}

std::string gbkHex(std::string_view utf8Text) { return bytesToHex(utf8ToGbkBytes(utf8Text)); }

std::string readGbkName(std::string_view hex) {
  std::string bytes = hexToBytes(hex);
  const std::size_t zero = bytes.find('\0');
  // Bytes from the first zero byte on are dropped before conversion, so the zero padding of a
  // fixed-width name never reaches the text.
  if (zero != std::string::npos) bytes.resize(zero);
  return gbkToUtf8(bytes);
}

}  // namespace jc
