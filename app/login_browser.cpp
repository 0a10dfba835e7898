// jcgj-login: shows the login window with its web browser for jcgj, which starts it and keeps
// the window's model. The web engine lives only in this process, so it is gone with it once the
// login is done. Stdin carries the model's state and requests (quit, screenshots); stdout the
// user's input, the browser's page loads and its cookies, as lines of ui/form_mirror.h.
#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "shell/qt_setup.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "ui/browser/web_browser.h"
#include "ui/form_mirror.h"
#include "ui/views.h"

namespace {

int replyFd = -1;

void reply(const std::string& line) {
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(replyFd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      QCoreApplication::exit(1);  // jcgj is gone
      return;
    }
    done += std::size_t(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool debug = false;
  for (int i = 1; i < argc; ++i) debug |= std::strcmp(argv[i], "--debug") == 0;
  // The pipe is ours alone: anything a library prints goes to stderr instead.
  replyFd = ::dup(STDOUT_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);

  const std::string privateRuntimeDir = jc::quietQtAndChromium(debug);
  // Chromium refuses to start as root with its sandbox on; only then is it turned off.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  jc::Runtime& rt = jc::runtime();
  jc::declareShellWindows(rt.model);
  jc::Form& login = jc::loginForm();
  jc::ui::installWebBrowser();
  rt.hooks.browserCookie = [](const jc::BrowserCookie& c) {
    reply(jc::ui::pipeLine(jc::ui::cookieFields(c)));
  };
  jc::ui::FormMirror mirror(login, reply);
  // What the user does here is done in jcgj: the control's new state first, then the event.
  auto forward = [&mirror](const jc::Event& e) {
    mirror.flush();
    reply(jc::ui::pipeLine(jc::ui::eventFields(e)));
  };
  for (const auto& d : login.declarations())
    for (auto kind : {jc::EventKind::Click, jc::EventKind::Change, jc::EventKind::Select,
                      jc::EventKind::KeyUp, jc::EventKind::PageLoaded})
      rt.events.on(jc::kLoginForm, d.name, kind, forward);
  rt.events.on(jc::kLoginForm, "", jc::EventKind::Close, forward);
  jc::ui::FormView view(login);

  ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        pending.append(buf, std::size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {  // jcgj closed the pipe: it is done with us, or gone
        input.setEnabled(false);
        QCoreApplication::exit(0);
      }
      break;
    }
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const auto fields = jc::ui::pipeFields(std::string_view(pending).substr(0, end));
      pending.erase(0, end + 1);
      if (mirror.apply(fields)) continue;
      if (fields[0] == "quit") {
        QCoreApplication::exit(0);
      } else if (fields[0] == "shot" && fields.size() == 2) {
        QApplication::processEvents();
        const bool ok = view.window() &&
                        view.window()->grab().save(QString::fromStdString(fields[1]));
        reply(jc::ui::pipeLine({"shot", ok ? "1" : "0"}));
      }
    }
  });

  const int code = app.exec();
  if (!privateRuntimeDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(privateRuntimeDir, ignored);
  }
  return code;
}
