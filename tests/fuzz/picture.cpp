// Downloaded pictures: any bytes give either nothing or a JPEG of the PNG's own size.
#include "jpeg.h"
#include "support.h"
#include "views/icons.h"

namespace {

using jc::fuzz::jpegSize;

unsigned be32(std::string_view s, std::size_t at) {
  unsigned v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view png(reinterpret_cast<const char*>(data), size);
  const std::string jpeg = jc::prepareForDisplay(png);
  if (jpeg.empty()) return 0;
  FUZZ_CHECK(png.size() >= 24);  // signature and IHDR
  FUZZ_CHECK(jpeg.size() >= 4 && jpeg.compare(0, 2, "\xFF\xD8") == 0 &&
             jpeg.compare(jpeg.size() - 2, 2, "\xFF\xD9") == 0);
  unsigned w = 0, h = 0;
  FUZZ_CHECK(jpegSize(jpeg, &w, &h));
  FUZZ_CHECK(w == be32(png, 16) && h == be32(png, 20));
  return 0;
}
