// Whatever a game server sends, through the reassembler and the receive table with the real
// handlers installed (player status, teleport, pets, battle): no crash, every frame the
// program sends in answer is well formed, and what it shows is valid text.
#include <QCoreApplication>
#include <vector>

#include "battle/battle.h"
#include "core/codec.h"
#include "core/frame_stream.h"
#include "core/pets.h"
#include "program.h"
#include "session/chat_teleport.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/flags.h"
#include "session/player_status.h"
#include "support.h"
#include "views/icons.h"
#include "views/pets.h"

namespace {

using namespace jc;

// Both pet windows open, so their handlers run.
void openPetWindows() {
  runtime().model.form(kBackpackForm).setExists(true);
  runtime().model.form(kStorageForm).setExists(true);
}

// A frame the program sends: upper-case hex, a whole header, and a body as long as it says.
void checkSent(std::string_view hex) {
  FUZZ_CHECK(fuzz::upperHex(hex));
  FUZZ_CHECK(hex.size() % 2 == 0 && hex.size() >= 2 * kFrameHeaderBytes);
  FUZZ_CHECK(hex.substr(0, 4) == "9527");
  FUZZ_CHECK(hex.substr(16, 8) == fuzz::kUinHex);
  // The log-in frame keeps its fixed length whatever the key; it is never an answer.
  FUZZ_CHECK(hex.substr(0, 16) != "9527000000030001");
  FUZZ_CHECK(hexFrameComplete(hex) && frameBodyLength(hexToBytes(hex)) * 2 + 40 == hex.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  setIconCacheDir(fuzz::scratchDir());
  installDispatcher(runtime());
  installPlayerStatus(runtime());
  installChatTeleport(runtime());
  installPets(runtime());
  installBattle(runtime());
  openPetWindows();
  setSendObserver(checkSent);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  const std::uint8_t readSize = in.byte();

  fuzz::logIn();
  fuzz::freshDesktop();
  petState().reset();
  sessionState().map.set({"0090", "144", "大剧院"});
  sessionState().previousMapHex.set("0001");
  clearPendingStoragePage();
  ReceiveRoutes& routes = receiveRoutes();
  routes.contestMode = flags & 0x01;
  routes.islandMode = flags & 0x02;
  routes.sceneDetection = flags & 0x04;
  runtime().model.form(kStorageForm).setExists(flags & 0x08);
  runtime().model.form(kBackpackForm).setExists(flags & 0x10);
  autoHeal = flags & 0x20;
  battleOver = false;

  if (flags & 0x40) {
    // A chunk of text as handed to the table, hex or not.
    dispatchChunk(std::string(in.rest()));
  } else {
    // Bytes off the socket, in reads of the chosen size.
    const std::string_view stream = in.rest();
    const std::size_t step = readSize % 128 + 1;
    FrameStream fs;
    for (std::size_t at = 0; at < stream.size(); at += step) {
      std::vector<std::string> pieces;
      const auto result = fs.feed(stream.substr(at, step), &pieces);
      if (!pieces.empty()) receivePieces(std::move(pieces));
      if (result == FrameStream::Result::TooLong) break;
    }
  }
  QCoreApplication::processEvents();

  const ControlState panes = mainForm().get("状态条1");
  for (const std::string& p : panes.items) FUZZ_CHECK(fuzz::validUtf8(p));
  FUZZ_CHECK(fuzz::validUtf8(mainForm().state().title));
  return 0;
}
