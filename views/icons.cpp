#include "views/icons.h"

#include <jpeglib.h>
#include <png.h>

#include <QStandardPaths>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "session/web.h"
#include "shell/runtime.h"

namespace jc {

namespace {

std::mutex g_dirMutex;
std::string g_dirOverride;

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1A\n", 8};
// Icons, avatar layers and resource pictures are small; anything larger is not what the game
// serves and is refused from its header, before it is decoded (a 4096² layer takes 64 MB).
constexpr std::uint32_t kMaxSide = 1024;
constexpr std::size_t kMaxFile = 16u << 20;

std::string readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string data;
  char buf[8192];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    data.append(buf, static_cast<std::size_t>(in.gcount()));
    if (data.size() > kMaxFile) return {};
  }
  return data;
}

// Written under a unique name and renamed, so a reader never sees half a file.
void writeCacheFile(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  const std::filesystem::path target(path);
  std::filesystem::create_directories(target.parent_path(), ec);
  std::string tmpl = path + ".XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = ::close(fd) == 0 && done == bytes.size();
  if (!ok || std::rename(tmpl.c_str(), path.c_str()) != 0) ::unlink(tmpl.c_str());
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// RGB rows to JPEG bytes. Only C objects live between setjmp and longjmp.
std::string encodeJpeg(const unsigned char* rgb, std::uint32_t width, std::uint32_t height,
                       int quality) {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = std::size_t(width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(rgb + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string result(reinterpret_cast<const char*>(out), outSize);
  std::free(out);
  return result;
}

}  // namespace

bool isResourceId(std::string_view id) {
  return !id.empty() && id.size() <= 10 &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string iconCacheDir() {
  {
    std::lock_guard lock(g_dirMutex);
    if (!g_dirOverride.empty()) return g_dirOverride;
  }
  // Honours XDG_CACHE_HOME, else ~/.cache.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (base.isEmpty()) return {};
  return base.toStdString() + "/jcgj/icons";
}

void setIconCacheDir(const std::string& dir) {
  std::lock_guard lock(g_dirMutex);
  g_dirOverride = dir;
}

std::string iconCachePath(std::string_view number) {
  if (!isResourceId(number)) return {};
  const std::string dir = iconCacheDir();
  if (dir.empty()) return {};
  return dir + "/" + std::string(number) + ".jpg";
}

std::string fetchIcon(std::string_view number) { return fetchIcon(number, runtime().config.resources); }

std::string fetchIcon(std::string_view number, const std::string& resources) {
  if (!isResourceId(number)) return {};
  const std::string path = iconCachePath(number);
  if (!path.empty()) {
    std::string cached = readSmallFile(path);
    if (cached.size() >= kMinCachedIcon) return cached;
  }
  std::string bytes = webRequest(resources + "/res/combat/icons/" + std::string(number) + "-.png");
  // An error page is no icon and must not stick in the cache.
  if (bytes.compare(0, kPngSignature.size(), kPngSignature) != 0) return {};
  if (!path.empty()) writeCacheFile(path, bytes);
  return bytes;
}

std::string prepareForDisplay(std::string_view png, int quality) {
  if (png.size() < kPngSignature.size() || png.compare(0, kPngSignature.size(), kPngSignature) != 0)
    return {};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  return encodeJpeg(rgb.data(), image.width, image.height, quality);
}

std::string composeLayers(const std::vector<std::string>& pngs, int cropLeft, int quality) {
  // A first pass finds the layers that decode and the canvas they need; the second draws them
  // one at a time, so at most one decoded layer is held (each decoded twice: they are small).
  std::vector<unsigned char> rgba;
  auto decode = [&rgba](const std::string& png, std::uint32_t* w, std::uint32_t* h) {
    if (png.size() < kPngSignature.size() || png.compare(0, kPngSignature.size(), kPngSignature) != 0)
      return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
      png_image_free(&image);
      return false;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
      png_image_free(&image);
      return false;
    }
    *w = image.width;
    *h = image.height;
    return true;
  };
  std::uint32_t width = 0, height = 0;
  std::vector<bool> usable(pngs.size(), false);
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    std::uint32_t w = 0, h = 0;
    if (!decode(pngs[i], &w, &h)) continue;
    usable[i] = true;
    width = std::max(width, w);
    height = std::max(height, h);
  }
  if (width == 0) return {};
  std::vector<unsigned char> rgb(std::size_t(width) * height * 3, 255);
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    std::uint32_t lw = 0, lh = 0;
    if (!usable[i] || !decode(pngs[i], &lw, &lh)) continue;
    for (std::uint32_t y = 0; y < lh; ++y)
      for (std::uint32_t x = 0; x < lw; ++x) {
        const unsigned char* src = &rgba[(std::size_t(y) * lw + x) * 4];
        unsigned char* dst = &rgb[(std::size_t(y) * width + x) * 3];
        const unsigned a = src[3];
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<unsigned char>((src[c] * a + dst[c] * (255 - a) + 127) / 255);
      }
  }
  const std::uint32_t cut = cropLeft > 0 ? std::min<std::uint32_t>(std::uint32_t(cropLeft), width - 1) : 0;
  if (cut > 0) {
    const std::uint32_t kept = width - cut;
    for (std::uint32_t y = 0; y < height; ++y)
      std::memmove(&rgb[std::size_t(y) * kept * 3], &rgb[(std::size_t(y) * width + cut) * 3], std::size_t(kept) * 3);
    width = kept;
  }
  return encodeJpeg(rgb.data(), width, height, quality);
}

std::string fetchResourcePicture(std::string_view pathAndQuery, int quality) {
  return fetchResourcePicture(pathAndQuery, runtime().config.resources, quality);
}

std::string fetchResourcePicture(std::string_view pathAndQuery, const std::string& resources,
                                 int quality) {
  // Only a path on the resource server: a full address from a reply must not pick the host.
  if (pathAndQuery.empty() || pathAndQuery.front() != '/') return {};
  return prepareForDisplay(webRequest(resources + std::string(pathAndQuery)), quality);
}

}  // namespace jc
