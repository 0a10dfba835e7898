#pragma once
// The process's memory as the kernel counts it, for tests and benchmarks that bound it.
#include <cstdlib>
#include <fstream>
#include <string>

namespace jc::test {

// A field of /proc/self/status in KiB: "VmRSS" (resident now) or "VmHWM" (peak resident).
inline long procStatusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  const std::string key = field + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return 0;
}

inline long residentKb() { return procStatusKb("VmRSS"); }
inline long peakResidentKb() { return procStatusKb("VmHWM"); }
// Starts the peak afresh at what is resident now, so a measure's peak is its own and not that
// of what it set up. False where the kernel does not allow it.
inline bool resetPeakResident() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}

}  // namespace jc::test
