/*
 * Declares the main form's chat, advert, teleport and time-freeze controls and binds their events.
 * Handlers build frames from the current player and map, read from session state, and send them
 * through sendChat and teleport; teleport also records the map it leaves. Button captions act as
 * the on/off flags of the repeat-send loops, which run on workers. A shared set of pending texts
 * merges the two events one edit raises into a single delayed map search.
 */
#include "session/chat_teleport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <set>

#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "session/connection.h"
#include "shell/runtime.h"

namespace jc {

namespace {

// The selected index is sent as the channel number, so this order sets the channel values 0..3.
const std::vector<std::string> kChannels = {"附近喊话", "房间喊话", "世界喊话", "私聊喊话"};

// Growth of the advert timer's period after each advert.
constexpr int kAdvertGrowthMs = 600000;
constexpr int kRepeatChatMs = 3500;
// A search waits 1.9 s after the edit, then uses whatever text the box holds by then.
constexpr int kMapSearchDelayMs = 1900;

int channelOf(const Form& main, const std::string& combo) {
  const int sel = main.selected(combo);
  // With nothing selected, the first channel (0) is used.
  return sel < 0 ? 0 : sel;
}

// Repeat loop of message n (1 or 2): each click starts a worker; the one that turns the
// caption to the stop text sends every 3.5 s until a later click turns it back.
void repeatChat(int n) {
  // n=1 pairs with 自动喊话2 as the other loop and with combo 喊话_fs. n=2 pairs with 自动喊话1 and 喊话_fs1.
  const std::string k = std::to_string(n);
  const std::string other = "自动喊话" + std::to_string(3 - n);
  const std::string button = "自动喊话" + k;
  const std::string startText = "自动发送消息" + k;
  const std::string stopText = "停止发送消息" + k;
  const std::string content = "喊话" + k + "内容";
  const std::string combo = n == 1 ? "喊话_fs" : "喊话_fs1";
  Form& main = mainForm();
  // Strings are captured by copy. The form is captured by reference, because the worker outlives
  // this call.
  startWorker([&main, other, button, startText, stopText, content, combo] {
    main.setEnabled(other, false);
    // The click that finds the start text makes its worker loop. A click that finds the stop text
    // switches it back, so its own worker skips the loop, and the looping worker sees the change
    // after its current pause.
    main.update(button, [&](ControlState& s) {
      if (s.text == startText)
        s.text = stopText;
      else if (s.text == stopText)
        s.text = startText;
    });
    // Text and channel are read again on each pass, so an edit applies to the next send.
    while (main.text(button) == stopText) {
      sendChat(main.text(content), channelOf(main, combo));
      delayMs(kRepeatChatMs);
      // The stopping click's worker disabled the other button first, so the looping worker turns
      // it back on here before it exits.
      if (main.text(button) == startText) main.setEnabled(other, true);
    }
  });
}

std::string currentMapHex() {
  return sessionState().map.read([](const MapPosition& m) { return m.mapHex; });
}

// Exactly four hex digits is the 2-byte map field that teleport frames need.
bool isMapHex(const std::string& hex) {
  return hex.size() == 4 &&
         std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The switch is read on every tick, so turning it off stops adverts without stopping the timer.
void advertTick() {
  if (!mainForm().checked(kAdvertSwitch)) return;  // the player turned the advert off
  const std::string uin = currentUinHex();
  sendFrame(chatFrame(uin, advertText(), 0, FrameKind::AdvertChannel0));
  sendFrame(chatFrame(uin, advertText(), 1, FrameKind::AdvertChannel1));
  // Each advert adds 10 minutes to the period, so after three adverts the timer waits 30 minutes
  // longer than at the start.
  mainForm().update("时钟1", [](ControlState& s) { s.timerMs += kAdvertGrowthMs; });
}

void teleportButton() {
  Form& main = mainForm();
  // The button is turned back on at the end along every branch, so a click that fails a check does
  // not leave it disabled.
  main.setEnabled("瞬移", false);
  const std::string text = main.text("瞬移地图");
  if (currentUinHex().empty()) {
    setStatus("对不起,你尚未进入游戏,请进入游戏后操作");
  } else if (text.empty()) {
    setStatus("请输入编号后,再继续操作");
  } else {
    // Read like every other number box: " 144:大剧院" and "+59:…" are maps 144 and 59.
    const int id = leadingInt(text);
    if (id < 0 || id > 0xFFFF) {
      setStatus("地图编号无效,请重新输入");
    } else if (!hasCurrentMap()) {
      setStatus(kNoCurrentMap);
    } else if (text.find("[旧]") != std::string::npos) {
      // Entries marked [旧] force a variant: '2' for map 26 and '1' for any other. Unmarked entries
      // take teleport's default.
      teleport(id, id == 26 ? '2' : '1');
    } else {
      teleport(id);
    }
  }
  main.setEnabled("瞬移", true);
}

// Texts whose search is waiting out its pause. A typed key gives a change and then a key
// release, and both ask for a search: one edit starts one search.
struct PendingSearches {
  std::mutex mutex;
  std::set<std::string> texts;
};
PendingSearches& pendingSearches() {
  // A function-local static is created once, even when first used from several threads.
  static PendingSearches p;
  return p;
}

// After a key release or an edit of 瞬移地图 (text typed through an input method arrives with
// no key release): wait, then select the first map whose line holds the text.
void mapSearch() {
  Form& main = mainForm();
  const std::string typed = main.text("瞬移地图");
  if (typed.empty()) return;
  PendingSearches& pending = pendingSearches();
  {
    std::lock_guard lock(pending.mutex);
    // If the same text is already waiting, this call returns. The change event and key release of
    // one edit therefore start only one search.
    if (!pending.texts.insert(typed).second) return;
  }
  // The wait happens outside the lock, so other edits can register their own searches in the
  // meantime.
  delayMs(kMapSearchDelayMs);
  {
    std::lock_guard lock(pending.mutex);
    pending.texts.erase(typed);
  }
  // The control is read again after the wait. The first item containing the current text is
  // selected, and no match leaves the selection as it was.
  const ControlState s = main.get("瞬移地图");
  if (s.text.empty()) return;
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    if (s.items[i].find(s.text) != std::string::npos) {
      main.setSelected("瞬移地图", int(i));
      return;
    }
  }
}

template <std::size_t N>
void teleportToListed(const std::string& combo, const int (&ids)[N]) {
  const int sel = mainForm().selected(combo);
  // The selection indexes the id array. No selection or an index past the array sends nothing.
  if (sel >= 0 && sel < int(N)) teleport(ids[sel]);
}

void timeFreezeClick() {
  // The checkbox state read here is the one after the click, and the frame carries that on/off
  // value.
  const bool on = mainForm().checked("定格");
  sendFrame(timeFreezeFrame(currentUinHex(), on));
  setStatus(on ? "成功开启时间定格哦！开启后将不占用在线时间哦！"
               : "你已经关闭时间定格功能,关闭后在线时间会减少哦！");
}

}  // namespace

const std::string& advertText() {
  static const std::string text = "欢迎使用霁川挂机助手!官网:example.net/jc";
  return text;
}

// An empty frame from chatFrame is taken to mean the text is too long, and nothing is sent.
bool sendChat(const std::string& utf8Text, int channel) {
  const std::string frame = chatFrame(currentUinHex(), utf8Text, channel);
  if (frame.empty()) {
    setStatus(kChatTooLong);
    return false;
  }
  sendFrame(frame);
  setStatus("发送消息完成!");
  return true;
}

bool hasCurrentMap() { return isMapHex(currentMapHex()); }

bool teleport(int mapId, std::optional<char> variant) {
  // The id range is checked here as well, so callers other than the button get the same bounds.
  if (mapId < 0 || mapId > 0xFFFF) return false;
  const std::string current = currentMapHex();
  // Without a map from the server the frame's 2-byte start field would be empty.
  if (!isMapHex(current)) return false;
  const char v = variant.value_or(teleportVariant(mapId));
  // The map being left is stored before the frame is sent.
  sessionState().previousMapHex.set(current);
  sendFrame(teleportFrame(currentUinHex(), current, mapId, v));
  return true;
}

void installChatTeleport(Runtime& rt) {
  const std::string chatPage = pageName("高级选择夹4", "人物喊话");
  const std::string quickPage = pageName("高级选择夹3", "普通刷物");
  Form& main = rt.model.form(kMainForm);
  main.declare({
      {"喊话1内容", Kind::Edit, chatPage, "大家快去使用霁川辅助吧，功能强大。百度【岚朵王国霁川辅助】。"},
      {"喊话_fs", Kind::Combo, chatPage, "附近喊话", kChannels},
      {"喊话1", Kind::Button, chatPage, "发送消息1"},
      {"自动喊话1", Kind::Button, chatPage, "自动发送消息1"},
      {"喊话2内容", Kind::Edit, chatPage, "霁川挂机助手！一款宠物升级、刷物品、周活动于一体的辅助。百度【霁川辅助】"},
      {"喊话_fs1", Kind::Combo, chatPage, "附近喊话", kChannels},
      {"喊话2", Kind::Button, chatPage, "发送消息2"},
      {"自动喊话2", Kind::Button, chatPage, "自动发送消息2"},
      {"时钟1", Kind::Timer},
      {.name = "瞬移地图", .kind = Kind::Combo, .parent = "设置", .text = "144:大剧院", .editable = true},
      {"瞬移", Kind::Button, "设置", "瞬移"},
      {"定格", Kind::CheckBox, "设置", "时间定格"},
      {kAdvertSwitch, Kind::CheckBox, "设置", "定时发送辅助广告"},
      {"快捷地图", Kind::Combo, quickPage, "",
       {"雷霆峡谷", "云外孔桥", "九龙长廊", "弃之宝岛", "拉布朗金矿场", "迷雾之森", "彩虹仙境", "虚空磁谷"}},
      {"快捷瞬移", Kind::Button, quickPage, "一键瞬移"},
      {"一键瞬移", Kind::Group, pageName("高级选择夹5", "挖宝"), "一键瞬移"},
      {"挖宝地图", Kind::Combo, "一键瞬移", "", {"晶晶雪域", "云烟桃源", "拉布朗金矿场", "亚特兰蒂斯卫城"}},
      {"瞬移至", Kind::Button, "一键瞬移", "瞬移至"},
  });
  main.setSelected("喊话_fs", 0);
  main.setSelected("喊话_fs1", 0);
  // The advert switch starts on, so adverts go out on every timer tick until the player unticks
  // it.
  main.setChecked(kAdvertSwitch, true);

  Events& ev = rt.events;
  ev.on(kMainForm, "喊话1", EventKind::Click, [](const Event&) {
    sendChat(mainForm().text("喊话1内容"), channelOf(mainForm(), "喊话_fs"));
  });
  ev.on(kMainForm, "喊话2", EventKind::Click, [](const Event&) {
    sendChat(mainForm().text("喊话2内容"), channelOf(mainForm(), "喊话_fs1"));
  });
  ev.on(kMainForm, "自动喊话1", EventKind::Click, [](const Event&) { repeatChat(1); });
  ev.on(kMainForm, "自动喊话2", EventKind::Click, [](const Event&) { repeatChat(2); });
  ev.on(kMainForm, "时钟1", EventKind::Tick, [](const Event&) { advertTick(); });
  ev.on(kMainForm, "瞬移", EventKind::Click, [](const Event&) { teleportButton(); });
  ev.on(kMainForm, "瞬移地图", EventKind::KeyUp, [](const Event&) { mapSearch(); });
  ev.on(kMainForm, "瞬移地图", EventKind::Change, [](const Event&) { mapSearch(); });
  ev.on(kMainForm, "快捷瞬移", EventKind::Click, [](const Event&) {
    mainForm().setEnabled("快捷瞬移", false);
    teleportToListed("快捷地图", kQuickMapIds);
    setStatus("地图瞬移完成");
    mainForm().setEnabled("快捷瞬移", true);
  });
  ev.on(kMainForm, "瞬移至", EventKind::Click, [](const Event&) {
    mainForm().setEnabled("瞬移至", false);
    teleportToListed("挖宝地图", kTreasureMapIds);
    mainForm().setEnabled("瞬移至", true);
  });
  ev.on(kMainForm, "定格", EventKind::Click, [](const Event&) { timeFreezeClick(); });
}

}  // namespace jc
