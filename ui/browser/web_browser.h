#pragma once
// The login browser on Qt WebEngine. Linked only into the login browser's own process
// (jcgj-login), so the program that runs after the login never loads the engine.
#include <QNetworkCookie>
#include <QString>

#include "shell/runtime.h"

namespace jc::ui {

// A cookie as the browser holds it; `pageHost` for one that names no domain.
BrowserCookie toBrowserCookie(const QNetworkCookie& cookie, const QString& pageHost);

// Browser controls become web views; their cookies go to runtime().hooks.browserCookie.
void installWebBrowser();

}  // namespace jc::ui
