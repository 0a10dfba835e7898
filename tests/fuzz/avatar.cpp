// The avatar compositor: layers of any bytes drawn one above the other and cut at the left,
// alone and through the avatar loader, which takes its nine layers from the resource server by
// the session's ids. A picture comes out exactly when some layer is one, as large as the
// largest layer less the cut; the loader shows what the compositor makes of its layers in
// draw order and asks only for plain-number ids.
#include <algorithm>

#include "app/features.h"
#include "jpeg.h"
#include "program.h"
#include "support.h"
#include "views/avatar.h"
#include "views/icons.h"

namespace {

using namespace jc;

constexpr std::array<int, 9> kDrawOrder{9, 8, 1, 2, 3, 4, 5, 6, 7};
constexpr int kCut = 30;  // the animation box sits this far left of its frame

// Up to nine layers, each a two-byte length and its bytes.
std::vector<std::string> layersOf(fuzz::Input& in) {
  std::vector<std::string> layers;
  while (!in.empty() && layers.size() < 9) {
    const std::size_t n = std::size_t(in.byte()) << 8 | in.byte();
    layers.emplace_back(in.take(n));
  }
  return layers;
}

// What composing `layers` must give: nothing without a picture among them, else a colour JPEG
// as large as the largest less the cut (one column kept at least).
void checkComposed(const std::string& jpeg, const std::vector<std::string>& layers, int cut) {
  unsigned width = 0, height = 0;
  for (const std::string& layer : layers) {
    unsigned w = 0, h = 0;
    const std::string alone = prepareForDisplay(layer);
    if (alone.empty()) continue;
    FUZZ_CHECK(fuzz::jpegSize(alone, &w, &h));
    width = std::max(width, w);
    height = std::max(height, h);
  }
  if (width == 0) {
    FUZZ_CHECK(jpeg.empty());
    return;
  }
  unsigned w = 0, h = 0;
  FUZZ_CHECK(fuzz::jpegSize(jpeg, &w, &h));
  const unsigned kept = cut > 0 ? width - std::min(unsigned(cut), width - 1) : width;
  FUZZ_CHECK(w == kept && h == height);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startProgram();
  declareFeatures(runtime(), true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.byte();
  const int cut = int(static_cast<std::int8_t>(in.byte()));
  const int quality = in.byte() % 101;
  const std::vector<std::string> layers = layersOf(in);

  if (!(mode & 1)) {
    checkComposed(composeLayers(layers, cut, quality), layers, cut);
    return 0;
  }

  // The loader: layer i by the session's id for it, answered with the input's layers in turn;
  // an id that is no plain number asks for nothing and has no layer.
  fuzz::logIn();
  sessionState().map.set({"0090", "144", "大剧院"});
  std::array<std::string, 9> ids;
  for (std::size_t i = 0; i < 9; ++i) ids[i] = mode >> 1 & (1u << (i % 7)) ? "a" + std::to_string(i) : std::to_string(100 + i);
  sessionState().session.update([&](Session& s) { s.avatarIds = ids; });
  fuzz::webReplies().serve(layers);
  loadAvatar();

  std::array<std::string, 9> byLayer;
  std::size_t next = 0;
  for (std::size_t i = 0; i < 9; ++i)
    if (isResourceId(ids[i]) && next < layers.size()) byLayer[i] = layers[next++];
  std::vector<std::string> drawn;
  for (int layer : kDrawOrder) drawn.push_back(byLayer[std::size_t(layer - 1)]);
  const std::string shown = mainForm().get(kAvatarBox).picture;
  FUZZ_CHECK(shown == composeLayers(drawn, kCut));
  for (const std::string& url : fuzz::webReplies().asked())
    if (url.find("/res/avatar/") != std::string::npos) {
      const std::string id = url.substr(url.rfind('/') + 1);
      FUZZ_CHECK(isResourceId(id.substr(0, id.find("_big.png"))));
    }
  return 0;
}
