/*
 * Stands in for browser controls when the program has no windows. It subscribes to every form's
 * change notifications, and when a browser control gets a new address, a worker fetches it with
 * loadPage. The GUI thread then writes the final address back into the control and dispatches
 * PageLoaded. A shared map of the last address per form/control, guarded by its mutex, keeps a
 * control from loading the same address twice.
 */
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

std::string loadPage(const std::string& url, bool* answered) {
  std::string final, headers;
  WebOptions o;
  o.finalUrl = &final;
  o.responseHeaders = &headers;
  webRequest(url, o);
  // Any header text counts as an answer, whatever its status; webRequest leaves the headers empty
  // on time-out, a cut-off reply or no reply at all.
  if (answered) *answered = !headers.empty();
  // Falls back to the requested address when no final one came back.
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
        // An empty address, or one already recorded for this control, is skipped. Recording it
        // before the worker starts keeps a second change to the same address from starting a
        // second load.
        if (url.empty() || loaded->address[key] == url) return;
        loaded->address[key] = url;
      }
      startWorker([loaded, formId, control, key, url] {
        bool answered = false;
        const std::string final = loadPage(url, &answered);
        runOnGui([loaded, formId, control, key, final, answered] {
          // Without windows nobody can press anything: a log-in page that never came ends
          // the run like a connection that failed, instead of waiting for ever.
          if (!answered && formId == kLoginForm && runtime().model.form(formId).state().exists) {
            messageBox(kLoginPageSilentText, "提示");
            shutdown(0);
            return;
          }
          {
            // Stored before setText, so if setText notifies subscribers, the handler above finds
            // the final address already recorded and starts no new load.
            std::lock_guard lock(loaded->mutex);
            loaded->address[key] = final;
          }
          Form& f = runtime().model.form(formId);
          // The form may have been closed while the page was loading.
          if (!f.state().exists) return;
          f.setText(control, final);
          runtime().events.dispatch({formId, control, EventKind::PageLoaded, -1, final});
        });
      });
    });
  }
}

}  // namespace jc
