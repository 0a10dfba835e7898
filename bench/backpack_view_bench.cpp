// The backpack window drawn from a page: six pets with their icons in the cache. One
// iteration is one page, from its arrival (the handler on the GUI thread) until the window
// shows every picture and the last pet's level. The counter "decode_ms" is one icon's JPEG
// decode, which runs on the icon loader's thread, not the GUI thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "core/gamedata.h"
#include "core/session.h"
#include "data/datablock.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "standin/pages.h"
#include "standin/replies.h"
#include "ui/views.h"
#include "views/icons.h"
#include "views/pets.h"

namespace {

// Each number names a cached icon file padded to three digits, so 7 becomes "007.jpg".
constexpr std::uint16_t kNumbers[] = {1, 7, 12, 42, 135, 178};
constexpr int kIconSide = 100;

// Six pets with levels 20, 35, 50, 65, 80 and 95 (20 + 15·i) and the same four skills, on a page
// for uin 12345678.
std::string fullPage() {
  jc::standin::Scenario s;
  s.bag.clear();
  for (int i = 0; i < 6; ++i)
    s.bag.push_back({kNumbers[i], static_cast<std::uint8_t>(20 + 15 * i), 1000u, i % 2 == 0, 300, 320,
                     {{0x01B7, 25}, {0x012E, 30}, {0x0370, 15}, {0x037F, 10}}, static_cast<std::uint32_t>(i + 1)});
  return jc::standin::replies::backpack(s, 12345678);
}

// Left-pads to three digits: 7 → "007", 135 → "135". Longer numbers pass through unchanged.
std::string padded(int n) {
  std::string t = std::to_string(n);
  return std::string(3 - std::min<std::size_t>(3, t.size()), '0') + t;
}

void BM_BackpackPageToWindow(benchmark::State& state) {
  jc::resetRuntime();
  jc::runtime().exit = [](int) {};
  jc::declareShellWindows(jc::runtime().model);
  jc::installPets(jc::runtime());
  jc::sessionState().gameData.set(jc::decipherGameData(jc::data::dataBlock()));
  jc::sessionState().session.update([](jc::Session& s) {
    s.uin = "12345678";
    s.uinHex = "00BC614E";
  });
  // The process id in the name keeps concurrent runs from sharing or deleting each other's cache.
  const auto cache = std::filesystem::temp_directory_path() / ("jc-bench-icons-" + std::to_string(::getpid()));
  std::filesystem::create_directories(cache);
  jc::setIconCacheDir(cache.string());
  for (std::uint16_t n : kNumbers)
    std::ofstream(cache / (padded(n) + ".jpg"), std::ios::binary) << jc::standin::makePng(padded(n), kIconSide);

  jc::ui::Views views(jc::runtime().model);
  jc::Form& bag = jc::runtime().model.form(jc::kBackpackForm);
  bag.setExists(true);
  bag.setVisible(true);
  QApplication::processEvents();
  auto* view = views.view(jc::kBackpackForm);
  std::vector<QLabel*> boxes;
  // The window must show a picture in all seven boxes before an iteration counts as drawn.
  for (const char* name : {"图片框", "图片框2", "图片框3", "图片框4", "图片框5", "图片框6", "图片框7"})
    boxes.push_back(qobject_cast<QLabel*>(view->widget(name)));
  auto* lastName = qobject_cast<QLabel*>(view->widget("宠物等级_6"));
  // A missing widget skips the benchmark before any timing, rather than dereferencing null later.
  if (!lastName || std::count(boxes.begin(), boxes.end(), nullptr) > 0) {
    state.SkipWithError("backpack window has no picture boxes");
    return;
  }
  const std::string page = fullPage();
  double worstMs = 0;
  for (auto _ : state) {
    // Untimed reset. It clears every picture and the last level so each iteration starts from an
    // empty window, and processEvents lets the view show that state first.
    state.PauseTiming();
    for (int k = 0; k < 7; ++k)
      bag.update(k == 0 ? "图片框" : "图片框" + std::to_string(k + 1), [](jc::ControlState& s) { s.picture.clear(); });
    bag.setText("宠物等级_6", "");
    QApplication::processEvents();
    state.ResumeTiming();
    QElapsedTimer t;
    t.start();
    jc::handleBackpackPage(page);
    auto drawn = [&] {
      for (QLabel* b : boxes)
        if (b->pixmap().isNull()) return false;
      return !lastName->text().isEmpty();
    };
    while (!drawn()) {
      // Pumps events for at most 1 ms at a time so the check runs often. The 5 s cap turns a
      // stalled window into a skip instead of a hang.
      QApplication::processEvents(QEventLoop::AllEvents, 1);
      if (t.elapsed() > 5000) {
        state.SkipWithError("the window was not drawn within 5 s");
        return;
      }
    }
    // Keeps the slowest of the 50 iterations, converted from nanoseconds to milliseconds.
    worstMs = std::max(worstMs, double(t.nsecsElapsed()) / 1e6);
  }
  state.counters["worst_ms"] = worstMs;

  // Measured on this thread after the timed loop, so it is not part of the per-page time. It
  // reports the mean of 200 decodes of one prepared icon.
  const std::string jpeg = jc::prepareForDisplay(jc::standin::makePng("001", kIconSide));
  QElapsedTimer t;
  t.start();
  constexpr int kDecodes = 200;
  for (int i = 0; i < kDecodes; ++i) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), int(jpeg.size()));
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["decode_ms"] = double(t.nsecsElapsed()) / 1e6 / kDecodes;
  // Unsets the cache directory before deleting it, so nothing is left pointing at a removed path.
  jc::setIconCacheDir("");
  std::filesystem::remove_all(cache);
}
BENCHMARK(BM_BackpackPageToWindow)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  // QApplication must exist before any widget is built, so it comes before benchmark
  // initialisation.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
