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
  // Applies a change to the shared scenario (pet moves), under its lock.
  using ScenarioChange = std::function<void(const std::function<void(Scenario&)>&)>;
  GameServer(Record& record, ScenarioSource scenario, ScenarioChange change = {});
  ~GameServer();

  bool start(std::uint16_t port, std::string* error);
  std::uint16_t port() const { return port_; }
  void stop();

  void closeAll();
  void push(const std::string& hex);
  void pushScene(std::uint16_t map);  // 0: each connection's map
  std::size_t connectionCount() const { return connections_.load(); }

  static constexpr std::size_t kMaxConnections = 32;
  static constexpr std::size_t kMaxBody = 64 * 1024;

 private:
  struct Conn;
  void run();
  void wake();

  Record& record_;
  ScenarioSource scenario_;
  ScenarioChange change_;
  int listenFd_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};

  std::mutex commandMutex_;
  bool closeAllRequested_ = false;
  // Frames to push, in the order asked; a scene push has no hex and names its map.
  struct Push {
    std::string hex;
    int sceneMap = -1;
  };
  std::vector<Push> pushes_;
};

}  // namespace jc::standin
