#pragma once
// The one TCP connection to the game server. Frames go out whole from any thread; data and
// the close event arrive on the GUI thread.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// Converts the hex frame to bytes and queues them whole behind the frames before it; never
// waits for the peer. Lost when closed. A peer that takes nothing for the stall time (10 s)
// loses the connection, with the usual disconnect handling.
void sendFrame(std::string_view hex);

// Closes the connection (shutdown); no disconnect handling follows.
void closeGameConnection();
bool gameConnected();

// Where received data goes (the receive dispatcher), on the GUI thread: each read's worth as
// the whole frames it completed, in order, or what was read as one piece when the stream is
// out of step (see FrameStream).
using Receiver = std::function<void(std::vector<std::string> pieces)>;
void setReceiver(Receiver receiver);
// While paused the socket is not read (the receiver's backlog is full); data waits in the
// kernel and is read when reading resumes. Callable from any thread.
void setReadingPaused(bool paused);
// Observes every frame given to sendFrame, also when it is lost (tests, the packet
// workbench's log); runs on the sender's thread, in wire order. It must not call sendFrame.
void setSendObserver(std::function<void(std::string_view hex)> observer);

// Bound of the connect step in milliseconds (default 5000; tests shorten it).
void setConnectTimeoutMs(int ms);
// How long a peer may take no data before the connection is dropped (default 10000).
void setSendStallMs(int ms);
// Forgets earlier quick drops: the next reconnect goes at once (a fresh program, tests).
void resetReconnectPacing();

// Declares 自动_连接 on the main window's settings group and closes the connection at shutdown.
void installConnection(Runtime& rt);

}  // namespace jc
