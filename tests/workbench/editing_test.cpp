// Editing the packet list: where rows go, the ready-made rows, the edit boxes, and the
// commands that read or clear the list.
#include "battle/heals.h"
#include "fixture.h"
#include "session/web.h"
#include "standin/standin.h"

namespace jc::testing {
namespace {

// fill appends through packets::append. texts gives the text column, which is what most
// expectations compare.
class Editing : public WorkbenchFixture {
 protected:
  // Rows "r0".."r(n-1)", each its own interval.
  static void fill(int n) {
    std::vector<PacketRow> r;
    // Row i has text "r" followed by i, the label "未知封包", and the interval i as text.
    for (int i = 0; i < n; ++i) r.push_back({std::string("r").append(std::to_string(i)), "未知封包", std::to_string(i)});
    packets::append(r);
  }
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& r : rows()) out.push_back(r.text);
    return out;
  }
};

// Inserting before row 2 shifts the current row to 3, so it still points at r2. Inserting after
// puts the empty row at 4. Deleting removes r2 and leaves no current row. A second delete then
// changes nothing, and with no current row both inserts land at the top, pushing r0 to index 2.
TEST_F(Editing, EmptyRowsGoBeforeOrAfterTheCurrentRowAndTheCurrentRowStays) {
  fill(5);
  selectRow(2);
  menu("向前插入空包");
  EXPECT_EQ(texts(), (std::vector<std::string>{"r0", "r1", "", "r2", "r3", "r4"}));
  EXPECT_EQ(packets::row(2), (PacketRow{"", "空包", ""}));
  EXPECT_EQ(packets::current(), 3);  // still r2
  EXPECT_EQ(mainForm().text("封包数量"), "封包数量:6");

  menu("向后插入空包");
  EXPECT_EQ(texts(), (std::vector<std::string>{"r0", "r1", "", "r2", "", "r3", "r4"}));
  EXPECT_EQ(packets::current(), 3);

  menu("删除当前封包");
  EXPECT_EQ(texts(), (std::vector<std::string>{"r0", "r1", "", "", "r3", "r4"}));
  EXPECT_EQ(packets::current(), -1);
  menu("删除当前封包");  // nothing current: nothing happens
  EXPECT_EQ(packets::count(), 6);

  // With no current row both go to the top.
  menu("向前插入空包");
  menu("向后插入空包");
  EXPECT_EQ(packets::count(), 8);
  EXPECT_EQ(texts().at(2), "r0");
}

// Each ready-made row goes in after current row 1, so it lands at index 2 and the count becomes 4.
// Frame rows embed the player's uin in hex and the pet number as one byte (宠物6 gives "06"). Each
// kind has its own fixed interval.
TEST_F(Editing, ReadyMadeRowsAreTheHealEscapeAndLoopRows) {
  const std::string u = kPlayerUin;
  const struct {
    const char* item;
    PacketRow row;
  } cases[] = {
      {"插入回血封包/VIP回血封包", {"95270000000B0018" + u + "000000000000000400000000", "VIP回血", "200"}},
      {"插入回血封包/医院回血封包", {"95270000000B0018" + u + "000000000000000400000000", "医院回血", "9500"}},
      {"插入回血封包/岚朵币回血封包/宠物1回血封包",
       {"95270000000B000F" + u + "000000000000000C0000023E0102000000000001", "宠物1回血", "100"}},
      {"插入回血封包/岚朵币回血封包/宠物6回血封包",
       {"95270000000B000F" + u + "000000000000000C0000023E0602000000000001", "宠物6回血", "100"}},
      {"插入逃跑封包/宠物4逃跑封包", {"95270000000B0003" + u + "0000000000000006040400000000", "宠物4逃跑", "1000"}},
      {"插入逃跑封包/宠物1逃跑封包", {"95270000000B0003" + u + "0000000000000006040100000000", "宠物1逃跑", "1000"}},
      {"插入循环命令/开始循环5", {"开始循环5", "封包循环", ""}},
      {"插入循环命令/结束循环", {"结束循环", "封包循环", ""}},
      {"插入等待命令", {"等待回复 95270000000B0069 3000", "等待回复", ""}},
  };
  for (const auto& c : cases) {
    // Clearing and refilling gives every case the same three rows to insert into.
    packets::clear();
    fill(3);
    selectRow(1);
    menu(c.item);
    EXPECT_EQ(packets::row(2), c.row) << c.item;
    EXPECT_EQ(packets::count(), 4) << c.item;
  }
  // The declared menu holds every one of them.
  const auto declared = mainForm().menuOf(kPacketList);
  for (const auto& c : cases)
    EXPECT_NE(std::find(declared.begin(), declared.end(), c.item), declared.end()) << c.item;
}

// logIn("") empties the uin. Rows whose frames carry the uin are then refused with a message and
// the count stays 1, while the loop command, which needs no uin, is still inserted.
TEST_F(Editing, FrameRowsWaitForTheLogIn) {
  logIn("");
  fill(1);
  for (const char* item : {"插入回血封包/VIP回血封包", "插入回血封包/医院回血封包",
                           "插入回血封包/岚朵币回血封包/宠物2回血封包", "插入逃跑封包/宠物3逃跑封包"}) {
    menu(item);
    EXPECT_EQ(packets::count(), 1) << item;
    EXPECT_EQ(pane1(), "插入封包失败,请登录后再插入") << item;
  }
  menu("插入循环命令/开始循环5");  // no uin in it
  EXPECT_EQ(packets::count(), 2);
}

// Selecting a row loads both boxes. Typed content drops line breaks. The interval keeps only
// digits ("1,5\r\n0x" gives "150"), and the box is rewritten with that value. With no current row,
// typing changes no row.
TEST_F(Editing, EditBoxesFollowTheCurrentRowAndWriteBack) {
  fill(3);
  selectRow(1);
  EXPECT_EQ(mainForm().text("修改封包内容"), "r1");
  EXPECT_EQ(mainForm().text("修改封包间隔"), "1");

  type("修改封包内容", "9527AB\r\nCD");  // a paste with a line break in it
  EXPECT_EQ(packets::text(1), "9527ABCD");
  type("修改封包间隔", "1,5\r\n0x");  // the file cannot hold these
  EXPECT_EQ(packets::interval(1), "150");
  EXPECT_EQ(mainForm().text("修改封包间隔"), "150");
  EXPECT_EQ(packets::row(1).type, "未知封包");  // typing keeps the label

  packets::setCurrent(-1);
  type("修改封包内容", "nowhere");
  EXPECT_EQ(texts(), (std::vector<std::string>{"r0", "9527ABCD", "r2"}));
}

// Every command that changes rows leaves the boxes showing the current row (empty when there
// is none), so the next keystroke writes the row they show.
TEST_F(Editing, EditBoxesNeverGoStaleAfterACommand) {
  using Boxes = std::pair<std::string, std::string>;
  // Reads both edit boxes at once, as content and interval.
  auto boxes = [] { return Boxes(mainForm().text("修改封包内容"), mainForm().text("修改封包间隔")); };
  fill(3);
  selectRow(1);
  program.desk->setClipboard("贴上");
  menu("粘贴当前封包");
  // Pasting replaces the current row's content, and the boxes show it at once. The next keystroke
  // therefore extends "贴上" rather than the old "r1".
  EXPECT_EQ(boxes(), Boxes("贴上", "1"));
  type("修改封包内容", "贴上A");  // one more character, typed into what is shown
  EXPECT_EQ(texts(), (std::vector<std::string>{"r0", "贴上A", "r2"}));

  selectRow(0);
  menu("向前插入空包");
  // After inserting before row 0, the current row is index 1, still r0.
  EXPECT_EQ(boxes(), Boxes("r0", "0"));
  menu("删除当前封包");
  // Deleting leaves no current row and empty boxes, so the "x" typed next reaches no row.
  EXPECT_EQ(boxes(), Boxes("", ""));
  type("修改封包内容", "x");
  EXPECT_EQ(texts(), (std::vector<std::string>{"", "贴上A", "r2"}));

  selectRow(2);
  click("清空封包");
  EXPECT_EQ(boxes(), Boxes("", ""));
}

TEST_F(Editing, CopyPasteClearAndShowHide) {
  fill(3);
  selectRow(0);
  menu("复制当前封包");
  EXPECT_EQ(program.desk->clipboard(), "r0");
  program.desk->setClipboard("贴上\r\n的");
  selectRow(2);
  menu("粘贴当前封包");
  // The paste drops the line break and keeps the row's label and interval.
  EXPECT_EQ(packets::row(2), (PacketRow{"贴上的", "未知封包", "2"}));

  // The menu command and the 清空封包 button both empty the list; the count label follows the menu
  // command to 0.
  menu("清空封包列表");
  EXPECT_EQ(packets::count(), 0);
  EXPECT_EQ(mainForm().text("封包数量"), "封包数量:0");
  fill(2);
  click("清空封包");
  EXPECT_EQ(packets::count(), 0);

  // 浏览封包 toggles the packet box, and each press reports the new state in the status bar.
  click("浏览封包");
  EXPECT_FALSE(mainForm().visible("封包框"));
  EXPECT_EQ(pane1(), "封包编辑框已经关闭");
  click("浏览封包");
  EXPECT_TRUE(mainForm().visible("封包框"));
  EXPECT_EQ(pane1(), "封包编辑框已经打开");
}

// The "网页最新代码" row sends no /cgi-bin/ request. "网页代码" rows drop that prefix and go under
// /cgi-bin/. Chinese query text is percent-encoded as the expected target shows, and the session's
// angel uin tail is appended. In the second row the unkown value is replaced by the skey, and skey
// and platfrom=2 are added.
TEST_F(Editing, ReadReturnTextAsksTheGameWebOnlyForWebCodeRows) {
  standin::StandIn standIn;
  ASSERT_TRUE(standIn.start());
  runtime().config.gameWeb = standIn.baseUrl(standIn.ports().web);
  runtime().config.gameWeb2 = standIn.baseUrl(standIn.ports().web2);
  addCookie("127.0.0.1", "uin", "o0012345678");
  addCookie("127.0.0.1", "skey", standIn.scenario().skey);
  packets::append({{"网页最新代码zc_web?a=1", "网页最新代码", ""},
                   {"网页代码echo?cmd=中&x=1", "网页代码", ""},
                   {"网页代码zc_web?cmd=2&unkown=9&z=1", "网页代码", ""}});
  auto targets = [&] {
    std::vector<std::string> out;
    for (const auto& e : standIn.events())
      if (e.kind == standin::Event::Kind::Http && e.target.rfind("/cgi-bin/", 0) == 0) out.push_back(e.target);
    return out;
  };

  selectRow(0);
  menu("读取返回文本");
  EXPECT_TRUE(targets().empty());

  selectRow(1);
  program.desk->setClipboard("before");
  menu("读取返回文本");
  const std::string firstAnswer = program.desk->clipboard();
  selectRow(2);
  menu("读取返回文本");
  // Takes a copy of the session, so the skey and tail used in the expectations are the ones the
  // requests were sent with.
  const Session s = sessionState().session.read([](const Session& x) { return x; });
  ASSERT_FALSE(s.skey.empty());
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           "/cgi-bin/echo?cmd=%D6%D0&x=1" + s.angelUinTail,
                           "/cgi-bin/zc_web?cmd=2&unkown=" + s.skey + "&skey=" + s.skey + "&platfrom=2" +
                               s.angelUinTail}));
  // The whole answer goes to the clipboard; the stand-in's echo answers with the query.
  EXPECT_NE(firstAnswer.find("<![CDATA[cmd=%D6%D0&x=1" + s.angelUinTail + "]]>"), std::string::npos) << firstAnswer;
  EXPECT_NE(program.desk->clipboard().find("zc_web(cmd=2)"), std::string::npos) << program.desk->clipboard();
  EXPECT_EQ(pane1(), "已读取,请粘贴查看。");
}

}  // namespace
}  // namespace jc::testing
