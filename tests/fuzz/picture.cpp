// Downloaded pictures: any bytes give either nothing or a JPEG of the PNG's own size.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>  // needs size_t and FILE first

#include "support.h"
#include "views/icons.h"

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Width and height from a JPEG's header; false when libjpeg cannot read it.
bool jpegSize(const std::string& jpeg, unsigned* width, unsigned* height) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  *width = cinfo.image_width;
  *height = cinfo.image_height;
  const bool colour = cinfo.num_components == 3;
  jpeg_destroy_decompress(&cinfo);
  return colour;
}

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
