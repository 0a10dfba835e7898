#include "views/handheld.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "core/codec.h"
#include "core/text.h"
#include "session/web.h"
#include "shell/clock.h"
#include "shell/controls.h"
#include "shell/runtime.h"
#include "shell/stats_hook.h"
#include "views/icons.h"

namespace jc {

namespace {

const std::string kPage = pageName("每周", "掌上岚朵");
constexpr const char* kGroup = "宠物离线挂机";

// Three commands end with a space; the web client sends it as "%20", the sound form of a space
// in a query.
constexpr const char* kStatePath = "/cgi-bin/mobile_phone?cmd=7 ";
constexpr const char* kPetsPath = "/cgi-bin/mobile_phone?cmd=2";
constexpr const char* kStartPath = "/cgi-bin/mobile_phone?cmd=8&index=";
constexpr const char* kStopPath = "/cgi-bin/mobile_phone?cmd=9 ";
constexpr const char* kDrawPath = "/cgi-bin/mobile_phone?cmd=1 ";

// The pretty-printed list puts each pet's name right after its max_base_hp of 0.
constexpr const char* kPetSeparator = "\"max_base_hp\" : 0,\n         \"name\" : \"";

std::string ask(const std::string& path) { return utf8ToGbk(webRequest(runtime().config.mobile + path)); }

// Runs `request` with `button` disabled; the message of its reply goes to the status line.
std::string messageRequest(const char* button, const std::string& path) {
  mainForm().setEnabled(button, false);
  std::string message = handheldMessage(ask(path));
  setStatus(message);
  mainForm().setEnabled(button, true);
  return message;
}

}  // namespace

std::string handheldField(const std::string& reply, const std::string& key, const std::string& end) {
  return textBetween(reply, "\"" + key + "\" : ", end, 1, true);
}

std::string handheldMessage(const std::string& reply) {
  return textBetween(reply, "ret_msg\" : \"", "\"", 1, true);
}

std::string localStartTime(const std::string& startTime) {
  // Only the leading digits count: whatever follows them is not part of the time.
  std::size_t n = 0;
  while (n < startTime.size() && std::isdigit(static_cast<unsigned char>(startTime[n]))) ++n;
  if (n == 0 || n > 12) return {};
  const std::time_t t = static_cast<std::time_t>(std::stoll(startTime.substr(0, n)));
  std::tm local{};
  if (!localtime_r(&t, &local)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%d年%d月%d日 %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string handheldIconName(const std::string& spiritId) {
  std::string name = "0000" + spiritId;
  name = name.substr(name.size() - 4);
  return name[0] == '0' ? name.substr(1) : name;
}

std::vector<std::string> handheldPetNames(const std::string& reply) {
  std::vector<std::string> names;
  const std::string sep = kPetSeparator;
  std::size_t at = reply.find(sep);
  while (at != std::string::npos) {
    const std::size_t from = at + sep.size();
    const std::size_t next = reply.find(sep, from);
    const std::string piece = reply.substr(from, next == std::string::npos ? std::string::npos : next - from);
    names.push_back(piece.substr(0, piece.find('"')));
    at = next;
  }
  return names;
}

void refreshHandheld() {
  Form& m = mainForm();
  m.setEnabled(kHandheldRefresh, false);
  const std::string state = ask(kStatePath);
  m.setText(kHandheldTime, localStartTime(handheldField(state, "start_time", " ")));
  m.setText(kHandheldInfo, handheldField(state, "expr", ",") + "/" + handheldField(state, "max_expr", ",") +
                               "\r\n" + std::to_string(leadingInt(handheldField(state, "expr_unite", ","))) +
                               "/5S");
  // Only a plain number names a picture: the pet id comes from the service's reply.
  const std::string iconName = handheldIconName(handheldField(state, "spirit_id", ","));
  std::string icon =
      isResourceId(iconName) ? fetchResourcePicture("/res/combat/icons/" + iconName + "-.png?B5011") : std::string();
  m.update(kHandheldPicture, [&](ControlState& s) { s.picture = std::move(icon); });

  const std::vector<std::string> names = handheldPetNames(ask(kPetsPath));
  // One write for the whole list: a write per pet made every view of the list redraw all of
  // it each time (quadratic in the pets).
  if (!names.empty()) {
    m.setItems(kHandheldPets, names);
    delayMs(0);
  }
  m.setSelected(kHandheldPets, m.get(kHandheldPets).items.empty() ? -1 : 0);
  m.setEnabled(kHandheldRefresh, true);
}

void startHandheld() {
  Form& m = mainForm();
  m.setEnabled(kHandheldStart, false);
  setStatus(handheldMessage(ask(kStartPath + std::to_string(m.selected(kHandheldPets)))));
  refreshHandheld();
  m.setEnabled(kHandheldStart, true);
}

void stopHandheld() {
  messageRequest(kHandheldStop, kStopPath);
  refreshHandheld();
}

void drawHandheld() {
  const std::string prize = messageRequest(kHandheldDraw, kDrawPath);
  if (!prize.empty()) statrec::reward("幸运摩天轮", prize, 1);
}

void installHandheld(Runtime& rt) {
  Form& main = rt.model.form(kMainForm);
  main.declare({
      {kGroup, Kind::Group, kPage, "宠物离线挂机 [注意到邮箱查看经验]"},
      {"掌上_标签", Kind::Label, kGroup, "开始时间：\r\n经验获得：\r\n经验速率："},
      {kHandheldTime, Kind::Label, kGroup, "***"},
      {kHandheldInfo, Kind::Label, kGroup, "***\r\n***"},
      {kHandheldPicture, Kind::Picture, kGroup},
      {.name = kHandheldPets, .kind = Kind::Combo, .parent = kGroup, .remember = Remember::No},  // the server's
      {kHandheldRefresh, Kind::Button, kGroup, "刷新信息"},
      {kHandheldStart, Kind::Button, kGroup, "开始挂机"},
      {kHandheldStop, Kind::Button, kGroup, "停止挂机\r\n[点击领奖]"},
      {kHandheldDraw, Kind::Button, kGroup, "幸运摩天轮\r\n每日抽奖"},
  });
  auto& ev = rt.events;
  ev.on(kMainForm, kHandheldRefresh, EventKind::Click, [](const Event&) { refreshHandheld(); });
  ev.on(kMainForm, kHandheldStart, EventKind::Click, [](const Event&) { startHandheld(); });
  ev.on(kMainForm, kHandheldStop, EventKind::Click, [](const Event&) { stopHandheld(); });
  ev.on(kMainForm, kHandheldDraw, EventKind::Click, [](const Event&) { drawHandheld(); });
}

}  // namespace jc
