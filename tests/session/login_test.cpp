// Session keys and the update check against small local web servers with exact replies.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "core/session.h"
#include "core/text.h"
#include "session/login.h"
#include "session/update_check.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "shell/startup.h"
#include "shell/windows.h"
#include "support/fresh_program.h"

namespace jc {
namespace {

// One page per path, served on 127.0.0.1; a missing path gets an empty reply.
class Pages {
 public:
  // Registers one handler for every path, binds a free port on loopback, then runs the listener on
  // its own thread. The constructor spins until the server reports running, so a request made
  // right after construction cannot reach a port that is not yet listening.
  explicit Pages(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on the server's worker threads while the test thread calls hits(), so
      // both take the mutex.
      std::lock_guard lock(mutex_);
      ++hits_[req.path];
      auto it = pages_.find(req.path);
      // A path with no page still counts as a hit and gets an empty body, which is how the tests
      // stand for a reply that says nothing.
      res.set_content(it == pages_.end() ? std::string() : it->second, "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() must come before join(): listen_after_bind only returns once the server is stopped, so
  // joining first would block forever.
  ~Pages() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Uses operator[], so a path never requested reads as 0 hits.
  int hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }

 private:
  httplib::Server server_;
  std::map<std::string, std::string> pages_;
  std::map<std::string, int> hits_;
  std::mutex mutex_;
  int port_ = 0;
  std::thread thread_;
};

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps only the recording desktop from the fresh program, so tests can count the message
    // boxes shown.
    desk = freshProgram().desk;
    installUpdateCheck(runtime());
    loginForm().setVisible(true);
  }
  // Some tests change the clock, so it is set back to real time after each test.
  void TearDown() override { clock().setReal(); }
  std::shared_ptr<RecordingDesktop> desk;
};

// 64 'K' bytes; each 'K' is 0x4B, so the expected hex key below is "4B" repeated 64 times, 128
// characters in all.
const std::string kKey(64, 'K');

// The extra ret=0 and x=1 pairs are ignored. uin 12345 is 0x3039, padded to eight hex digits as
// 00003039.
TEST_F(LoginTest, SessionKeysFromTheKeyReply) {
  Pages web2({{"/fcgi-bin/login2", "ret=0&angel_uin=12345&angel_key=" + kKey + "&skey=@S1&x=1"}});
  runtime().config.gameWeb2 = web2.base();
  fetchSessionKeys();
  Session s = sessionState().session.get();
  EXPECT_EQ(s.uin, "12345");
  EXPECT_EQ(s.uinHex, "00003039");
  EXPECT_EQ(s.angelKey, kKey);
  std::string keyHex;
  for (int i = 0; i < 64; ++i) keyHex += "4B";
  EXPECT_EQ(s.angelKeyHex, keyHex);
  EXPECT_EQ(s.skey, "@S1");
  EXPECT_EQ(s.angelUinTail, "&angel_uin=12345&angel_key=" + kKey);
}

TEST_F(LoginTest, SkeyLastGivesEmptySkeyAndAFailureKeepsOldKeys) {
  {
    Pages web2({{"/fcgi-bin/login2", "&angel_uin=777&angel_key=" + kKey + "&skey=@last"}});
    runtime().config.gameWeb2 = web2.base();
    fetchSessionKeys();
    EXPECT_EQ(sessionState().session.get().skey, "");
    EXPECT_EQ(sessionState().session.get().uin, "777");
  }
  // No key in the reply: the status says so and the keys stay.
  Pages empty(std::map<std::string, std::string>{});
  runtime().config.gameWeb2 = empty.base();
  fetchSessionKeys();
  EXPECT_EQ(mainForm().get("状态条1").items[1], "获取key失败,请重新打开再试。");
  EXPECT_EQ(sessionState().session.get().uin, "777");
}

// Converts the test's UTF-8 literals to GBK bytes, the encoding the announcement and notes are
// first read as.
std::string gbk(const std::string& utf8) { return utf8ToGbkBytes(utf8); }

// The announcement is the text after the first 公告【 up to the next 】, so 今晚维护 is kept and 其它】 is
// dropped. Both notes files are fetched once each.
TEST_F(LoginTest, SameVersionShowsAnnouncementAndNotes) {
  Pages site({{"/gg.html", gbk("<p>最新版本【1.0.4.0】 公告【今晚维护】其它】</p>")},
              {"/jcgj/gx.txt", gbk("没有内容")},
              {"/jctj/gx.txt", gbk("V1.0.4.0更新\r\n修复")}});
  runtime().config.announcement = site.base() + "/gg.html";
  runtime().config.updateSite = site.base();
  checkForUpdate();
  EXPECT_EQ(runtime().updatePending, 0);
  EXPECT_TRUE(loginForm().state().exists);
  EXPECT_EQ(loginForm().text("标签2"), "1.0.4.0");
  EXPECT_EQ(mainForm().text("更新_公告"), "今晚维护");
  EXPECT_EQ(mainForm().text("更新_预告"), "V1.0.4.0更新\r\n修复");
  EXPECT_EQ(site.hits("/jcgj/gx.txt"), 1);
  EXPECT_EQ(site.hits("/jctj/gx.txt"), 1);
  EXPECT_TRUE(desk->boxes().empty());
}

// A different version, a version with a trailing space, an empty page and a page with no version
// marker all lead to the update box. The label shows whatever was extracted, the space included.
TEST_F(LoginTest, AnyOtherNewestVersionEndsThroughTheUpdateWindow) {
  const std::pair<std::string, std::string> pages[] = {
      {"1.0.5.0", gbk("最新版本【1.0.5.0】")},
      {"1.0.4.0 ", gbk("最新版本【1.0.4.0 】")},
      {"", ""},
      {"", gbk("没有版本号")},
  };
  for (const auto& [newest, page] : pages) {
    // Resets the program before each case, so the box count and the login form start fresh.
    SetUp();
    Pages site({{"/gg.html", page}});
    runtime().config.announcement = site.base() + "/gg.html";
    checkForUpdate();
    EXPECT_EQ(runtime().updatePending, 1) << page;
    EXPECT_FALSE(loginForm().state().exists);
    EXPECT_EQ(loginForm().text("标签2"), newest);
    ASSERT_EQ(desk->boxes().size(), 1u);
    EXPECT_EQ(desk->boxes()[0].text, "辅助发现更新了,赶快下载更新吧！");
    EXPECT_EQ(desk->boxes()[0].title, "更新提示");
    EXPECT_EQ(desk->boxes()[0].icon, MsgIcon::Warning);
  }
}

TEST_F(LoginTest, EmptyAnnouncementIsFetchedFourTimesThenAsUtf8) {
  Pages site(std::map<std::string, std::string>{});
  runtime().config.announcement = site.base() + "/gg.html";
  std::vector<int64_t> pauses;
  clock().setPauseObserver([&](int64_t ms) {
    if (ms) pauses.push_back(ms);
  });
  checkForUpdate();
  clock().setPauseObserver(nullptr);
  EXPECT_EQ(site.hits("/gg.html"), 7);  // 4 as GBK, 3 as UTF-8
  // An empty page is fetched 4 times as GBK and 3 times as UTF-8. The pauses fall only between
  // fetches of the same round: 3 + 2 = 5 pauses of 200 ms. The observer records only pauses that
  // are not zero.
  EXPECT_EQ(pauses, (std::vector<int64_t>{200, 200, 200, 200, 200}));
  EXPECT_EQ(runtime().updatePending, 1);
}

TEST_F(LoginTest, Utf8AnnouncementIsReadOnTheSecondRound) {
  // The page is plain UTF-8, so the GBK round finds no version and the UTF-8 round reads it.
  Pages site(std::map<std::string, std::string>{{"/gg.html", "最新版本【1.0.4.0】公告【UTF-8 页面】"}});
  runtime().config.announcement = site.base() + "/gg.html";
  checkForUpdate();
  EXPECT_EQ(runtime().updatePending, 0);
  EXPECT_EQ(mainForm().text("更新_公告"), "UTF-8 页面");
}

}  // namespace
}  // namespace jc
