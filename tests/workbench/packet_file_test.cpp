// The packet file: row labels, reading and writing the format, loading into the list and
// saving it to disk.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "core/text.h"
#include "fixture.h"
#include "workbench/packet_file.h"

namespace jc::testing {
namespace {

// Joins a frame's first 16 digits, the 8-digit uin and the rest, so every case puts the uin at
// digits 17-24 and its tail from digit 25.
std::string frame(const std::string& head, const std::string& uin, const std::string& tail) {
  return head + uin + tail;
}

// Several cases share a head and differ only in tail length or a tail digit, so those rules read
// more than the head. Other cases match two rules and show which one wins, such as a web-prefixed
// text that holds a loop marker.
TEST(Classify, EachRuleAndWhichOneWins) {
  const std::string u = "11111111";
  const struct {
    std::string text;
    const char* label;
  } cases[] = {
      {"", "空包"},
      {"随便写的", "未知封包"},
      {frame("9527000000030004", u, "000000000000000A00900144000000000002"), "地图瞬移"},
      {frame("9527000000030004", u, "000000000000000B"), "未知封包"},  // not the teleport length
      {frame("95270000000B0001", u, "0000000000000009"), "进入战斗"},
      {frame("95270000000B0002", u, "000000000000000400000000"), "开始战斗"},
      {frame("95270000000B0003", u, "000000000000000601010000ABCD"), "使用技能"},
      {frame("95270000000B0003", u, "0000000000000006020100000002"), "宠物替换"},
      {frame("95270000000B000F", u, ""), "岚朵贝回血"},
      {frame("9527000000110208", u, ""), "点击家具"},
      {frame("95270000000B0018", u, ""), "医院回血或VIP回血"},
      {frame("95270000000B0006", u, ""), "确认结束"},
      {frame("95270000000B0067", u, ""), "打开仓库"},
      {frame("9527000000030005", u, ""), "人物走动"},
      {frame("95270000000C0002", u, ""), "正在进行任务"},
      {frame("95270000000E0002", u, ""), "开始任务"},
      {frame("9527000000030025", u, ""), "进入游戏"},
      {frame("95270000000E0003", u, ""), "完成任务"},
      {frame("9527000000032457", u, ""), "开始喊话"},
      {frame("9527000000030023", u, ""), "选中背包宠物"},
      {frame("95270000000B0054", u, ""), "锻炼收回"},
      {frame("95270000000B0053", u, ""), "宠物锻炼"},
      {frame("95270000000B0014", u, ""), "放入仓库"},
      {frame("95270000000B0012", u, ""), "选中仓库宠物"},
      {frame("9527000000030003", u, ""), "地图瞬移完成"},
      {frame("9527000000030012", u, ""), "使用表情"},
      {"开始循环5", "封包循环"},
      {"结束循环", "封包循环"},
      {"网页代码zc_web?a=1", "网页代码"},
      {"网页代码开始循环", "网页代码"},  // rule 24 comes after the loop rule
      {"网页最新代码login2?b=2", "网页最新代码"},
      {frame("9527000000030009", u, ""), "砸星星"},
      {frame("95270000000B000A", u, ""), "刷新宠物信息"},
      {frame("95270000000B0069", u, "0000000000000004"), "刷新宠物信息"},
      {frame("9527000000030017", u, ""), "刷新人物信息"},
      {frame("952700000003008D", u, "0000002F000000020801"), "进入静止"},
      {frame("952700000003008D", u, "0000002F000000020800"), "停止静止"},
      {"9527000000030", "未知封包"},  // short texts never read past their end
      {"952700000003008", "未知封包"},
      {"等待回复 95270000000B0069 3000", "等待回复"},
      {"等待回复 开始循环", "等待回复"},  // the last rule
  };
  // Streaming the text into a failure names the input that was labelled wrongly.
  for (const auto& c : cases) EXPECT_EQ(classifyPacket(c.text), c.label) << c.text;
}

// Each case checks the parsed rows and the uin read from the file. Worked: "A,B,300" splits at its
// last comma into text "A,B" and interval "300". In the first case, the field "00ABCDEF" is
// replaced by kPlayerUin and reported back through fileUin. The no-comma case rewrites the field
// but leaves fileUin empty, while the comma lines report it.
TEST(PacketFileFormat, ReadsLinesAsTheFileHasThem) {
  const std::string start = "95270000000B000200ABCDEF000000000000000400000000";
  const std::string mine = "95270000000B0002" + std::string(kPlayerUin) + "000000000000000400000000";
  const struct {
    const char* what;
    std::string text;
    std::vector<PacketRow> rows;
    std::string fileUin;
  } cases[] = {
      {"header, frame with interval, empty row",
       "[霁川WPE封包]=2\r\n" + start + ",600\r\n,1200",
       {{mine, "开始战斗", "600"}, {"", "空包", "1200"}},
       "00ABCDEF"},
      {"a comma inside the text", "A,B,300", {{"A,B", "未知封包", "300"}}, ""},
      {"no interval: uin rewritten, label not set", start, {{mine, "开始战斗", ""}}, ""},
      {"952 without the 7 with an interval",
       "95200000000000001111111100,5",
       {{"952000000000000000BC614E00", "未知封包", "5"}},
       "11111111"},
      {"short frames stay as they are", "952712\r\n9527123,9",
       {{"952712", "未知封包", ""}, {"9527123", "未知封包", "9"}}, ""},
      // Cutting bytes 17-24 out of this text would split its characters.
      {"no hex uin field at digits 17-24: text and file uin untouched",
       "95270000000B0001中文不是帧的内容,600\r\n95270000000B00010中文不是帧的内容",
       {{"95270000000B0001中文不是帧的内容", "进入战斗", "600"}, {"95270000000B00010中文不是帧的内容", "进入战斗", ""}},
       ""},
      {"bare LF: one line holding the header", "[霁川WPE封包]=1\n" + start + ",600", {}, ""},
      {"empty lines skipped", "\r\n\r\nX,1\r\n", {{"X", "未知封包", "1"}}, ""},
      {"a wait row keeps its head and time-out", "等待回复 95270000000B0069 3000,20",
       {{"等待回复 95270000000B0069 3000", "等待回复", "20"}}, ""},
  };
  for (const auto& c : cases) {
    // Declared fresh for each case, so a uin reported by an earlier case can't carry into the next
    // check.
    std::string fileUin;
    EXPECT_EQ(parsePacketFile(c.text, kPlayerUin, &fileUin), c.rows) << c.what;
    EXPECT_EQ(fileUin, c.fileUin) << c.what;
  }
}

// The label column is never written: "x" in the first row leaves no trace. An empty row writes as
// a lone comma, and an empty list writes only the header with count 0.
TEST(PacketFileFormat, WritesHeaderCrLfAndNoTrailingBreak) {
  EXPECT_EQ(packetFileText({}), "[霁川WPE封包]=0");
  EXPECT_EQ(packetFileText({{"A,B", "x", "300"}, {"", "空包", ""}, {"网页代码a?b=中", "", "7"}}),
            "[霁川WPE封包]=3\r\nA,B,300\r\n,\r\n网页代码a?b=中,7");
  // Written and read back: texts and intervals survive, labels are recomputed.
  const std::vector<PacketRow> rows = {
      {"A,B", "", "300"}, {"", "", ""}, {"开始循环5", "", ""}, {"等待回复 9527000000030017 500", "", ""}};
  // Passing nullptr shows the uin output may be left out by the caller.
  const std::vector<PacketRow> back = parsePacketFile(packetFileText(rows), kPlayerUin, nullptr);
  ASSERT_EQ(back.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(back[i].text, rows[i].text);
    EXPECT_EQ(back[i].interval, rows[i].interval);
    // The labels come back from classifyPacket, not from the file, because the rows were written
    // with empty labels.
    EXPECT_EQ(back[i].type, classifyPacket(rows[i].text));
  }
}

// Load and save go through their buttons. The file name is queued first, and the click then takes
// it as the dialog's answer. Each test gets its own temporary folder.
class PacketFile : public WorkbenchFixture {
 protected:
  void SetUp() override {
    WorkbenchFixture::SetUp();
    // Every path below points into this folder, so the test stops here if it couldn't be made.
    ASSERT_TRUE(dir.isValid());
  }
  std::string path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  static std::string read(const std::string& p) {
    // Binary mode keeps CRLF and the GBK bytes exactly as written, for byte-for-byte comparison.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void loadFile(const std::string& p) {
    program.desk->queueFileName(p);
    click("载入封包");
  }
  void saveTo(const std::string& p) {
    program.desk->queueFileName(p);
    click("保存封包");
  }
  QTemporaryDir dir;
};

TEST_F(PacketFile, LoadFromGbkFileFillsListLabelsAndCount) {
  const std::string p = path("WPE封包.ini");
  // The file holds GBK bytes rather than UTF-8. Its last row ends in a bare comma, so that row's
  // interval loads as empty.
  write(p, utf8ToGbkBytes("[霁川WPE封包]=3\r\n95270000000B000200ABCDEF000000000000000400000000,600\r\n,1200\r\n"
                          "网页代码中文?x=1,"));
  loadFile(p);
  // The first frame's uin field now holds kPlayerUin, while the QQ label below shows the file's
  // own uin.
  EXPECT_EQ(rows(), (std::vector<PacketRow>{
                        {"95270000000B0002" + std::string(kPlayerUin) + "000000000000000400000000", "开始战斗", "600"},
                        {"", "空包", "1200"},
                        {"网页代码中文?x=1", "网页代码", ""}}));
  EXPECT_EQ(mainForm().text("封包内的QQ"), "封包内QQ：00ABCDEF");
  EXPECT_EQ(mainForm().text("封包数量"), "封包数量:3");
  EXPECT_EQ(pane1(), "恭喜你！成功载入封包");
}

// A file of several megabytes is read a piece of whole lines at a time: lines of two-byte
// characters that straddle where a piece would end come out whole, and in order.
TEST_F(PacketFile, ALongFileLoadsTheSameRowsAsItsWholeText) {
  // The header says 0, yet 150,000 rows load, so the header's number doesn't limit how many rows
  // are read.
  std::string text = "[霁川WPE封包]=0";
  // i % 3 picks a loop marker or a web text, and i % 2 picks interval 7 or none. Every row has
  // two-byte characters, so piece boundaries can fall inside characters.
  for (int i = 0; i < 150000; ++i)
    text += "\r\n" + std::string(i % 3 ? "开始循环" : "网页代码中文?x=") + std::to_string(i) + (i % 2 ? ",7" : ",");
  const std::string bytes = utf8ToGbkBytes(text);
  // The GBK file is over 2 MiB, so the load has to read it in more than one piece.
  ASSERT_GT(bytes.size(), 2u << 20);
  const std::string p = path("long.ini");
  write(p, bytes);
  loadFile(p);
  ASSERT_EQ(pane1(), "恭喜你！成功载入封包");
  // The expected rows come from parsing the whole UTF-8 text at once. The piecewise GBK load must
  // match them row for row.
  const std::vector<PacketRow> want = parsePacketFile(text, kPlayerUin, nullptr);
  ASSERT_EQ(want.size(), 150000u);
  EXPECT_TRUE(rows() == want);  // not EXPECT_EQ: a failure would print 150,000 rows twice
}

TEST_F(PacketFile, RefusedLoadsLeaveTheListAndLabelsAlone) {
  // A known row, QQ label and count are set first, so every refused load can be checked for
  // leaving all three unchanged.
  packets::append({{"旧的", "未知封包", "1"}});
  mainForm().setText("封包内的QQ", "封包内QQ：12121212");
  packets::refreshPacketCount();
  const std::vector<PacketRow> before = rows();
  const std::string empty = path("empty.ini");
  write(empty, "");

  loadFile(empty);
  EXPECT_EQ(pane1(), "载入封包失败,封包内容为空,原列表未改动");
  // Missing, a folder, a file whose reading fails: a status text, never an abort.
  std::filesystem::create_directories(path("folder.ini"));
  for (const std::string& bad : {path("missing.ini"), path("folder.ini"), std::string("/proc/self/mem")}) {
    // The status is cleared each time, so each bad path must write its own failure text.
    setStatus("");
    loadFile(bad);
    EXPECT_EQ(pane1(), "载入封包失败,无法读取文件,原列表未改动") << bad;
  }
  // An empty path is refused outright and reports false.
  EXPECT_FALSE(loadPacketList(""));

  // After a log-in with an empty uin, even a readable file is refused, and the refusal comes as a
  // message box rather than a status text.
  logIn("");
  const std::string good = path("good.ini");
  write(good, "X,1");
  loadFile(good);
  ASSERT_EQ(program.desk->boxes().size(), 1u);
  EXPECT_EQ(program.desk->boxes()[0].text, "载入封包失败,请登录后在点击载入哦");

  EXPECT_EQ(rows(), before);
  EXPECT_EQ(mainForm().text("封包内的QQ"), "封包内QQ：12121212");
  // The count is still 1, from the row added at the start, so no refusal recounted the list.
  EXPECT_EQ(mainForm().text("封包数量"), "封包数量:1");
}

TEST_F(PacketFile, SaveWritesTheExactBytes) {
  packets::append({{"95270000000B0002" + std::string(kPlayerUin) + "000000000000000400000000", "开始战斗", "600"},
                   {"", "空包", "1200"},
                   {"网页代码中文?x=1", "网页代码", ""}});
  const std::string p = path("out.ini");
  saveTo(p);
  // The output is GBK with CRLF between rows and none after the last. The empty interval writes as
  // a bare trailing comma.
  EXPECT_EQ(read(p), utf8ToGbkBytes("[霁川WPE封包]=3\r\n95270000000B000200BC614E000000000000000400000000,600"
                                    "\r\n,1200\r\n网页代码中文?x=1,"));
  EXPECT_EQ(pane1(), "恭喜你！保存封包成功");

  // No extension given: the dialog's default one.
  saveTo(path("plain"));
  // The dialog appended ".ini", and the file holds the same bytes as the first save.
  EXPECT_EQ(read(path("plain.ini")), read(p));

  // Cancelled: nothing written, nothing said.
  setStatus("-");
  // Clicking with no queued name acts as a cancelled dialog.
  click("保存封包");
  EXPECT_EQ(pane1(), "-");
}

TEST_F(PacketFile, FailedSaveKeepsTheOldFileAndSaysSo) {
  const std::string p = path("keep.ini");
  write(p, "old bytes");
  // 4000 bytes of row text are more than the 1000-byte file size limit set below, so the write
  // fails partway through.
  packets::append({{std::string(4000, 'A'), "", "1"}});
  // The disk fills up half way through the write.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  saveTo(p);
  // The limit is restored at once, so the checks and later tests write files normally.
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(read(p), "old bytes");
  EXPECT_EQ(pane1(), "保存封包失败,无法写入文件,原文件未改动");
  // Together with the intact old bytes, this shows the save never wrote into keep.ini directly.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.ini"});  // no temporary left

  // A missing folder gives the same failure text as the full disk.
  saveTo(path("no such folder/x.ini"));
  EXPECT_EQ(pane1(), "保存封包失败,无法写入文件,原文件未改动");
}

}  // namespace
}  // namespace jc::testing
