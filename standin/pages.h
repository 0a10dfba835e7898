#pragma once
// Texts the stand-in's HTTP services answer with.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "standin/standin.h"

namespace jc::standin::pages {

// The maker's site, all in GBK. With malformed set each text lacks what the client looks for.
std::string announcement(const Scenario& s, bool malformed);
std::string updateNotes(bool second, bool malformed);
std::string shareIndex(const std::string& siteBase, bool malformed);
std::string packetFile(int number, bool malformed);  // empty: no such file
inline constexpr int kPacketFiles = 3;
// A shared list whose file is gone: answered with an empty body.
inline constexpr const char* kLostPacketFile = "/fb/gone.ini";

// UTF-8 pages.
std::string gamePage();
std::string qqLoginPage(const Scenario& s, const std::string& submitTarget);
std::string qqLoginError();

// CGI reply: XML with the player's message in a CDATA section; extra elements go before it.
std::string cgiReply(std::string_view message, std::string_view extra, int result, bool malformed);

std::string urlEncode(std::string_view text);

}  // namespace jc::standin::pages

namespace jc::standin {
// A small PNG picture whose pattern depends on the seed (at least a few hundred bytes).
std::string makePng(std::string_view seed, int size = 32);

// Avatar layers "/res/avatar/<layer>/<id>_big.png": square RGBA pictures, transparent except
// for a column band and a row band of kAvatarBand pixels at offset kAvatarBand * (layer - 1).
inline constexpr int kAvatarBand = 4;
inline constexpr int kAvatarSize = 9 * kAvatarBand;
inline constexpr std::array<std::uint32_t, 9> kAvatarLayerColours{
    0xE02020, 0x20A020, 0x2040E0, 0xE0C000, 0xC020C0, 0x00B0B0, 0xF08000, 0x804000, 0x606060};
// The layer 1-9 of an avatar path with the scenario's id for it; -1 for another id; 0 for a
// path that is not an avatar layer.
int avatarLayer(std::string_view path, const Scenario& s);
std::string avatarLayerPng(int layer);
}  // namespace jc::standin
