#pragma once
// The HTTP listeners: game web, second web, resources, handheld, QQ login, maker's site.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standin/standin.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace jc::standin {

class Record;

class WebServices {
 public:
  using ScenarioSource = std::function<Scenario()>;
  WebServices(Record& record, ScenarioSource scenario);
  ~WebServices();

  // Fills the HTTP ports of `got` with the bound ports.
  bool start(const Ports& wanted, Ports& got, std::string* error);
  void stop();

 private:
  enum class Service { Web, Web2, Res, Mobile, QQ, Site };
  struct Listener {
    Service service;
    const char* name;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
  };

  void launch();  // starts the accept loop of every bound listener
  void handle(Service service, const char* name, const httplib::Request& req,
              httplib::Response& res);
  void route(Service service, const Scenario& s, bool malformed, const httplib::Request& req,
             httplib::Response& res);
  bool loggedIn(const Scenario& s, const httplib::Request& req) const;
  bool pause(int ms);  // false when stopping

  Record& record_;
  ScenarioSource scenario_;
  std::vector<Listener> listeners_;
  Ports ports_{};
  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
  bool stopping_ = false;
};

}  // namespace jc::standin
