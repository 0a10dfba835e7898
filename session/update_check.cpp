/*
 * Fetches the announcement page and reads the newest version between 最新版本【 and 】, then compares it
 * with the version shown in the login window. If they differ, it warns the user, sets
 * updatePending and closes the login window. Otherwise it shows the announcement and fetches the
 * update notes into the main window. installUpdateCheck declares the update window, binds its
 * links and the main window's link controls, and registers the check as a runtime hook.
 */
#include "session/update_check.h"

#include "core/text.h"
#include "session/web.h"
#include "shell/runtime.h"

namespace jc {

namespace {

std::string fetchText(const std::string& url, bool asUtf8) {
  // webRequest returns empty on failure or time-out; that empty text is what the retries test for.
  const std::string bytes = webRequest(url);
  return asUtf8 ? sanitizeUtf8(bytes) : gbkToUtf8(bytes);
}

}  // namespace

void checkForUpdate() {
  Runtime& rt = runtime();
  const std::string& url = rt.config.announcement;

  // The maker's page is GBK; after that fails, it is tried as UTF-8.
  std::string page = fetchText(url, false);
  // Up to three more GBK tries, 200 ms apart, while the page stays empty.
  for (int i = 0; i < 3 && page.empty(); ++i) {
    delayMs(200);
    page = fetchText(url, false);
  }
  std::string newest = textBetween(page, "最新版本【", "】");
  if (newest.empty()) {
    // Up to three UTF-8 tries, with a 200 ms pause between them but none after the last. A page
    // that came back but held no version is also fetched again this way.
    for (int i = 0; i < 3; ++i) {
      page = fetchText(url, true);
      delayMs(0);
      if (!page.empty()) break;
      if (i < 2) delayMs(200);
    }
    newest = textBetween(page, "最新版本【", "】");
  }

  Form& login = loginForm();
  login.setText("标签2", newest);
  // The current version is the text between the full-width colon and the next space in 标签1:
  // "版本：1.2 beta" gives 1.2.
  const std::string current = textBetween(login.text("标签1"), "：", " ");
  if (login.text("标签2") != current) {
    messageBox("辅助发现更新了,赶快下载更新吧！", "更新提示", MsgIcon::Warning);
    rt.updatePending = 1;
    login.setExists(false);
    return;
  }

  mainForm().setText("更新_公告", textBetween(page, "公告【", "】"));

  const std::string site = rt.config.updateSite;
  // The first fetch is /jcgj/gx.txt, then /jctj/gx.txt up to three times, stopping once the text
  // contains 更新; otherwise the last fetch stays shown.
  for (int fetches = 0; fetches < 4; ++fetches) {
    const std::string path = fetches == 0 ? "/jcgj/gx.txt" : "/jctj/gx.txt";
    mainForm().setText("更新_预告", fetchText(site + path, false));
    if (mainForm().text("更新_预告").find("更新") != std::string::npos) break;
  }
}

void installUpdateCheck(Runtime& rt) {
  Form& update = rt.model.form(kUpdateForm);
  update.declare({
      {"更新内容", Kind::Group, "", "更新内容"},
      {"超文本浏览框1", Kind::Browser, "更新内容"},
      {"更新地址", Kind::Group, "", "更新地址"},
      {"更新地址1", Kind::Link, "更新地址", "下载地址1"},
      {"更新地址2", Kind::Link, "更新地址", "下载地址2"},
      {"更新地址3", Kind::Link, "更新地址", "下载地址3"},
      {"更新地址4", Kind::Link, "更新地址", "下载地址4"},
  });
  // The update window shows the notes of the newest version as it opens.
  update.subscribe([](const std::string&, const std::string& control) {
    // An empty control name means a change to the form itself. The notes address is set only while
    // the browser box is still empty, so it is loaded once.
    if (!control.empty()) return;
    Form& f = runtime().model.form(kUpdateForm);
    if (f.state().visible && f.text("超文本浏览框1").empty())
      f.setText("超文本浏览框1", runtime().config.updateSite + "/jcgj/gx.txt");
  });
  for (int i = 0; i < 4; ++i) {
    // i is captured by value, so 更新地址1 to 更新地址4 open downloadLinks[0] to downloadLinks[3].
    rt.events.on(kUpdateForm, "更新地址" + std::to_string(i + 1), EventKind::Click,
                 [i](const Event&) { desktop().openLink(runtime().config.downloadLinks[i]); });
  }
  // Each target is read from the config at click time, not when the click is bound.
  const std::pair<const char*, std::function<std::string()>> links[] = {
      {"下载1", [] { return runtime().config.downloadLinks[0]; }},
      {"下载2", [] { return runtime().config.downloadLinks[1]; }},
      {"下载3", [] { return runtime().config.siteLink; }},
      {"超级链接框3", [] { return runtime().config.feedbackLink; }},
  };
  // Captured as a copy by name: older clang cannot capture a structured binding.
  for (const auto& link : links)
    rt.events.on(kMainForm, link.first, EventKind::Click,
                 [target = link.second](const Event&) { desktop().openLink(target()); });
  rt.hooks.checkForUpdate = checkForUpdate;
}

}  // namespace jc
