// Receive dispatcher cost per chunk, on the chunks a logged-in player receives (built by the
// stand-in's reply builders): routing alone, and with the player status handlers that only
// update the model (no frames sent, no web request).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "session/dispatcher.h"
#include "session/player_status.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "standin/replies.h"

namespace {

namespace rp = jc::standin::replies;

constexpr std::uint32_t kUin = 12345678;

void setUpSession() {
  jc::resetRuntime();
  jc::declareShellWindows(jc::runtime().model);
  jc::resetReceiveTable();
  jc::sessionState().reset();
  jc::sessionState().session.update([](jc::Session& s) {
    s.uin = "12345678";
    s.uinHex = "00BC614E";
    s.serverNo = "79";
  });
  jc::sessionState().gameData.update([](jc::GameData& g) {
    for (int id = 1; id < 400; ++id) g.mapList += std::to_string(id) + ":地图" + std::to_string(id) + "\r\n";
  });
}

// What arrives while idling and fighting: online time, battle reports, map changes, pages.
std::vector<std::string> statusChunks() {
  jc::standin::Scenario s;
  jc::standin::Scenario lost = s;
  lost.outcome = jc::standin::BattleOutcome::Defeat;
  return {
      rp::onlineTime(kUin, 3661),
      rp::battleEnter(kUin, "0200000001"),
      rp::battleStart(kUin),
      rp::battleTurn(kUin, 1, "01"),
      rp::battleResult(s, kUin, false),
      rp::battleResult(lost, kUin, false),
      rp::battleResult(s, kUin, true),
      rp::battleResult(s, kUin, false) + rp::mapChange(s, kUin, 26, 144, false),
      rp::mapChange(s, kUin, 144, 26, false),
  };
}

// The above plus chunks whose handlers belong to other features, and dropped chunks.
std::vector<std::string> allChunks() {
  jc::standin::Scenario s;
  std::vector<std::string> chunks = statusChunks();
  chunks.push_back(rp::login(s, kUin, 79, 144));
  chunks.push_back(rp::wrap(kUin, rp::login(s, kUin, 79, 144)));
  chunks.push_back(rp::character(s, kUin));
  chunks.push_back(rp::backpack(s, kUin));
  chunks.push_back("00BC614E" + rp::onlineTime(kUin, 60));  // the rest of a split frame
  return chunks;
}

void run(benchmark::State& state, const std::vector<std::string>& chunks) {
  std::size_t bytes = 0;
  for (const auto& c : chunks) bytes += c.size() / 2;
  for (auto _ : state) {
    for (const auto& c : chunks) jc::dispatchChunk(c);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * chunks.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["ns_per_chunk"] = benchmark::Counter(
      static_cast<double>(state.iterations() * chunks.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The table's tests only; every handler does nothing.
void BM_DispatchRouting(benchmark::State& state) {
  setUpSession();
  const std::vector<std::string> chunks = allChunks();
  run(state, chunks);
}

// With the handlers that update the session record, the status line and the title.
void BM_DispatchStatusHandlers(benchmark::State& state) {
  setUpSession();
  jc::installPlayerStatus(jc::runtime());
  const std::vector<std::string> chunks = statusChunks();
  run(state, chunks);
  jc::resetReceiveTable();
}

// Received bytes to hex and through the table, as the connection hands them over.
void BM_ReceiveBytes(benchmark::State& state) {
  setUpSession();
  std::vector<std::string> raw;
  for (const auto& c : allChunks()) raw.push_back(jc::hexToBytes(c));
  for (auto _ : state) {
    for (const auto& r : raw) jc::receiveBytes(r);
  }
  state.counters["ns_per_chunk"] = benchmark::Counter(
      static_cast<double>(state.iterations() * raw.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_DispatchRouting);
BENCHMARK(BM_DispatchStatusHandlers);
BENCHMARK(BM_ReceiveBytes);
BENCHMARK_MAIN();
