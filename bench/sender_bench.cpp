// Pacing of the packet sender: 1,000 frame rows with a 5 ms interval each, sent over a TCP
// connection to the stand-in on the real clock, from the click on 开始发送封包 to its final
// status. The counter "ratio" is elapsed ÷ the sum of the intervals (the key refresh at the
// start included); "frames_received" is what reached the stand-in.
#include <benchmark/benchmark.h>

#include "qt_main.h"
#include "standin_link.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "battle/battle.h"
#include "core/codec.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "standin/standin.h"
#include "workbench/packet_list.h"
#include "workbench/sender.h"
#include "workbench/workbench.h"

namespace {

constexpr int kRows = 1000;
constexpr int kIntervalMs = 5;
constexpr const char* kFrame = "95270000000B000600BC614E000000000000000400000000";

void BM_SenderOverSocket(benchmark::State& state) {
  jc::clock().setReal();
  jc::standin::Scenario scenario;
  scenario.checkKey = false;
  jc::standin::StandIn standIn(scenario);
  if (!standIn.start()) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  jc::resetRuntime();
  jc::declareShellWindows(jc::runtime().model);
  jc::installBattle(jc::runtime());
  jc::installWorkbench(jc::runtime());
  jc::runtime().exit = [](int) {};
  if (!jc::bench::connectToStandIn(standIn, scenario)) {
    state.SkipWithError("no connection to the stand-in");
    return;
  }
  std::vector<jc::PacketRow> rows(kRows, jc::PacketRow{kFrame, "", std::to_string(kIntervalMs)});
  jc::packets::append(std::move(rows));

  // The moment the final status is written, seen from the worker that writes it.
  std::atomic<int64_t> endNs{0};
  const int listener = jc::mainForm().subscribe([&](const std::string&, const std::string& control) {
    if (control != "状态条1" || endNs != 0) return;
    const auto items = jc::mainForm().get("状态条1").items;
    if (items.size() > 1 && items[1] == "发送封包已经停止")
      endNs = std::chrono::steady_clock::now().time_since_epoch().count();
  });
  double ratio = 0;
  for (auto _ : state) {
    endNs = 0;
    const auto t0 = std::chrono::steady_clock::now();
    jc::startPacketSender();
    while (endNs == 0 || jc::runningWorkers() > 0) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(endNs.load())) - t0;
    ratio = elapsed.count() / double(kRows * kIntervalMs);
  }
  jc::mainForm().unsubscribe(listener);
  state.counters["ratio"] = ratio;
  standIn.waitFor(
      [](const std::vector<jc::standin::Event>& events) {
        int n = 0;
        for (const auto& e : events) n += e.kind == jc::standin::Event::Kind::Frame && e.data == kFrame;
        return n >= kRows;
      },
      std::chrono::seconds(5));
  int received = 0;
  for (const auto& f : standIn.framesReceived()) received += f == kFrame;
  state.counters["frames_received"] = received;
  jc::closeGameConnection();
}

BENCHMARK(BM_SenderOverSocket)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return jc::bench::runWithQt(argc, argv); }
