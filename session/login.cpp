/*
 * Carries log-in on once the login window's browser reaches the game page. It decodes the built-in
 * game data, fills the teleport map list, fetches session keys, connects to the server chosen in
 * the login window and then closes that window. The session keys are cut out of the key service's
 * query-string reply between fixed markers. Cookies reported by the browser go into the shared web
 * cookie store.
 */
#include "session/login.h"

#include "core/codec.h"
#include "core/gamedata.h"
#include "core/session.h"
#include "core/text.h"
#include "data/datablock.h"
#include "session/connection.h"
#include "session/web.h"
#include "shell/runtime.h"

namespace jc {

namespace {

// Splits on CR LF only. A text without one gives a single element, and a trailing CR LF gives an
// empty last element: "a\r\nb\r\n" gives {"a", "b", ""}.
std::vector<std::string> splitCrLf(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find("\r\n", start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 2;
  }
  return out;
}

bool isGamePage(const std::string& url) {
  const std::string& web = runtime().config.gameWeb;
  return url == web + "/iframe.html" || url == web + "/cgi-bin/login";
}

void continueLogin() {
  GameData data = decipherGameData(data::dataBlock());
  // The map list is filled only when this build declares the control; it starts with nothing
  // selected and the text 144:大剧院.
  if (mainForm().has("瞬移地图")) {
    mainForm().setItems("瞬移地图", splitCrLf(data.mapList));
    mainForm().update("瞬移地图", [](ControlState& s) {
      s.selected = -1;
      s.text = "144:大剧院";
    });
  }
  sessionState().gameData.set(std::move(data));
  fetchSessionKeys();
  // fetchSessionKeys returns quietly on failure, so the connection is made even when the old keys
  // are kept.
  connectGameServer(leadingInt(loginForm().text("服务器编号")));
  loginForm().setExists(false);
}

}  // namespace

void fetchSessionKeys() {
  const std::string reply = webRequest(runtime().config.gameWeb2 + "/fcgi-bin/login2?platfrom_src=2");
  // The uin between &angel_uin= and &skey= serves as the check; when it is missing, the session is
  // left unchanged.
  const std::string test = textBetween(reply, "&angel_uin=", "&skey=");
  if (test.empty()) {
    setStatus("获取key失败,请重新打开再试。");
    return;
  }
  sessionState().session.update([&](Session& s) {
    s.angelKeyHex = bytesToHex(textBetween(reply, "&angel_key=", "&skey="));
    s.uin = textBetween(reply, "&angel_uin=", "&angel_key=");
    s.uinHex = padZeros(convertRadix(s.uin, 10, 16), 8);
    s.angelUinTail = "&angel_uin=" + test;
    s.skey = textBetween(reply, "&skey=", "&");
    s.angelKey = textBetween(reply, "&angel_key=", "&");
  });
}

void installLogin(Runtime& rt) {
  rt.events.on(kLoginForm, "超文本浏览框1", EventKind::PageLoaded, [](const Event& e) {
    // Only the game's iframe or login page counts, and only while the login window exists;
    // continueLogin hides that window, so later page loads do not run it again.
    if (isGamePage(e.text) && loginForm().state().exists) continueLogin();
  });
  rt.hooks.browserCookie = [](const BrowserCookie& c) { addCookie(c); };
}

}  // namespace jc
