// Whatever a game server sends, through the reassembler and the receive table with every
// feature installed as the program installs them (app/features.cpp: player status, teleport,
// pets, battle, scene, island quiz, guess contest, avatar, protocol guard, traffic record), and
// a wait-for-reply watch on the received pieces: no crash, every frame the program sends in
// answer is well formed, what it shows is valid text, and the watch hears every whole frame
// that came for the player.
#include <QCoreApplication>
#include <filesystem>
#include <map>
#include <vector>

#include "app/features.h"
#include "battle/battle.h"
#include "core/codec.h"
#include "core/frame_stream.h"
#include "core/pets.h"
#include "program.h"
#include "session/connection.h"
#include "session/dispatcher.h"
#include "session/flags.h"
#include "support.h"
#include "views/guess_contest.h"
#include "views/icons.h"
#include "views/island_quiz.h"
#include "views/pets.h"
#include "views/scene.h"
#include "workbench/reply_wait.h"
#include "workbench/traffic_log.h"

namespace {

using namespace jc;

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

ReplyWatch* g_watch = nullptr;
constexpr std::string_view kMagic = "\x95\x27";  // "9527"
constexpr std::size_t kMaxPieces = 32;
constexpr std::string_view kUinBytes("\x00\xBC\x61\x4E", 4);  // kUinHex

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  runtime().config.dataDir = fuzz::scratchDir();  // the island's wrong-question file
  setIconCacheDir(fuzz::scratchDir());
  // As with windows: browser controls do not load pages here.
  declareFeatures(runtime(), true);
  g_watch = new ReplyWatch(fuzz::kUinHex);
  setSendObserver(checkSent);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  const std::uint8_t readSize = in.byte();

  fuzz::logIn();
  fuzz::freshDesktop();
  fuzz::webReplies().serve({});  // every web request fails at once
  petState().reset();
  const bool island = flags & 0x02;
  sessionState().map.set(island ? MapPosition{"1388", "5000", "迷之岛"} : MapPosition{"0090", "144", "大剧院"});
  sessionState().previousMapHex.set("0001");
  clearPendingStoragePage();
  traffic::clear();
  if (island) std::filesystem::remove(wrongQuestionPath());  // appended to by wrong answers
  ReceiveRoutes& routes = receiveRoutes();
  routes.contestMode = flags & 0x01;
  routes.islandMode = island;
  routes.sceneDetection = flags & 0x04;
  runtime().model.form(kStorageForm).setExists(flags & 0x08);
  runtime().model.form(kBackpackForm).setExists(flags & 0x10);
  autoHeal = flags & 0x20;
  mainForm().setChecked(kContestAutoJoin, flags & 0x80);
  mainForm().setChecked(kContestAuto, flags & 0x80);
  battleOver = false;
  g_watch->mark();

  // Whole frames for the player, by head: the watch must have heard each.
  std::map<std::string, int> forUs;
  std::size_t starts = 0;  // frame magics in every piece: no more heads than these are heard
  if (flags & 0x40) {
    // A chunk of text as handed to the table, hex or not.
    dispatchChunk(std::string(in.rest()));
  } else {
    // Bytes off the socket, in reads of the chosen size.
    const std::string_view stream = in.rest();
    const std::size_t step = readSize % 128 + 1;
    FrameStream fs;
    // Up to a session's worth of pieces (the seeds' log-in to storage is 21): a stream out of
    // step in small reads would otherwise make hundreds of pieces, each as costly as a frame,
    // and an input a hundred times slower without reaching anything new.
    std::size_t handed = 0;
    for (std::size_t at = 0; at < stream.size() && handed < kMaxPieces; at += step) {
      std::vector<std::string> pieces;
      const auto result = fs.feed(stream.substr(at, step), &pieces);
      for (const std::string& p : pieces) {
        for (std::size_t m = p.find(kMagic); m != std::string::npos; m = p.find(kMagic, m + 1)) ++starts;
        if (p.starts_with(kMagic) && p.size() >= kFrameHeaderBytes && frameBodyLength(p) == p.size() - kFrameHeaderBytes &&
            p.compare(8, 4, kUinBytes) == 0)
          ++forUs[bytesToHex(p.substr(0, 8))];
      }
      handed += pieces.size();
      if (!pieces.empty()) receivePieces(std::move(pieces));
      if (result == FrameStream::Result::TooLong) break;
    }
  }
  fuzz::settleWorkers();

  // The watch keeps the latest 256 heads.
  if (starts <= 256)
    for (const auto& [head, n] : forUs)
      for (int k = 0; k < n; ++k) FUZZ_CHECK(g_watch->take(head));

  const ControlState panes = mainForm().get("状态条1");
  for (const std::string& p : panes.items) FUZZ_CHECK(fuzz::validUtf8(p));
  FUZZ_CHECK(fuzz::validUtf8(mainForm().state().title));
  for (const char* label : {kIslandQuestionLabel, kIslandBankAnswer, kContestQuestion, kContestAnswer})
    FUZZ_CHECK(fuzz::validUtf8(mainForm().text(label)));
  return 0;
}
