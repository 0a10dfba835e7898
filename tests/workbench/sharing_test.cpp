// The "封包共享" window against the stand-in's share index and packet files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "standin/pages.h"
#include "standin/standin.h"
#include "fixture.h"
#include "workbench/sharing.h"

namespace jc {
// Failures show the fields, not the bytes of the record.
void PrintTo(const SharedRecord& r, std::ostream* os) {
  *os << "{" << r.title << " | " << r.author << " | " << r.time << " | " << r.description << " | "
      << r.address << "}";
}
}  // namespace jc

namespace jc::testing {
namespace {

// The status pane1 shows after a failed read of the share index.
const char* const kIndexFailed = "读取共享封包失败,请稍后再试";

// parseShareIndex cuts the text into records at separator lines and reads each field from its
// marker's brackets; a record's fields compare in the order title, author, time, description,
// address, as PrintTo shows them.
TEST(ShareIndex, RecordsAndFields) {
  // A separator is a line of 23 dashes between CRLFs.
  const std::string sep(23, '-');
  struct Case {
    const char* name;
    std::string text;
    std::vector<SharedRecord> want;
  };
  // A piece with at least one marker is a record even when the others are missing. A field is read
  // from its marker's first occurrence up to the next closing bracket, so "作者【乙【丁】】" gives "乙【丁".
  // A trailing separator or a piece with no marker at all, such as an error page, yields no
  // record.
  const Case cases[] = {
      {"fields in any layout and order",
       "地址【http://h/a.ini】说明【第一行\r\n第二行】标题【甲】时间【2024】作者【乙】",
       {{"甲", "乙", "2024", "第一行\r\n第二行", "http://h/a.ini"}}},
      {"missing markers give empty values",
       "标题【甲】\r\n" + sep + "\r\n作者【乙】\r\n说明【】",
       {{"甲", "", "", "", ""}, {"", "乙", "", "", ""}}},
      {"the first marker, up to the next closing bracket",
       "标题【甲】标题【丙】作者【乙【丁】】",
       {{"甲", "乙【丁", "", "", ""}}},
      {"a closing separator or a piece without markers is no record",
       "标题【甲】\r\n" + sep + "\r\n<html>404</html>\r\n" + sep + "\r\n",
       {{"甲", "", "", "", ""}}},
      {"nothing at all", "", {}},
  };
  // The case name labels a failure.
  for (const Case& c : cases) EXPECT_EQ(parseShareIndex(c.text), c.want) << c.name;
}

class Sharing : public WorkbenchFixture {
 protected:
  void SetUp() override {
    WorkbenchFixture::SetUp();
    // If the server fails to start, the test ends here, before the config is changed.
    ASSERT_TRUE(server.start());
    site = server.baseUrl(server.ports().site);
    runtime().config.shareIndex = site + "/fb/k.txt";
  }
  void TearDown() override {
    server.stop();
    WorkbenchFixture::TearDown();
  }

  static Form& share() { return runtime().model.form(kShareForm); }
  // Sets the current row before dispatching Select, as a user's click would; -1 selects nothing.
  static void selectShared(int row) {
    share().setCurrentRow("超级列表框1", row);
    runtime().events.dispatch({kShareForm, "超级列表框1", EventKind::Select, row});
  }
  static std::vector<std::vector<std::string>> shownRows() {
    std::vector<std::vector<std::string>> out;
    // Each row's cells as the list shows them.
    for (const RowView r : share().get("超级列表框1").rows) out.push_back(r.cells);
    return out;
  }
  // Paths asked of the maker's site, in order.
  std::vector<std::string> siteRequests() const {
    // Only HTTP events from "site" count; tests compare the count before and after a click to
    // isolate that click's requests.
    std::vector<std::string> out;
    for (const auto& e : server.events())
      if (e.kind == standin::Event::Kind::Http && e.source == "site") out.push_back(e.target);
    return out;
  }
  // Opens the window and reads the index.
  void openAndRead() {
    click("共享");
    click("按钮1", kShareForm);
    ASSERT_EQ(share().get("超级列表框1").rows.size(), 3u);
  }

  standin::StandIn server;
  std::string site;
};

// Title, author, time and whether the record has a description; the third record has no author.
const std::vector<std::vector<std::string>> kIndexRows = {
    {"大剧院刷级", "霁川", "2024-05-01", "有说明"},
    {"每日签到合集", "小岚", "2024-05-02", "无说明"},
    {"迷雾之森瞬移", "", "2024-05-03", "有说明"},
};

TEST_F(Sharing, IndexFillsTheListInFileOrderAndRowsShowTheirDescription) {
  click("共享");
  EXPECT_TRUE(share().state().exists);
  EXPECT_TRUE(share().state().visible);

  // Only changes are recorded, so {false, true} means the button was disabled during the read and
  // enabled again after it.
  std::vector<bool> button;  // 按钮1's enabled state as it changes
  share().subscribe([&](const std::string&, const std::string& control) {
    if (control != "按钮1") return;
    const bool on = share().enabled("按钮1");
    if (button.empty() || button.back() != on) button.push_back(on);
  });
  click("按钮1", kShareForm);
  EXPECT_EQ(button, (std::vector<bool>{false, true}));
  // The read asks for exactly one file, the index.
  EXPECT_EQ(siteRequests(), (std::vector<std::string>{"/fb/k.txt"}));
  EXPECT_EQ(shownRows(), kIndexRows);

  // Records keep addresses that the list does not show; the third has neither an address nor an
  // author.
  const auto records = sharedRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].address, site + "/fb/1.ini");
  EXPECT_EQ(records[1].address, site + standin::pages::kLostPacketFile);
  EXPECT_EQ(records[2].address, "");
  EXPECT_EQ(records[2].author, "");

  selectShared(0);
  EXPECT_EQ(share().text("编辑框1"), "瞬移到大剧院，进入战斗并使用一号技能。");
  selectShared(1);  // "说明【】"
  EXPECT_EQ(share().text("编辑框1"), "");
  selectShared(2);
  EXPECT_EQ(share().text("编辑框1"), "地址还没有填写。");
}

// A failed read changes only the status pane: rows, records and the shown description stay, and
// the button is enabled again.
TEST_F(Sharing, FailedIndexKeepsTheRowsAndRecords) {
  openAndRead();
  const auto before = sharedRecords();
  selectShared(0);
  const std::string description = share().text("编辑框1");

  server.updateScenario([](standin::Scenario& s) { s.shareIndexFailure = true; });
  click("按钮1", kShareForm);
  EXPECT_EQ(shownRows(), kIndexRows);
  EXPECT_EQ(sharedRecords(), before);
  EXPECT_EQ(share().text("编辑框1"), description);
  EXPECT_EQ(pane1(), kIndexFailed);
  EXPECT_TRUE(share().enabled("按钮1"));
  // The failed read still asked the site, making two requests in all.
  EXPECT_EQ(siteRequests().size(), 2u);

  // The next good read replaces them.
  server.updateScenario([](standin::Scenario& s) { s.shareIndexFailure = false; });
  click("按钮1", kShareForm);
  EXPECT_EQ(shownRows(), kIndexRows);
}

// The main window's packet list before a load, with its labels.
void fillMainList() {
  // Two known rows and labels, so a test can tell whether a load replaced them.
  packets::clear();
  packets::append({{"旧封包甲", "未知封包", "100"}, {"旧封包乙", "未知封包", ""}});
  mainForm().setText("封包数量", "封包数量:2");
  mainForm().setText("封包内的QQ", "封包内QQ：11111111");
}

TEST_F(Sharing, LoadingTheSelectedRecordReplacesThePacketList) {
  openAndRead();
  fillMainList();
  selectShared(0);
  std::vector<bool> button;
  share().subscribe([&](const std::string&, const std::string& control) {
    if (control != "按钮2") return;
    const bool on = share().enabled("按钮2");
    if (button.empty() || button.back() != on) button.push_back(on);
  });
  click("按钮2", kShareForm);
  // The load button is disabled during the download and enabled again after it.
  EXPECT_EQ(button, (std::vector<bool>{false, true}));
  // The address of row 0's record is fetched.
  EXPECT_EQ(siteRequests().back(), "/fb/1.ini");

  // The file's six rows replace the two from fillMainList rather than being appended to them.
  ASSERT_EQ(packets::count(), 6);
  // The file's frames carry uin 00003039; the list gets the player's own.
  EXPECT_EQ(packets::text(0), "9527000000030004" + std::string(kPlayerUin) + "000000000000000A00010090000000000001");
  EXPECT_EQ(packets::interval(0), "1500");
  // The last row has no text but keeps its interval.
  EXPECT_EQ(packets::text(5), "");
  EXPECT_EQ(packets::interval(5), "1200");
  EXPECT_EQ(mainForm().text("封包数量"), "封包数量:6");
  EXPECT_EQ(mainForm().text("封包内的QQ"), "封包内QQ：00003039");
  EXPECT_EQ(pane1(), "恭喜你！成功载入封包");
}

// Each case leaves the main list, its labels and the load button as they were; the cases differ
// only in the status and in whether the site was asked.
TEST_F(Sharing, NothingToLoadLeavesThePacketListAsItWas) {
  struct Case {
    const char* name;
    int row;  // -1: none selected
    const char* status;
    std::vector<std::string> requests;  // what the load asked of the site
  };
  const Case cases[] = {
      {"no row selected", -1, "请先在列表中选中一个共享封包", {}},
      {"a record without an address", 2, "这个共享封包没有下载地址,无法载入", {}},
      {"a file that downloads empty", 1, "下载共享封包失败,请稍后再试", {standin::pages::kLostPacketFile}},
  };
  // The index is read once, and the cases then run in order on the same open window.
  openAndRead();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fillMainList();
    const auto before = rows();
    selectShared(c.row);
    // Cleared so pane1 shows only this click's message.
    setStatus("");
    // Requests made so far, so only this load's requests are compared.
    const std::size_t asked = siteRequests().size();

    click("按钮2", kShareForm);
    const auto requests = siteRequests();
    EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(asked), requests.end()),
              c.requests);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(mainForm().text("封包数量"), "封包数量:2");
    EXPECT_EQ(mainForm().text("封包内的QQ"), "封包内QQ：11111111");
    EXPECT_EQ(pane1(), c.status);
    EXPECT_TRUE(share().enabled("按钮2"));
  }
}

TEST_F(Sharing, HelpBoxAndSubmissionLink) {
  click("共享");
  click("按钮3", kShareForm);
  // The help button opens exactly one message box.
  ASSERT_EQ(program.desk->boxes().size(), 1u);
  EXPECT_EQ(program.desk->boxes()[0].title, "封包共享说明");
  EXPECT_EQ(program.desk->boxes()[0].text,
            "使用说明：\r\n1.点击封包列表可以查看封包说明哦\r\n2.点击获取封包列表可以获取最新封包\r\n"
            "3.点击载入选中封包可以使数据读入并可以使用了哦。\r\n"
            "由于本人服务器不是很好,读取可能会有点慢,请耐心等待。");

  // The link comes from the deployment INI.
  const auto ini = std::filesystem::temp_directory_path() /
                   ("jc-share-" + std::to_string(::getpid()) + ".ini");
  // The temporary stream closes at the end of this statement, so the file is complete before load
  // reads it.
  std::ofstream(ini) << "[links]\nshareSubmit=http://127.0.0.1:9/fb/submit.html\n";
  std::string error;
  ASSERT_TRUE(runtime().config.load(ini.string(), &error)) << error;
  // The file is gone before the click, so the link must come from the loaded config.
  std::filesystem::remove(ini);
  click("超级链接框1", kShareForm);
  EXPECT_EQ(program.desk->links(), (std::vector<std::string>{"http://127.0.0.1:9/fb/submit.html"}));
}

TEST_F(Sharing, ReopenedWindowStartsEmptyAndKeepsTheRecords) {
  openAndRead();
  selectShared(0);
  // An event with an empty control name targets the window itself.
  runtime().events.dispatch({kShareForm, "", EventKind::Close});
  EXPECT_FALSE(share().state().visible);

  click("共享");
  EXPECT_TRUE(share().state().visible);
  // Reopening shows an empty list and description box, while the records read before are still
  // kept.
  EXPECT_TRUE(shownRows().empty());
  EXPECT_EQ(share().text("编辑框1"), "");
  EXPECT_EQ(sharedRecords().size(), 3u);

  // The button again while the window is open keeps what it shows.
  click("按钮1", kShareForm);
  // Clicking 共享 while the window is already open keeps the rows that the read filled in.
  click("共享");
  EXPECT_EQ(shownRows(), kIndexRows);
}

}  // namespace
}  // namespace jc::testing
