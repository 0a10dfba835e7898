#include "shell/startup.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sched.h>

#include "core/files.h"
#include "core/gamedata.h"
#include "core/keys.h"
#include "core/pets.h"
#include "core/session.h"
#include "shell/data_paths.h"
#include "shell/runtime.h"
#include "shell/windows.h"

namespace jc {

std::string loginPageUrl(const DeploymentConfig& config) {
  const std::string game = config.gameWeb + "/iframe.html";
  const std::string enc =
      QUrl::toPercentEncoding(QString::fromStdString(game)).toStdString();
  return config.qqLogin +
         "/cgi-bin/login?link_target=blank&appid=37000201&hide_title_bar=1&s_url=" + enc +
         "&f_url=loginerroralert&target=parent&qtarget=parent&qlogin_jumpname=jump"
         "&qlogin_param=u1%3D" + enc + "&css=";
}

void restrictToFirstCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(0, &set);
  // The mask is per thread on Linux: apply it to every thread that exists now; later ones
  // inherit it from their creator.
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      sched_setaffinity(pid_t(std::atoi(e->d_name)), sizeof set, &set);
    }
    closedir(dir);
  } else {
    sched_setaffinity(0, sizeof set, &set);
  }
}

void waitUntil(const std::function<bool()>& done) {
  if (done()) return;
  NestedWait nested;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(50);
  loop.exec();
}

bool loadQuestionBank(bool keepSaid) {
  Runtime& rt = runtime();
  const std::string said = keepSaid ? mainForm().get("状态条1").items.at(1) : std::string();
  const std::string bytes = readWholeFile(dataFilePath("霁川题库.txt")).bytes;  // empty when unreadable
  const std::string key =
      rt.config.questionBankKey.empty() ? std::string(kQuestionBankKey) : rt.config.questionBankKey;
  std::string bank = bytes.empty() ? std::string() : decipherQuestionBank(bytes, key);
  const bool ok = bank.find("世界上最大的岛属于哪个国") != std::string::npos;
  rt.setQuestionBank(std::move(bank));
  setStatus(ok ? "加载题库成功,可以答题哦！" : "加载题库失败,无法进行迷之岛答题哦");
  if (!said.empty()) setStatus(said);
  return ok;
}

namespace {

// Timer controls run on QTimers (real or scaled clock) or on the virtual clock.
class TimerService {
 public:
  void watch(Form& form) {
    form.subscribe([this](const std::string& formId, const std::string& control) {
      if (control.empty()) return;
      Form& f = runtime().model.form(formId);
      if (f.kindOf(control) != Kind::Timer) return;
      const int period = f.get(control).timerMs;
      // Armed at once from the GUI thread, so a pause right after the write already counts.
      if (onGuiThread())
        arm(formId, control, period);
      else
        runOnGui([this, formId, control, period] { arm(formId, control, period); });
    });
  }

 private:
  struct Armed {
    int period = 0;
    std::unique_ptr<QTimer> timer;
    int virtualId = 0;
  };

  void arm(const std::string& formId, const std::string& control, int period) {
    // Writing a period, even the one it already has, starts the timer over from now.
    Armed& a = armed_[formId + "\n" + control];
    // A tick handler may write its own timer: never delete a timer inside its own signal.
    if (a.timer) {
      a.timer->stop();
      a.timer.release()->deleteLater();
    }
    if (a.virtualId) clock().removeTimer(a.virtualId);
    a.virtualId = 0;
    a.period = period;
    if (period <= 0) return;
    auto fire = [formId, control] {
      runtime().events.dispatch({formId, control, EventKind::Tick});
    };
    if (clock().mode() == Clock::Mode::Virtual) {
      a.virtualId = clock().addTimer(period, fire);
      return;
    }
    a.timer = std::make_unique<QTimer>();
    a.timer->setTimerType(Qt::PreciseTimer);  // coarse timers drift by up to 5 %
    a.timer->setInterval(std::max<int64_t>(1, clock().realMs(period)));
    QObject::connect(a.timer.get(), &QTimer::timeout, fire);
    a.timer->start();
  }

  std::map<std::string, Armed> armed_;
};

void trayButton() {
  Form& main = mainForm();
  // Hiding the window with no tray icon to bring it back would lose it for good.
  if (!desktop().hasSystemTray()) {
    messageBox("系统没有托盘区,无法最小化到托盘,窗口已最小化到任务栏。", "提示");
    main.updateForm([](FormState& f) { f.minimized = true; });
    return;
  }
  const std::string uin = sessionState().session.read([](const Session& s) { return s.uin; });
  main.update("托盘图标", [&](ControlState& s) {
    s.text = "岚朵王国霁川挂机助手 用户【" + uin + "】,双击左键打开。";
    s.visible = true;
  });
  messageBox("已打开最小化托盘,双击图标可重新打开哦。", "提示");
  main.setVisible(false);
}

}  // namespace

void bindShellHandlers() {
  Runtime& rt = runtime();
  static TimerService* timers = nullptr;
  timers = new TimerService;  // lives as long as the runtime it watches
  for (Form* f : rt.model.forms()) timers->watch(*f);

  rt.events.on(kMainForm, "托盘", EventKind::Click, [](const Event&) { trayButton(); });
  rt.events.on(kMainForm, "托盘图标", EventKind::DoubleClick, [](const Event&) {
    // Back as a normal window, whatever state it was hidden in.
    mainForm().updateForm([](FormState& f) {
      f.visible = true;
      f.exists = true;
      f.minimized = false;
    });
    setStatus("成功关闭托盘模式");
  });
  rt.events.on(kMainForm, "托盘图标", EventKind::RightClick,
               [](const Event&) { messageBox("操作无效,请重新点击。"); });
  rt.events.on(kLoginForm, "", EventKind::Close, [](const Event&) { shutdown(0); });
  rt.events.on(kMainForm, "", EventKind::Close, [](const Event&) { shutdown(0); });
  rt.events.on(kUpdateForm, "", EventKind::Close,
               [](const Event&) { runtime().model.form(kUpdateForm).setExists(false); });
}

void runStartup() {
  Runtime& rt = runtime();
  Form& main = mainForm();
  Form& login = loginForm();
  main.setExists(true);  // created, not shown

  // The login window, modal over the main window.
  login.setVisible(true);
  if (rt.hooks.checkForUpdate) rt.hooks.checkForUpdate();
  // The log-in reply is handled once the main window has loaded the bank and opened.
  if (rt.hooks.holdReceived) rt.hooks.holdReceived(true);
  if (login.state().exists) {
    login.setText("超文本浏览框1", loginPageUrl(rt.config));
    restrictToFirstCpu();
    waitUntil([&] { return !login.state().exists; });
  }

  if (rt.updatePending) {
    Form& update = rt.model.form(kUpdateForm);
    update.setVisible(true);
    main.setVisible(false);
    waitUntil([&] { return !update.state().exists; });
    shutdown(0);
    return;
  }

  restrictToFirstCpu();
  main.updateForm([](FormState& f) { f.height = kMainStartHeight; });
  petState().selected.set(1);
  loadQuestionBank(true);
  main.setVisible(true);
  if (rt.hooks.afterLogIn) rt.hooks.afterLogIn();
  if (rt.hooks.holdReceived) rt.hooks.holdReceived(false);
}

}  // namespace jc
