// Pet moves on the stand-in: the frames the client's pet windows send, then the backpack and
// storage pages, read at the digit positions the client's parsers read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codec.h"
#include "core/frames.h"
#include "standin/game_client.h"
#include "standin/pet_pages.h"
#include "standin/standin.h"

namespace jc::standin {
namespace {

using namespace std::chrono_literals;
using testing::GameClient;
using testing::decimalAt;

// "number:level:skill.skill ..." for every pet of a backpack page.
std::string bagSummary(const std::string& page) {
  // Reads the same offsets as the backpack test: count at digit 58, records from 59, 168 digits
  // each plus 8 per skill past the first.
  std::string out;
  const long long count = decimalAt(page, 58, 1);
  std::size_t r = 59;
  for (long long i = 0; i < count; ++i) {
    const long long n = decimalAt(page, r + 143, 1);
    if (!out.empty()) out += ' ';
    out += std::to_string(decimalAt(page, r + 46, 4));
    out += ':';
    out += std::to_string(decimalAt(page, r + 50, 2));
    out += ':';
    for (long long k = 0; k < n; ++k) {
      if (k) out += '.';
      // Skill ids stay as four raw hex digits, which is why kBag shows 01B7 and not a decimal.
      out += jc::hexField(page, r + 144 + 8 * static_cast<std::size_t>(k), 4);
    }
    r += 168 + 8 * static_cast<std::size_t>(n > 1 ? n - 1 : 0);
  }
  return out;
}

// "number:key ..." for every row of a storage page.
std::string storageSummary(const std::string& page) {
  std::string out;
  // Row count is four digits at 65; rows are 28 digits from 69, with the number as eight digits
  // read as decimal and the key as the next eight kept as hex.
  const long long count = decimalAt(page, 65, 4);
  for (long long k = 0; k < count; ++k) {
    const std::size_t at = 69 + 28 * static_cast<std::size_t>(k);
    if (!out.empty()) out += ' ';
    out += std::to_string(decimalAt(page, at, 8));
    out += ':';
    out += jc::hexField(page, at + 8, 8);
  }
  return out;
}

struct Pages {
  std::string bag, storage;
};

struct Player {
  explicit Player(Scenario s) : standIn(std::move(s)) {
    // Changed before start, so a frameGapMs of 1 holds for the whole session.
    standIn.updateScenario([](Scenario& sc) { sc.frameGapMs = 1; });
    EXPECT_TRUE(standIn.start());
    client = std::make_unique<GameClient>(standIn.ports().game);
    EXPECT_TRUE(client->logIn(standIn.scenario()));
    // Reading the log-in reply here lets each later readFrame get the answer to its own request.
    EXPECT_EQ(jc::shortCode(client->readFrame()), jc::rx::kLoginReply);
    uinHex = jc::uinField(std::to_string(standIn.scenario().uin));
  }
  // head + uin + tail, as the client builds its pet frames.
  void send(const std::string& head, const std::string& tail) {
    // Each tail in these tests is eight zero digits, the body's byte length in eight digits, then
    // the body: 0000000000000002 then 0301 is a two-byte body.
    ASSERT_TRUE(client->sendHex(head + uinHex + tail));
  }
  // Sends the backpack request, reads its page, then does the same for storage, so the two pages
  // cannot be swapped.
  Pages pages() {
    Pages p;
    EXPECT_TRUE(client->sendHex(jc::backpackFrame(uinHex)));
    p.bag = client->readFrame();
    EXPECT_EQ(jc::shortCode(p.bag), jc::rx::kPetBag);
    // The 0067 frame with a four-byte zero body asks for the storage page.
    send("95270000000B0067", "000000000000000400000000");
    p.storage = client->readFrame();
    EXPECT_EQ(jc::shortCode(p.storage), jc::rx::kStoragePage);
    return p;
  }
  StandIn standIn;
  std::unique_ptr<GameClient> client;
  std::string uinHex;
};

// The default scenario: bag 7 (30, four skills), 12 (25), 101 (100); storage 1, 42, 999.
constexpr const char* kBag = "7:30:01B7.012E.0022.01F1 12:25:0200 101:100:019E.01A8";
// Keys as they appear on the storage page, in hex.
constexpr const char* kStorage = "1:5A000001 42:5A000002 999:5A000003";

struct MoveCase {
  const char* label;
  std::vector<std::pair<const char*, const char*>> frames;  // head, tail after the uin
  const char* bag;      // nullptr: unchanged
  const char* storage;  // nullptr: unchanged
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.label; }

class PetMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(PetMoves, NextPagesShowTheMove) {
  const MoveCase& c = GetParam();
  Player player{Scenario{}};
  const Pages before = player.pages();
  ASSERT_EQ(bagSummary(before.bag), kBag);
  ASSERT_EQ(storageSummary(before.storage), kStorage);
  // No reply is read after a move: pages() expects its next frame to be the backpack page, so a
  // move that answered would fail that code check.
  for (const auto& [head, tail] : c.frames) player.send(head, tail);
  const Pages after = player.pages();
  EXPECT_EQ(bagSummary(after.bag), c.bag ? c.bag : kBag);
  EXPECT_EQ(storageSummary(after.storage), c.storage ? c.storage : kStorage);
  // Refused: not a digit changes.
  if (!c.bag) {
    EXPECT_EQ(after.bag, before.bag);
  }
  if (!c.storage) {
    EXPECT_EQ(after.storage, before.storage);
  }
}

// Bodies name bag positions and stored pets in hex: 0301 swaps pets 1 and 3, 002A is pet 42 and
// 03E7 pet 999. A stored pet gets key 1A2B3C plus its position; training raises pet 2 from 25 to
// 26 but is refused for pet 3 at level 100; take42 is preceded by a 000A frame and brings 42 in at
// level 55 with skill 0042.
INSTANTIATE_TEST_SUITE_P(
    Cases, PetMoves,
    ::testing::Values(
        MoveCase{"firstPet3", {{"95270000000B000C", "00000000000000020301"}},
                 "101:100:019E.01A8 12:25:0200 7:30:01B7.012E.0022.01F1", nullptr},
        MoveCase{"swap2and3", {{"95270000000B000C", "00000000000000020203"}},
                 "7:30:01B7.012E.0022.01F1 101:100:019E.01A8 12:25:0200", nullptr},
        MoveCase{"toStorage2", {{"95270000000B0014", "000000000000000102"}},
                 "7:30:01B7.012E.0022.01F1 101:100:019E.01A8", "1:5A000001 42:5A000002 999:5A000003 12:1A2B3C02"},
        MoveCase{"take42",
                 {{"95270000000B000A", "000000000000000400000000"},
                  {"95270000000B0013", "00000000000000090000" "002A" "5A000002" "00"}},
                 "7:30:01B7.012E.0022.01F1 12:25:0200 101:100:019E.01A8 42:55:0042", "1:5A000001 999:5A000003"},
        MoveCase{"release999", {{"95270000000B0015", "00000000000000080000" "03E7" "5A000003"}},
                 nullptr, "1:5A000001 42:5A000002"},
        MoveCase{"train2", {{"95270000000B0052", "00000000000000010" "2"}},
                 "7:30:01B7.012E.0022.01F1 12:26:0200 101:100:019E.01A8", nullptr},
        MoveCase{"replacePet1Slot2", {{"95270000000B000E", "00000000000000080000" "0007" "01" "02" "0200"}},
                 "7:30:01B7.0200.0022.01F1 12:25:0200 101:100:019E.01A8", nullptr},
        // A slot past the pet's skills: the skill goes into the first free one.
        MoveCase{"replaceIntoFreeSlot", {{"95270000000B000E", "00000000000000080000" "000C" "02" "03" "01B7"}},
                 "7:30:01B7.012E.0022.01F1 12:25:0200.01B7 101:100:019E.01A8", nullptr},
        // Refused: nothing changes.
        MoveCase{"firstFromNoPet", {{"95270000000B000C", "00000000000000020501"}}, nullptr, nullptr},
        MoveCase{"toStorageNoPet", {{"95270000000B0014", "000000000000000104"}}, nullptr, nullptr},
        MoveCase{"takeUnknownKey", {{"95270000000B0013", "00000000000000090000" "002A" "5A0000FF" "00"}}, nullptr, nullptr},
        MoveCase{"takeWrongNumber", {{"95270000000B0013", "00000000000000090000" "0001" "5A000002" "00"}}, nullptr, nullptr},
        MoveCase{"takeWithoutKey", {{"95270000000B0013", "00000000000000050000" "002A" "00"}}, nullptr, nullptr},
        MoveCase{"releaseUnknownKey", {{"95270000000B0015", "00000000000000080000" "03E7" "5A000004"}}, nullptr, nullptr},
        MoveCase{"trainLevel100", {{"95270000000B0052", "00000000000000010" "3"}}, nullptr, nullptr},
        MoveCase{"replaceNotLearnable", {{"95270000000B000E", "00000000000000080000" "0007" "01" "02" "0999"}}, nullptr, nullptr},
        MoveCase{"replaceWrongNumber", {{"95270000000B000E", "00000000000000080000" "000C" "01" "02" "0200"}}, nullptr, nullptr},
        MoveCase{"replaceSlot5", {{"95270000000B000E", "00000000000000080000" "0007" "01" "05" "0200"}}, nullptr, nullptr},
        MoveCase{"replaceKnownSkill", {{"95270000000B000E", "00000000000000080000" "0007" "01" "01" "012E"}}, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// Six pets from petpages::storedPets, confirmed by the count digit; taking pet 42 must leave both
// pages as they were, digit for digit.
TEST(PetMoves, TakeRefusedWhenTheBagIsFull) {
  Scenario s;
  s.bag = petpages::storedPets(6);
  Player player(s);
  const Pages before = player.pages();
  ASSERT_EQ(decimalAt(before.bag, 58, 1), 6);
  player.send("95270000000B0013", "00000000000000090000" "002A" "5A000002" "00");
  const Pages after = player.pages();
  EXPECT_EQ(after.bag, before.bag);
  EXPECT_EQ(after.storage, before.storage);
}

// To storage and back with the key the storage page gives, as the storage window would.
TEST(PetMoves, StoreAndTakeBackWithThePagesKey) {
  Player player{Scenario{}};
  // Body 01 sends pet 1, number 7, to storage; the new fourth row must carry key 1A2B3C01.
  player.send("95270000000B0014", "000000000000000101");
  Pages p = player.pages();
  EXPECT_EQ(bagSummary(p.bag), "12:25:0200 101:100:019E.01A8");
  const long long count = decimalAt(p.storage, 65, 4);
  ASSERT_EQ(count, 4);
  // Fourth row, at 69 + 28 × 3 = 153.
  const std::size_t last = 69 + 28 * 3;
  // The row's number, 7, goes back to the four hex digits the take frame expects, 0007.
  const std::string number = jc::padZeros(jc::convertRadix(std::to_string(decimalAt(p.storage, last, 8)), 10, 16), 4);
  const std::string key = jc::hexField(p.storage, last + 8, 8);
  EXPECT_EQ(key, "1A2B3C01");
  player.send("95270000000B000A", "000000000000000400000000");
  player.send("95270000000B0013", "00000000000000090000" + number + key + "00");
  p = player.pages();
  // The taken pet joins the end of the bag, and storage is back to its three default rows.
  EXPECT_EQ(bagSummary(p.bag), "12:25:0200 101:100:019E.01A8 7:30:01B7.012E.0022.01F1");
  EXPECT_EQ(storageSummary(p.storage), kStorage);
}

}  // namespace
}  // namespace jc::standin
