#include "standin/web.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>

#include "standin/pages.h"
#include "standin/record.h"
#include "standin/trade_pages.h"

namespace jc::standin {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kAppId = "37000201";
// A Silent fault holds the request at least this long, whatever webDelayMs says.
constexpr int kSilentAtLeastMs = 60000;

// Splits on ';', drops the leading spaces of each item and keeps the text after the first '='.
// Items without '=' are skipped, and a repeated name keeps its last value.
std::map<std::string, std::string> parseCookies(const std::string& header) {
  std::map<std::string, std::string> out;
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(at, end - at);
    std::size_t first = item.find_first_not_of(' ');
    if (first != std::string::npos) {
      item.erase(0, first);
      std::size_t eq = item.find('=');
      if (eq != std::string::npos) out[item.substr(0, eq)] = item.substr(eq + 1);
    }
    at = end + 1;
  }
  return out;
}

// QQ's uin cookie: "o" and the uin padded to 10 digits.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// Uin 12345678 gives "o0012345678"; the buffer holds those 11 characters and the terminator.
std::string uinCookie(std::uint32_t uin) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "o%010u", uin);
  return buf;
}

// "/cgi-bin/check_diamond" -> "check_diamond"
std::string programName(const std::string& path, const std::string& dir) {
  // Anything after the first slash past the directory is dropped, so "/cgi-bin/a/b" names the
  // program "a".
  std::string name = path.substr(dir.size());
  return name.substr(0, name.find('/'));
}

// The test program "echo" answers with the query exactly as it arrived (escapes kept), so a
// test can check what a request carried.
constexpr const char* kEcho = "echo";
// The raw query becomes the CDATA message; with no '?' the message is empty.
std::string echoReply(const httplib::Request& req, bool malformed) {
  const std::size_t q = req.target.find('?');
  return pages::cgiReply(q == std::string::npos ? "" : req.target.substr(q + 1), "", 0, malformed);
}

}  // namespace

WebServices::WebServices(Record& record, ScenarioSource scenario, ScenarioUpdate update)
    : record_(record), scenario_(std::move(scenario)), update_(std::move(update)) {}

WebServices::~WebServices() { stop(); }

bool WebServices::start(const Ports& wanted, Ports& got, std::string* error) {
  struct Spec {
    Service service;
    const char* name;
    std::uint16_t wanted;
    std::uint16_t* port;
  };
  const Spec specs[] = {
      {Service::Web, "web", wanted.web, &got.web},
      {Service::Web2, "web2", wanted.web2, &got.web2},
      {Service::Res, "res", wanted.res, &got.res},
      {Service::Mobile, "mobile", wanted.mobile, &got.mobile},
      {Service::QQ, "qq", wanted.qq, &got.qq},
      {Service::Site, "site", wanted.site, &got.site},
  };
  {
    std::lock_guard lock(stopMutex_);
    // Cleared so that after a stop() and restart, new requests are not cut short in pause().
    stopping_ = false;
  }
  for (const Spec& spec : specs) {
    auto server = std::make_unique<httplib::Server>();
    // Three worker threads per listener, so at most three requests of one listener run at once,
    // which matters while Slow or Silent faults hold handlers.
    server->new_task_queue = [] { return new httplib::ThreadPool(3); };
    // SO_REUSEADDR only: the default also sets SO_REUSEPORT, which would let a second
    // stand-in share a port that is in use instead of failing.
    server->set_socket_options([](int sock) {
      int one = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    });
    // A one-second keep-alive and a five-second read timeout keep idle connections from holding
    // the workers; bodies over 1 MiB are refused.
    server->set_keep_alive_timeout(1);
    server->set_read_timeout(5, 0);
    server->set_payload_max_length(1024 * 1024);
    Service service = spec.service;
    const char* name = spec.name;
    auto handler = [this, service, name](const httplib::Request& req, httplib::Response& res) {
      handle(service, name, req, res);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    int port = spec.wanted;
    // bind_to_any_port returns the chosen port, and a value not above 0 counts as failure.
    bool bound = port == 0 ? (port = server->bind_to_any_port(kLoopback)) > 0
                           : server->bind_to_port(kLoopback, port);
    if (!bound) {
      if (error) *error = std::string(name) + " listener: cannot bind 127.0.0.1:" + std::to_string(spec.wanted);
      // The ones already bound close their sockets only by running and being stopped.
      launch();
      stop();
      return false;
    }
    *spec.port = static_cast<std::uint16_t>(port);
    Listener& l = listeners_.emplace_back();
    l.service = service;
    l.name = name;
    l.server = std::move(server);
  }
  // Every port is known before the first request can be answered.
  ports_ = got;
  launch();
  return true;
}

void WebServices::launch() {
  for (Listener& l : listeners_) {
    httplib::Server* raw = l.server.get();
    l.thread = std::thread([raw] { raw->listen_after_bind(); });
  }
  // stop() only reaches a server that has entered its accept loop.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The five-second deadline is shared by all listeners, not set per listener; once it passes,
  // launch returns even if some server never came up.
  for (Listener& l : listeners_)
    while (!l.server->is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void WebServices::stop() {
  {
    std::lock_guard lock(stopMutex_);
    // Setting stopping_ and notifying first wakes handlers sleeping in pause(), so server->stop()
    // does not wait out a Slow or Silent delay.
    stopping_ = true;
  }
  stopSignal_.notify_all();
  for (Listener& l : listeners_) l.server->stop();
  for (Listener& l : listeners_)
    if (l.thread.joinable()) l.thread.join();
  // Clearing the list means a second stop() touches no listener.
  listeners_.clear();
}

// Returns true when the full delay has passed, and false as soon as stop() is called; a negative
// delay counts as zero.
bool WebServices::pause(int ms) {
  std::unique_lock lock(stopMutex_);
  return !stopSignal_.wait_for(lock, std::chrono::milliseconds(std::max(0, ms)),
                               [this] { return stopping_; });
}

// Both cookies must be present and match the scenario exactly: uin in its "o"-plus-ten-digits
// form, and skey as given.
bool WebServices::loggedIn(const Scenario& s, const httplib::Request& req) const {
  auto cookies = parseCookies(req.get_header_value("Cookie"));
  auto uin = cookies.find("uin");
  auto skey = cookies.find("skey");
  return uin != cookies.end() && skey != cookies.end() && uin->second == uinCookie(s.uin) &&
         skey->second == s.skey;
}

void WebServices::handle(Service service, const char* name, const httplib::Request& req,
                         httplib::Response& res) {
  // Every request is recorded before any fault applies, so even a Silent request shows up in
  // events().
  Event e;
  e.kind = Event::Kind::Http;
  e.source = name;
  e.method = req.method;
  e.target = req.target;
  e.cookie = req.get_header_value("Cookie");
  for (const char* h : {"referer", "user-agent", "content-type", "accept-language", "host"})
    if (req.has_header(h)) e.headers[h] = req.get_header_value(h);
  e.body = req.body;
  record_.add(std::move(e));

  const Scenario s = scenario_();
  // The prefix test is a starts-with check on the path without its query, and an empty prefix
  // matches every path. The QQ listener is never faulted.
  bool faulty = service != Service::QQ && s.webFault != WebFault::None &&
                req.path.rfind(s.webFaultPrefix, 0) == 0;
  // If stop() cuts the delay short, the handler returns without setting a reply.
  if (faulty && s.webFault == WebFault::Slow && !pause(s.webDelayMs)) return;
  if (faulty && s.webFault == WebFault::Silent) {
    pause(std::max(s.webDelayMs, kSilentAtLeastMs));
    return;
  }
  route(service, s, faulty && s.webFault == WebFault::Malformed, req, res);
}

std::string WebServices::cgiProgram(const Scenario& s, const std::string& program, bool malformed,
                                    const httplib::Request& req) {
  const std::string cmd = req.get_param_value("cmd");
  // The cmd-specific key is tried first, so "program?cmd=N" wins over "program"; a request without
  // cmd looks up "program?cmd=".
  for (const std::string& key : {program + "?cmd=" + cmd, program}) {
    auto it = s.cgiReplies.find(key);
    if (it != s.cgiReplies.end()) {
      std::size_t n = 0;
      {
        std::lock_guard lock(servedMutex_);
        // Counted per matched key, shared by all listeners and kept for the life of this object,
        // even when the scenario changes.
        n = served_[key]++;
      }
      const CgiReply& queued = it->second;
      // Take two answers in then: the first request (n=0) gets the main answer, the second gets
      // then[0], and the third gets then[1]. The fourth and later get then[1] again, because n is
      // capped at the list size.
      const CgiReply& r = n == 0 || queued.then.empty() ? queued : queued.then[std::min(n, queued.then.size()) - 1];
      return pages::cgiReply(r.message, r.extra, 0, malformed);
    }
  }
  if (program == "check_diamond") {
    const std::string balance = std::to_string(s.diamonds);
    return pages::cgiReply("你的岚朵钻余额为" + balance, "<balance>" + balance + "</balance>", 0, malformed);
  }
  if (program == "reclaim_goods" && (cmd == "0" || cmd == "1")) {
    // cmd=0 lists the category of `type` and the potion stock; cmd=1 sells goodsnum of
    // goodsid, all or nothing: the potion from its stock, a listed item from its row.
    std::uint32_t stock = s.potions;
    std::string message = "查询成功";
    std::string listing;
    // The potion is a battle item: its stock comes with type 1 and with every sale.
    bool withStock = true;
    if (cmd == "0") {
      const std::string type = trimmed(req.get_param_value("type"));
      withStock = type == "1";
      // An unknown or non-numeric type gives no rows; type "1" also adds the potion stock.
      for (const auto& [t, goods] : s.goods)
        if (std::to_string(t) == type) listing = tradepages::goodsListing(goods);
    } else {
      const std::string goods = req.get_param_value("goodsid");
      const std::string num = req.get_param_value("goodsnum");
      // At most nine digits keeps the count below 2^32, so the cast cannot wrap. Anything else
      // becomes 0, which no sale accepts.
      const bool digits = !num.empty() && num.size() <= 9 &&
                          std::all_of(num.begin(), num.end(), [](unsigned char c) { return std::isdigit(c); });
      const std::uint32_t n = digits ? static_cast<std::uint32_t>(std::stoul(num)) : 0;
      std::uint64_t gained = 0;
      bool sold = false;
      // The sale runs inside the scenario lock, so concurrent sales see each other's stock
      // changes.
      update_([&](Scenario& now) {
        if (goods == kPotionGoodsId) {
          // With stock 5 and price 2, goodsnum 3 sells, leaves 2 and gains 6; goodsnum 6 fails and
          // the stock stays 5.
          sold = !now.refusePotionSale && n > 0 && n <= now.potions;
          if (sold) now.potions -= n;
          gained = std::uint64_t(n) * now.potionPrice;
        } else {
          for (auto& [t, list] : now.goods) {
            auto it = std::find_if(list.begin(), list.end(), [&](const Goods& g) { return g.id == goods; });
            // Only the first category whose row has enough stock sells. If the first matching row
            // is short, a row with the same id in a later type can still sell. Selling 3 of
            // "50331650" (price 8, num 12) gains 24 and leaves 9.
            if (sold || it == list.end() || n == 0 || n > it->num) continue;
            sold = true;
            gained = std::uint64_t(n) * it->price;
            it->num -= n;
            // A row sold down to zero disappears from later listings.
            if (it->num == 0) list.erase(it);
          }
        }
        stock = now.potions;
      });
      message = sold ? "出售成功,你获得了" + std::to_string(gained) + "岚朵贝"
                     : std::string("出售失败,物品数量不足");
    }
    // The price comes from the request's snapshot, while num is the stock seen after the sale.
    if (withStock)
      listing += "<goods><item id=\"" + std::string(kPotionGoodsId) + "\" num=\"" + std::to_string(stock) +
                 "\" preprice=\"" + std::to_string(s.potionPrice) + "\"/></goods>";
    return pages::cgiReply(message, listing, 0, malformed);
  }
  if (program == "buy_items") {
    const std::string id = req.get_param_value("id");
    const std::string num = req.get_param_value("num");
    const auto digits = [](const std::string& t, std::size_t most) {
      return !t.empty() && t.size() <= most &&
             std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    // std::stoul runs only after the length checks, so four digits cannot overflow; buy_items
    // changes no state.
    const bool ok = digits(id, 10) && digits(num, 4) && std::stoul(num) > 0;
    return pages::cgiReply(ok ? "购买成功,你获得了" + num + "个物品" + id : std::string("购买失败,参数错误"),
                           "", 0, malformed);
  }
  return pages::cgiReply(program + (cmd.empty() ? "" : "(cmd=" + cmd + ")") + "：操作成功", "", 0, malformed);
}

void WebServices::route(Service service, const Scenario& s, bool malformed,
                        const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  const std::string utf8Html = "text/html; charset=utf-8";
  const std::string xml = "text/xml; charset=utf-8";
  auto notFound = [&] {
    res.status = 404;
    res.set_content("not found", "text/plain");
  };

  switch (service) {
    case Service::Web: {
      // The game's page; its own /cgi-bin/login lands on the same page.
      if (path == "/iframe.html" || path == "/cgi-bin/login") {
        res.set_content(pages::gamePage(), utf8Html);
        return;
      }
      if (path.rfind("/cgi-bin/", 0) != 0) return notFound();
      std::string program = programName(path, "/cgi-bin/");
      // The game-page paths above answer before this check, so they load without cookies. A
      // missing login answers with code -1 and runs no program, not even echo.
      if (!loggedIn(s, req)) {
        res.set_content(pages::cgiReply("请先登录QQ", "", -1, malformed), xml);
        return;
      }
      if (program == kEcho) return res.set_content(echoReply(req, malformed), xml);
      res.set_content(cgiProgram(s, program, malformed, req), xml);
      return;
    }
    case Service::Web2: {
      if (path == "/fcgi-bin/login2") {
        // &angel_uin=…&angel_key=<64>&skey=…& — only for a browser that logged in.
        if (!loggedIn(s, req)) {
          res.set_content("", "text/plain");
          return;
        }
        std::string key = s.effectiveAngelKey();
        std::string text = "ret=0&angel_uin=" + std::to_string(s.uin) + "&angel_key=";
        // When malformed, only the first 20 of the 64 key characters are kept, and the remaining
        // fields are dropped.
        text += malformed ? key.substr(0, 20) : key + "&skey=" + s.skey + "&platform=2&expire=7200";
        res.set_content(text, "text/plain");
        return;
      }
      if (path.rfind("/fcgi-bin/", 0) != 0) return notFound();
      std::string program = programName(path, "/fcgi-bin/");
      if (!loggedIn(s, req)) {
        res.set_content(pages::cgiReply("请先登录QQ", "", -1, malformed), xml);
        return;
      }
      if (program == kEcho) return res.set_content(echoReply(req, malformed), xml);
      // Unlike the Web listener, this listener sends only canned answers through cgiProgram; it
      // does not serve the built-in check_diamond, reclaim_goods and buy_items.
      const bool canned = s.cgiReplies.count(program) || s.cgiReplies.count(program + "?cmd=" + req.get_param_value("cmd"));
      res.set_content(canned ? cgiProgram(s, program, malformed, req)
                             : pages::cgiReply(program + "：操作成功", "", 0, malformed),
                      xml);
      return;
    }
    case Service::Mobile: {
      if (path != "/cgi-bin/mobile_phone") return notFound();
      if (!loggedIn(s, req)) {
        res.set_content(pages::cgiReply("请先登录QQ", "", -1, malformed), xml);
        return;
      }
      // The client sends some commands with a trailing space ("cmd=7 ").
      const std::string cmd = trimmed(req.get_param_value("cmd"));
      std::string text;
      // Runs inside the update hook, so starting and stopping the handheld pet persist in the
      // scenario.
      update_([&](Scenario& now) { text = tradepages::handheldReply(now, cmd, req.get_param_value("index")); });
      // When malformed, the reply is cut to its first half, which leaves its braces unbalanced.
      if (malformed) text.resize(text.size() / 2);
      res.set_content(text, "text/plain; charset=utf-8");
      return;
    }
    case Service::Res: {
      bool known = path.rfind("/res/combat/icons/", 0) == 0 || path.rfind("/res/item/", 0) == 0 ||
                   path.rfind("/res/avatar/", 0) == 0;
      // Only png files under the three prefixes are served; the size test guards the suffix
      // comparison.
      if (!known || path.size() < 5 || path.compare(path.size() - 4, 4, ".png") != 0)
        return notFound();
      const int layer = avatarLayer(path, s);
      if (layer < 0) return notFound();
      // A positive avatar layer gets that layer's image, and 0 gets a generated image for the
      // path; a negative value was already refused.
      std::string png = layer > 0 ? avatarLayerPng(layer) : makePng(path);
      // When malformed, only the first 20 bytes of the image are sent.
      if (malformed) png.resize(20);
      res.set_content(png, "image/png");
      return;
    }
    case Service::QQ: {
      auto toGame = [&] {
        // Only loopback pages: the s_url the client passed, or the stand-in's game page.
        std::string target = req.get_param_value("s_url");
        if (target.rfind("http://127.0.0.1:", 0) != 0)
          target = "http://127.0.0.1:" + std::to_string(ports_.web) + "/iframe.html";
        res.set_header("Set-Cookie", "uin=" + uinCookie(s.uin) + "; Path=/");
        res.set_header("Set-Cookie", "skey=" + s.skey + "; Path=/");
        res.set_redirect(target);
      };
      if (path == "/cgi-bin/login") {
        // A wrong or missing appid answers 400 with the error page.
        if (req.get_param_value("appid") != kAppId) {
          res.status = 400;
          res.set_content(pages::qqLoginError(), utf8Html);
          return;
        }
        if (s.autoLogin) return toGame();
        std::string submit = "/cgi-bin/login_submit?s_url=" + pages::urlEncode(req.get_param_value("s_url"));
        res.set_content(pages::qqLoginPage(s, submit), utf8Html);
        return;
      }
      if (path == "/cgi-bin/login_submit") return toGame();
      return notFound();
    }
    case Service::Site: {
      const std::string gbkHtml = "text/html; charset=gbk";
      const std::string gbkText = "text/plain; charset=gbk";
      // The order of these tests matters: the share-index failure is checked before the ordinary
      // share index, and the lost packet file before the .ini rule.
      if (path == StandIn::announcementPath()) {
        res.set_content(pages::announcement(s, malformed), gbkHtml);
      } else if (path == "/jcgj/gx.txt" || path == "/jctj/gx.txt") {
        res.set_content(pages::updateNotes(path == "/jctj/gx.txt", malformed), gbkText);
      } else if (path == "/fb/k.txt" && s.shareIndexFailure) {
        res.status = 503;  // nothing in the body: the client reads an empty answer
      } else if (path == pages::kLostPacketFile) {
        // The file named by kLostPacketFile answers 404 before the .ini rule below can serve it.
        res.status = 404;
      } else if (path == "/fb/k.txt") {
        res.set_content(pages::shareIndex("http://127.0.0.1:" + std::to_string(ports_.site), malformed),
                        gbkText);
      } else if (path.rfind("/fb/", 0) == 0 && path.size() > 8 &&
                 path.compare(path.size() - 4, 4, ".ini") == 0) {
        // "/fb/3.ini" gives the stem "3" and packet 3, while "/fb/12.ini" has a two-character stem
        // and asks for packet 0.
        std::string stem = path.substr(4, path.size() - 8);
        int number = stem.size() == 1 && std::isdigit(static_cast<unsigned char>(stem[0])) ? stem[0] - '0' : 0;
        std::string file = pages::packetFile(number, malformed);
        // An empty packet file answers 404.
        if (file.empty()) return notFound();
        res.set_content(file, gbkText);
      } else {
        notFound();
      }
      return;
    }
  }
}

}  // namespace jc::standin
