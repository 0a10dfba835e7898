#pragma once
// Deployment configuration: where the game's and the maker's services are. Every other
// setting is a control with its design default.
#include <string>
#include <vector>

namespace jc {

struct DeploymentConfig {
  // [game]
  std::string gatewayA = "127.0.0.1";
  std::string gatewayB = "127.0.0.1";
  int port = 443;
  std::string zoneHostPattern = "s%1.app100633896.qqopenapp.com";  // %1 = zone number
  // [web]
  std::string gameWeb = "http://127.0.0.1";
  std::string gameWeb2 = "http://127.0.0.1";
  std::string resources = "http://127.0.0.1";
  std::string mobile = "http://127.0.0.1";
  std::string qqLogin = "http://127.0.0.1:8081";
  std::string announcement = "http://127.0.0.1/gg.html";
  std::string updateSite = "http://127.0.0.1";
  std::string shareIndex = "http://127.0.0.1/fb/k.txt";
  // [links]
  std::vector<std::string> downloadLinks = {"http://127.0.0.1/xz1.html", "http://127.0.0.1/xz2.html",
                                            "http://127.0.0.1/xz3.html", "http://127.0.0.1/xz4.html"};
  std::string siteLink = "http://127.0.0.1/";
  std::string feedbackLink = "http://127.0.0.1/bug.html";
  std::string shareSubmitLink = "http://127.0.0.1/fb/tj.html";  // where shared lists are submitted
  // [files]
  std::string dataDir;  // data files, read and written; empty: see shell/data_paths.h
  // [keys]
  std::string questionBankKey;  // empty = the built-in key
  std::string bossyToken;       // event 霸道总裁's fixed token; empty = that event is skipped
  std::string farmHarvestToken;    // the farm's 44-character tokens; empty = that button sends nothing
  std::string farmScarecrowToken;

  // Reads an INI file; missing keys keep their defaults. False (with a message) when the
  // file cannot be read.
  bool load(const std::string& path, std::string* error);
};

}  // namespace jc
