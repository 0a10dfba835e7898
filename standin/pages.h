#pragma once
// Texts the stand-in's HTTP services answer with.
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
}  // namespace jc::standin
