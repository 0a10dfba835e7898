#include "shell/windows.h"

#include "shell/runtime.h"

namespace jc {

namespace {

const std::vector<std::string> kMainPages = {"首页", "宠物区", "常用区", "答题区", "每周区"};

std::string page1(const char* caption) { return pageName("高级选择夹1", caption); }

}  // namespace

void declareShellWindows(Model& model) {
  Form& login = model.addForm(kLoginForm, "岚朵王国霁川挂机助手", 446, 217);
  login.declare({
      {"超文本浏览框1", Kind::Browser, ""},
      {"分组框1", Kind::Group, "", "进入服务器信息         版本"},
      {"服务器编号", Kind::Edit, "分组框1", "79"},
      {"标签1", Kind::Label, "分组框1", "当前版本：1.0.4.0 最新版本："},
      {"标签2", Kind::Label, "分组框1", "读取中。。。"},
  });

  Form& main = model.addForm(kMainForm, "岚朵王国霁川挂机助手", kMainStartWidth, kMainStartHeight);
  main.declare({
      {"高级选择夹1", Kind::TabControl, "", "", kMainPages},
      // 首页
      {"封包框", Kind::Group, page1("首页"), "封包列表"},
      // The workbench fills these; they stay outside 封包框, which 浏览封包 hides.
      {"封包操作", Kind::Group, page1("首页"), "封包操作"},
      {"封包间隔", Kind::Group, page1("首页"), "封包间隔"},
      {"封包发送", Kind::Group, page1("首页"), "封包发送"},
      {"封包编辑", Kind::Group, page1("首页"), "封包编辑"},
      {"封包录制", Kind::Group, page1("首页"), "封包录制"},
      {"设置", Kind::Group, page1("首页"), "设置"},
      {"公告", Kind::Group, page1("首页"), "公告"},
      {"更新_公告", Kind::MultiEdit, "公告", ""},
      {"更新记录", Kind::Group, page1("首页"), "更新记录"},
      {"更新_预告", Kind::MultiEdit, "更新记录",
       "V1.0.4.0更新\r\n1.同步最新游戏数据[与辅助一致]\r\n2.同步最新游戏活动[与辅助一致]\r\n3."
       "修复部分错误\r\n"},
      {"高级选择夹4", Kind::TabControl, page1("首页"), "", {"人物喊话"}},
      {"下载1", Kind::Link, page1("首页"), "下载地址1"},
      {"下载2", Kind::Link, page1("首页"), "下载地址2"},
      {"下载3", Kind::Link, page1("首页"), "辅助官网"},
      {"超级链接框3", Kind::Link, page1("首页"), "建议或bug提交"},
      // 宠物区: the smart-levelling page must stay page 0 of 高级选择夹2
      {"高级选择夹2", Kind::TabControl, page1("宠物区"), "",
       {"智能刷级", "代刷小怪", "刷BOSS", "宠物代刷", "超级代刷", "战斗助手"}},
      {"常用操作", Kind::Group, page1("宠物区"), "常用操作"},
      {"托盘", Kind::Button, "常用操作", "最小化托盘"},
      // 常用区
      {"高级选择夹3", Kind::TabControl, page1("常用区"), "",
       {"勇者BOSS", "岚朵币", "小游戏", "冒险章程", "每日经验", "普通刷物", "多元刷物"}},
      {"高级选择夹5", Kind::TabControl, page1("常用区"), "",
       {"取物", "弹弹/黄金机", "农场", "购/卖", "跳跳集市", "挖宝", "发现之旅", "使用道具"}},
      // 答题区
      {"猜图赛", Kind::Group, page1("答题区"), "猜图赛"},
      {"迷之岛操作", Kind::Group, page1("答题区"), "迷之岛操作"},
      {"地图怪物检测", Kind::Group, page1("答题区"), "地图怪物检测"},
      // 每周区
      {"每周", Kind::TabControl, page1("每周区"), "",
       {"每周任务", "魔法成长日记", "往期活动", "最新活动[1]", "最新活动[2]", "宝藏猎人", "掌上岚朵",
        "钻石任务"}},
      {"高级选择夹7", Kind::TabControl, pageName("每周", "每周任务"), "",
       {"日常活动", "其它活动", "长久活动"}},
      // window furniture
      {"状态条1", Kind::StatusBar, "", "", {"辅助状态:", "", "未操作", "在线时间：1小时55分"}, {},
       {60, 600, 120, 140}},
      {"托盘图标", Kind::Tray, "", "岚朵王国霁川挂机助手"},
  });

  // What sits beside what on each page; the features arrange their own groups.
  main.arrange(page1("首页"), {
      {"封包框", "封包框", "封包操作", "封包编辑", "人物信息"},
      {"封包框", "封包框", "封包间隔", "封包录制", "人物信息"},
      {"封包框", "封包框", "封包发送", "公告", "更新记录"},
      {"设置", "设置", "设置", "高级选择夹4", "高级选择夹4"},
      {"下载1", "下载2", "下载3", "超级链接框3", "."},
  });
  main.arrange(page1("宠物区"), {{"高级选择夹2"}, {"常用操作"}});
  main.arrange(page1("常用区"), {{"高级选择夹3", "高级选择夹5"}});
  main.arrange(page1("答题区"), {{"猜图赛", "迷之岛操作"}, {"地图怪物检测", "迷之岛操作"}});

  model.addForm(kUpdateForm, "更新窗口", 283, 250);
}

}  // namespace jc
