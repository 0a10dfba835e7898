// What the client reads from the stand-in's game frames, read the way the client reads it:
// fixed 1-based digit positions and the receive-side codes of core/frames.h.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/codec.h"
#include "core/frames.h"
#include "core/text.h"
#include "standin/game_client.h"
#include "standin/standin.h"

namespace jc::standin {
namespace {

using namespace std::chrono_literals;
using testing::GameClient;
using testing::decimalAt;

// Plain substring search over hex text; the tests use it to find a receive-side marker anywhere in
// a frame, whatever its position.
bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

// The uin as jc::uinField renders the decimal uin; log-in replies must carry exactly this text at
// digits 17 to 24.
std::string uinHexOf(const Scenario& s) { return jc::uinField(std::to_string(s.uin)); }

// A running stand-in with a scenario and a client that has sent the gateway header and log-in.
struct GameSession {
  explicit GameSession(Scenario s, int server = 79) : standIn(std::move(s)) {
    std::string error;
    started = standIn.start({}, &error);
    EXPECT_TRUE(started) << error;
    client = std::make_unique<GameClient>(standIn.ports().game);
    EXPECT_TRUE(client->connected());
    EXPECT_TRUE(client->logIn(standIn.scenario(), server));
  }
  std::string uinHex() const { return uinHexOf(standIn.scenario()); }
  StandIn standIn;
  bool started = false;
  std::unique_ptr<GameClient> client;
};

// Lays out head, uin, eight zero digits, the body length in bytes as eight hex digits, then the
// body. For the 12-digit body 0101000001B7: 12 / 2 = 6, convertRadix gives "6", padded to
// "00000006".
std::string battleFrame(const std::string& uinHex, const char* head, const std::string& body) {
  return jc::buildFrame(head, uinHex, "00000000", jc::padZeros(jc::convertRadix(std::to_string(body.size() / 2), 10, 16), 8), body);
}

// ---- log-in reply -------------------------------------------------------------------------

struct LoginCase {
  const char* label;
  bool vip;
  const char* name;
  int scenarioServer;  // 0: echo the asked server
  // The server number put into the log-in frame.
  int askedServer;
  std::uint16_t map;
  bool wrap;
  // The name as read back from the reply, after it has been cut to fit.
  const char* expectName;
  // The server the reply must carry: the asked one unless scenarioServer is set.
  int expectServer;
};
// Lets gtest show the case label in failure messages instead of the struct's bytes.
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.label; }


class LoginReply : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginReply, FixedPositionsCarryTheScenario) {
  const LoginCase& c = GetParam();
  Scenario s;
  s.vip = c.vip;
  s.name = c.name;
  s.server = c.scenarioServer;
  s.map = c.map;
  s.wrapLogin = c.wrap;
  GameSession session(s, c.askedServer);
  ASSERT_TRUE(session.started);

  // readFrame cuts at the length in header bytes 17 to 20 (hex digits 33 to 40) plus the 40-digit
  // header, so chunk is exactly one frame; for wrapped cases it is the whole wrapper.
  std::string chunk = session.client->readFrame();
  ASSERT_FALSE(chunk.empty());
  std::string reply = chunk;
  // A wrapped reply is checked as a kWrapper frame of more than 150 digits; the inner log-in reply
  // is then read from digit 57, as the client's handler reads it.
  if (c.wrap) {
    EXPECT_EQ(jc::shortCode(chunk), jc::rx::kWrapper);
    EXPECT_GT(chunk.size(), 150u);
    reply = chunk.substr(56);  // the client's handler gets the chunk from digit 57 on
  }
  EXPECT_EQ(jc::shortCode(reply), jc::rx::kLoginReply);
  // Every position below is 1-based in hex digits, so a field of n bytes takes 2n digits.
  EXPECT_EQ(jc::hexField(reply, 17, 8), session.uinHex());
  // Digit 244 being anything but 0 marks a VIP.
  EXPECT_EQ(jc::hexField(reply, 244, 1) != "0", c.vip);
  // 28 digits are the 14 bytes of the GBK name field.
  EXPECT_EQ(jc::readGbkName(jc::hexField(reply, 73, 28)), c.expectName);
  // Four digits read as a number: server 79 is 004F, map 144 is 0090.
  EXPECT_EQ(decimalAt(reply, 53, 4), c.expectServer);
  EXPECT_EQ(decimalAt(reply, 57, 4), c.map);
  // A successful reply carries none of the three refusal markers.
  for (auto marker : {jc::rx::kLoginTooOften, jc::rx::kServerFull, jc::rx::kNoSuchServer})
    EXPECT_FALSE(contains(reply, marker));
  // The body length in the header matches the body.
  EXPECT_EQ(decimalAt(chunk, 33, 8) * 2 + 40, static_cast<long long>(chunk.size()));
}

// scenarioServer 0 makes the reply echo askedServer; fixedServer shows a set scenario server,
// 2500, taking precedence over the asked 79. The lambda names each test after its label.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginReply,
    ::testing::Values(
        LoginCase{"vip", true, "霁川测试", 0, 79, 144, false, "霁川测试", 79},
        LoginCase{"notVip", false, "小明", 0, 101, 5000, false, "小明", 101},
        LoginCase{"fixedServer", false, "abc", 2500, 79, 1, false, "abc", 2500},
        // 9 characters are 18 GBK bytes: cut to the 7 that fit in 14 bytes.
        LoginCase{"longName", true, "岚朵王国的超级玩家", 0, 79, 144, false, "岚朵王国的超级", 79},
        LoginCase{"wrapped", true, "霁川测试", 0, 79, 144, true, "霁川测试", 79},
        LoginCase{"wrappedNotVip", false, "小明", 0, 3, 26, true, "小明", 3}),
    [](const auto& info) { return std::string(info.param.label); });

struct RefusalCase {
  const char* label;
  // The refusal the scenario is set to give.
  Refusal refusal;
  // The server asked for; 2600 is refused as unknown even with Refusal::None.
  int askedServer;
  bool wrap;
  // The one marker the reply must carry.
  std::string_view marker;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }


class LoginRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The client tests "too often", then "full", then "no such server": each refusal must carry
// its own marker and none tested before it.
TEST_P(LoginRefusal, CarriesItsMarkerOnly) {
  const RefusalCase& c = GetParam();
  Scenario s;
  s.refusal = c.refusal;
  s.wrapLogin = c.wrap;
  GameSession session(s, c.askedServer);
  ASSERT_TRUE(session.started);
  std::string chunk = session.client->readFrame();
  ASSERT_FALSE(chunk.empty());
  // As in the log-in test, a wrapped reply's inner frame starts at digit 57.
  std::string reply = c.wrap ? chunk.substr(56) : chunk;
  if (c.wrap) {
    EXPECT_GT(chunk.size(), 150u);
  }
  EXPECT_EQ(jc::shortCode(reply), jc::rx::kLoginReply);
  EXPECT_TRUE(contains(reply, c.marker));
  // Markers after the case's own are left unchecked, since the client stops at the first one it
  // finds.
  const std::string_view order[] = {jc::rx::kLoginTooOften, jc::rx::kServerFull, jc::rx::kNoSuchServer};
  for (auto m : order) {
    if (m == c.marker) break;
    EXPECT_FALSE(contains(reply, m)) << m;
  }
}

// unknownServerAsked shows the no-such-server marker coming from the asked server rather than from
// the scenario's refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginRefusal,
    ::testing::Values(RefusalCase{"full", Refusal::Full, 79, false, jc::rx::kServerFull},
                      RefusalCase{"tooOften", Refusal::TooFrequent, 79, false, jc::rx::kLoginTooOften},
                      RefusalCase{"noServer", Refusal::NoServer, 79, false, jc::rx::kNoSuchServer},
                      RefusalCase{"unknownServerAsked", Refusal::None, 2600, false, jc::rx::kNoSuchServer},
                      RefusalCase{"fullWrapped", Refusal::Full, 79, true, jc::rx::kServerFull}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LoginKey, WrongKeyClosesUnlessCheckIsOff) {
  for (bool check : {true, false}) {
    Scenario s;
    s.checkKey = check;
    StandIn standIn(s);
    ASSERT_TRUE(standIn.start());
    GameClient client(standIn.ports().game);
    ASSERT_TRUE(client.sendGateway());
    // 64 'x' bytes, 128 hex digits, sent in the key field in place of the scenario's key.
    std::string wrongKey(64, 'x');
    ASSERT_TRUE(client.sendHex(jc::loginFrame(uinHexOf(s), 79, jc::bytesToHex(wrongKey))));
    if (check) {
      EXPECT_TRUE(client.closedByPeer());
      EXPECT_TRUE(standIn.waitFor(
          [](const std::vector<Event>& ev) {
            return std::any_of(ev.begin(), ev.end(), [](const Event& e) {
              return e.kind == Event::Kind::Close && e.data == "bad-key";
            });
          },
          2s));
    } else {
      // With the check off, the same wrong key gets an ordinary log-in reply.
      EXPECT_EQ(jc::shortCode(client.readFrame()), jc::rx::kLoginReply);
    }
  }
}

// ---- character information and online time ---------------------------------------------

TEST(CharacterInfo, BalanceNameAndAvatarIdsAtTheirPositions) {
  Scenario s;
  s.name = "岚朵";
  // Seven hex digits, the width read at digits 154 to 160.
  s.bei = 0x0ABCDEF;
  // Nine ids, the last, 0x0FFFFFFF, being the largest that fits the seven digits each is read
  // from.
  s.avatarIds = {1, 22, 333, 4444, 55555, 666666, 7777777, 0x0FFFFFFF, 9};
  GameSession session(s);
  ASSERT_TRUE(session.started);
  // The log-in reply has to be read off first, or the next readFrame would return it instead of
  // the character information.
  ASSERT_FALSE(session.client->readFrame().empty());  // log-in reply
  ASSERT_TRUE(session.client->sendHex(jc::characterInfoFrame(session.uinHex())));
  std::string reply = session.client->readFrame();
  ASSERT_EQ(jc::shortCode(reply), jc::rx::kCharacterInfo);
  EXPECT_EQ(decimalAt(reply, 154, 7), s.bei);
  EXPECT_EQ(jc::readGbkName(jc::hexField(reply, 61, 28)), "岚朵");
  // Avatar i is read from seven digits at 158 + 8i: avatar 1 at digits 166 to 172, avatar 9 at 230
  // to 236.
  for (int i = 1; i <= 9; ++i)
    EXPECT_EQ(decimalAt(reply, 158 + 8 * i, 7), s.avatarIds[i - 1]) << "avatar " << i;
}

TEST(OnlineTime, MarkerThenSecondsInTheLastFourDigits) {
  Scenario s;
  // 0x1C20 is 7200.
  s.onlineSecondsBase = 0x1C20;  // 2 hours
  GameSession session(s);
  ASSERT_TRUE(session.started);
  ASSERT_FALSE(session.client->readFrame().empty());
  ASSERT_TRUE(session.client->sendHex(jc::onlineTimeFrame(session.uinHex())));
  std::string reply = session.client->readFrame();
  // 32 digits from digit 25 must equal the online-time marker.
  EXPECT_EQ(jc::hexField(reply, 25, 32), jc::rx::kOnlineTimeMarker);
  // For a reply of N digits, start N - 3 covers the last four digits, N - 3 to N.
  long long seconds = decimalAt(reply, reply.size() - 3, 4);
  // The range allows up to two seconds above the 7200-second base.
  EXPECT_GE(seconds, 7200);
  EXPECT_LE(seconds, 7202);
}

TEST(GameServer, NothingIsAnsweredBeforeTheLogIn) {
  StandIn standIn;
  ASSERT_TRUE(standIn.start());
  GameClient client(standIn.ports().game);
  ASSERT_TRUE(client.sendGateway());
  ASSERT_TRUE(client.sendHex(jc::characterInfoFrame(uinHexOf(standIn.scenario()))));
  ASSERT_TRUE(standIn.waitForFrames(1, 2s));
  EXPECT_TRUE(client.readChunk(200ms).empty());
}

// ---- battle reports ----------------------------------------------------------------------

struct BattleCase {
  const char* label;
  BattleOutcome outcome;
  // Skill turns sent before the result is read; the test sends none when escape is set.
  int turns;
  bool escape;
};
void PrintTo(const BattleCase& c, std::ostream* os) { *os << c.label; }


class BattleReports : public ::testing::TestWithParam<BattleCase> {};

TEST_P(BattleReports, EnterStartTurnsAndResult) {
  const BattleCase& c = GetParam();
  Scenario s;
  s.outcome = c.outcome;
  s.battleTurns = c.turns;
  // These three come back in a victory result and are checked at their positions further down.
  s.expGained = 4321;
  s.level = 57;
  s.expNeeded = 98765;
  s.frameGapMs = 5;
  GameSession session(s);
  ASSERT_TRUE(session.started);
  GameClient& client = *session.client;
  ASSERT_FALSE(client.readFrame().empty());
  const std::string uin = session.uinHex();

  // A skill outside a battle is not answered.
  ASSERT_TRUE(client.sendHex(battleFrame(uin, "95270000000B0003", "010100000" "1B7")));
  EXPECT_TRUE(client.readChunk(150ms).empty());

  // The 0001 frame must bring the battle-enter marker and not the scene one; the 0002 frame below
  // likewise brings battle-started, not scene-started.
  ASSERT_TRUE(client.sendHex(battleFrame(uin, "95270000000B0001", "01000000E100000000")));
  std::string enter = client.readFrame();
  EXPECT_TRUE(contains(enter, jc::rx::kBattleEnter));
  EXPECT_FALSE(contains(enter, jc::rx::kSceneEnter));

  ASSERT_TRUE(client.sendHex(battleFrame(uin, "95270000000B0002", "00000000")));
  std::string started = client.readFrame();
  EXPECT_TRUE(contains(started, jc::rx::kBattleStarted));
  EXPECT_FALSE(contains(started, jc::rx::kSceneStarted));

  std::string result;
  if (c.escape) {
    // Escape is sent straight after the start, with no turns.
    ASSERT_TRUE(client.sendHex(battleFrame(uin, "95270000000B0003", "040100000000")));
    result = client.readFrame();
  } else {
    // Each turn is a skill frame answered by a battle report that must not yet carry the result,
    // then a 0006 frame; the result is the frame read after the last turn's 0006.
    for (int turn = 1; turn <= c.turns; ++turn) {
      ASSERT_TRUE(client.sendHex(battleFrame(uin, "95270000000B0003", "01010000" "01B7")));
      std::string report = client.readFrame();
      EXPECT_TRUE(contains(report, jc::rx::kBattleAny));
      EXPECT_FALSE(contains(report, jc::rx::kBattleResult)) << "turn " << turn;
      ASSERT_TRUE(client.sendHex(battleFrame(uin, "95270000000B0006", "00000000")));
    }
    result = client.readFrame();
  }
  ASSERT_TRUE(contains(result, jc::rx::kBattleResult)) << result;

  // find gives a 0-based offset; the +1 below turns it into the 1-based position hexField and
  // decimalAt take.
  std::size_t victory = result.find(jc::rx::kVictory);
  bool defeat = contains(result, jc::rx::kDefeat);
  // Five digits from 73 equal to kEscape mark an escape; each case allows exactly one of escape,
  // victory and defeat.
  bool escaped = jc::hexField(result, 73, 5) == jc::rx::kEscape;
  if (c.escape) {
    EXPECT_TRUE(escaped);
    EXPECT_EQ(victory, std::string::npos);
    EXPECT_FALSE(defeat);
  } else if (c.outcome == BattleOutcome::Victory) {
    ASSERT_NE(victory, std::string::npos);
    std::size_t p = victory + 1;  // 1-based
    // For these values: exp 4321 is 000010E1 at p+20, level 57 is 39 at p+30, and 98765 is
    // 000181CD at p+32.
    EXPECT_EQ(decimalAt(result, p + 20, 8), 4321);
    EXPECT_EQ(decimalAt(result, p + 30, 2), 57);
    EXPECT_EQ(decimalAt(result, p + 32, 8), 98765);
    EXPECT_FALSE(escaped);
  } else {
    EXPECT_TRUE(defeat);
    EXPECT_EQ(victory, std::string::npos);
    EXPECT_FALSE(escaped);
  }

  // The battle is over: a further skill is not answered.
  ASSERT_TRUE(client.sendHex(battleFrame(uin, "95270000000B0003", "01010000" "01B7")));
  EXPECT_TRUE(client.readChunk(150ms).empty());
}

// escape keeps the Victory outcome set, so its checks show the escape taking precedence: no
// victory marker.
INSTANTIATE_TEST_SUITE_P(Cases, BattleReports,
                         ::testing::Values(BattleCase{"victoryFirstTurn", BattleOutcome::Victory, 1, false},
                                           BattleCase{"victoryThirdTurn", BattleOutcome::Victory, 3, false},
                                           BattleCase{"defeat", BattleOutcome::Defeat, 2, false},
                                           BattleCase{"escape", BattleOutcome::Victory, 3, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- teleport ----------------------------------------------------------------------------

TEST(Teleport, MapChangeOrFFFFForARefusedTarget) {
  Scenario s;
  s.refusedMaps = {777};
  GameSession session(s);
  ASSERT_TRUE(session.started);
  GameClient& client = *session.client;
  ASSERT_FALSE(client.readFrame().empty());
  const std::string uin = session.uinHex();

  struct Step {
    int target;
    const char* expectMap;
  };
  // Target 5000 comes back as 1388 and 26 as 001A; 777, in refusedMaps, and 0 both come back as
  // FFFF.
  for (const Step& step : {Step{5000, "1388"}, Step{777, "FFFF"}, Step{0, "FFFF"}, Step{26, "001A"}}) {
    ASSERT_TRUE(client.sendHex(jc::teleportFrame(uin, "0090", step.target, jc::teleportVariant(step.target))));
    std::string reply = client.readFrame();
    EXPECT_EQ(jc::shortCode(reply), jc::rx::kMapChange);
    EXPECT_GT(reply.size(), 120u);
    // The new map sits in four digits from 53.
    EXPECT_EQ(jc::hexField(reply, 53, 4), step.expectMap) << "target " << step.target;
  }
}

// ---- backpack page -----------------------------------------------------------------------

TEST(Backpack, RecordsReadAtTheClientsOffsets) {
  Scenario s;
  // Four pets with four, none, one and two skills, so each record length case is exercised.
  s.bag = {
      {7, 30, 5000, true, 320, 350, {{0x01B7, 25}, {0x0102, 30}, {0x0203, 15}, {0x0304, 10}}, 1},
      {12, 25, 900, false, 210, 240, {}, 2},
      {101, 100, 0, true, 999, 998, {{0x0101, 35}}, 3},
      {250, 61, 123456, false, 1, 2, {{0x0405, 20}, {0x0506, 5}}, 4},
  };
  GameSession session(s);
  ASSERT_TRUE(session.started);
  ASSERT_FALSE(session.client->readFrame().empty());
  ASSERT_TRUE(session.client->sendHex(jc::backpackFrame(session.uinHex())));
  std::string page = session.client->readFrame();
  ASSERT_EQ(jc::shortCode(page), jc::rx::kPetBag);
  EXPECT_FALSE(contains(page, jc::rx::kBagRequestFailed));
  // The pet count is one digit at 58.
  ASSERT_EQ(jc::hexField(page, 58, 1), "4");

  // Records start at digit 59; the offsets below are relative to the record's start r.
  std::size_t r = 59;
  for (const Pet& pet : s.bag) {
    SCOPED_TRACE(pet.number);
    EXPECT_EQ(decimalAt(page, r + 46, 4), pet.number);
    EXPECT_EQ(decimalAt(page, r + 50, 2), pet.level);
    EXPECT_EQ(decimalAt(page, r + 52, 8), pet.exp);
    // One digit at r+63, "1" for male.
    EXPECT_EQ(jc::hexField(page, r + 63, 1) == "1", pet.male);
    EXPECT_EQ(decimalAt(page, r + 88, 4), pet.hpMax);
    EXPECT_EQ(decimalAt(page, r + 112, 4), pet.hp);
    std::size_t n = pet.skills.size();
    // Skill count is one digit at r+143; skill k's id is four digits at r+144+8k and its pp two
    // digits at r+148+8k.
    EXPECT_EQ(jc::hexField(page, r + 143, 1), std::to_string(n));
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(decimalAt(page, r + 144 + 8 * k, 4), pet.skills[k].id);
      EXPECT_EQ(decimalAt(page, r + 148 + 8 * k, 2), pet.skills[k].pp);
    }
    // A record is 168 digits with room for one skill, plus 8 per further skill; a pet with no
    // skills takes as much as one with one. Here: 59 + 192 = 251, + 168 = 419, + 168 = 587, + 176
    // = 763, so the page ends at digit 762.
    r += 168 + 8 * (n > 1 ? n - 1 : 0);
  }
  EXPECT_EQ(r - 1, page.size());  // the last record ends the frame
}

TEST(Backpack, FailureReplyCarriesTheFailureText) {
  Scenario s;
  s.bagFailure = true;
  GameSession session(s);
  ASSERT_TRUE(session.started);
  ASSERT_FALSE(session.client->readFrame().empty());
  ASSERT_TRUE(session.client->sendHex(jc::backpackFrame(session.uinHex())));
  std::string page = session.client->readFrame();
  EXPECT_EQ(jc::shortCode(page), jc::rx::kPetBag);
  // With bagFailure the reply keeps the backpack code but carries the failure text.
  EXPECT_TRUE(contains(page, jc::rx::kBagRequestFailed));
}

}  // namespace
}  // namespace jc::standin
