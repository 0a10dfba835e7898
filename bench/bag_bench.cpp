// Parsing a full backpack page: six pets of four skills each, names and skills looked up in
// the built-in banks. One iteration is one page.
#include <benchmark/benchmark.h>

#include <string>

#include "core/gamedata.h"
#include "data/datablock.h"
#include "standin/replies.h"
#include "views/pets.h"

namespace {

std::string fullPage() {
  jc::standin::Scenario s;
  s.bag.clear();
  const std::uint16_t numbers[] = {1, 7, 12, 42, 1357, 1785};
  for (int i = 0; i < 6; ++i) {
    s.bag.push_back({numbers[i], static_cast<std::uint8_t>(20 + 15 * i), 1000u * static_cast<std::uint32_t>(i + 1),
                     i % 2 == 0, 300, 320, {{0x01B7, 25}, {0x012E, 30}, {0x0370, 15}, {0x037F, 10}},
                     static_cast<std::uint32_t>(i + 1)});
  }
  return jc::standin::replies::backpack(s, 12345678);
}

void BM_ParseFullBackpackPage(benchmark::State& state) {
  const jc::GameData data = jc::decipherGameData(jc::data::dataBlock());
  const std::string page = fullPage();
  // Sanity: every pet and skill is found, so the timing includes real lookups.
  const jc::PetBag check = jc::parseBackpackPage(page, data.petNumberBank, data.skillBank);
  if (check.count != 6 || check.pets[5].name.empty() || check.pets[5].skillNames[3].empty()) {
    state.SkipWithError("page did not parse as six named pets");
    return;
  }
  for (auto _ : state) {
    jc::PetBag bag = jc::parseBackpackPage(page, data.petNumberBank, data.skillBank);
    benchmark::DoNotOptimize(bag.pets[5].skillNames[3].data());
  }
  state.counters["page_digits"] = static_cast<double>(page.size());
}
BENCHMARK(BM_ParseFullBackpackPage);

}  // namespace

BENCHMARK_MAIN();
