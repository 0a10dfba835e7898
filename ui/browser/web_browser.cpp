/*
 * Turns the program's browser controls into Qt WebEngine views. installWebBrowser fills
 * browserFactory's create and load hooks. Each view it creates passes every cookie its profile's
 * store adds to runtime().hooks.browserCookie as a BrowserCookie, and calls the given callback
 * with its URL when a page finishes loading.
 */
#include "ui/browser/web_browser.h"

#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "ui/views.h"

namespace jc::ui {

BrowserCookie toBrowserCookie(const QNetworkCookie& c, const QString& pageHost) {
  BrowserCookie out;
  // A domain cookie keeps its leading dot: the key request may go to a sibling host.
  out.domain = (c.domain().isEmpty() ? pageHost : c.domain()).toStdString();
  out.name = c.name().toStdString();
  out.value = c.value().toStdString();
  // An empty path is stored as "/".
  out.path = c.path().isEmpty() ? "/" : c.path().toStdString();
  out.secure = c.isSecure();
  out.httpOnly = c.isHttpOnly();
  // Session cookies get 0; others get their expiry in seconds since the epoch.
  out.expires = c.isSessionCookie() ? 0 : c.expirationDate().toSecsSinceEpoch();
  return out;
}

void installWebBrowser() {
  browserFactory().create = [](std::function<void(const std::string&)> loaded) -> QWidget* {
    auto* v = new QWebEngineView;
    v->setMinimumHeight(120);
    QObject::connect(v->page()->profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded, v,
                     [v](const QNetworkCookie& c) {
                       // The hook is looked up for each cookie, so a hook set after the view was
                       // made still gets it; with no hook the cookie is dropped.
                       if (const auto& hook = runtime().hooks.browserCookie)
                         hook(toBrowserCookie(c, v->url().host()));
                     });
    QObject::connect(v, &QWebEngineView::loadFinished, v,
                     [v, loaded = std::move(loaded)](bool) { loaded(v->url().toString().toStdString()); });
    return v;
  };
  browserFactory().load = [](QWidget* w, const std::string& url) {
    // A widget that is not a web view is ignored.
    if (auto* v = qobject_cast<QWebEngineView*>(w)) v->load(QUrl(QString::fromStdString(url)));
  };
}

}  // namespace jc::ui
