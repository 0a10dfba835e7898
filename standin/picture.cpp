// Small generated PNG pictures for the resource server.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standin/pages.h"

namespace jc::standin {

namespace {
void appendToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}
void noFlush(png_structp) {}

std::uint32_t fnv1a(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}
}  // namespace

namespace {
// Encodes RGB or RGBA rows; kept apart from the pixel maths so nothing it uses lives across
// setjmp.
std::string encodeRgb(const std::vector<png_byte>& pixels, int size, int channels = 3) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, appendToString, noFlush);
  png_set_IHDR(png, info, size, size, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y)
    png_write_row(png, const_cast<png_byte*>(pixels.data()) +
                               static_cast<std::size_t>(y) * size * channels);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}
}  // namespace

std::string makePng(std::string_view seed, int size) {
  const std::uint32_t h = fnv1a(seed);  // picks the colours
  std::vector<png_byte> pixels(static_cast<std::size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y) {
    png_byte* row = pixels.data() + static_cast<std::size_t>(y) * size * 3;
    for (int x = 0; x < size; ++x) {
      std::uint32_t v = h ^ (static_cast<std::uint32_t>(x * 7919 + y * 104729) * 2654435761u);
      row[x * 3] = static_cast<png_byte>((h & 0xFF) ^ (x * 8));
      row[x * 3 + 1] = static_cast<png_byte>(((h >> 8) & 0xFF) ^ (y * 8));
      row[x * 3 + 2] = static_cast<png_byte>(v >> 24);
    }
  }
  return encodeRgb(pixels, size);
}

int avatarLayer(std::string_view path, const Scenario& s) {
  constexpr std::string_view prefix = "/res/avatar/", suffix = "_big.png";
  if (path.size() < prefix.size() + 3 + suffix.size() || path.substr(0, prefix.size()) != prefix ||
      path.substr(path.size() - suffix.size()) != suffix)
    return 0;
  std::string_view rest = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  if (rest.size() < 3 || rest[0] < '1' || rest[0] > '9' || rest[1] != '/') return 0;
  const int layer = rest[0] - '0';
  std::string_view id = rest.substr(2);
  if (id.empty() || id.size() > 9 || id.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  // Only the id the character information gave for this layer has a picture.
  return std::stoul(std::string(id)) == s.avatarIds[layer - 1] ? layer : -1;
}

// Layer L paints column band L and row band L in its colour, the rest is transparent: where
// bands of two layers cross, the upper layer's colour shows, so a composed picture gives away
// the order of every pair.
std::string avatarLayerPng(int layer) {
  if (layer < 1 || layer > 9) return {};
  const std::uint32_t colour = kAvatarLayerColours[layer - 1];
  const int from = kAvatarBand * (layer - 1), to = from + kAvatarBand;
  std::vector<png_byte> pixels(static_cast<std::size_t>(kAvatarSize) * kAvatarSize * 4, 0);
  for (int y = 0; y < kAvatarSize; ++y)
    for (int x = 0; x < kAvatarSize; ++x) {
      if (!(x >= from && x < to) && !(y >= from && y < to)) continue;
      png_byte* px = pixels.data() + (static_cast<std::size_t>(y) * kAvatarSize + x) * 4;
      px[0] = static_cast<png_byte>(colour >> 16);
      px[1] = static_cast<png_byte>(colour >> 8);
      px[2] = static_cast<png_byte>(colour);
      px[3] = 255;
    }
  return encodeRgb(pixels, kAvatarSize, 4);
}

}  // namespace jc::standin
