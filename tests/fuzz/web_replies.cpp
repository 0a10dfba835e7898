// What the program reads out of web replies: the address reader, the login keys, the CDATA
// message of a CGI reply and the maker's update pages, each answered with the fuzzer's bytes
// through webRequest's in-process replier.
#include "core/session.h"
#include "program.h"
#include "session/login.h"
#include "session/update_check.h"
#include "session/web.h"
#include "support.h"

namespace {

using namespace jc;

bool lowerHost(std::string_view host) {
  for (char c : host)
    if (c >= 'A' && c <= 'Z') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  DeploymentConfig& c = runtime().config;
  c.gameWeb = c.gameWeb2 = c.updateSite = fuzz::kNowhere;
  c.announcement = std::string(fuzz::kNowhere) + "/gg.html";
  installUpdateCheck(runtime());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t which = in.byte();
  const std::string url(in.until('\n'));
  // Every request of the input gets the same reply.
  fuzz::webReplies().serve({}, std::string(in.rest()));

  const UrlParts parts = splitUrl(url);
  FUZZ_CHECK(lowerHost(parts.host) && parts.host.find('/') == std::string::npos);
  FUZZ_CHECK(!parts.path.empty() && parts.path[0] == '/');
  FUZZ_CHECK(parts.port >= 0);

  fuzz::freshDesktop();
  fuzz::logIn();
  switch (which % 3) {
    case 0: {
      fetchSessionKeys();
      const Session s = sessionState().session.get();
      FUZZ_CHECK(fuzz::upperHex(s.uinHex) && fuzz::upperHex(s.angelKeyHex));
      break;
    }
    case 1:
      showWebResult(runtime().config.gameWeb + "/cgi-bin/" + parts.path.substr(1));
      break;
    case 2:
      loginForm().setExists(true);
      loginForm().setText("标签2", "");
      checkForUpdate();
      FUZZ_CHECK(fuzz::validUtf8(mainForm().text("更新_公告")));
      FUZZ_CHECK(fuzz::validUtf8(mainForm().text("更新_预告")));
      FUZZ_CHECK(fuzz::validUtf8(loginForm().text("标签2")));
      break;
  }
  for (const std::string& p : mainForm().get("状态条1").items) FUZZ_CHECK(fuzz::validUtf8(p));
  return 0;
}
