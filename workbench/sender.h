#pragma once
// The packet sender: replays the packet list, passes × rows, on a worker of its own. Frames go
// out as the rows hold them; web rows become requests to the game's web servers; rows between
// "开始循环N" and "结束循环" repeat inside a pass; "等待回复" rows pause it until a reply
// arrives (workbench/reply_wait.h). No battle lock is taken.
#include <string>
#include <string_view>

namespace jc {

// The click on `开始发送封包` (GUI thread): refuses an empty list ("无封包"), a malformed wait
// row, and a list that uses "使用技能" while the chosen skill is not four hex digits; otherwise
// switches the controls to running here, before the worker starts, so a second click finds
// them off.
void startPacketSender();

// The worker's body, with the skill code read at the click.
void runPacketSender(const std::string& skillCode);

inline constexpr const char* kSenderLostConnection = "与服务器的连接已断开,发送封包已经停止";

// What a web row asks for below its server's address: the directory ("/cgi-bin/" for
// "网页代码" rows, "/fcgi-bin/" for "网页最新代码" rows), the row's text after its prefix (at
// most 999 GBK bytes, whole characters), the credential tail of the session record, and every
// non-ASCII character as its GBK bytes percent-escaped.
std::string webRowTarget(std::string_view text, bool latest, bool innerLoop);

}  // namespace jc
