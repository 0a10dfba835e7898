// The traffic record and its window: names and fields from the frame tables, masked
// credentials, the kept window of entries, the trace file, filters and copying into the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/codec.h"
#include "core/frames.h"
#include "core/text.h"
#include "fixture.h"
#include "session/traffic.h"
#include "workbench/inspector.h"
#include "workbench/traffic_log.h"

namespace jc::testing {
namespace {

const std::string kKey(128, 'A');

// A received frame with a GBK name at body digit 20 and 岚朵贝 8888 at 113.
std::string characterInfo(const std::string& name) {
  std::string body = std::string(20, '0') + bytesToHex(utf8ToGbkBytes(name));
  body.resize(113, '0');
  body += "00022B8";  // 8888
  body.resize(224, '0');
  return buildFrame("9527000000030015", kPlayerUin, "00000000", "00000070", body);
}

TEST(TrafficRows, NamesFieldsAndMasks) {
  struct Case {
    char direction;
    std::string hex;
    std::string command, length, fields;
  };
  const std::string login = loginFrame(kPlayerUin, 79, kKey);
  const Case cases[] = {
      {'S', login, "登录请求", "66", "服务器=79 密钥=***"},
      {'R', characterInfo("霁川"), "人物信息", "112", ""},  // fields checked below
      {'S', teleportFrame(kPlayerUin, "001A", 144, '1'), "地图瞬移", "10", "当前地图=26 目标地图=144 [000000000001]"},
      // A length field that disagrees with the bytes says so.
      {'R', buildFrame("95270000000B0069", kPlayerUin, "00000000", "00000010", "00000000"), "宠物背包",
       "16(实际4)", "[00000000]"},
      {'R', "95270000000B0099", "未成帧", "", "[95270000000B0099]"},
      {'S', "7467775F6C37", "网关头", "", "[7467775F6C37]"},
      // A row that only starts like a frame is shown whole, not cut inside its characters.
      {'S', "95270000000B00010000中文不是帧的内容00000000", "未成帧", "", "[95270000000B00010000中文不是帧的内容00000000]"},
      {'R', buildFrame("9527000000FF0001", kPlayerUin, "00000005", "00000000", ""), "未知", "0", ""},
  };
  for (const Case& c : cases) {
    const TrafficRow r = describeTraffic({1, 0, c.direction, c.hex});
    EXPECT_EQ(r.command, c.command) << c.hex;
    EXPECT_EQ(r.length, c.length) << c.hex;
    if (c.command != "人物信息") {
      EXPECT_EQ(r.fields, c.fields) << c.hex;
    }
    EXPECT_EQ(r.fields.find(kKey.substr(0, 16)), std::string::npos);
  }
  const TrafficRow info = describeTraffic({1, 0, 'R', characterInfo("霁川")});
  EXPECT_EQ(info.uin, "12345678");
  EXPECT_NE(info.fields.find("名称=霁川"), std::string::npos) << info.fields;
  EXPECT_NE(info.fields.find("岚朵贝=8888"), std::string::npos) << info.fields;
  // Sent frames take the packet list's names first.
  EXPECT_EQ(trafficCommandName('S', backpackFrame(kPlayerUin)), "刷新宠物信息");
}

// Masked as recorded: keys renewed later do not unmask the old ones, and a parameter is
// masked by its name whatever its value.
TEST(TrafficRows, CredentialsAreMaskedWhenRecorded) {
  sessionState().session.update([](Session& s) {
    s.skey = "@AbCdEf123";
    s.angelKey = "k3yk3yk3y";
  });
  const TrafficEntry web = recordedEntry(
      'W', "GET /cgi-bin/x?cmd=1@AbCdEf123&skey=@AbCdEf123&angel_uin=1&angel_key=k3yk3yk3y&p_skey=zz&unkown=@Zz9 200");
  const TrafficEntry login = recordedEntry('S', loginFrame(kPlayerUin, 79, kKey));
  sessionState().session.update([](Session& s) { s.skey = "@Renewed77"; });
  const TrafficRow r = describeTraffic(web);
  EXPECT_EQ(r.command, "GET");
  EXPECT_EQ(r.fields, "/cgi-bin/x?cmd=1***&skey=***&angel_uin=1&angel_key=***&p_skey=***&unkown=*** 200");
  for (const char* secret : {"AbCdEf123", "k3yk3y", "@Zz9"}) EXPECT_EQ(web.text.find(secret), std::string::npos) << secret;
  EXPECT_EQ(login.text.find(kKey.substr(0, 8)), std::string::npos);
  const TrafficRow l = describeTraffic(login);
  EXPECT_EQ(l.length, "66");
  EXPECT_EQ(l.fields, "服务器=79 密钥=***");
  sessionState().session.update([](Session& s) { s = Session{}; });
}

// A long text that is no frame is cut between characters, never inside one.
TEST(TrafficRows, LongTextsAreCutBetweenCharacters) {
  std::string chinese;
  while (chinese.size() < 6000) chinese += "霁川";
  const TrafficEntry e = recordedEntry('N', "x" + chinese);  // 1 + 3-byte characters: 4096 falls inside one
  EXPECT_LE(e.text.size(), kTrafficKeptText);
  EXPECT_EQ(e.text.size() % 3, 1u);
  EXPECT_EQ(e.size, 1 + chinese.size());
}

// A big frame keeps its first 4 KB, its real length and its fields; the record stays bounded.
TEST(TrafficRows, BigFramesKeepTheirHeadAndRealLength) {
  const std::string big = buildFrame("95270000000B0069", kPlayerUin, "00000000", "00080000", std::string(1u << 20, 'A'));
  const TrafficEntry e = recordedEntry('R', big);
  EXPECT_EQ(e.text, big.substr(0, kTrafficKeptText));
  EXPECT_EQ(e.size, big.size());
  const TrafficRow r = describeTraffic(e);
  EXPECT_EQ(r.length, "524288");
  EXPECT_TRUE(r.fields.ends_with("…(共" + std::to_string(big.size()) + "位)")) << r.fields.substr(r.fields.size() - 40);
}

class InspectorTest : public WorkbenchFixture {
 protected:
  void SetUp() override {
    WorkbenchFixture::SetUp();
    installInspector(runtime());
    traffic::clear();
  }
  Form& window() { return runtime().model.form(kInspectorForm); }
  std::vector<std::string> column(int c) {
    std::vector<std::string> out;
    for (int i = 0; i < window().rowCount(kInspectorList); ++i) out.push_back(window().cell(kInspectorList, i, c));
    return out;
  }
};

// 400 frames of 512 KB keep 4 KB each, with the window open or closed.
TEST_F(InspectorTest, BigFramesAreKeptByTheirHeadOnly) {
  const std::string big = buildFrame("95270000000B0069", kPlayerUin, "00000000", "00080000", std::string(1u << 20, '1'));
  for (int i = 0; i < 400; ++i) tapFrame(Direction::Received, big);
  std::size_t kept = 0;
  for (const TrafficEntry& e : traffic::since(0)) kept += e.text.size();
  EXPECT_EQ(kept, 400 * kTrafficKeptText);
}

TEST_F(InspectorTest, KeepsTheLastHundredThousandEntries) {
  for (std::size_t i = 0; i < kTrafficCapacity + 5; ++i) tapFrame(Direction::Received, "9527");
  const auto kept = traffic::since(0);
  ASSERT_EQ(kept.size(), kTrafficCapacity);
  EXPECT_EQ(kept.back().seq - kept.front().seq + 1, kTrafficCapacity);
  EXPECT_EQ(kept.back().seq, traffic::lastSeq());
}

TEST_F(InspectorTest, TraceFileHasEveryEntryMasked) {
  const auto path = std::filesystem::temp_directory_path() / ("jc-trace-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(path) << "an older trace";
  std::filesystem::permissions(path, std::filesystem::perms(0644));
  ASSERT_TRUE(traffic::traceTo(path.string()));
  // The player's traffic is his alone, also in a file that was there before.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms(0600));
  sendFrame(loginFrame(kPlayerUin, 79, kKey));
  tapFrame(Direction::Received, characterInfo("霁川"));
  traffic::stopTrace();
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_NE(text.find("\t发送\t登录请求\t12345678\t00000000\t66\t服务器=79 密钥=***\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t接收\t人物信息\t12345678\t"), std::string::npos) << text;
  EXPECT_EQ(text.find(kKey.substr(0, 16)), std::string::npos);
  EXPECT_FALSE(traffic::traceTo("/nonexistent-dir/x/trace.txt"));
}

TEST_F(InspectorTest, WindowFiltersAndCopiesTickedFramesIntoThePacketList) {
  sendFrame(loginFrame(kPlayerUin, 79, kKey));
  tapFrame(Direction::Received, characterInfo("霁川"));
  sendFrame(backpackFrame(kPlayerUin));
  click("封包监视");
  ASSERT_TRUE(window().state().exists);
  EXPECT_EQ(column(2), (std::vector<std::string>{"登录请求", "人物信息", "刷新宠物信息"}));
  EXPECT_EQ(window().cell(kInspectorList, 0, 6), "服务器=79 密钥=***");

  // New traffic shows at the next refresh.
  tapFrame(Direction::Received, buildFrame("95270000000B0069", kPlayerUin, "00000000", "00000004", "00000000"));
  refreshInspector();
  EXPECT_EQ(column(2).size(), 4u);

  window().setSelected("监视方向", 2);  // 接收
  runtime().events.dispatch({kInspectorForm, "监视方向", EventKind::Select, 2});
  EXPECT_EQ(column(2), (std::vector<std::string>{"人物信息", "宠物背包"}));
  window().setSelected("监视方向", 0);
  window().setText("监视命令", "000b0069");  // by head digits, any case
  click("监视应用", kInspectorForm);
  EXPECT_EQ(column(2), (std::vector<std::string>{"刷新宠物信息", "宠物背包"}));

  window().setText("监视命令", "");
  click("监视应用", kInspectorForm);
  for (int i : {0, 2}) window().update(kInspectorList, [i](ControlState& s) { s.rows.setChecked(std::size_t(i), true); });
  click("监视复制", kInspectorForm);
  // The log-in request carries the key and is not copied.
  EXPECT_EQ(rows(), (std::vector<PacketRow>{{backpackFrame(kPlayerUin), "刷新宠物信息", ""}}));
  EXPECT_NE(pane1().find("已复制1条封包到封包列表"), std::string::npos) << pane1();

  runtime().events.dispatch({kInspectorForm, "", EventKind::Close});
  EXPECT_FALSE(window().state().exists);
  EXPECT_EQ(window().rowCount(kInspectorList), 0);
}

}  // namespace
}  // namespace jc::testing
