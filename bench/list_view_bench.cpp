// A list view filled in chunks, as a packet file is loaded: 100,000 rows in 17 doubling chunks,
// each followed by the view's refresh. The model alone is the baseline; the difference is the
// view's share, which must grow with the rows, not with rows × chunks. BM_ViewOverAMillionRows:
// the memory (and time) a view adds when it opens on 10^6 rows already in the model.
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "shell/controls.h"
#include "support/memory.h"
#include "ui/views.h"

namespace {

constexpr int kRows = 100000;

std::vector<jc::ListRow> chunk(int from, int count) {
  std::vector<jc::ListRow> rows;
  rows.reserve(count);
  for (int i = from; i < from + count; ++i)
    rows.push_back({{"95270000000B000200BC614E000000000000000400000000", "开始战斗",
                     std::to_string(i % 1000)}});
  return rows;
}

// Appends kRows rows in doubling chunks; `flush` runs after each one.
template <typename Flush>
void fill(jc::Form& form, Flush flush) {
  int done = 0;
  for (int size = 1; done < kRows; size *= 2) {
    const int n = std::min(size, kRows - done);
    form.appendRows("列表", chunk(done, n));
    done += n;
    flush();
  }
}

std::unique_ptr<jc::Model> listModel() {
  auto model = std::make_unique<jc::Model>();
  jc::Form& f = model->addForm("main", "列表", 820, 600);
  jc::ControlDecl list{"列表", jc::Kind::ListView, "", "", {}, {"封包", "类型", "间隔"}, {420, 120, 60}};
  list.rowTicks = false;
  f.declare(list);
  return model;
}

void BM_ModelOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto model = listModel();
    fill(model->form("main"), [] {});
  }
}

void BM_ModelAndView(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto model = listModel();
    jc::Form& f = model->form("main");
    f.setVisible(true);
    auto view = std::make_unique<jc::ui::FormView>(f);
    QApplication::processEvents();
    state.ResumeTiming();
    fill(f, [] { QApplication::processEvents(); });
    QApplication::processEvents();
    state.PauseTiming();
    // The view has laid out every row: its scroll range covers them.
    auto* list = qobject_cast<QAbstractItemView*>(view->widget("列表"));
    if (!list || list->model()->rowCount() != kRows || list->verticalScrollBar()->maximum() <= 0)
      state.SkipWithError("the view does not show the rows");
    view.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_ViewOverAMillionRows(benchmark::State& state) {
  constexpr int kBig = 1000000;
  {  // the first window loads fonts and styles once; that is not the list's share
    auto warm = listModel();
    warm->form("main").setVisible(true);
    jc::ui::FormView view(warm->form("main"));
    QApplication::processEvents();
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto model = listModel();
    jc::Form& f = model->form("main");
    for (int done = 0; done < kBig; done += 65536) f.appendRows("列表", chunk(done, std::min(65536, kBig - done)));
    f.setVisible(true);
    const long beforeKb = jc::test::residentKb();
    state.ResumeTiming();
    auto view = std::make_unique<jc::ui::FormView>(f);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    auto* list = qobject_cast<QAbstractItemView*>(view->widget("列表"));
    if (!list || list->model()->rowCount() != kBig || list->verticalScrollBar()->maximum() <= 0)
      state.SkipWithError("the view does not show the rows");
    state.PauseTiming();
    state.counters["view_mb"] = double(jc::test::residentKb() - beforeKb) / 1024;
    view.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ModelOnly)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelAndView)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewOverAMillionRows)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
