#pragma once
// The server's answers about the player: log-in result, character information, online time,
// battle progress and map changes. Handlers run on the GUI thread with the chunk as hex text.
#include <string>

namespace jc {

struct Runtime;

// Window title: "岚朵王国霁川挂机助手  当前用户QQ[uin] 当前服务器[n] 地图： name （id）".
std::string mainTitle(const std::string& uin, const std::string& serverNo,
                      const std::string& mapName, const std::string& mapId);
// The name of map `mapId` in the game data's map list (first line holding "<id>:").
std::string mapNameOf(const std::string& mapId);

void handleLoginResult(const std::string& hex);
void handleCharacterInfo(const std::string& hex);
void handleOnlineTime(const std::string& hex);
void handleBattleState(const std::string& hex);
void handleMapChange(const std::string& hex);
// Sends the online-time request (timer `刷新时间`, and after log-in and character info).
void onlineTimeTick();

// Declares 人物名称/人物b/人物z, the timer 刷新时间 and, unless declared already, 全局回血;
// registers the handlers with the dispatcher and binds the timer.
void installPlayerStatus(Runtime& rt);

}  // namespace jc
