#include "session/headless_browser.h"

#include <map>
#include <mutex>

#include "session/web.h"
#include "shell/runtime.h"

namespace jc {

namespace {

struct Loaded {
  std::mutex mutex;
  std::map<std::string, std::string> address;  // form/control → address it reported
};

}  // namespace

std::string loadPage(const std::string& url) {
  std::string final;
  WebOptions o;
  o.finalUrl = &final;
  webRequest(url, o);
  return final.empty() ? url : final;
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
        const std::string final = loadPage(url);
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
