/*
 * Keeps a child process in step with one form: the child is started when the form comes to exist
 * and asked to end when it stops existing. Outgoing lines come from the FormMirror, whose callback
 * is send, and are written only while the child runs and is not quitting. Once the child has
 * started, the mirror sends the whole form. Each line read from the child's output goes first to
 * the mirror, then is read as an event, a browser cookie or a screenshot answer. If the child ends
 * while the form still exists and no quit was under way, the program shuts down.
 */
#include "ui/remote_form.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>

#include "shell/runtime.h"

namespace jc::ui {

RemoteForm::RemoteForm(Form& form, QStringList command)
    : form_(form), command_(std::move(command)), mirror_(form, [this](const std::string& line) {
        send(line);
      }) {
  // The callback may run on any thread; only form-level changes (an empty control name) matter,
  // and they are queued onto this object so formChanged runs on its thread.
  subscription_ = form_.subscribe([this](const std::string&, const std::string& control) {
    if (control.empty())
      QMetaObject::invokeMethod(this, [this] { formChanged(); }, Qt::QueuedConnection);
  });
  // Called directly once so a form that already exists starts its child during construction.
  formChanged();
}

RemoteForm::~RemoteForm() {
  form_.unsubscribe(subscription_);
  if (process_) {
    // Disconnecting first keeps finished() from running during teardown and calling shutdown; the
    // wait is bounded at five seconds.
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(5000);
  }
}

qint64 RemoteForm::childPid() const { return process_ ? process_->processId() : 0; }

void RemoteForm::formChanged() {
  const bool exists = form_.state().exists;
  if (exists && !process_) {
    start();
  } else if (!exists && process_ && !quitting_) {
    // Its window is gone: the child ends, and its browser engine with it.
    quitting_ = true;
    send(pipeLine({"quit"}));
    // With quitting_ set, finished() treats the child's exit as expected and does not shut the
    // program down.
    process_->closeWriteChannel();
  }
}

void RemoteForm::start() {
  process_ = std::make_unique<QProcess>();
  // The child's stderr passes straight to this program's stderr; only its stdout is read as lines.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QProcess* p = process_.get();
  // The full form is sent only once the child runs, because send writes nothing before then.
  connect(p, &QProcess::started, this, [this] { mirror_.sendAll(); });
  connect(p, &QProcess::readyReadStandardOutput, this, [this] { readLines(); });
  connect(p, &QProcess::finished, this, [this](int code) { finished(code); });
  connect(p, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    // A process that fails to start emits no finished signal, so finished is called here with -1;
    // that shuts the program down if the form still exists.
    if (e == QProcess::FailedToStart) finished(-1);
  });
  // The command must name at least the program: first() needs a non-empty list.
  p->start(command_.first(), command_.mid(1));
}

void RemoteForm::send(const std::string& line) {
  if (process_ && process_->state() == QProcess::Running && !quitting_)
    process_->write(line.data(), qint64(line.size()));
}

void RemoteForm::readLines() {
  if (!process_) return;
  pending_ += process_->readAllStandardOutput();
  // A handler may pause and read more lines meanwhile: take each line out before handling it.
  for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
    const std::string line = pending_.left(end).toStdString();
    // An unfinished last line stays in pending_ until more output arrives.
    pending_.remove(0, end + 1);
    handle(pipeFields(line));
  }
}

void RemoteForm::handle(const std::vector<std::string>& fields) {
  // Lines the mirror takes as form updates stop here; anything else goes on to the event, cookie
  // and shot checks.
  if (fields.empty() || mirror_.apply(fields)) return;
  Event event;
  BrowserCookie cookie;
  if (eventFromFields(fields, form_.id(), &event)) {
    if (quitting_) return;  // the window is already gone here
    // A close that no handler took hides the form, as a local window without a Close handler does.
    if (!runtime().events.dispatch(event) && event.kind == EventKind::Close) form_.setVisible(false);
  } else if (cookieFromFields(fields, &cookie)) {
    if (const auto& hook = runtime().hooks.browserCookie) hook(cookie);
  } else if (fields[0] == "shot" && fields.size() == 2) {
    // "1" means the child saved the picture; quitting the loop lets screenshot return.
    shot_ = fields[1] == "1";
    if (shotLoop_) shotLoop_->quit();
  }
}

bool RemoteForm::screenshot(const std::string& path) {
  // A child still starting gets up to ten seconds.
  if (process_ && process_->state() == QProcess::Starting) process_->waitForStarted(10000);
  if (!process_ || process_->state() != QProcess::Running || quitting_) return false;
  shot_.reset();
  send(pipeLine({"shot", path}));
  QEventLoop loop;
  shotLoop_ = &loop;
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  // Skipped if the answer came already. Otherwise the loop ends on the answer, on the child's exit
  // or after 30 seconds, when shot_ stays empty and the result is false.
  if (!shot_) loop.exec();
  shotLoop_ = nullptr;
  return shot_.value_or(false);
}

void RemoteForm::finished(int code) {
  if (!process_) return;
  const bool expected = quitting_;
  process_->disconnect(this);
  // Released and deleted later because this can run inside a signal of that same QProcess, which
  // must not be destroyed in its own signal.
  process_.release()->deleteLater();
  quitting_ = false;
  pending_.clear();
  if (shotLoop_) shotLoop_->quit();
  if (expected || !form_.state().exists) return;
  // The window went without the program being told: nothing can go on without it.
  std::fprintf(stderr, "jcgj: the process showing the window \"%s\" ended (%d)\n",
               form_.state().title.c_str(), code);
  shutdown(1);
}

}  // namespace jc::ui
