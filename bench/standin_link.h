#pragma once
// The program connected to a running stand-in as its default player.
#include "core/codec.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "standin/standin.h"

namespace jc::bench {

// Game and web servers of `standIn`, the login cookies and the session keys of its player
// (uin 12345678), then the game connection; false when it could not connect.
inline bool connectToStandIn(const standin::StandIn& standIn, const standin::Scenario& scenario) {
  DeploymentConfig& c = runtime().config;
  c.gatewayA = c.gatewayB = "127.0.0.1";
  c.port = standIn.ports().game;
  c.gameWeb = standIn.baseUrl(standIn.ports().web);
  c.gameWeb2 = standIn.baseUrl(standIn.ports().web2);
  addCookie("127.0.0.1", "uin", "o0012345678");
  addCookie("127.0.0.1", "skey", scenario.skey);
  sessionState().session.update([&](Session& s) {
    s.uin = "12345678";
    s.uinHex = "00BC614E";
    s.angelKeyHex = bytesToHex(scenario.effectiveAngelKey());
  });
  connectGameServer(79);
  return gameConnected();
}

}  // namespace jc::bench
