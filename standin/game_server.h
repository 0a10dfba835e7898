#pragma once
// The gateway and zone server: one thread polling the listener and every connection.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standin/standin.h"

namespace jc::standin {

class Record;

class GameServer {
 public:
  using ScenarioSource = std::function<Scenario()>;
  GameServer(Record& record, ScenarioSource scenario);
  ~GameServer();

  bool start(std::uint16_t port, std::string* error);
  std::uint16_t port() const { return port_; }
  void stop();

  void closeAll();
  void push(const std::string& hex);
  std::size_t connectionCount() const { return connections_.load(); }

  static constexpr std::size_t kMaxConnections = 32;
  static constexpr std::size_t kMaxBody = 64 * 1024;

 private:
  struct Conn;
  void run();
  void wake();

  Record& record_;
  ScenarioSource scenario_;
  int listenFd_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};

  std::mutex commandMutex_;
  bool closeAllRequested_ = false;
  std::vector<std::string> pushes_;
};

}  // namespace jc::standin
