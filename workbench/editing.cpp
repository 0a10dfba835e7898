// Editing the packet list by hand: the two edit boxes, the popup menu "封包编辑" and the
// buttons beside the list. Everything runs on the GUI thread.
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "battle/heals.h"
#include "core/session.h"
#include "session/login.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "workbench/gbk_url.h"
#include "workbench/packet_file.h"
#include "workbench/packet_list.h"
#include "workbench/reply_wait.h"
#include "workbench/workbench.h"

namespace jc {

namespace {

// Empty before log-in; the insert commands use this to refuse frame rows.
std::string currentUinHex() {
  return sessionState().session.read([](const Session& s) { return s.uinHex; });
}

// After the current row; at the top when there is none.
int afterCurrent() { return packets::current() < 0 ? 0 : packets::current() + 1; }

void insertReadyRow(PacketRow row) {
  packets::insert(afterCurrent(), std::move(row));
}

// Rows with a frame carry the player's uin; before log-in there is none to put in, and a row
// without it would be eight digits short.
bool refuseFrameRowsBeforeLogin() {
  if (!currentUinHex().empty()) return false;
  setStatus("插入封包失败,请登录后再插入");
  return true;
}

// Works only on rows of type "网页代码". The request path is the text after the word "代码" and is sent
// with the uin tail. When the text contains "&unkown", only the part before it is kept, and the
// skey tail is appended after "&unkown=" instead.
void readReturnText() {
  const int r = packets::current();
  if (r < 0) return;
  const PacketRow row = packets::row(r);
  if (row.type != "网页代码") return;
  fetchSessionKeys();
  const std::string& t = row.text;
  const std::size_t code = t.find("代码");
  // A text without "代码" starts past its end, giving an empty path.
  const std::size_t from = code == std::string::npos ? t.size() : code + std::string("代码").size();
  const std::size_t unknown = t.find("&unkown");
  std::string url = runtime().config.gameWeb + "/cgi-bin/";
  if (unknown == std::string::npos) {
    url += t.substr(from) + uinTail();
  } else {
    // When "&unkown" lies before the start of the path, the kept part is empty rather than an
    // out-of-range length.
    url += t.substr(from, unknown > from ? unknown - from : 0) + "&unkown=" + skeyTwicePlatformTail();
  }
  // The reply goes to the clipboard and not to any control; the address is GBK-escaped first.
  desktop().setClipboard(utf8ToGbk(webRequest(gbkEscaped(url))));
  setStatus("已读取,请粘贴查看。");
}

using Command = std::function<void()>;

// Keys are the popup menu's item texts, with '/' separating submenu levels, and the menu event
// looks them up by exact text.
std::map<std::string, Command> menuCommands() {
  std::map<std::string, Command> m;
  m["删除当前封包"] = [] {
    if (packets::current() >= 0) packets::remove(packets::current());
  };
  m["清空封包列表"] = [] { packets::clear(); };
  m["复制当前封包"] = [] {
    if (packets::current() >= 0) desktop().setClipboard(packets::text(packets::current()));
  };
  m["粘贴当前封包"] = [] {
    if (packets::current() >= 0) packets::setText(packets::current(), desktop().clipboard());
  };
  m["读取返回文本"] = readReturnText;
  m["向前插入空包"] = [] {
    // Inserting at the current index pushes the current row down, so the empty row lands before
    // it; with no current row it goes to the top.
    packets::insert(std::max(packets::current(), 0), {"", "空包", ""});
  };
  m["向后插入空包"] = [] { packets::insert(afterCurrent(), {"", "空包", ""}); };
  m["插入回血封包/VIP回血封包"] = [] {
    if (!refuseFrameRowsBeforeLogin()) insertReadyRow({vipHealFrame(currentUinHex()), "VIP回血", "200"});
  };
  m["插入回血封包/医院回血封包"] = [] {
    if (!refuseFrameRowsBeforeLogin())
      insertReadyRow({vipHealFrame(currentUinHex()), "医院回血", "9500"});
  };
  // Builds one heal entry and one escape entry for each backpack position from 1 to 6.
  for (int n = 1; n <= 6; ++n) {
    const std::string pet = "宠物" + std::to_string(n);
    m["插入回血封包/岚朵币回血封包/" + pet + "回血封包"] = [n, pet] {
      if (!refuseFrameRowsBeforeLogin())
        insertReadyRow({coinHealFrame(currentUinHex(), n), pet + "回血", "100"});
    };
    m["插入逃跑封包/" + pet + "逃跑封包"] = [n, pet] {
      if (!refuseFrameRowsBeforeLogin())
        insertReadyRow({escapeFrame(currentUinHex(), n), pet + "逃跑", "1000"});
    };
  }
  // Loop rows carry a command instead of a frame and need no uin, so they skip the log-in check.
  m["插入循环命令/开始循环5"] = [] { insertReadyRow({"开始循环5", "封包循环", ""}); };
  m["插入循环命令/结束循环"] = [] { insertReadyRow({"结束循环", "封包循环", ""}); };
  // The row's type comes from classifying the template text itself, matching what loading the same
  // text would produce.
  m["插入等待命令"] = [] { insertReadyRow({waitRowTemplate(), classifyPacket(waitRowTemplate()), ""}); };
  return m;
}

}  // namespace

void installEditing(Runtime& rt) {
  rt.events.on(kMainForm, kPacketList, EventKind::Select, [](const Event&) { packets::showCurrentRow(); });
  // Typing with no current row changes nothing, but the count display is still refreshed.
  rt.events.on(kMainForm, "修改封包内容", EventKind::Change, [](const Event&) {
    const int r = packets::current();
    if (r >= 0) packets::setText(r, mainForm().text("修改封包内容"));
    packets::refreshPacketCount();
  });
  rt.events.on(kMainForm, "修改封包间隔", EventKind::Change, [](const Event&) {
    // The file separates the interval by the last comma of its line: digits only.
    std::string typed = mainForm().text("修改封包间隔");
    std::string digits = typed;
    std::erase_if(digits, [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); });
    // The filtered text is written back only when it differs, so a change the user typed with no
    // non-digits does not trigger another rewrite of the box.
    if (digits != typed) mainForm().setText("修改封包间隔", digits);
    const int r = packets::current();
    if (r >= 0) packets::setInterval(r, digits);
    packets::refreshPacketCount();
  });
  rt.events.on(kMainForm, kPacketList, EventKind::MenuItem, [](const Event& e) {
    // Built once, on the first menu event, and then reused.
    static const std::map<std::string, Command> commands = menuCommands();
    auto it = commands.find(e.text);
    // Menu items without an entry do nothing, and the list display is not refreshed for them.
    if (it == commands.end()) return;
    it->second();
    packets::showCurrentRow();
    packets::refreshPacketCount();
  });
  rt.events.on(kMainForm, "清空封包", EventKind::Click, [](const Event&) {
    packets::clear();
    packets::showCurrentRow();
    packets::refreshPacketCount();
  });
  rt.events.on(kMainForm, "浏览封包", EventKind::Click, [](const Event&) {
    const bool show = !mainForm().visible("封包框");
    mainForm().setVisible("封包框", show);
    setStatus(show ? "封包编辑框已经打开" : "封包编辑框已经关闭");
  });
}

}  // namespace jc
