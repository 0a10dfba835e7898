// The traffic record: every frame and request, in arrival order, through the API and the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/codec.h"
#include "core/frames.h"
#include "standin/game_client.h"
#include "standin/standin.h"

namespace jc::standin {
namespace {

using namespace std::chrono_literals;
using testing::GameClient;

// std::getline drops a trailing empty field, so a line ending in a tab yields one field fewer.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) out.push_back(field);
  return out;
}

// Named by process id so concurrent test processes use separate files; removed when the test ends,
// even after a failed assertion.
struct TempFile {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("standin-record-" + std::to_string(::getpid()) + ".txt");
  ~TempFile() { std::filesystem::remove(path); }
};

TEST(Record, ApiAndFileKeepArrivalOrderAcrossListeners) {
  TempFile file;
  StandIn standIn;
  // Recording is set up before start so the first request reaches the file too.
  ASSERT_TRUE(standIn.recordTo(file.path.string()));
  ASSERT_TRUE(standIn.start());
  const Scenario s = standIn.scenario();
  const std::string uin = jc::uinField(std::to_string(s.uin));

  httplib::Client web2("127.0.0.1", standIn.ports().web2);
  ASSERT_TRUE(web2.Get("/fcgi-bin/login2?platfrom_src=2", {{"Cookie", "uin=o0012345678; skey=@StdIn001"},
                                                            {"Referer", "http://127.0.0.1/x"}}));
  GameClient client(standIn.ports().game);
  // logIn adds three events, open, gateway and frame; the teleport below is the second frame.
  ASSERT_TRUE(client.logIn(s));
  ASSERT_FALSE(client.readFrame().empty());
  const std::string teleport = jc::teleportFrame(uin, "0090", 88, '1');
  ASSERT_TRUE(client.sendHex(teleport));
  ASSERT_FALSE(client.readFrame().empty());
  httplib::Client site("127.0.0.1", standIn.ports().site);
  ASSERT_TRUE(site.Post("/fb/k.txt?x=1", "a\tb\nc", "application/x-www-form-urlencoded"));
  // Stopping before reading the events adds the final close event, whose data is "stop".
  standIn.stop();

  const std::vector<Event> events = standIn.events();
  std::vector<std::string> kinds;
  for (const Event& e : events) kinds.push_back(kindName(e.kind));
  EXPECT_EQ(kinds, (std::vector<std::string>{"http", "open", "gateway", "frame", "frame", "http", "close"}));
  for (std::size_t i = 0; i < events.size(); ++i) {
    // seq counts from 1 with no gaps, and ms never goes back.
    EXPECT_EQ(events[i].seq, i + 1);
    if (i > 0) {
      EXPECT_GE(events[i].ms, events[i - 1].ms);
    }
  }
  EXPECT_EQ(events[0].source, "web2");
  EXPECT_EQ(events[0].method, "GET");
  EXPECT_EQ(events[0].target, "/fcgi-bin/login2?platfrom_src=2");
  EXPECT_EQ(events[0].cookie, "uin=o0012345678; skey=@StdIn001");
  // Header names are looked up in lower case.
  EXPECT_EQ(events[0].headers.at("referer"), "http://127.0.0.1/x");
  EXPECT_EQ(events[3].data, jc::loginFrame(uin, 79, jc::bytesToHex(s.effectiveAngelKey())));
  EXPECT_EQ(events[4].data, teleport);
  EXPECT_EQ(events[3].connection, events[4].connection);
  EXPECT_EQ(events[5].body, "a\tb\nc");
  EXPECT_EQ(events[6].data, "stop");

  // One line per event, same order, fields separated by tabs with tabs and line ends escaped.
  std::ifstream in(file.path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), events.size());
  // Each file line must equal Event::line() for the same event.
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], events[i].line());

  auto frame = splitTabs(lines[4]);
  ASSERT_EQ(frame.size(), 5u);
  EXPECT_EQ(frame[0], "5");
  EXPECT_EQ(frame[2], "frame");
  // The fourth field names the connection as tcp# plus its number.
  EXPECT_EQ(frame[3], "tcp#" + std::to_string(events[4].connection));
  EXPECT_EQ(frame[4], teleport);

  auto http = splitTabs(lines[5]);
  // The http line has 11 fields; the tab and newline in the body appear as backslash-t and
  // backslash-n.
  ASSERT_EQ(http.size(), 11u);
  EXPECT_EQ(http[2], "http");
  EXPECT_EQ(http[3], "site");
  EXPECT_EQ(http[4], "POST");
  EXPECT_EQ(http[5], "/fb/k.txt?x=1");
  EXPECT_EQ(http[8], "user-agent:" + events[5].headers.at("user-agent"));
  EXPECT_EQ(http[9], "content-type:application/x-www-form-urlencoded");
  EXPECT_EQ(http[10], "body:a\\tb\\nc");
}

TEST(Record, ClearedRecordStartsAfresh) {
  StandIn standIn;
  ASSERT_TRUE(standIn.start());
  GameClient client(standIn.ports().game);
  ASSERT_TRUE(client.logIn(standIn.scenario()));
  // Waiting for the log-in frame first keeps it from being recorded after the clear.
  ASSERT_TRUE(standIn.waitForFrames(1, 2s));
  standIn.clearEvents();
  EXPECT_TRUE(standIn.events().empty());
  ASSERT_TRUE(client.sendHex(jc::onlineTimeFrame(jc::uinField(std::to_string(standIn.scenario().uin)))));
  ASSERT_TRUE(standIn.waitForFrames(1, 2s));
  auto events = standIn.events();
  ASSERT_EQ(events.size(), 1u);
  // The online-time frame is the only event after the clear, and its short code is 30033.
  EXPECT_EQ(jc::shortCode(events[0].data), "30033");
}

}  // namespace
}  // namespace jc::standin
