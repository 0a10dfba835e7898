/*
 * Declares the main form's packet controls and the share window, then runs each packet-tool
 * installer in turn. editMenu() builds the packet list's context menu, and arrangeMainControls()
 * lays out the groups two controls per row. The share window's controls carry the names that the
 * sharing handlers look up. A protocol-guard stop hook is registered last; it turns off the main
 * form's stop-send button.
 */
#include "workbench/workbench.h"

#include "session/protocol_guard.h"
#include "shell/runtime.h"
#include "workbench/packet_list.h"

namespace jc {

namespace {

std::vector<std::string> editMenu() {
  std::vector<std::string> m = {"删除当前封包", "清空封包列表", "复制当前封包", "粘贴当前封包",
                                "读取返回文本", "向前插入空包", "向后插入空包",
                                "插入回血封包/VIP回血封包", "插入回血封包/医院回血封包"};
  // This adds six per-pet heal entries for n = 1 to 6, and six per-pet escape entries follow, so
  // the menu ends with 9 + 12 + 3 = 24 entries.
  for (int n = 1; n <= 6; ++n)
    m.push_back("插入回血封包/岚朵币回血封包/宠物" + std::to_string(n) + "回血封包");
  for (int n = 1; n <= 6; ++n) m.push_back("插入逃跑封包/宠物" + std::to_string(n) + "逃跑封包");
  // The inserted loop command carries a count of 5.
  m.push_back("插入循环命令/开始循环5");
  m.push_back("插入循环命令/结束循环");
  m.push_back("插入等待命令");
  return m;
}

void declareMainControls(Form& main) {
  // The list has three columns, 420, 120 and 60 wide, with row ticks off as in the share list.
  ControlDecl list{kPacketList, Kind::ListView, "封包框", "", {}, {"封包", "类型", "间隔"},
                   {420, 120, 60}};
  list.menu = editMenu();
  list.rowTicks = false;
  main.declare(list);
  // The two edits under 封包修改 are declared with Remember::No, while the other edits here keep the
  // default; the send interval starts at "600" and the count at "1".
  main.declare({
      {"封包修改", Kind::Group, "封包框", "封包修改"},
      {"封包内容标签", Kind::Label, "封包修改", "封包内容："},
      {.name = "修改封包内容", .kind = Kind::Edit, .parent = "封包修改", .widths = {48}, .remember = Remember::No},
      {"封包间隔标签", Kind::Label, "封包修改", "封包间隔："},
      {.name = "修改封包间隔", .kind = Kind::Edit, .parent = "封包修改", .remember = Remember::No},

      {"保存封包", Kind::Button, "封包操作", "保存封包列表"},
      {"载入封包", Kind::Button, "封包操作", "载入封包列表"},
      {"封包内的QQ", Kind::Label, "封包操作", "封包内QQ：待读取"},
      {"封包数量", Kind::Label, "封包操作", "封包数量：待读取"},

      {"发送封包间隔标签", Kind::Label, "封包间隔", "间隔(毫秒)："},
      {"发送封包间隔", Kind::Edit, "封包间隔", "600"},

      {"发送封包次数标签", Kind::Label, "封包发送", "次数："},
      {"发送封包次数", Kind::Edit, "封包发送", "1"},
      {"开始发送封包", Kind::Button, "封包发送", "开始发送封包"},
      {"停止发送封包", Kind::Button, "封包发送", "停止发送封包", {}, {}, {}, false, false},

      {"共享", Kind::Button, "封包编辑", "共享封包"},
      {"霁川封包说明", Kind::Button, "封包编辑", "使用说明"},
      {"清空封包", Kind::Button, "封包编辑", "清空封包列表"},
      {"浏览封包", Kind::Button, "封包编辑", "浏览封包列表"},
      {"开始录制", Kind::Button, "封包录制", "开始录制"},
      {"停止录制", Kind::Button, "封包录制", "停止录制", {}, {}, {}, false, false},
  });
}

// Two controls a row, so the packet groups stand beside the list on the first page.
void arrangeMainControls(Form& main) {
  main.arrange("封包修改", {{"封包内容标签", "修改封包内容"}, {"封包间隔标签", "修改封包间隔"}});
  // The file's QQ and its row count on lines of their own, so a loaded file's show whole.
  main.arrange("封包操作", {{"保存封包", "载入封包"}, {"封包内的QQ", "封包内的QQ"}, {"封包数量", "封包数量"}});
  main.arrange("封包发送", {{"发送封包次数标签", "发送封包次数"}, {"开始发送封包", "停止发送封包"}});
  main.arrange("封包编辑", {{"共享", "霁川封包说明"}, {"清空封包", "浏览封包"}});
}

void declareShareWindow(Model& model) {
  Form& share = model.addForm(kShareForm, "封包共享", 560, 420);
  // These control names must match the ones sharing.cpp looks up: 超级列表框1, 编辑框1, 按钮1 to 按钮3 and
  // 超级链接框1.
  ControlDecl list{"超级列表框1", Kind::ListView, "", "", {},
                   {"封包名称", "封包作者", "封包时间", "封包说明"}, {200, 100, 120, 80}};
  list.rowTicks = false;
  share.declare(list);
  share.declare({
      {"按钮1", Kind::Button, "", "读取共享封包"},
      {"按钮2", Kind::Button, "", "载入选中封包"},
      {"按钮3", Kind::Button, "", "说明"},
      {"超级链接框1", Kind::Link, "", "提交地址"},
      {"分组框1", Kind::Group, "", "封包说明"},
      {"编辑框1", Kind::MultiEdit, "分组框1", ""},
      {"标签1", Kind::Label, "",
       "本功能可以帮助你让更多的人认识你,知道你的强大。[欢迎各位封包高手提供自己的封包哦]"},
  });
}

}  // namespace

void installWorkbench(Runtime& rt) {
  declareMainControls(rt.model.form(kMainForm));
  arrangeMainControls(rt.model.form(kMainForm));
  declareShareWindow(rt.model);
  // The installers run only after every control of both forms has been declared.
  installPacketFile(rt);
  installSender(rt);
  installEditing(rt);
  installSharing(rt);
  installRecording(rt);
  // The protocol guard stops a running sender as its stop button does.
  addAutomationStop([] { mainForm().setEnabled("停止发送封包", false); });
}

}  // namespace jc
