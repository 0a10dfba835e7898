// The login window in its own process: the cookies the browser hands over, the pipe between
// the two copies of the window's model, and the child's life (started with the window, ended
// with it, its window pictured and its input reaching the program).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkCookie>
#include <filesystem>
#include <set>
#include <signal.h>
#include <thread>

#include "shell/runtime.h"
#include "shell/windows.h"
#include "ui/browser/web_browser.h"
#include "ui/form_mirror.h"
#include "ui/remote_form.h"
#include "ui/views.h"

namespace jc {
namespace {

bool waitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(LoginCookies, TheBrowsersCookieKeepsItsScopeFlagsAndExpiry) {
  const QDateTime expiry = QDateTime::fromSecsSinceEpoch(2000000000);
  struct Case {
    const char* header;
    BrowserCookie want;
  };
  const Case cases[] = {
      {"dom=1; Domain=.example.test; Path=/", {".example.test", "dom", "1", "/"}},
      {"sk=@a; Domain=.example.test; Path=/cgi; Secure; HttpOnly; Expires=Wed, 18 May 2033 "
       "03:33:20 GMT",
       {".example.test", "sk", "@a", "/cgi", true, true, expiry.toSecsSinceEpoch()}},
      {"here=2", {"login.example.test", "here", "2", "/"}},  // no domain: the page's host only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const auto parsed = QNetworkCookie::parseCookies(c.header);
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(ui::toBrowserCookie(parsed[0], "login.example.test"), c.want);
  }
}

TEST(LoginPipe, FieldsCookiesAndEventsSurviveTheLine) {
  const std::vector<std::string> fields{"control", "a\tb", "x\r\ny", "back\\slash\\t", "", "岚朵"};
  const std::string line = ui::pipeLine(fields);
  EXPECT_EQ(line.find_first_of("\t\r\n"), line.find('\t'));  // only separators and the end
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_EQ(ui::pipeFields(std::string_view(line).substr(0, line.size() - 1)), fields);

  const BrowserCookie cookie{".example.test", "sk", "v;\t1", "/p", true, false, 1234567890};
  BrowserCookie back;
  const std::string cl = ui::pipeLine(ui::cookieFields(cookie));
  ASSERT_TRUE(ui::cookieFromFields(ui::pipeFields(cl.substr(0, cl.size() - 1)), &back));
  EXPECT_EQ(back, cookie);

  const Event event{kLoginForm, "超文本浏览框1", EventKind::PageLoaded, -1, "http://a/b?c=1"};
  Event got;
  const std::string el = ui::pipeLine(ui::eventFields(event));
  ASSERT_TRUE(ui::eventFromFields(ui::pipeFields(el.substr(0, el.size() - 1)), kLoginForm, &got));
  EXPECT_EQ(got.control, event.control);
  EXPECT_EQ(got.kind, event.kind);
  EXPECT_EQ(got.text, event.text);
  EXPECT_FALSE(ui::eventFromFields({"event", "x", "99", "-1", ""}, kLoginForm, &got));
}

// Two copies of the login window's model joined by mirrors, as jcgj and its child are.
TEST(LoginPipe, CopiesFollowEachOtherWithoutEchoes) {
  Model here, there;
  declareShellWindows(here);
  declareShellWindows(there);
  Form& a = here.form(kLoginForm);
  Form& b = there.form(kLoginForm);
  std::vector<std::string> fromA, fromB;
  ui::FormMirror ma(a, [&](const std::string& l) { fromA.push_back(l); });
  ui::FormMirror mb(b, [&](const std::string& l) { fromB.push_back(l); });
  auto deliver = [](std::vector<std::string>& lines, ui::FormMirror& to) {
    for (const auto& l : lines) EXPECT_TRUE(to.apply(ui::pipeFields(l.substr(0, l.size() - 1)))) << l;
    lines.clear();
  };

  ma.sendAll();
  deliver(fromA, mb);
  a.setVisible(true);
  a.setText("标签2", "1.0.4.0");
  a.setEnabled("服务器编号", false);
  ma.flush();
  deliver(fromA, mb);
  EXPECT_TRUE(b.state().visible);
  EXPECT_EQ(b.text("标签2"), "1.0.4.0");
  EXPECT_FALSE(b.enabled("服务器编号"));
  mb.flush();
  EXPECT_TRUE(fromB.empty());  // what arrived is not sent back

  // The user types in the copy faster than the lines travel: the program never sends an
  // older text back to the box being typed into.
  b.setText("服务器编号", "8");
  mb.flush();
  std::vector<std::string> first;
  first.swap(fromB);
  b.setText("服务器编号", "81");
  mb.flush();
  deliver(first, ma);
  deliver(fromB, ma);
  QApplication::processEvents();
  ma.flush();
  EXPECT_TRUE(fromA.empty());
  EXPECT_EQ(a.text("服务器编号"), "81");
  EXPECT_EQ(b.text("服务器编号"), "81");
}

// A stand-in child: a shell script that says what a user would do in the window.
class RemoteFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntime();
    declareShellWindows(runtime().model);
    runtime().exit = [this](int c) { exits.push_back(c); };
  }
  static QStringList script(const std::vector<std::vector<std::string>>& lines,
                            const char* then = "cat >/dev/null") {
    QString printed;
    for (const auto& l : lines) {
      const std::string line = ui::pipeLine(l);
      printed += "printf '%s' '" + QString::fromStdString(line.substr(0, line.size() - 1)) + "'; echo; ";
    }
    return {"/bin/sh", "-c", printed + then};
  }
  std::vector<int> exits;
};

TEST_F(RemoteFormTest, TheChildsInputCookiesAndCloseReachTheProgram) {
  std::vector<BrowserCookie> cookies;
  runtime().hooks.browserCookie = [&](const BrowserCookie& c) { cookies.push_back(c); };
  std::string changedTo, loaded;
  runtime().events.on(kLoginForm, "服务器编号", EventKind::Change,
                      [&](const Event&) { changedTo = loginForm().text("服务器编号"); });
  runtime().events.on(kLoginForm, "超文本浏览框1", EventKind::PageLoaded,
                      [&](const Event& e) { loaded = e.text; });
  runtime().events.on(kLoginForm, "", EventKind::Close, [](const Event&) { shutdown(0); });
  const BrowserCookie sk{".example.test", "skey", "@x", "/", true, true, 0};
  ui::RemoteForm remote(
      loginForm(),
      script({{"control", "服务器编号", "82", "1", "1", "0", "-1"},
              ui::eventFields({kLoginForm, "服务器编号", EventKind::Change, -1, "82"}),
              ui::cookieFields(sk),
              ui::eventFields({kLoginForm, "超文本浏览框1", EventKind::PageLoaded, -1, "http://g/iframe.html"}),
              ui::eventFields({kLoginForm, "", EventKind::Close})}));
  EXPECT_EQ(remote.childPid(), 0);  // nothing runs before the window exists
  loginForm().setVisible(true);
  ASSERT_TRUE(waitFor([&] { return !exits.empty(); }));
  EXPECT_EQ(changedTo, "82");  // the state arrived before its event
  EXPECT_EQ(loaded, "http://g/iframe.html");
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0], sk);
  EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(RemoteFormTest, AChildThatDiesWithItsWindowStillThereEndsTheProgram) {
  ui::RemoteForm remote(loginForm(), script({}, "exit 3"));
  loginForm().setVisible(true);
  ASSERT_TRUE(waitFor([&] { return !exits.empty(); }));
  EXPECT_EQ(exits, std::vector<int>{1});
}

// The real child: its window comes with the form, is pictured on request, and the process
// ends (with its web engine) when the form goes.
TEST_F(RemoteFormTest, TheLoginBrowserProcessShowsTheWindowAndEndsWithIt) {
  ui::Views views(runtime().model, {{kLoginForm, {JC_LOGIN_PROGRAM, "-platform", "offscreen"}}});
  ui::RemoteForm* remote = views.remote(kLoginForm);
  ASSERT_TRUE(remote);
  EXPECT_FALSE(views.view(kLoginForm));
  loginForm().setVisible(true);
  loginForm().setText("标签2", "1.0.4.0");
  ASSERT_TRUE(waitFor([&] { return remote->childPid() > 0; }));
  const qint64 pid = remote->childPid();

  const auto path = std::filesystem::temp_directory_path() / "jc-screens" / "login-child.png";
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(path);
  // The window is built once the child has read the model: ask until it answers with a picture.
  ASSERT_TRUE(waitFor([&] { return ui::saveScreenshot(views, kLoginForm, path.string()); }, 60000));
  QImage img(QString::fromStdString(path.string()));
  EXPECT_EQ(img.size(), QSize(446, 217));
  std::set<QRgb> colours;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
  EXPECT_GT(colours.size(), 10u);

  loginForm().setExists(false);
  EXPECT_TRUE(waitFor([&] { return remote->childPid() == 0 && ::kill(pid_t(pid), 0) != 0; }));
  EXPECT_TRUE(exits.empty());  // told to go, not lost
}

}  // namespace
}  // namespace jc
