#pragma once
// The client side of the stand-in tests: a plain loopback socket that sends raw bytes and
// reads what the stand-in writes, with bounded waits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/codec.h"
#include "core/frames.h"
#include "standin/standin.h"

namespace jc::standin::testing {

using namespace std::chrono_literals;

class GameClient {
 public:
  explicit GameClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~GameClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  GameClient(const GameClient&) = delete;
  GameClient& operator=(const GameClient&) = delete;

  bool connected() const { return connected_; }

  bool sendBytes(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  bool sendHex(std::string_view hex) { return sendBytes(jc::hexToBytes(hex)); }
  bool sendGateway(int zone = 3) {
    return sendBytes("tgw_l7_forward\r\nHost: zone" + std::to_string(zone) + ".standin.invalid:443\r\n\r\n");
  }
  // Gateway header and log-in frame with the scenario's uin and key.
  bool logIn(const Scenario& s, int server = 79) {
    std::string uinHex = jc::uinField(std::to_string(s.uin));
    return sendGateway() && sendHex(jc::loginFrame(uinHex, server, jc::bytesToHex(s.effectiveAngelKey())));
  }

  // What one read returns once data is there (empty on time-out or close).
  std::string readChunk(std::chrono::milliseconds timeout = 2s) {
    if (!buffered_.empty()) return std::exchange(buffered_, {});
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return {};
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      return {};
    }
    return std::string(buf, static_cast<std::size_t>(n));
  }

  // One whole frame as hex, reassembled by its body length; empty on time-out.
  std::string readFrame(std::chrono::milliseconds timeout = 2s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string data = std::exchange(buffered_, {});
    auto need = [&]() -> std::size_t {
      if (data.size() < 20) return 20;
      std::size_t len = (std::size_t(std::uint8_t(data[16])) << 24) | (std::size_t(std::uint8_t(data[17])) << 16) |
                        (std::size_t(std::uint8_t(data[18])) << 8) | std::size_t(std::uint8_t(data[19]));
      return 20 + len;
    };
    while (data.size() < need()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      std::string more = readChunk(left);
      if (more.empty()) return {};
      data += more;
    }
    buffered_ = data.substr(need());
    data.resize(need());
    return jc::bytesToHex(data);
  }

  // True when the stand-in closes the connection within the timeout.
  bool closedByPeer(std::chrono::milliseconds timeout = 2s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      readChunk(left);
    }
    return closed_;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string buffered_;
};

// Digits first..first+count-1 (1-based) of a hex text, as a decimal number.
inline long long decimalAt(std::string_view hex, std::size_t first, std::size_t count) {
  std::string dec = jc::convertRadix(jc::hexField(hex, first, count), 16, 10);
  return dec.empty() ? -1 : std::stoll(dec);
}

}  // namespace jc::standin::testing
