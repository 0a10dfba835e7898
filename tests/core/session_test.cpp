/*
 * Tests the process-wide session state: one shared object reached through sessionState, whose
 * session, map, previous map and game data are read with get or read and written with set or
 * update. The fixture resets it around every test because all tests share it. The concurrency
 * tests check two things: a reader never sees parts of two writes mixed, and update is an atomic
 * read-modify-write.
 */
#include "core/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <string>
#include <thread>
#include <vector>

namespace jc {
namespace {

class SessionStateTest : public ::testing::Test {
 protected:
  // Without the reset, values left by an earlier test would show up in this one.
  void SetUp() override { sessionState().reset(); }
  void TearDown() override { sessionState().reset(); }
};

TEST_F(SessionStateTest, StartsEmptyAndResetsToEmpty) {
  auto& st = sessionState();
  // Both calls must return the same object, since all callers share one state.
  EXPECT_EQ(&st, &sessionState());

  st.session.update([](Session& s) {
    s.uinHex = "B2D05E00";
    s.vip = 1;
    s.avatarLoaded = 1;
    // Setting a slot other than the first checks that the reset clears every avatar slot.
    s.avatarIds[8] = "123";
  });
  st.map.set({"0090", "144", "大剧院"});
  st.previousMapHex.set("0090");
  st.gameData.update([](GameData& g) { g.mapList = "144:大剧院\r\n"; });
  st.reset();

  const Session s = st.session.get();
  EXPECT_TRUE(s.playerName.empty() && s.serverNo.empty() && s.uin.empty() && s.uinHex.empty() &&
              s.skey.empty() && s.angelKey.empty() && s.angelKeyHex.empty() &&
              s.angelUinTail.empty() && s.beiBalance.empty());
  EXPECT_EQ(s.vip, 0);
  EXPECT_EQ(s.avatarLoaded, 0);
  for (const auto& id : s.avatarIds) EXPECT_TRUE(id.empty());
  for (const auto& img : s.avatarImages) EXPECT_TRUE(img.empty());
  EXPECT_TRUE(st.map.get().mapHex.empty());
  EXPECT_TRUE(st.previousMapHex.get().empty());
  EXPECT_TRUE(st.gameData.read([](const GameData& g) { return g.mapList.empty(); }));
}

TEST_F(SessionStateTest, NewKeysKeepPlayerFields) {
  // A reconnect replaces the key fields only; the player fields wait for the next log-in reply.
  auto& st = sessionState();
  st.session.update([](Session& s) {
    s.playerName = "霁川";
    s.serverNo = "79";
    s.uinHex = "00BC614E";
  });
  // This update touches only the key fields; the lambda works on the current value, so the player
  // fields set before stay as they were.
  st.session.update([](Session& s) {
    s.uinHex = "B2D05E00";
    s.angelKey = std::string(64, 'k');
  });
  const Session s = st.session.get();
  EXPECT_EQ(s.playerName, "霁川");
  EXPECT_EQ(s.serverNo, "79");
  EXPECT_EQ(s.uinHex, "B2D05E00");
  EXPECT_EQ(s.angelKey.size(), 64u);
}

// Every field of value k is derived from k, so a reader can tell a mix of two writes.
Session sessionFor(int k) {
  Session s;
  const std::string tag = std::to_string(k);
  s.uin = tag;
  // Every field varies with k, and the lengths vary too, so a copy mixing two writes cannot match
  // sessionFor of any one k.
  s.uinHex = std::string(8, static_cast<char>('A' + k % 6));
  s.playerName = std::string(static_cast<std::size_t>(20 + k % 40), 'n') + tag;
  s.angelKey = std::string(64, static_cast<char>('a' + k % 26));
  s.angelUinTail = "&angel_uin=" + tag;
  s.vip = k % 2;
  s.avatarLoaded = k % 2;
  for (auto& id : s.avatarIds) id = tag;
  for (auto& img : s.avatarImages) img = std::string(static_cast<std::size_t>(100 + k % 50), 'p');
  return s;
}

bool consistent(const Session& s) {
  // Readers may run before any writer has stored a value, while the state is still the reset one.
  if (s.uin.empty()) return s.uinHex.empty() && s.playerName.empty();  // still the initial value
  int k = 0;
  // The whole uin must parse as k; sessionFor(k) is then rebuilt and compared field by field.
  const auto [end, ec] = std::from_chars(s.uin.data(), s.uin.data() + s.uin.size(), k);
  if (ec != std::errc() || end != s.uin.data() + s.uin.size()) return false;
  const Session want = sessionFor(k);
  return s.uinHex == want.uinHex && s.playerName == want.playerName &&
         s.angelKey == want.angelKey && s.angelUinTail == want.angelUinTail &&
         s.vip == want.vip && s.avatarLoaded == want.avatarLoaded &&
         s.avatarIds == want.avatarIds && s.avatarImages == want.avatarImages;
}

TEST_F(SessionStateTest, ConcurrentWritersNeverTearAWholeValue) {
  auto& st = sessionState();
  constexpr int kWriters = 3;
  constexpr int kWrites = 3000;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<long> reads{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        if (!consistent(st.session.get())) ++torn;
        const MapPosition m = st.map.get();
        // Writers store mapId as mapHex + "id" and mapName as "map" + mapHex, so any other pairing
        // means the fields came from different writes.
        if (!m.mapHex.empty() && (m.mapId != m.mapHex + "id" || m.mapName != "map" + m.mapHex)) ++torn;
        ++reads;
      }
    });
  }
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kWrites; ++i) {
        // k runs 1 to 3000 for writer 0, 3001 to 6000 for writer 1 and 6001 to 9000 for writer 2,
        // so no value repeats and none is 0.
        const int k = w * kWrites + i + 1;
        // Alternating set and update puts both write paths against the same readers.
        if (i % 2 == 0) {
          st.session.set(sessionFor(k));
        } else {
          st.session.update([k](Session& s) { s = sessionFor(k); });
        }
        const std::string hex = std::to_string(k);
        st.map.set({hex, hex + "id", "map" + hex});
      }
    });
  }
  for (auto& t : writers) t.join();
  // Readers stop only after every writer has joined, so they overlap the whole run of writes.
  done = true;
  for (auto& t : readers) t.join();

  EXPECT_EQ(torn.load(), 0);
  // A run where readers never looped would make zero torn reads meaningless.
  EXPECT_GT(reads.load(), 0);
  EXPECT_TRUE(consistent(st.session.get()));
  EXPECT_FALSE(st.session.get().uin.empty());
}

TEST(Guarded, UpdateIsAtomicReadModifyWrite) {
  Guarded<long> counter;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Four threads of 10000 increments must total 40000; a lost update would leave the count
      // lower.
      for (int i = 0; i < 10000; ++i) counter.update([](long& v) { ++v; });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter.get(), 40000);
  // update hands back what the callback returns; this callback doubles the value without changing
  // it.
  EXPECT_EQ(counter.update([](long& v) { return v * 2; }), 80000);
}

}  // namespace
}  // namespace jc
