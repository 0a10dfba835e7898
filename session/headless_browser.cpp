#include "session/headless_browser.h"

#include <QUrl>
#include <map>
#include <mutex>

#include "session/web.h"
#include "shell/runtime.h"

namespace jc {

namespace {

std::string locationOf(const std::string& headers) {
  // "HTTP/1.1 302 Found\r\n...Location: http://...\r\n"
  if (headers.size() < 12 || headers.compare(0, 5, "HTTP/") != 0) return {};
  size_t sp = headers.find(' ');
  if (sp == std::string::npos || headers[sp + 1] != '3') return {};
  size_t pos = 0;
  while ((pos = headers.find("\r\n", pos)) != std::string::npos) {
    pos += 2;
    if (headers.size() - pos > 9 && QString::fromStdString(headers.substr(pos, 9))
                                        .compare("location:", Qt::CaseInsensitive) == 0) {
      size_t end = headers.find("\r\n", pos);
      std::string v = headers.substr(pos + 9, end == std::string::npos ? end : end - pos - 9);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      return v;
    }
  }
  return {};
}

struct Loaded {
  std::mutex mutex;
  std::map<std::string, std::string> address;  // form/control → address it reported
};

}  // namespace

std::string loadFollowingRedirects(const std::string& url) {
  std::string current = url;
  for (int hop = 0; hop < 10; ++hop) {
    std::string headers;
    WebOptions o;
    o.responseHeaders = &headers;
    webRequest(current, o);
    std::string next = locationOf(headers);
    if (next.empty()) break;
    current = QUrl(QString::fromStdString(current))
                  .resolved(QUrl(QString::fromStdString(next)))
                  .toString()
                  .toStdString();
  }
  return current;
}

void installHeadlessBrowser(Runtime& rt) {
  auto loaded = std::make_shared<Loaded>();
  for (Form* form : rt.model.forms()) {
    form->subscribe([loaded](const std::string& formId, const std::string& control) {
      if (control.empty()) return;
      Form& f = runtime().model.form(formId);
      if (f.kindOf(control) != Kind::Browser) return;
      const std::string url = f.text(control);
      const std::string key = formId + "/" + control;
      {
        std::lock_guard lock(loaded->mutex);
        if (url.empty() || loaded->address[key] == url) return;
        loaded->address[key] = url;
      }
      startWorker([loaded, formId, control, key, url] {
        const std::string final = loadFollowingRedirects(url);
        runOnGui([loaded, formId, control, key, final] {
          {
            std::lock_guard lock(loaded->mutex);
            loaded->address[key] = final;
          }
          Form& f = runtime().model.form(formId);
          if (!f.state().exists) return;
          f.setText(control, final);
          runtime().events.dispatch({formId, control, EventKind::PageLoaded, -1, final});
        });
      });
    });
  }
}

}  // namespace jc
