#pragma once
// The HTTP listeners: game web, second web, resources, handheld, QQ login, maker's site.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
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
  // Changes the scenario under its lock (a sale takes potions from the stock).
  using ScenarioUpdate = std::function<void(const std::function<void(Scenario&)>&)>;
  WebServices(Record& record, ScenarioSource scenario, ScenarioUpdate update);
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
  // The answer of a CGI program other than echo: canned, reclaim_goods, or the generic one.
  std::string cgiProgram(const Scenario& s, const std::string& program, bool malformed,
                         const httplib::Request& req);
  bool pause(int ms);  // false when stopping

  Record& record_;
  ScenarioSource scenario_;
  ScenarioUpdate update_;
  std::vector<Listener> listeners_;
  Ports ports_{};
  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
  bool stopping_ = false;
  std::mutex servedMutex_;
  std::map<std::string, std::size_t> served_;  // canned answers given, per key
};

}  // namespace jc::standin
