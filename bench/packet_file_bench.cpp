// A 100,000-row packet file: loading it into the list (GBK bytes to labelled rows, with the
// window's messages run as it fills) and saving the list back to disk.
#include <benchmark/benchmark.h>

#include "qt_main.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <fstream>
#include <memory>

#include "support/memory.h"
#include "core/session.h"
#include "core/text.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "workbench/packet_file.h"
#include "workbench/packet_list.h"
#include "workbench/workbench.h"

namespace {

constexpr int kRows = 100000;

std::string fileBytes(int rows = kRows) {
  std::string text = "[霁川WPE封包]=" + std::to_string(rows);
  const char* samples[] = {"95270000000B000200ABCDEF000000000000000400000000,600",
                           "95270000000B000300ABCDEF0000000000000006010100000123,",
                           "网页代码zc_web?cmd=1&unkown=1,50", ",1200", "开始循环5,"};
  for (int i = 0; i < rows; ++i) text += std::string("\r\n") + samples[i % 5];
  return jc::utf8ToGbkBytes(text);
}

void setUp() {
  jc::resetRuntime();
  jc::declareShellWindows(jc::runtime().model);
  jc::installWorkbench(jc::runtime());
  jc::sessionState().session.update([](jc::Session& s) { s.uinHex = "00BC614E"; });
}

void BM_Load100k(benchmark::State& state) {
  const std::string bytes = fileBytes();
  for (auto _ : state) {
    state.PauseTiming();
    setUp();
    state.ResumeTiming();
    jc::loadPacketList(bytes);
  }
  if (jc::packets::count() != kRows) state.SkipWithError("not every row loaded");
}

void BM_Save100k(benchmark::State& state) {
  setUp();
  jc::loadPacketList(fileBytes());
  QTemporaryDir dir;
  auto desk = std::make_shared<jc::RecordingDesktop>();
  jc::runtime().desktop = desk;
  const std::string path = dir.filePath("WPE封包.ini").toStdString();
  for (auto _ : state) {
    desk->queueFileName(path);
    jc::savePacketList();
  }
  if (jc::mainForm().get("状态条1").items.at(1) != "恭喜你！保存封包成功") state.SkipWithError("save failed");
}

using jc::test::peakResidentKb;
using jc::test::residentKb;

// A million rows: the memory the loaded list holds and the peak the load adds beyond the file's
// bytes (held by the caller while the rows are built), against the file's size.
void BM_LoadMillionMemory(benchmark::State& state) {
  constexpr int kMillion = 1000000;
  const std::string bytes = fileBytes(kMillion);
  if (!jc::test::resetPeakResident()) state.SkipWithError("the peak cannot be reset here");
  const long before = peakResidentKb();
  const long residentBefore = residentKb();
  for (auto _ : state) {
    setUp();
    jc::loadPacketList(bytes);
  }
  if (jc::packets::count() != kMillion) state.SkipWithError("not every row loaded");
  state.counters["file_mb"] = double(bytes.size()) / (1 << 20);
  state.counters["peak_growth_mb"] = double(peakResidentKb() - before) / 1024;
  state.counters["held_mb"] = double(residentKb() - residentBefore) / 1024;
  std::size_t listBytes = 0;
  jc::mainForm().update(jc::kPacketList, [&](jc::ControlState& s) { listBytes = s.rows.usedBytes(); });
  state.counters["list_mb"] = double(listBytes) / (1 << 20);
  setUp();
}

BENCHMARK(BM_LoadMillionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load100k)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save100k)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return jc::bench::runWithQt(argc, argv); }
