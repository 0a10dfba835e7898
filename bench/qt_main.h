#pragma once
// A benchmark main with a Qt application object on its thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace jc::bench {

inline int runWithQt(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace jc::bench
