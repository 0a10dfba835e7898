// The packet file as a user loads it: any bytes on disk through the 载入封包 button (GBK to
// text, the parser, the list filled in doubling chunks), then saved again through 保存封包.
// The list holds exactly the parsed rows, each one line with its label and the player's uin in
// its frame, wait rows read as the sender reads them, and the saved file is the list's text.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/features.h"
#include "core/frames.h"
#include "core/packet_text.h"
#include "core/text.h"
#include "program.h"
#include "support.h"
#include "workbench/packet_list.h"
#include "workbench/reply_wait.h"

namespace {

using namespace jc;

const std::string& filePath() {
  static const std::string path = fuzz::scratchDir() + "/WPE封包.ini";
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool singleLine(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  declareFeatures(runtime(), true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.byte();
  const std::string_view bytes = in.rest();

  if (mode & 1)
    fuzz::logIn();
  else
    sessionState().session.update([](Session& s) { s = Session{}; });
  RecordingDesktop& desk = fuzz::freshDesktop();
  // What an earlier input left: a list that must survive a refused load.
  packets::clear();
  packets::append({{"95270000000B006900BC614E0000000000000000", "", "600"}});
  mainForm().setText("封包内的QQ", "封包内QQ：待读取");

  {
    std::ofstream out(filePath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  desk.queueFileName(filePath());
  runtime().events.dispatch({kMainForm, "载入封包", EventKind::Click});

  const std::string text = gbkToUtf8(bytes);
  if (!(mode & 1) || text.empty()) {
    // Refused: the list as it was.
    FUZZ_CHECK(packets::count() == 1 && packets::text(0).starts_with("95270000000B0069"));
    FUZZ_CHECK(mode & 1 ? fuzz::status() == "载入封包失败,封包内容为空,原列表未改动" : desk.boxes().size() == 1);
    return 0;
  }

  std::string fileUin;
  const std::vector<PacketRow> rows = parsePacketFile(text, fuzz::kUinHex, &fileUin);
  FUZZ_CHECK(fuzz::status() == "恭喜你！成功载入封包");
  FUZZ_CHECK(packets::count() == int(rows.size()));
  FUZZ_CHECK(mainForm().text("封包数量").ends_with(std::to_string(rows.size())));
  if (!fileUin.empty()) FUZZ_CHECK(mainForm().text("封包内的QQ") == "封包内QQ：" + fileUin);
  for (int i = 0; i < packets::count(); ++i) {
    const PacketRow row = packets::row(i);
    FUZZ_CHECK(row == rows[std::size_t(i)]);
    FUZZ_CHECK(singleLine(row.text) && singleLine(row.interval) && fuzz::validUtf8(row.text));
    FUZZ_CHECK(row.type == classifyPacket(row.text));
    // A frame's uin field is the player's own.
    if (row.text.starts_with("9527") && row.text.size() >= 24 && isHexField(row.text.substr(16, 8), 8))
      FUZZ_CHECK(row.text.substr(16, 8) == fuzz::kUinHex);
    if (const auto wait = parseWaitRow(row.text)) FUZZ_CHECK(wait->head.size() == 16 && fuzz::upperHex(wait->head));
  }

  if (mode & 2) {
    // Saved through the dialog, the file is the list's text.
    std::filesystem::remove(filePath());
    desk.queueFileName(filePath());
    runtime().events.dispatch({kMainForm, "保存封包", EventKind::Click});
    FUZZ_CHECK(fuzz::status() == "恭喜你！保存封包成功");
    FUZZ_CHECK(readFile(filePath()) == utf8ToGbkBytes(packetFileText(rows)));
  }
  return 0;
}
