#include "standin/standin.h"

#include "standin/game_server.h"
#include "standin/record.h"
#include "standin/web.h"

namespace jc::standin {

// Three pets in bag order: the first has 320 of 350 health, and the third has 0 experience and
// full health (999 of 999).
std::vector<Pet> Scenario::defaultBag() {
  return {
      // Skills the built-in list names (寒冰箭, 火焰喷发, 舍身爆破, 生命火焰; 风之打击; 魔法反射, 聚能光照).
      {7, 30, 5000, true, 320, 350, {{0x01B7, 25}, {0x012E, 30}, {0x0022, 15}, {0x01F1, 10}}, 0x1A2B3C01},
      {12, 25, 900, false, 210, 240, {{0x0200, 35}}, 0x1A2B3C02},
      {101, 100, 0, true, 999, 999, {{0x019E, 20}, {0x01A8, 5}}, 0x1A2B3C03},
  };
}

// A configured key wins. Otherwise 64 characters are drawn from the 62-symbol alphabet by three
// shift-and-xor steps seeded from the uin, so the same uin always yields the same key across calls
// and restarts.
std::string Scenario::effectiveAngelKey() const {
  if (!angelKey.empty()) return angelKey;
  static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ uin;
  std::string key;
  for (int i = 0; i < 64; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    key += alphabet[x % 62];
  }
  return key;
}

StandIn::StandIn(Scenario scenario)
    : scenario_(std::move(scenario)), record_(std::make_unique<Record>()) {}

StandIn::~StandIn() { stop(); }

bool StandIn::start(const Ports& wanted, std::string* error) {
  // A second start returns true at once and keeps the old ports, whatever `wanted` asks for.
  if (running_) return true;
  auto source = [this] { return this->scenario(); };
  game_ = std::make_unique<GameServer>(*record_, source,
                                       [this](const auto& change) { updateScenario(change); });
  web_ = std::make_unique<WebServices>(*record_, source,
                                       [this](const std::function<void(Scenario&)>& change) { updateScenario(change); });
  Ports got{};
  // If the game port cannot be bound, no web listener has started yet, so dropping both objects is
  // enough; a web failure also stops the game server.
  if (!game_->start(wanted.game, error)) {
    game_.reset();
    web_.reset();
    return false;
  }
  got.game = game_->port();
  if (!web_->start(wanted, got, error)) {
    stop();
    game_.reset();
    web_.reset();
    return false;
  }
  // Ports are published only after every listener is bound, so ports() stays zeroed after a failed
  // start.
  ports_ = got;
  running_ = true;
  return true;
}

void StandIn::stop() {
  if (web_) web_->stop();
  if (game_) game_->stop();
  running_ = false;
}

bool StandIn::running() const { return running_; }

Ports StandIn::ports() const { return ports_; }

const char* StandIn::announcementPath() { return "/gg.html"; }

// The gateway header carries this host name with the zone number in place of %1.
const char* StandIn::zoneHostPattern() { return "zone%1.standin.invalid"; }

std::string StandIn::baseUrl(std::uint16_t port) const {
  return "http://127.0.0.1:" + std::to_string(port);
}

// Built from the ports of the last successful start, so before one every port reads 0. The
// announcement and share-index URLs use the same paths the site listener routes.
std::string StandIn::deploymentIni() const {
  const Ports& p = ports_;
  std::string ini;
  ini += "; Deployment for the stand-in game service on this machine.\n";
  ini += "[game]\n";
  ini += "gatewayA=127.0.0.1\n";
  ini += "gatewayB=127.0.0.1\n";
  ini += "port=" + std::to_string(p.game) + "\n";
  ini += std::string("zoneHostPattern=") + zoneHostPattern() + "\n";
  ini += "[web]\n";
  ini += "gameWeb=" + baseUrl(p.web) + "\n";
  ini += "gameWeb2=" + baseUrl(p.web2) + "\n";
  ini += "resources=" + baseUrl(p.res) + "\n";
  ini += "mobile=" + baseUrl(p.mobile) + "\n";
  ini += "qqLogin=" + baseUrl(p.qq) + "\n";
  ini += "announcement=" + baseUrl(p.site) + announcementPath() + "\n";
  ini += "updateSite=" + baseUrl(p.site) + "\n";
  ini += "shareIndex=" + baseUrl(p.site) + "/fb/k.txt\n";
  return ini;
}

Scenario StandIn::scenario() const {
  std::lock_guard lock(scenarioMutex_);
  return scenario_;
}

void StandIn::setScenario(const Scenario& scenario) {
  std::lock_guard lock(scenarioMutex_);
  scenario_ = scenario;
}

// The change runs while the scenario mutex is held, so it must not call scenario(), setScenario()
// or updateScenario() itself: std::mutex is not recursive and the call would deadlock.
void StandIn::updateScenario(const std::function<void(Scenario&)>& change) {
  std::lock_guard lock(scenarioMutex_);
  change(scenario_);
}

std::vector<Event> StandIn::events() const { return record_->events(); }

// Only complete frames count; Partial events are left out.
std::vector<std::string> StandIn::framesReceived() const {
  std::vector<std::string> out;
  for (const Event& e : record_->events())
    if (e.kind == Event::Kind::Frame) out.push_back(e.data);
  return out;
}

bool StandIn::waitFor(const std::function<bool(const std::vector<Event>&)>& pred,
                      std::chrono::milliseconds timeout) const {
  return record_->waitFor(pred, timeout);
}

bool StandIn::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
  return record_->waitFor(
      [count](const std::vector<Event>& events) {
        std::size_t n = 0;
        for (const Event& e : events) n += e.kind == Event::Kind::Frame;
        return n >= count;
      },
      timeout);
}

void StandIn::clearEvents() { record_->clear(); }

bool StandIn::recordTo(const std::string& path, std::string* error) {
  return record_->openFile(path, error);
}

// Before a start, or after a failed one, these commands do nothing and connectionCount() reports
// 0.
void StandIn::closeConnections() {
  if (game_) game_->closeAll();
}

std::size_t StandIn::connectionCount() const { return game_ ? game_->connectionCount() : 0; }

void StandIn::pushFrame(const std::string& hex) {
  if (game_) game_->push(hex);
}

void StandIn::pushScene(std::uint16_t map) {
  if (game_) game_->pushScene(map);
}

}  // namespace jc::standin
