#pragma once
// Thread-safe, ordered log of what the stand-in received; optionally mirrored to a file.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "standin/standin.h"

namespace jc::standin {

class Record {
 public:
  Record();
  ~Record();

  void add(Event event);  // fills seq and ms
  std::vector<Event> events() const;
  bool waitFor(const std::function<bool(const std::vector<Event>&)>& pred,
               std::chrono::milliseconds timeout) const;
  void clear();
  bool openFile(const std::string& path, std::string* error);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
  std::uint64_t nextSeq_ = 1;
  std::chrono::steady_clock::time_point start_;
  std::FILE* file_ = nullptr;
};

// Escapes a field for the record file: backslash, TAB, CR, LF and other control bytes.
std::string escapeField(std::string_view text);

}  // namespace jc::standin
