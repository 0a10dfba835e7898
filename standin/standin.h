#pragma once
// A stand-in for the game's services on 127.0.0.1: the TCP gateway/zone server, the game's web
// servers, the resource server, the handheld service, the QQ web-login service and the maker's
// site. Every frame and request it receives is recorded in arrival order.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standin/quiz.h"

namespace jc::standin {

enum class Refusal { None, Full, TooFrequent, NoServer };
enum class BattleOutcome { Victory, Defeat };
// How reply frames reach the socket: one write per frame; each frame cut in two writes;
// all frames queued within a window joined into one write; every byte its own write.
enum class Delivery { Normal, Split, Merged, Bytes };
enum class WebFault { None, Slow, Silent, Malformed };

struct PetSkill {
  std::uint16_t id = 0;
  std::uint8_t pp = 0;
};

struct Pet {
  std::uint16_t number = 0;  // species
  std::uint8_t level = 1;
  std::uint32_t exp = 0;
  bool male = true;
  std::uint16_t hp = 0;     // read by the client at record offset 112
  std::uint16_t hpMax = 0;  // at record offset 88
  std::vector<PetSkill> skills;
  std::uint32_t key = 0;  // instance key
};

// A canned answer of a CGI program: the CDATA message and any XML placed before it. `then`
// queues the answers to the requests after the first, in order; the last one given repeats.
struct CgiReply {
  std::string message;
  std::string extra;
  std::vector<CgiReply> then = {};
};

// The goods id of the potion that reclaim_goods counts and buys back.
inline constexpr const char* kPotionGoodsId = "16842756";

// One row of reclaim_goods' listing of a category (cmd=0&type=N).
struct Goods {
  std::string id;
  std::uint32_t price = 0;
  std::uint32_t num = 0;
  std::string description;  // UTF-8
};

// A pet the handheld service can take, and the state of its levelling.
struct HandheldPet {
  std::uint16_t spiritId = 0;
  std::string name;  // UTF-8
};
struct Handheld {
  bool running = false;
  std::size_t pet = 0;                    // index into handheldPets
  std::uint64_t startTime = 1343118251;   // unix seconds given out when a start succeeds
  std::uint64_t expr = 12345;
  std::uint64_t maxExpr = 99999;
  std::uint32_t rate = 12;                // experience per 5 s
  std::string drawMessage = "恭喜你在幸运摩天轮中获得了中级咕噜球×2";
};

// A wild pet standing in a map's scene: the entry's first 2 bytes are the species.
struct SceneMonster {
  std::uint16_t number = 0;
  std::uint8_t level = 1;
  std::uint16_t x = 0, y = 0;
};

struct Scenario {
  // Player.
  std::uint32_t uin = 12345678;
  std::string name = "霁川测试";  // UTF-8; goes out as GBK in a 14-byte field
  bool vip = true;
  int server = 0;  // 0: answer with the server number the log-in frame asked for
  std::uint16_t map = 144;
  std::uint32_t bei = 8888;      // 岚朵贝, below 0x10000000 (the client reads 7 digits)
  std::uint32_t coins = 66666;   // 岚朵币
  std::uint32_t diamonds = 520;  // 岚朵钻, the check_diamond balance
  std::array<std::uint32_t, 9> avatarIds{1010001, 1020002, 1030003, 1040004, 1050005,
                                         1060006, 1070007, 1080008, 1090009};
  std::uint16_t onlineSecondsBase = 0;  // added to the seconds since log-in
  std::string skey = "@StdIn001";
  std::string angelKey;  // 64 characters; empty: derived from the uin

  // Log-in.
  Refusal refusal = Refusal::None;
  bool wrapLogin = false;  // carry the reply inside a 0x00010002 frame
  bool checkKey = true;    // close the connection when uin or key differ from login2's

  // Battle: the result follows the battleTurns-th skill action; an escape action ends at once.
  BattleOutcome outcome = BattleOutcome::Victory;
  int battleTurns = 1;
  std::uint32_t expGained = 1234;
  std::uint8_t level = 30;
  std::uint32_t expNeeded = 5678;

  // Teleport targets answered with "FFFF" (0 is always refused).
  std::vector<std::uint16_t> refusedMaps{};

  // Backpack.
  std::vector<Pet> bag = defaultBag();
  bool bagFailure = false;  // answer the backpack request with "请求失败！"
  // Battle replies under commands 0x000B100x instead of 0x000B000x, as after a game update.
  bool battleLayoutChanged = false;
  // A victory whose body ends after its outcome word: the numbers the client reads are missing.
  bool shortVictory = false;
  // Storage and pet views (pet_pages.cpp); 101 or more stored pets make a long page.
  std::vector<Pet> storage = defaultStorage();
  std::vector<std::uint16_t> learnableSkills{0x01B7, 0x012E, 0x0022, 0x0200};

  // Scene monsters per map, sent on arrival on a listed map (at most 15 are sent: the client
  // reads one count digit). A map listed with no monsters gets a scene frame of count 0.
  std::map<std::uint16_t, std::vector<SceneMonster>> sceneMonsters = defaultScene();

  // Delivery of reply frames.
  Delivery delivery = Delivery::Normal;
  int frameGapMs = 30;      // least time between two writes
  int splitGapMs = 30;      // between the two halves of a split frame
  int mergeWindowMs = 150;  // frames queued within this window go out in one write
  int closeAfterMs = 0;     // > 0: close the connection this long after a successful log-in

  // Web services (game web, second web, resources, handheld, maker's site; not QQ login).
  WebFault webFault = WebFault::None;
  int webDelayMs = 3000;       // Slow: reply after this; Silent: hold at most max(this, 60 s)
  std::string webFaultPrefix;  // only paths starting with this; empty: every path
  bool autoLogin = false;      // the QQ login page logs in at once
  bool shareIndexFailure = false;  // the share index answers with an empty body
  std::string newestVersion = "1.0.4.0";
  // Canned CGI answers keyed "program" or "program?cmd=N" (the second wins), for /cgi-bin/
  // and /fcgi-bin/; they come before the built-in programs (the login cookies still count).
  // Each key counts its requests from the start of the stand-in (see CgiReply::then).
  std::map<std::string, CgiReply> cgiReplies;
  // reclaim_goods: the potion stock (cmd=0&type=1 reports it, cmd=1 sells from it), the 岚朵贝 paid
  // per potion sold, and a mode in which every sale is refused and the stock stays.
  std::uint32_t potions = 0;
  std::uint32_t potionPrice = 2;
  bool refusePotionSale = false;
  // reclaim_goods' listings by type; a sale of a listed id (cmd=1) takes from its num.
  std::map<int, std::vector<Goods>> goods = defaultGoods();
  // The handheld service (mobile_phone): the pets it offers and its levelling.
  std::vector<HandheldPet> handheldPets{{7, "小叶子"}, {12, "雷霆豹"}, {42, "小木偶"}};
  Handheld handheld;
  std::string announcement = "欢迎使用霁川挂机助手，本地测试服务运行中。";

  // Quizzes (quiz.h): the island quiz runs on arrival on map 5000 while it has questions; the
  // contest answers join, refresh, skip and answer frames while it has questions.
  IslandFlow island;
  ContestFlow contest;

  static std::vector<Pet> defaultBag();
  static std::vector<Pet> defaultStorage();
  static std::map<std::uint16_t, std::vector<SceneMonster>> defaultScene();
  static std::map<int, std::vector<Goods>> defaultGoods();
  std::string effectiveAngelKey() const;
};

struct Ports {
  std::uint16_t game = 0;
  std::uint16_t web = 0;     // game's web server: /iframe.html, /cgi-bin/...
  std::uint16_t web2 = 0;    // second web server: /fcgi-bin/login2
  std::uint16_t res = 0;     // resources: /res/...
  std::uint16_t mobile = 0;  // handheld service: /cgi-bin/mobile_phone
  std::uint16_t qq = 0;      // QQ web login: /cgi-bin/login
  std::uint16_t site = 0;    // maker's site: announcement, update notes, share index
};

struct Event {
  enum class Kind { Open, Gateway, Frame, Partial, Close, Http };
  std::uint64_t seq = 0;  // 1-based arrival order over all listeners
  double ms = 0;          // since the stand-in started
  Kind kind = Kind::Frame;
  int connection = 0;  // TCP connection id (1, 2, ...); 0 for HTTP
  std::string source;  // "tcp#<id>" or the HTTP listener's name
  // Frame/Partial: upper-case hex. Gateway: the Host value. Open: peer. Close: reason.
  std::string data;
  // Http only.
  std::string method, target, cookie, body;
  std::map<std::string, std::string> headers;  // lower-case names: referer, user-agent, ...

  std::string line() const;  // the record file's line, without the newline
};

const char* kindName(Event::Kind kind);

class GameServer;
class WebServices;
class Record;

class StandIn {
 public:
  explicit StandIn(Scenario scenario = {});
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Binds every listener on 127.0.0.1 (port 0 picks a free one) and starts serving.
  bool start(const Ports& wanted = {}, std::string* error = nullptr);
  // Closes every connection and listener and joins every thread. Idempotent.
  void stop();
  bool running() const;

  Ports ports() const;
  std::string deploymentIni() const;
  std::string baseUrl(std::uint16_t port) const;  // "http://127.0.0.1:<port>"
  static const char* announcementPath();          // on the site listener
  static const char* zoneHostPattern();

  Scenario scenario() const;
  void setScenario(const Scenario& scenario);
  void updateScenario(const std::function<void(Scenario&)>& change);

  // Traffic record.
  std::vector<Event> events() const;
  std::vector<std::string> framesReceived() const;  // hex, arrival order
  // Waits until pred holds for the events so far, or the timeout ends.
  bool waitFor(const std::function<bool(const std::vector<Event>&)>& pred,
               std::chrono::milliseconds timeout) const;
  bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
  void clearEvents();
  // Appends one line per event from now on (and writes the events so far).
  bool recordTo(const std::string& path, std::string* error = nullptr);

  // Commands to the game server.
  void closeConnections();
  std::size_t connectionCount() const;
  // Sends a frame (hex) to every logged-in connection, as pushed by the server.
  void pushFrame(const std::string& hex);
  // Sends the scene frame of `map` (0: each connection's own map) followed by a frame that
  // carries "9527F07", to every logged-in connection.
  void pushScene(std::uint16_t map = 0);

 private:
  mutable std::mutex scenarioMutex_;
  Scenario scenario_;
  std::unique_ptr<Record> record_;
  std::unique_ptr<GameServer> game_;
  std::unique_ptr<WebServices> web_;
  Ports ports_{};
  bool running_ = false;
};

}  // namespace jc::standin
