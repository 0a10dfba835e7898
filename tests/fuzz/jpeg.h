#pragma once
// Reading back the JPEG headers the picture pipeline writes, for the targets that check sizes.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

#include <jpeglib.h>  // needs size_t and FILE first

namespace jc::fuzz {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Width and height from a colour JPEG's header; false when libjpeg cannot read it or it is
// not in colour.
inline bool jpegSize(const std::string& jpeg, unsigned* width, unsigned* height) {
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

}  // namespace jc::fuzz
