#pragma once
// The one TCP connection to the game server. Frames go out whole from any thread; data and
// the close event arrive on the GUI thread.
#include <functional>
#include <string>
#include <string_view>

namespace jc {

struct Runtime;

// Server number → gateway address (from the deployment INI) and zone number; the zone's host
// name goes only into the gateway header. Empty address outside 1-2500.
struct ServerRoute {
  std::string address;
  int zone = 0;
};
ServerRoute routeForServer(int serverNo);
// "tgw_l7_forward\r\nHost: <zone host>:443\r\n\r\n" as hex.
std::string gatewayHeaderHex(int zone);

// Connects and logs in; see the connection handling. Runs on the GUI thread.
void connectGameServer(int serverNo);

// Converts the hex frame to bytes and writes them in one locked write; lost when closed.
void sendFrame(std::string_view hex);

// Closes the connection (shutdown); no disconnect handling follows.
void closeGameConnection();
bool gameConnected();

// Where received chunks go (the receive dispatcher), as bytes, on the GUI thread.
void setReceiver(std::function<void(const std::string& bytes)> receiver);
// Observes every frame given to sendFrame, also when it is lost (tests, the packet
// workbench's log); runs on the sender's thread, in wire order. It must not call sendFrame.
void setSendObserver(std::function<void(std::string_view hex)> observer);

// Bound of the connect step in milliseconds (default 5000; tests shorten it).
void setConnectTimeoutMs(int ms);

// Declares 自动_连接 on the main window's settings group and closes the connection at shutdown.
void installConnection(Runtime& rt);

}  // namespace jc
