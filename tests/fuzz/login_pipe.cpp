// The pipe between jcgj and its login window's process (ui/form_mirror.h), any lines, read as
// either side reads them: the fields of a line, the form and control states applied to the
// login form, events and cookies. Fields read back as written, an applied change is never
// sent back, a control takes the state the line gives it, and events and cookies survive being
// written and read again. ui/ links the widget libraries, so its pipe reader is built in here
// from its own source file.
#include <QCoreApplication>

#include "program.h"
#include "support.h"
#include "ui/form_mirror.h"

namespace {

using namespace jc;

std::vector<std::string> g_sent;

std::vector<std::string> reread(const std::vector<std::string>& fields) {
  std::string line = ui::pipeLine(fields);
  FUZZ_CHECK(!line.empty() && line.back() == '\n' && line.find_first_of("\n\r") == line.size() - 1);
  line.pop_back();
  return ui::pipeFields(line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Form& login = loginForm();
  ui::FormMirror mirror(login, [](const std::string& line) { g_sent.push_back(line); });
  for (int n = 0; !in.empty() && n < 16; ++n) {
    const std::vector<std::string> fields = ui::pipeFields(in.until('\n'));
    FUZZ_CHECK(!fields.empty() && reread(fields) == fields);

    g_sent.clear();
    const bool applied = mirror.apply(fields);
    QCoreApplication::processEvents();  // where a change queued to be sent would go out
    FUZZ_CHECK(g_sent.empty());
    if (applied && fields[0] == "control") {
      const ControlState c = login.get(fields[1]);
      FUZZ_CHECK(c.text == fields[2] && c.enabled == (fields[3] == "1") && c.visible == (fields[4] == "1"));
      FUZZ_CHECK(c.items == std::vector<std::string>(fields.begin() + 7, fields.end()));
    } else if (applied) {
      FUZZ_CHECK(fields[0] == "form" && login.state().title == fields[1] && login.state().exists == (fields[4] == "1"));
    }

    Event event;
    if (ui::eventFromFields(fields, kLoginForm, &event)) {
      FUZZ_CHECK(!applied && event.form == kLoginForm && event.kind <= EventKind::Close);
      Event again;
      FUZZ_CHECK(ui::eventFromFields(reread(ui::eventFields(event)), kLoginForm, &again));
      FUZZ_CHECK(again.control == event.control && again.kind == event.kind && again.index == event.index &&
                 again.text == event.text);
    }
    BrowserCookie cookie;
    if (ui::cookieFromFields(fields, &cookie)) {
      BrowserCookie again;
      FUZZ_CHECK(!applied && ui::cookieFromFields(reread(ui::cookieFields(cookie)), &again) && again == cookie);
    }
  }
  // A change made on this side still goes out, once, as a control line that reads back.
  g_sent.clear();
  const std::string typed = login.text("服务器编号") == "80" ? "81" : "80";
  login.setText("服务器编号", typed);
  QCoreApplication::processEvents();
  FUZZ_CHECK(g_sent.size() == 1);
  const std::vector<std::string> sent = reread(ui::pipeFields(g_sent[0].substr(0, g_sent[0].size() - 1)));
  FUZZ_CHECK(sent.size() >= 7 && sent[0] == "control" && sent[1] == "服务器编号" && sent[2] == typed);
  return 0;
}
