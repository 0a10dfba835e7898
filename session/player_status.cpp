/*
 * Turns the server's replies about the player into session state and window text. Each handler
 * reads fixed hex positions from its chunk, first checks that the chunk is long enough, and
 * reports a short chunk to the protocol guard instead of reading it. The log-in handler starts a
 * chain by sending the character-info, online-time and backpack requests; character info in turn
 * requests online time and, on its first arrival, starts the loadAvatar hook. Battle results set
 * battleOver and call the heal hook chosen by the VIP flag; features fill that hook through
 * updateStatusHooks.
 */
#include "session/player_status.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "core/text.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/flags.h"
#include "session/protocol_guard.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "shell/stats_hook.h"

namespace jc {

namespace {

// Guards g_hooks; statusHooks hands out a copy so that hooks run without this lock held.
std::mutex g_hooksMutex;
StatusHooks g_hooks;

// The last digit each handler reads: the VIP digit, the last avatar id.
constexpr std::size_t kLoginReplyDigits = 244;
// Ids are read every 8 digits from 166; the ninth starts at 230 and spans 7 digits, ending at
// position 236.
constexpr std::size_t kCharacterInfoDigits = 236;

std::string hexToDecimal(std::string_view hex) { return convertRadix(hex, 16, 10); }

// Empty text gives 0; strtoll stops at the first non-digit, so "12ab" gives 12.
long long decimalValue(const std::string& text) {
  return text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10);
}

void setTimerPeriod(const std::string& timer, int ms) {
  Form& main = mainForm();
  if (!main.has(timer)) return;  // its feature is not part of this build
  main.update(timer, [ms](ControlState& s) { s.timerMs = ms; });
}

// Title and map record from the map's 4-digit hex id.
void showMap(const std::string& mapHex) {
  // The map record is stored before the title is built; the name is empty when the id is not in
  // the map list.
  MapPosition pos;
  pos.mapHex = mapHex;
  pos.mapId = hexToDecimal(mapHex);
  pos.mapName = mapNameOf(pos.mapId);
  sessionState().map.set(pos);
  const auto [uin, serverNo] = sessionState().session.read(
      [](const Session& s) { return std::pair(s.uin, s.serverNo); });
  mainForm().setTitle(mainTitle(uin, serverNo, pos.mapName, pos.mapId));
}

// Hides the main window first so only the message is left, then ends the process with code 0.
void refuseAndEnd(const std::string& message) {
  mainForm().setVisible(false);
  messageBox(message);
  shutdown(0);
}

void autoHealNow() {
  // Does nothing unless the auto-heal box is checked. A VIP player gets vipHeal and anyone else
  // coinHealAll; a hook left empty is skipped.
  if (!autoHeal) return;
  const bool vip = sessionState().session.read([](const Session& s) { return s.vip == 1; });
  // A copy taken under the lock, so the heal runs without g_hooksMutex held and may itself call
  // updateStatusHooks.
  const StatusHooks hooks = statusHooks();
  const auto& heal = vip ? hooks.vipHeal : hooks.coinHealAll;
  if (heal) heal();
}

}  // namespace

IslandProgress& islandProgress() {
  // A function-local static, built on first use and shared by every caller.
  static IslandProgress progress;
  return progress;
}

void updateStatusHooks(const std::function<void(StatusHooks&)>& change) {
  std::lock_guard lock(g_hooksMutex);
  change(g_hooks);
}

StatusHooks statusHooks() {
  std::lock_guard lock(g_hooksMutex);
  return g_hooks;
}

std::string mainTitle(const std::string& uin, const std::string& serverNo,
                      const std::string& mapName, const std::string& mapId) {
  return "岚朵王国霁川挂机助手  当前用户QQ[" + uin + "] 当前服务器[" + serverNo + "] 地图： " +
         mapName + " （" + mapId + "）";
}

std::string mapNameOf(const std::string& mapId) {
  const std::string list = sessionState().gameData.read([](const GameData& g) { return g.mapList; });
  // The name runs from "<id>:" to the next CR LF: the list "144:大剧院\r\n" with id 144 gives 大剧院.
  return textBetween(list, mapId + ":", "\r\n");
}

void onlineTimeTick() { sendFrame(onlineTimeFrame(currentUinHex())); }

// 0x00030001: 53 server(4) 57 map(4) 73 name GBK(28) ... 244 VIP digit; or a refusal text
void handleLoginResult(const std::string& hex) {
  // Refusal markers are searched anywhere in the chunk before the length check, so a short refusal
  // is still acted on; a full server only updates the status.
  if (hex.find(rx::kLoginTooOften) != std::string::npos) {
    refuseAndEnd("操作失败(进入服务武器次数过多)");
    return;
  }
  if (hex.find(rx::kServerFull) != std::string::npos) {
    setStatus("房间已满，正在重新尝试");
    return;
  }
  if (hex.find(rx::kNoSuchServer) != std::string::npos) {
    refuseAndEnd("操作失败(服务器出错)");
    return;
  }

  // A reply cut short would read the VIP digit and the server number from nowhere.
  if (hex.size() < kLoginReplyDigits) {
    setStatus("登录回复不完整,已忽略");
    protocolMismatch("登录回复只有" + std::to_string(hex.size()) + "位,读取需要" + std::to_string(kLoginReplyDigits) + "位");
    return;
  }
  // Any digit other than 0 at position 244 marks a VIP.
  const bool vip = hexField(hex, 244, 1) != "0";
  // Counted before the status says so: a listener tells this log-in from the same text
  // written again (start-up restores it after loading the question bank).
  sessionState().session.update([](Session& s) { ++s.logIns; });
  if (vip) {
    setStatus("登录成功-VIP用户");
  } else {
    setStatus("登录成功-非VIP用户");
    if (mainForm().has("全局回血")) mainForm().setSelected("全局回血", 2);  // 岚朵币回血
  }
  const std::string name = readGbkName(hexField(hex, 73, 28));
  const std::string serverNo = hexToDecimal(hexField(hex, 53, 4));
  sessionState().session.update([&](Session& s) {
    if (vip) s.vip = 1;
    s.playerName = name;
    s.serverNo = serverNo;
  });
  const std::string mapHex = hexField(hex, 57, 4);
  sessionState().previousMapHex.set(mapHex);
  // Each timer is retimed only if this build declares it: 时钟1 to one minute here, and 刷新时间 to 30
  // seconds below.
  setTimerPeriod("时钟1", 60000);
  showMap(mapHex);

  statrec::sessionEvent("登录");
  const std::string uin = currentUinHex();
  // Requests go out in this order: character info, online time, then the backpack twice with a 20
  // ms pause between.
  sendFrame(characterInfoFrame(uin));
  setTimerPeriod("刷新时间", 30000);
  onlineTimeTick();
  sendFrame(backpackFrame(uin));
  delayMs(20);
  sendFrame(backpackFrame(uin));
}

// 0x00030015: 61 name GBK(28) ... 154 岚朵贝(7) ... 166,174..230 avatar ids (7 each)
void handleCharacterInfo(const std::string& hex) {
  if (hex.size() < kCharacterInfoDigits) {  // too short for the fields below
    protocolMismatch("人物信息只有" + std::to_string(hex.size()) + "位,读取需要" + std::to_string(kCharacterInfoDigits) + "位");
    return;
  }
  Form& main = mainForm();
  // Seven hex digits from position 154: "00003E8" gives 1000.
  const std::string bei = hexToDecimal(hexField(hex, 154, 7));
  sessionState().session.update([&](Session& s) { s.beiBalance = bei; });
  main.setText("人物b", bei);
  statrec::balance("岚朵贝", decimalValue(bei));

  const std::string tail = sessionState().session.read([](const Session& s) { return s.angelUinTail; });
  const std::string reply =
      sanitizeUtf8(webRequest(runtime().config.gameWeb + "/cgi-bin/check_diamond?cmd=0" + tail));
  const std::string diamonds = textBetween(reply, "<balance>", "</");
  main.setText("人物z", diamonds);
  // The label shows whatever text came back, even an empty one, but only an all-digit balance is
  // recorded.
  if (!diamonds.empty() && diamonds.find_first_not_of("0123456789") == std::string::npos)
    statrec::balance("岚朵钻", decimalValue(diamonds));

  const std::string name = readGbkName(hexField(hex, 61, 28));
  main.setText("人物名称", name);

  std::array<std::string, 9> ids;
  // i = 1 reads positions 166 to 172 and i = 9 reads 230 to 236.
  for (std::size_t i = 1; i <= 9; ++i) ids[i - 1] = hexToDecimal(hexField(hex, 158 + 8 * i, 7));
  // The name is refreshed on every reply. The ids are stored and the avatar loaded only while
  // avatarLoaded is 0; it is tested and set within the same update call.
  const bool firstTime = sessionState().session.update([&](Session& s) {
    s.playerName = name;
    if (s.avatarLoaded != 0) return false;
    s.avatarLoaded = 1;
    s.avatarIds = ids;
    return true;
  });
  if (firstTime) {
    if (auto load = statusHooks().loadAvatar) startWorker(std::move(load));
  }
  onlineTimeTick();
}

// Online-time reply: serial 0, length 10, eight zero bytes, seconds online in the last 4 digits
void handleOnlineTime(const std::string& hex) {
  // At most the last four hex digits are read, and a shorter chunk is read whole. "0E10" is 3600
  // seconds, shown as 1小时0分.
  const std::size_t n = std::min<std::size_t>(hex.size(), 4);
  const long long seconds = decimalValue(hexToDecimal(std::string_view(hex).substr(hex.size() - n)));
  setStatus("在线时间:" + std::to_string(seconds / 3600) + "小时" +
                std::to_string(seconds % 3600 / 60) + "分",
            3);
}

// 0x000B0001/2/4 anywhere in the chunk; a result holds 03000200 (won) with experience at +20,
// level at +30 and experience still needed at +32, or 00000300010 (lost), or 01040 at 73 (escape)
void handleBattleState(const std::string& hex) {
  auto has = [&](std::string_view s) { return hex.find(s) != std::string::npos; };
  // A scene fight's frames come in the same read as its battle frames.
  auto sceneHas = [&](std::string_view s) {
    // An enter or start marker that comes with a scene marker, in this chunk or elsewhere in the
    // same delivery, belongs to a scene fight; it falls through to the result check instead of
    // being reported.
    return has(s) || currentDelivery().find(s) != std::string::npos;
  };
  // Counted for the guard's missing-reply check, before the scene filtering below.
  if (has(rx::kBattleEnter) || has(rx::kBattleStarted) || has(rx::kBattleResult)) ++battleReplies;
  if (has(rx::kBattleEnter) && !sceneHas(rx::kSceneEnter)) {
    setStatus("正在进入战斗", 2);
    return;
  }
  if (has(rx::kBattleStarted) && !sceneHas(rx::kSceneStarted)) {
    setStatus("进入战斗状态", 2);
    battleOver = false;
    return;
  }
  if (!has(rx::kBattleResult)) return;
  // When several markers are present, victory is checked first, then defeat, then escape.
  if (const std::size_t at = hex.find(rx::kVictory); at != std::string::npos) {
    // The last number read is 8 digits starting at p + 32 = at + 33, so the chunk must reach
    // position at + 40.
    if (hex.size() < at + 40) {  // the numbers after the marker are missing
      protocolMismatch("战斗结果只有" + std::to_string(hex.size()) + "位,读取需要" + std::to_string(at + 40) + "位");
      return;
    }
    // The heal hook is called before battleOver is set, so a loop waiting on battleOver resumes
    // only after the hook has returned.
    autoHealNow();
    setStatus("战斗胜利", 2);
    // find gives a 0-based index; adding 1 turns it into hexField's position. With the marker at
    // 100, p is 101: gained is read from 121 to 128, level from 131 to 132 and needed from 133 to
    // 140.
    const std::size_t p = at + 1;
    const std::string level = hexToDecimal(hexField(hex, p + 30, 2));
    const std::string gained = hexToDecimal(hexField(hex, p + 20, 8));
    const std::string needed = hexToDecimal(hexField(hex, p + 32, 8));
    setStatus("战斗胜利!本次战斗获得经验:" + gained + "┊当前等级:" + level + "┊距升级还有经验:" + needed);
    statrec::battleReport(statrec::Won, decimalValue(gained), decimalValue(level), decimalValue(needed));
    battleOver = true;
    return;
  }
  if (has(rx::kDefeat)) {
    setStatus("战斗失败", 2);
    setStatus("战斗失败了,请马上回血吧！");
    statrec::battleReport(statrec::Lost);
    autoHealNow();
    battleOver = true;
    return;
  }
  // An escape is matched only at a fixed position. It sets battleOver only when auto-heal is on;
  // otherwise the flag is left to the battle loop.
  if (hexField(hex, 73, 5) == rx::kEscape) {
    setStatus("宠物成功逃跑！");
    setStatus("宠物逃跑", 2);
    if (autoHeal) {
      autoHealNow();
      battleOver = true;
    }
  }
}

// 0x00030004: 53 map reached (4), "FFFF" when refused
void handleMapChange(const std::string& hex) {
  const std::string mapHex = hexField(hex, 53, 4);
  // "FFFF" means the move was refused, so the map, the title and the status are left as they were.
  if (mapHex == "FFFF") return;
  showMap(mapHex);
  if (hexToDecimal(mapHex) == "5000") {  // the mystery island
    // Arriving on the island switches the receive routes to island mode and restarts the quiz
    // count at zero.
    receiveRoutes().islandMode = true;
    islandProgress().right = 0;
    islandProgress().wrong = 0;
    if (mainForm().has("题目框")) mainForm().setText("题目框", "迷之岛题目    第0道");
  }
  setStatus("地图移动", 2);
}

void installPlayerStatus(Runtime& rt) {
  Form& main = rt.model.form(kMainForm);
  main.declare({
      {"人物信息", Kind::Group, pageName("高级选择夹1", "首页"), "人物信息"},
      {"人物名称标签", Kind::Label, "人物信息", "角色："},
      {"人物名称", Kind::Label, "人物信息"},
      {"人物b标签", Kind::Label, "人物信息", "岚朵贝："},
      {"人物b", Kind::Label, "人物信息"},
      {"人物z标签", Kind::Label, "人物信息", "岚朵钻："},
      {"人物z", Kind::Label, "人物信息"},
      {"刷新时间", Kind::Timer},
  });
  // The heal policy belongs to the battle commands; declared here when they are not built.
  if (!main.has("全局回血")) {
    // Declared only when absent, with VIP回血 selected by default.
    main.declare({
        {"全局回血标签", Kind::Label, "设置", "全局回血："},
        {"全局回血", Kind::Combo, "设置", "VIP回血", {"VIP回血", "医院回血", "岚朵币回血"}},
    });
    main.setSelected("全局回血", 0);
  }

  setReceiveHandler(ReceiveSlot::LoginResult, handleLoginResult);
  setReceiveHandler(ReceiveSlot::CharacterInfo, handleCharacterInfo);
  setReceiveHandler(ReceiveSlot::OnlineTime, handleOnlineTime);
  setReceiveHandler(ReceiveSlot::BattleState, handleBattleState);
  setReceiveHandler(ReceiveSlot::MapChange, handleMapChange);
  // The tick only sends the request; the reply comes back through handleOnlineTime.
  rt.events.on(kMainForm, "刷新时间", EventKind::Tick, [](const Event&) { onlineTimeTick(); });
}

}  // namespace jc
