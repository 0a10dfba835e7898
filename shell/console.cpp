/*
 * Prints time-stamped lines on stdout one whole line at a time. It also hooks a form's change
 * listener so that each status pane whose text changes is echoed as one such line.
 */
#include "shell/console.h"

#include <QDateTime>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/controls.h"

namespace jc {

void consoleLine(const std::string& text) {
  static std::mutex mutex;
  const std::string stamp =
      QDateTime::currentDateTime().toString("HH:mm:ss.zzz").toStdString();
  // The stamp is taken before the lock, so two threads printing at once may emit their lines
  // slightly out of stamp order.
  std::lock_guard lock(mutex);
  std::fprintf(stdout, "%s %s\n", stamp.c_str(), text.c_str());
  std::fflush(stdout);
}

void echoStatusPanes(Form& form, const std::string& statusBar) {
  struct Shown {
    std::mutex mutex;
    std::vector<std::string> panes;
  };
  // The panes last printed sit in a shared block that the listener's copy owns, so they outlive
  // this call. Its mutex orders listeners that fire on different writing threads.
  auto shown = std::make_shared<Shown>();
  shown->panes = form.get(statusBar).items;
  form.subscribe([&form, statusBar, shown](const std::string&, const std::string& control) {
    if (control != statusBar) return;
    const std::vector<std::string> now = form.get(statusBar).items;
    std::lock_guard lock(shown->mutex);
    // Only changed or new panes print; e.g. {"a","b"} becoming {"a","c"} prints just "[状态1] c".
    for (size_t i = 0; i < now.size(); ++i)
      if (i >= shown->panes.size() || shown->panes[i] != now[i])
        consoleLine("[状态" + std::to_string(i) + "] " + now[i]);
    shown->panes = now;
  });
}

}  // namespace jc
