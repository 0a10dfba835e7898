#pragma once
// A whole program without windows for the targets that run real handlers: the application
// object, an empty runtime on the virtual clock with the shell's windows and the built-in
// game data, and nothing on the network: every web request is answered in the process (from
// the replies an input hands over, failing when there are none), so an input costs no
// thread, socket or wait.
#include <QCoreApplication>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/gamedata.h"
#include "core/session.h"
#include "data/datablock.h"
#include "session/web.h"
#include "shell/runtime.h"
#include "support/fresh_program.h"

namespace jc::fuzz {

inline constexpr const char* kUin = "12345678";
inline constexpr const char* kUinHex = "00BC614E";
// The game's and the resource server's address: never contacted, the replier answers.
inline constexpr const char* kNowhere = "http://127.0.0.1:1";

// Answers web requests in order from a list, then with `rest` (nullopt: fail), and keeps the
// addresses asked for. Workers ask too, so it locks.
class WebReplies {
 public:
  void serve(std::vector<std::string> replies, std::optional<std::string> rest = std::nullopt) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
    next_ = 0;
    rest_ = std::move(rest);
    asked_.clear();
  }
  // Requests whose address holds `part` always get `reply` (nullopt: fail) and take none of
  // the list's replies.
  void fix(std::string part, std::optional<std::string> reply) {
    std::lock_guard lock(mutex_);
    fixed_.emplace_back(std::move(part), std::move(reply));
  }
  std::optional<std::string> answer(const std::string& url) {
    std::lock_guard lock(mutex_);
    asked_.push_back(url);
    for (const auto& [part, reply] : fixed_)
      if (url.find(part) != std::string::npos) return reply;
    if (next_ < replies_.size()) return replies_[next_++];
    return rest_;
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> replies_;
  std::size_t next_ = 0;
  std::optional<std::string> rest_;
  std::vector<std::pair<std::string, std::optional<std::string>>> fixed_;
  std::vector<std::string> asked_;
};

inline WebReplies& webReplies() {
  static auto* replies = new WebReplies;  // outlives stray workers
  return *replies;
}

// Threads kept for the workers, since making one per worker costs more than most handlers
// (under the sanitizers most of all). A body never waits for a free thread: when none is idle
// another is made, so workers that wait for each other still all run.
class WorkerThreads {
 public:
  void launch(std::function<void()> body) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(body));
    if (idle_ >= tasks_.size()) {
      wake_.notify_one();
      return;
    }
    std::thread([this] { serve(); }).detach();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return !tasks_.empty(); });
      --idle_;
      std::function<void()> body = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      body();
      body = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
};

// Waits, running the GUI thread's events, until the workers an input started have ended, so
// one input's work does not run on into the next. A worker that never ends is left to
// libFuzzer's time-out, which keeps the input.
inline void settleWorkers() {
  QCoreApplication::processEvents();
  while (runningWorkers() > 0) {
    std::this_thread::yield();
    QCoreApplication::processEvents();
  }
}

inline void startProgram() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  (void)app;
  freshProgram();
  runtime().config.gameWeb = kNowhere;
  runtime().config.resources = kNowhere;
  WebReplies& replies = webReplies();
  setWebReplier([&replies](const std::string&, const std::string& url, const std::string&) {
    return replies.answer(url);
  });
  static auto* workers = new WorkerThreads;  // outlives the last input
  setWorkerLauncher([](std::function<void()> body) { workers->launch(std::move(body)); });
  const GameData data = decipherGameData(data::dataBlock());
  sessionState().gameData.set(data);
}

// The logged-in session every input starts from.
inline void logIn() {
  sessionState().session.update([](Session& s) {
    s = Session{};
    s.uin = kUin;
    s.uinHex = kUinHex;
    s.serverNo = "79";
  });
}

// A fresh recording desktop, so boxes shown by earlier inputs do not pile up.
inline RecordingDesktop& freshDesktop() {
  auto desk = std::make_shared<RecordingDesktop>();
  runtime().desktop = desk;
  return *desk;
}

// The status line's message pane.
inline std::string status() { return mainForm().get("状态条1").items.at(1); }

// A private scratch folder for the run, removed at exit: in memory where the system has a
// folder for that (/dev/shm), so the files an input writes and syncs cost no disk.
inline const std::string& scratchDir() {
  // Never destroyed, so the removal at exit can still read it.
  static const std::string* dir = [] {
    std::error_code ec;
    const auto base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                     : std::filesystem::temp_directory_path();
    auto d = base / ("jc-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return new std::string(d.string());
  }();
  static const bool removeAtExit = [] {
    std::atexit([] { std::filesystem::remove_all(*dir); });
    return true;
  }();
  (void)removeAtExit;
  return *dir;
}

}  // namespace jc::fuzz
