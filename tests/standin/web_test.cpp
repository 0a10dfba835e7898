// The stand-in's HTTP services, read the way the client reads them.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>

#include "core/codec.h"
#include "core/text.h"
#include "standin/commands.h"
#include "standin/pages.h"
#include "standin/standin.h"

namespace jc::standin {
namespace {

using namespace std::chrono_literals;

// A plain substring test over bytes, used for UTF-8 and GBK bodies alike.
bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

class Web : public ::testing::Test {
 protected:
  // Starts with default ports. A failed start prints the reason, and the test body does not run.
  void SetUp() override { ASSERT_TRUE(standIn.start({}, &error)) << error; }

  // Each call makes a new client with a 5 s read and a 2 s connect timeout, so a silent server
  // fails the request instead of hanging the test.
  httplib::Client client(std::uint16_t port) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(5, 0);
    c.set_connection_timeout(2, 0);
    return c;
  }
  std::string gamePage() const { return standIn.baseUrl(standIn.ports().web) + "/iframe.html"; }
  // The client's login page query, in its order.
  std::string encodedGamePage() const {
    std::string encoded;
    // Only ':' and '/' are escaped, so "a:/b" becomes "a%3A%2Fb"; every other character passes as
    // it is.
    for (char ch : gamePage()) {
      if (ch == ':') encoded += "%3A";
      else if (ch == '/') encoded += "%2F";
      else encoded += ch;
    }
    return encoded;
  }
  // appid defaults to the accepted value. The page address is carried twice: as s_url and, after
  // "u1=", inside qlogin_param.
  std::string loginQuery(const char* appid = "37000201") const {
    const std::string encoded = encodedGamePage();
    return std::string("/cgi-bin/login?link_target=blank&appid=") + appid +
           "&hide_title_bar=1&s_url=" + encoded + "&f_url=loginerroralert&target=parent"
           "&qtarget=parent&qlogin_jumpname=jump&qlogin_param=u1%3D" + encoded + "&css=";
  }
  // The cookies the QQ login sets, as a Cookie header.
  std::string loginCookies() {
    // Goes straight to the submit link, skipping the login page, with s_url set to the game page.
    auto qq = client(standIn.ports().qq);
    auto res = qq.Get(("/cgi-bin/login_submit?s_url=" + encodedGamePage()).c_str());
    std::string cookie;
    // Without a response, the result is an empty string, which the callers assert against.
    if (!res) return cookie;
    // A response may carry several Set-Cookie headers. Each one adds its name=value part, the text
    // before its first ';', with "; " between parts.
    for (auto [it, end] = res->headers.equal_range("Set-Cookie"); it != end; ++it) {
      if (!cookie.empty()) cookie += "; ";
      cookie += it->second.substr(0, it->second.find(';'));
    }
    return cookie;
  }

  StandIn standIn;
  std::string error;
};

TEST_F(Web, QQLoginPageLeadsToTheGamePageWithCookies) {
  auto qq = client(standIn.ports().qq);
  auto page = qq.Get(loginQuery().c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_FALSE(page->has_header("Set-Cookie"));  // nothing before the button
  // The submit link sits between two #引号 markers in the page body and must be a path starting with
  // /cgi-bin/login_submit?.
  std::string link = jc::textBetween(page->body, "href=#引号", "#引号");
  ASSERT_EQ(link.rfind("/cgi-bin/login_submit?", 0), 0u) << page->body;

  auto submitted = qq.Get(link.c_str());
  ASSERT_TRUE(submitted);
  EXPECT_EQ(submitted->status, 302);
  // The redirect goes exactly to the game page that the query's s_url named.
  EXPECT_EQ(submitted->get_header_value("Location"), gamePage());
  std::string cookies;
  for (auto [it, end] = submitted->headers.equal_range("Set-Cookie"); it != end; ++it) cookies += it->second + "\n";
  // The ';' in each expected text makes sure the cookie value ends right there.
  EXPECT_TRUE(contains(cookies, "uin=o0012345678;"));
  EXPECT_TRUE(contains(cookies, "skey=@StdIn001;"));

  // The game page itself answers 200 on the web port.
  auto game = client(standIn.ports().web).Get("/iframe.html");
  ASSERT_TRUE(game);
  EXPECT_EQ(game->status, 200);

  // Wrong application id: no login; auto-login: straight to the game page.
  auto wrong = qq.Get(loginQuery("1").c_str());
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 400);
  // With autoLogin, the first request skips the page and the button and answers as the submit step
  // did.
  standIn.updateScenario([](Scenario& s) { s.autoLogin = true; });
  auto at_once = qq.Get(loginQuery().c_str());
  ASSERT_TRUE(at_once);
  EXPECT_EQ(at_once->status, 302);
  EXPECT_EQ(at_once->get_header_value("Location"), gamePage());
  EXPECT_TRUE(at_once->has_header("Set-Cookie"));
}

TEST_F(Web, Login2AnswersOnlyWithTheLoginCookies) {
  const Scenario s = standIn.scenario();
  auto web2 = client(standIn.ports().web2);
  const char* path = "/fcgi-bin/login2?platfrom_src=2";

  // Without cookies, the body is empty; the same holds for the right uin with a wrong skey.
  auto none = web2.Get(path);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->body, "");
  auto wrongSkey = web2.Get(path, {{"Cookie", "uin=o0012345678; skey=@wrong"}});
  ASSERT_TRUE(wrongSkey);
  EXPECT_EQ(wrongSkey->body, "");

  std::string cookies = loginCookies();
  ASSERT_FALSE(cookies.empty());
  auto reply = web2.Get(path, {{"Cookie", cookies}});
  ASSERT_TRUE(reply);
  const std::string& text = reply->body;
  // The client's reading of the reply.
  EXPECT_FALSE(jc::textBetween(text, "&angel_uin=", "&skey=").empty());
  EXPECT_EQ(jc::textBetween(text, "&angel_uin=", "&angel_key="), "12345678");
  std::string key = jc::textBetween(text, "&angel_key=", "&");
  EXPECT_EQ(key.size(), 64u);
  // The key handed out is the scenario's effective angel key, the same one log-in frames carry in
  // hex.
  EXPECT_EQ(key, s.effectiveAngelKey());
  EXPECT_EQ(jc::textBetween(text, "&skey=", "&"), s.skey);
  // The key travels as hex in the log-in frame: 64 characters, 128 digits.
  EXPECT_EQ(jc::bytesToHex(key).size(), 128u);

  // login2 lives on the second web server only.
  auto wrongServer = client(standIn.ports().web).Get(path, {{"Cookie", cookies}});
  ASSERT_TRUE(wrongServer);
  EXPECT_EQ(wrongServer->status, 404);
}

TEST_F(Web, CgiRepliesCarryCdataAndTheBalance) {
  std::string cookies = loginCookies();
  auto web = client(standIn.ports().web);
  // With cmd=0, check_diamond puts the balance inside <balance> tags next to a CDATA message.
  auto diamond = web.Get("/cgi-bin/check_diamond?cmd=0&angel_uin=12345678&angel_key=x", {{"Cookie", cookies}});
  ASSERT_TRUE(diamond);
  EXPECT_EQ(jc::textBetween(diamond->body, "<balance>", "</"), "520");
  EXPECT_FALSE(jc::textBetween(diamond->body, "<![CDATA[", "]]>").empty());

  // With the login cookies and no canned answer, the message names the program and the cmd it was
  // asked for.
  auto other = web.Get("/cgi-bin/daily_sign?cmd=3&unkown=x&skey=", {{"Cookie", cookies}});
  ASSERT_TRUE(other);
  std::string message = jc::textBetween(other->body, "<![CDATA[", "]]>");
  EXPECT_TRUE(contains(message, "daily_sign")) << message;
  EXPECT_TRUE(contains(message, "cmd=3")) << message;

  // Without the login cookies, the message is the log-in prompt.
  auto anonymous = web.Get("/cgi-bin/daily_sign?cmd=3");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(jc::textBetween(anonymous->body, "<![CDATA[", "]]>"), "请先登录QQ");

  auto mobile = client(standIn.ports().mobile).Get("/cgi-bin/mobile_phone?cmd=2", {{"Cookie", cookies}});
  ASSERT_TRUE(mobile);
  // The match includes the line break and the indentation, so the JSON layout is part of what is
  // checked.
  EXPECT_TRUE(contains(mobile->body, "\"max_base_hp\" : 0,\n         \"name\" : \"小叶子\"")) << mobile->body;
}

// The category listings and sales from them; the handheld service's start, state and stop.
TEST_F(Web, GoodsListingsAndHandheldLevelling) {
  const std::string cookies = loginCookies();
  auto get = [&](std::uint16_t port, const std::string& target) {
    auto res = client(port).Get(target, {{"Cookie", cookies}});
    return res ? res->body : std::string();
  };
  // goods queries the listing or sale program on the web port with the login cookies; said picks
  // out the CDATA message.
  auto goods = [&](const std::string& query) { return get(standIn.ports().web, "/cgi-bin/reclaim_goods?" + query); };
  auto said = [](const std::string& body) { return jc::textBetween(body, "<![CDATA[", "]]>"); };
  // Type 4 lists goods 67239980 at price 10 with 5 in stock, followed directly by goods 67239981.
  EXPECT_TRUE(contains(goods("cmd=0&type=4"),
                       "<goods id=\"67239980\" price=\"10\" num=\"5\" description=\"铁矿石\"/><goods id=\"67239981\""));
  EXPECT_FALSE(contains(goods("cmd=0&type=6"), "67239980"));
  // The type may come with a space before its digit.
  EXPECT_EQ(said(goods("cmd=1&type=%204&goodsid=67239980&goodsnum=6")), "出售失败,物品数量不足");
  // Selling all 5 at price 10 pays 5 × 10 = 50, and the emptied item then drops out of the
  // listing.
  EXPECT_EQ(said(goods("cmd=1&type=%204&goodsid=67239980&goodsnum=5")), "出售成功,你获得了50岚朵贝");
  EXPECT_FALSE(contains(goods("cmd=0&type=4"), "67239980"));

  auto mobile = [&](const std::string& query) {
    return jc::textBetween(get(standIn.ports().mobile, "/cgi-bin/mobile_phone?" + query), "ret_msg\" : \"", "\"");
  };
  // The steps run in order on one scenario: cmd 7 queries, and cmd 8 starts with an index, where 3
  // is refused and 0 is refused while one is running. cmd 9 stops, and cmd 1 is the wheel. Each
  // step also checks the running flag in the scenario.
  const struct {
    const char* query;
    const char* message;
    bool running;
  } steps[] = {
      {"cmd=7%20", "当前没有宠物在挂机", false},  {"cmd=8&index=3", "参数错误", false},
      {"cmd=8&index=2", "开始挂机成功", true},     {"cmd=8&index=0", "已经有宠物在挂机了", true},
      {"cmd=7%20", "查询成功", true},             {"cmd=9%20", "停止挂机成功,经验已发送到邮箱", false},
      {"cmd=9%20", "当前没有宠物在挂机", false},    {"cmd=1%20", "恭喜你在幸运摩天轮中获得了中级咕噜球×2", false},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(mobile(step.query), step.message) << step.query;
    EXPECT_EQ(standIn.scenario().handheld.running, step.running) << step.query;
  }
  // Forcing the flag on shows the start time and spirit id that the state reply carries.
  standIn.updateScenario([](Scenario& s) { s.handheld.running = true; });
  const std::string state = get(standIn.ports().mobile, "/cgi-bin/mobile_phone?cmd=7%20");
  EXPECT_TRUE(contains(state, "\"start_time\" : 1343118251 ,\n")) << state;
  EXPECT_TRUE(contains(state, "\"spirit_id\" : 42,")) << state;
}

// Canned answers per program and per program and cmd, on both CGI directories, ahead of the
// built-in ones; the login cookies still count.
TEST_F(Web, CannedCgiAnswers) {
  standIn.updateScenario([](Scenario& s) {
    // The key "daily_sign" answers any daily_sign cmd without a key of its own. The key
    // "daily_sign?cmd=2" answers cmd=2 and adds a <day> element.
    s.cgiReplies["daily_sign"] = {"签到成功", ""};
    s.cgiReplies["daily_sign?cmd=2"] = {"今天已经签到", "<day>3</day>"};
    s.cgiReplies["check_diamond"] = {"余额未知", ""};
  });
  const std::string cookies = loginCookies();
  struct Row {
    std::uint16_t port;
    const char* target;
    bool withCookies;
    const char* message;
    const char* extra;  // the text between <day> and </day>
  };
  // Traced row by row: cmd=1 falls back to the program key, and cmd=2 with another parameter still
  // matches the cmd key. No cmd uses the program key, and a canned check_diamond replaces its
  // built-in answer. No cookies still gets the log-in prompt. /fcgi-bin on the second web server
  // shares the keys, and a program without a key gets the built-in echo.
  const Row rows[] = {
      {standIn.ports().web, "/cgi-bin/daily_sign?cmd=1", true, "签到成功", ""},
      {standIn.ports().web, "/cgi-bin/daily_sign?cmd=2&x=1", true, "今天已经签到", "3"},
      {standIn.ports().web, "/cgi-bin/daily_sign", true, "签到成功", ""},
      {standIn.ports().web, "/cgi-bin/check_diamond?cmd=0", true, "余额未知", ""},
      {standIn.ports().web, "/cgi-bin/daily_sign?cmd=2", false, "请先登录QQ", ""},
      {standIn.ports().web2, "/fcgi-bin/daily_sign?cmd=2", true, "今天已经签到", "3"},
      {standIn.ports().web, "/cgi-bin/other?cmd=2", true, "other(cmd=2)：操作成功", ""},
  };
  for (const Row& r : rows) {
    httplib::Headers headers;
    if (r.withCookies) headers.emplace("Cookie", cookies);
    auto res = client(r.port).Get(r.target, headers);
    ASSERT_TRUE(res) << r.target;
    EXPECT_EQ(jc::textBetween(res->body, "<![CDATA[", "]]>"), r.message) << r.target;
    EXPECT_EQ(jc::textBetween(res->body, "<day>", "</day>"), r.extra) << r.target;
  }
}

// A queue of canned answers per key: served in order, the last one repeated, each key
// counting its own requests.
TEST_F(Web, CannedAnswerQueuesServeInOrderAndRepeatTheLast) {
  standIn.updateScenario([](Scenario& s) {
    // The first pair is the first answer, and the listed pairs follow in order.
    s.cgiReplies["hunt?cmd=3"] = {"第一", "<m>1</m>", {{"第二", "<m>2</m>"}, {"第三", "<m>5</m>"}}};
    s.cgiReplies["hunt?cmd=1"] = {"刷新", ""};
  });
  const std::string cookies = loginCookies();
  auto ask = [&](const char* target) {
    auto res = client(standIn.ports().web).Get(target, {{"Cookie", cookies}});
    return res ? jc::textBetween(res->body, "<![CDATA[", "]]>") + jc::textBetween(res->body, "<m>", "</m>") : "none";
  };
  // The sequence: cmd=3 gives the first answer, and cmd=1 does not advance cmd=3's queue. cmd=3
  // with an extra parameter gives the second answer, and each of the three later cmd=3 requests
  // repeats the third. Each result is the message followed by the <m> text.
  EXPECT_EQ(ask("/cgi-bin/hunt?cmd=3"), "第一1");
  EXPECT_EQ(ask("/cgi-bin/hunt?cmd=1"), "刷新");
  EXPECT_EQ(ask("/cgi-bin/hunt?cmd=3&x=1"), "第二2");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ask("/cgi-bin/hunt?cmd=3"), "第三5");
  EXPECT_EQ(ask("/cgi-bin/hunt?cmd=1"), "刷新");
}

// The command-line form of canned answers: the key may carry "?cmd=N", the value any '='.
TEST(CannedReplyOption, KeyValueSplitAndQueue) {
  Scenario s;
  // The bool marks an option that sets the extra part of the key's answer rather than a message.
  const std::pair<const char*, bool> options[] = {
      {"hunt?cmd=3=第一", false}, {"hunt?cmd=3=<task id=\"9\" double=\"1\"/>", true},
      {"hunt?cmd=3=第二", false}, {"daily_sign=a=b", false}, {"mining=see ?cmd=2", false}};
  // There are three options for "hunt?cmd=3": the first sets its message, the second its extra,
  // and the third queues one more answer.
  for (const auto& [kv, extra] : options) EXPECT_TRUE(addCannedReply(s, kv, extra)) << kv;
  // Rejected are an empty option, an empty key, a key without a value, and a cmd without a program
  // name.
  for (const char* bad : {"", "=x", "hunt", "?cmd=3"}) EXPECT_FALSE(addCannedReply(s, bad, false)) << bad;
  ASSERT_EQ(s.cgiReplies.size(), 3u);
  const CgiReply& hunt = s.cgiReplies.at("hunt?cmd=3");
  EXPECT_EQ(hunt.message, "第一");
  EXPECT_EQ(hunt.extra, "<task id=\"9\" double=\"1\"/>");
  ASSERT_EQ(hunt.then.size(), 1u);
  EXPECT_EQ(hunt.then[0].message, "第二");
  // Only the '=' that ends the key splits the option, so "a=b" stays whole. A "?cmd=" after that
  // '=' is part of the value.
  EXPECT_EQ(s.cgiReplies.at("daily_sign").message, "a=b");
  EXPECT_EQ(s.cgiReplies.at("mining").message, "see ?cmd=2");
}

// The potion buy-back: the stock in the listing, a sale that takes from it and pays, sales
// that cannot be made, and the refusing mode.
TEST_F(Web, PotionStockAndSales) {
  standIn.updateScenario([](Scenario& s) {
    s.potions = 10;
    s.potionPrice = 3;
  });
  const std::string cookies = loginCookies();
  auto get = [&](const std::string& query) {
    // Every request adds angel_uin=1 and the login cookies.
    auto res = client(standIn.ports().web).Get("/cgi-bin/reclaim_goods?" + query + "&angel_uin=1", {{"Cookie", cookies}});
    return res ? res->body : std::string();
  };
  auto stock = [](const std::string& body) {
    // The stock is the value between #引号 markers after the potion id and before " preprice".
    return jc::textBetween(jc::textBetween(body, "16842756#引号", " preprice"), "#引号", "#引号");
  };
  auto said = [](const std::string& body) { return jc::textBetween(body, "<![CDATA[", "]]>"); };
  const std::string sell = "cmd=1&type=1&goodsid=16842756&goodsnum=";
  EXPECT_EQ(stock(get("cmd=0&type=1")), "10");
  struct Row {
    std::string query;
    bool refuse;
    const char* message;
    const char* stockAfter;
  };
  // The rows run in order on one stock. 4 of 10 sell for 4 × 3 = 12, leaving 6. Then 7, 0, a
  // non-number and an unknown id all fail and keep 6. The refusing mode fails even with 6 in
  // stock, and finally 6 sell for 18, leaving 0.
  const Row rows[] = {
      {sell + "4", false, "出售成功,你获得了12岚朵贝", "6"},
      {sell + "7", false, "出售失败,物品数量不足", "6"},
      {sell + "0", false, "出售失败,物品数量不足", "6"},
      {sell + "x", false, "出售失败,物品数量不足", "6"},
      {"cmd=1&type=1&goodsid=1&goodsnum=1", false, "出售失败,物品数量不足", "6"},
      {sell + "6", true, "出售失败,物品数量不足", "6"},
      {sell + "6", false, "出售成功,你获得了18岚朵贝", "0"},
  };
  for (const Row& r : rows) {
    // The refusing switch is set before every row, so only the sixth row runs with it on.
    standIn.updateScenario([&](Scenario& s) { s.refusePotionSale = r.refuse; });
    const std::string body = get(r.query);
    EXPECT_EQ(said(body), r.message) << r.query;
    // The stock must agree between the reply body and the scenario after each row.
    EXPECT_EQ(stock(body), r.stockAfter) << r.query;
    EXPECT_EQ(std::to_string(standIn.scenario().potions), r.stockAfter) << r.query;
  }
}

TEST_F(Web, AnnouncementAndUpdateNotesAreGbk) {
  auto site = client(standIn.ports().site);
  auto page = site.Get(StandIn::announcementPath());
  ASSERT_TRUE(page);
  // Taken as GBK bytes, the markers are found without any conversion.
  EXPECT_EQ(jc::textBetween(page->body, jc::utf8ToGbkBytes("最新版本【"), jc::utf8ToGbkBytes("】")), "1.0.4.0");
  EXPECT_FALSE(contains(page->body, "最新版本【"));  // not UTF-8
  // The notice between the GBK markers, converted back to UTF-8, is the scenario's announcement
  // text.
  std::string notice = jc::gbkToUtf8(jc::textBetween(page->body, jc::utf8ToGbkBytes("公告【"), jc::utf8ToGbkBytes("】")));
  EXPECT_EQ(notice, standIn.scenario().announcement);

  // The next request shows the changed version, so the page follows the scenario request by
  // request.
  standIn.updateScenario([](Scenario& s) { s.newestVersion = "1.0.5.0"; });
  auto newer = site.Get(StandIn::announcementPath());
  ASSERT_TRUE(newer);
  EXPECT_EQ(jc::textBetween(newer->body, jc::utf8ToGbkBytes("最新版本【"), jc::utf8ToGbkBytes("】")), "1.0.5.0");

  // Both update-notes paths carry GBK text.
  for (const char* path : {"/jcgj/gx.txt", "/jctj/gx.txt"}) {
    auto notes = site.Get(path);
    ASSERT_TRUE(notes) << path;
    EXPECT_TRUE(contains(notes->body, jc::utf8ToGbkBytes("更新"))) << path;
  }
}

TEST_F(Web, ShareIndexPointsAtPacketFiles) {
  auto site = client(standIn.ports().site);
  auto index = site.Get("/fb/k.txt");
  ASSERT_TRUE(index);
  // The index is GBK. Converting it lets the markers below be written as UTF-8 literals.
  std::string text = jc::gbkToUtf8(index->body);

  std::vector<std::string> records;
  // Records are split on runs of 23 dashes, and the text after the last run is the last record, so
  // n separators give n + 1 records.
  const std::string separator(23, '-');
  for (std::size_t at = 0;;) {
    std::size_t next = text.find(separator, at);
    records.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + separator.size();
  }
  // There are three records: a full one, one with an empty description, and one with neither
  // author nor address.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(jc::textBetween(records[0], "标题【", "】"), "大剧院刷级");
  EXPECT_EQ(jc::textBetween(records[0], "作者【", "】"), "霁川");
  EXPECT_TRUE(contains(records[1], "说明【】"));
  EXPECT_FALSE(contains(records[2], "作者【"));
  EXPECT_FALSE(contains(records[2], "地址【"));

  const std::string prefix = standIn.baseUrl(standIn.ports().site);
  // The addresses are absolute, built on the site's base URL.
  EXPECT_EQ(jc::textBetween(records[0], "地址【", "】"), prefix + "/fb/1.ini");
  // The second record's file is gone: an empty body.
  EXPECT_EQ(jc::textBetween(records[1], "地址【", "】"), prefix + pages::kLostPacketFile);
  auto lost = site.Get(pages::kLostPacketFile);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->status, 404);
  EXPECT_EQ(lost->body, "");

  for (int n = 1; n <= pages::kPacketFiles; ++n) {
    const std::string path = "/fb/" + std::to_string(n) + ".ini";
    auto file = site.Get(path.c_str());
    ASSERT_TRUE(file);
    ASSERT_EQ(file->status, 200) << path;
    std::string body = jc::gbkToUtf8(file->body);
    // Each file opens with a header whose value, after the '=', is checked against the line count
    // below.
    ASSERT_EQ(body.rfind("[霁川WPE封包]=", 0), 0u);
    // With no trailing line break, the number of CRLFs is the number of lines minus one.
    EXPECT_NE(body.substr(body.size() - 2), "\r\n");  // no line break after the last line
    std::size_t lines = 1;
    for (std::size_t p = 0; (p = body.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    // The header's number is the count of lines after the header; a header followed by 3 lines
    // gives "3".
    EXPECT_EQ(std::to_string(lines - 1), jc::textBetween(body, "=", "\r\n")) << path;
    // Frames carry another player's uin at characters 17-24.
    for (std::size_t p = 0; (p = body.find("\r\n9527", p)) != std::string::npos; p += 2)
      EXPECT_EQ(body.substr(p + 2 + 16, 8), "00003039");
  }

  // The switch that makes the index download fail.
  standIn.updateScenario([](Scenario& s) { s.shareIndexFailure = true; });
  // With the switch on, the index still answers, but with an empty body.
  auto failed = site.Get("/fb/k.txt");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->body, "");
}

TEST_F(Web, ResourcesArePngPictures) {
  auto res = client(standIn.ports().res);
  // One path each for combat icons, items and plain avatar pictures.
  for (const char* path : {"/res/combat/icons/007-.png", "/res/item/100234.png", "/res/avatar/1010001.png"}) {
    auto picture = res.Get(path);
    ASSERT_TRUE(picture) << path;
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    // The first 8 bytes must be the PNG signature.
    EXPECT_EQ(picture->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
    EXPECT_GE(picture->body.size(), 100u);  // the client ignores cached icons under 100 bytes
  }
  // A directory outside those three gets 404.
  auto missing = res.Get("/res/other/1.png");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(Web, FaultsSlowSilentAndMalformed) {
  std::string cookies = loginCookies();
  auto site = client(standIn.ports().site);

  // The Slow fault delays each answer by webDelayMs but leaves the body whole.
  standIn.updateScenario([](Scenario& s) {
    s.webFault = WebFault::Slow;
    s.webDelayMs = 300;
  });
  auto t0 = std::chrono::steady_clock::now();
  auto slow = site.Get(StandIn::announcementPath());
  ASSERT_TRUE(slow);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
  EXPECT_TRUE(contains(slow->body, jc::utf8ToGbkBytes("最新版本【")));

  // With a prefix set, Silent leaves unanswered only the paths that start with it.
  standIn.updateScenario([](Scenario& s) {
    s.webFault = WebFault::Silent;
    s.webFaultPrefix = "/jcgj/";
  });
  httplib::Client impatient("127.0.0.1", standIn.ports().site);
  // 0 s plus 300000 µs is a 300 ms read timeout, so the unanswered request fails quickly rather
  // than after 5 s.
  impatient.set_read_timeout(0, 300000);
  EXPECT_FALSE(impatient.Get("/jcgj/gx.txt"));
  EXPECT_TRUE(site.Get("/jctj/gx.txt"));  // outside the prefix: answered

  // Malformed with an empty prefix applies to every path: answers still come, but the fields the
  // client looks for are missing.
  standIn.updateScenario([](Scenario& s) {
    s.webFault = WebFault::Malformed;
    s.webFaultPrefix.clear();
  });
  auto login2 = client(standIn.ports().web2).Get("/fcgi-bin/login2?platfrom_src=2", {{"Cookie", cookies}});
  ASSERT_TRUE(login2);
  EXPECT_FALSE(login2->body.empty());
  // The body is non-empty, yet the uin can no longer be found between its markers.
  EXPECT_EQ(jc::textBetween(login2->body, "&angel_uin=", "&skey="), "");
  auto cgi = client(standIn.ports().web).Get("/cgi-bin/check_diamond?cmd=0", {{"Cookie", cookies}});
  ASSERT_TRUE(cgi);
  EXPECT_EQ(jc::textBetween(cgi->body, "<![CDATA[", "]]>"), "");
  EXPECT_EQ(jc::textBetween(cgi->body, "<balance>", "</"), "");
  auto page = site.Get(StandIn::announcementPath());
  ASSERT_TRUE(page);
  EXPECT_EQ(jc::textBetween(page->body, jc::utf8ToGbkBytes("最新版本【"), jc::utf8ToGbkBytes("】")), "");
  // The QQ login service is never faulty.
  auto qq = client(standIn.ports().qq).Get(loginQuery().c_str());
  ASSERT_TRUE(qq);
  EXPECT_EQ(qq->status, 200);
}

}  // namespace
}  // namespace jc::standin
