// The packet workbench in the whole program against the stand-in: a file loaded, edited and
// saved; the list replayed with an inner loop and web rows of both kinds; a run stopped half
// way; a shared list loaded; rows that wait for the stand-in's reply, and one that times out.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "core/text.h"
#include "program_run.h"

namespace jc {
namespace {

class WorkbenchE2E : public ProgramRun {
 protected:
  std::string path(const char* name) { return (dir / name).string(); }
  void write(const char* name, const std::string& utf8) {
    std::ofstream(dir / name, std::ios::binary) << utf8ToGbkBytes(utf8);
  }
  std::string read(const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return gbkToUtf8(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::vector<standin::Event> requests(const std::string& prefix) {
    std::vector<standin::Event> out;
    for (const auto& e : server->events())
      if (e.kind == standin::Event::Kind::Http && e.target.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
  // Frames with this head, in arrival order, with their times.
  std::vector<standin::Event> framesWith(const std::string& head) {
    std::vector<standin::Event> out;
    for (const auto& e : server->events())
      if (e.kind == standin::Event::Kind::Frame && e.data.rfind(head, 0) == 0) out.push_back(e);
    return out;
  }
};

const std::string kMe = "00BC614E";  // uin 12345678

TEST_F(WorkbenchE2E, LoadEditAndSaveAFile) {
  start();
  write("in.ini", "[霁川WPE封包]=3\r\n95270000000B000200ABCDEF000000000000000400000000,600\r\n,1200\r\n"
                  "网页代码echo?cmd=1,");
  const Outcome r = run(std::string(kLoggedIn) + "file " + path("in.ini") + R"(
click 载入封包
waitstatus 1 "恭喜你！成功载入封包"
assert 超级列表框1 rows 3
assert 封包内的QQ text "封包内QQ：00ABCDEF"
assert 封包数量 text "封包数量:3"
assert 超级列表框1 cell 0 0 "95270000000B000200BC614E000000000000000400000000"
assert 超级列表框1 cell 0 1 "开始战斗"
assert 超级列表框1 cell 1 1 "空包"
assert 超级列表框1 cell 2 1 "网页代码"
row 超级列表框1 0
assert 修改封包间隔 text "600"
menu 超级列表框1 "插入逃跑封包/宠物4逃跑封包"
assert 超级列表框1 cell 1 1 "宠物4逃跑"
menu 超级列表框1 "插入循环命令/结束循环"
menu 超级列表框1 "向前插入空包"
assert 封包数量 text "封包数量:6"
assert 超级列表框1 cell 0 1 "空包"
row 超级列表框1 3
set 修改封包间隔 "1,5x"
assert 修改封包间隔 text "15"
set 修改封包内容 "开始循环2"
file )" + path("out.ini") + R"(
click 保存封包
waitstatus 1 "恭喜你！保存封包成功"
)");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(read("out.ini"),
            "[霁川WPE封包]=6\r\n,\r\n95270000000B000200BC614E000000000000000400000000,600\r\n"
            "结束循环,\r\n开始循环2,15\r\n,1200\r\n网页代码echo?cmd=1,");
}

TEST_F(WorkbenchE2E, ReplayTwoPassesWithAnInnerLoopAndWebRows) {
  start();
  const std::string f1 = "95270000000B0002" + std::string("00ABCDEF") + "000000000000000400000000";
  const std::string x = "95270000000B0006" + std::string("00ABCDEF") + "000000000000000400000000";
  write("list.ini", "[霁川WPE封包]=6\r\n" + f1 + ",150\r\n开始循环4,\r\n" + x + ",100\r\n结束循环,\r\n"
                    "网页代码echo?cmd=1&unkown=z&q=中,\r\n网页最新代码echo?cmd=2,");
  const Outcome r = run(std::string(kLoggedIn) + "file " + path("list.ini") + R"(
click 载入封包
waitstatus 1 "恭喜你！成功载入封包"
set 发送封包次数 2
set 发送封包间隔 30
click 开始发送封包
assert 开始发送封包 disabled
waitstatus 1 "发送封包已经停止" 20000
waitfor 10000 开始发送封包 enabled
assert 停止发送封包 disabled
assert 状态条1 paneshowed 1 "正在发送第1次第2次内置循环第3个封包"
assert 状态条1 paneshowed 1 "正在发送第2次第6个封包"
)");
  ASSERT_EQ(r.code, 0) << r.out << r.err;

  // The frames carry the player's uin; per pass: F1, X twice in the loop, X again.
  const auto starts = framesWith("95270000000B0002" + kMe);
  const auto confirms = framesWith("95270000000B0006" + kMe);
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_EQ(confirms.size(), 4u);
  EXPECT_EQ(starts[0].data, "95270000000B0002" + kMe + "000000000000000400000000");
  // F1 waits its own 150 ms before the next row (measured on arrival, which can bunch up).
  EXPECT_GE(confirms[0].ms - starts[0].ms, 100);

  const auto a = requests("/cgi-bin/echo");
  const auto b = requests("/fcgi-bin/echo");
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  // "&unkown=" cut and followed by the skey and the main pass's tail; non-ASCII as GBK bytes.
  EXPECT_EQ(a[0].target.substr(0, a[0].target.find("&angel_uin=")),
            "/cgi-bin/echo?cmd=1&unkown=" + server->scenario().skey + "&skey=&platfrom=2");
  EXPECT_EQ(b[0].target.substr(0, b[0].target.find("&angel_uin=")), "/fcgi-bin/echo?cmd=2");
  EXPECT_EQ(b[0].source, "web2");
}

TEST_F(WorkbenchE2E, StopHalfWayAndLoadASharedList) {
  start();
  write("list.ini", "[霁川WPE封包]=1\r\n95270000000B000200ABCDEF000000000000000400000000,100");
  const Outcome r = run(std::string(kLoggedIn) + "file " + path("list.ini") + R"(
click 载入封包
waitstatus 1 "恭喜你！成功载入封包"
set 发送封包次数 1000
click 开始发送封包
waitstatus 1 "正在发送第3次第1个封包"
click 停止发送封包
waitstatus 1 "发送封包已经停止" 5000
assert 状态条1 paneshowed 1 "正在停止发送封包,请稍后..."
waitfor 5000 开始发送封包 enabled
click 共享
form 封包共享
assert @封包共享 visible
click 按钮1
waitfor 超级列表框1 rows 3
assert 超级列表框1 cell 0 3 "有说明"
row 超级列表框1 0
click 按钮2
form main
waitstatus 1 "恭喜你！成功载入封包"
assert 封包数量 text "封包数量:6"
assert 封包内的QQ text "封包内QQ：00003039"
)");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const auto sent = framesWith("95270000000B0002" + kMe);
  EXPECT_GE(sent.size(), 3u);
  EXPECT_LT(sent.size(), 10u);
}

// The player puts a wait row from the menu behind a backpack request: the next row goes out
// only after the stand-in's backpack reply.
TEST_F(WorkbenchE2E, AWaitRowWaitsForTheBackpackReply) {
  start();
  const std::string start = "95270000000B0002" + kMe + "000000000000000400000000";
  write("list.ini", "[霁川WPE封包]=2\r\n95270000000B006900ABCDEF000000000000000400000000,0\r\n" + start + ",0");
  const Outcome r = run(std::string(kLoggedIn) + "file " + path("list.ini") + R"(
click 载入封包
waitstatus 1 "恭喜你！成功载入封包"
row 超级列表框1 0
menu 超级列表框1 "插入等待命令"
assert 超级列表框1 cell 1 0 "等待回复 95270000000B0069 3000"
assert 超级列表框1 cell 1 1 "等待回复"
click 开始发送封包
waitstatus 1 "发送封包已经停止" 20000
assert 状态条1 paneshowed 1 "第2行正在等待回复95270000000B0069"
assert not 状态条1 paneshowed 1 "第2行等待回复超时,已停止发送"
)");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The program asks for the backpack on its own too; the sender's request is the last one.
  const auto asked = framesWith("95270000000B0069" + kMe);
  const auto after = framesWith(start);
  ASSERT_FALSE(asked.empty());
  ASSERT_EQ(after.size(), 1u);
  EXPECT_GT(after[0].seq, asked.back().seq);
}

TEST_F(WorkbenchE2E, AWaitRowThatHearsNothingStopsTheSender) {
  start();
  const std::string start = "95270000000B0002" + kMe + "000000000000000400000000";
  write("list.ini", "[霁川WPE封包]=3\r\n" + start + ",0\r\n等待回复 95270000000B00FF 300,\r\n"
                    "95270000000B0006" + kMe + "000000000000000400000000,0");
  const Outcome r = run(std::string(kLoggedIn) + "file " + path("list.ini") + R"(
click 载入封包
waitstatus 1 "恭喜你！成功载入封包"
assert 超级列表框1 cell 1 1 "等待回复"
set 发送封包次数 5
click 开始发送封包
waitstatus 1 "第2行等待回复超时,已停止发送" 20000
waitfor 开始发送封包 enabled
assert 停止发送封包 disabled
)");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(framesWith(start).size(), 1u);
  EXPECT_TRUE(framesWith("95270000000B0006").empty());
}

}  // namespace
}  // namespace jc
