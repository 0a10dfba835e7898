// The icon cache against the stand-in's resource server, and the PNG to JPEG conversion.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <fstream>

#include "pet_fixture.h"
#include "standin/pages.h"
#include "standin/standin.h"

namespace jc::testing {
namespace {

struct Decoded {
  bool ok = false;
  int width = 0, height = 0, components = 0;
  std::vector<unsigned char> rgb;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

struct DecodeError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

Decoded decodeJpeg(const std::string& bytes) {
  Decoded d;
  jpeg_decompress_struct cinfo{};
  DecodeError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1); };
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    d.ok = false;
    return d;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  d.components = cinfo.num_components;  // in the file: 3 for a colour JPEG
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  d.width = static_cast<int>(cinfo.output_width);
  d.height = static_cast<int>(cinfo.output_height);
  d.rgb.resize(std::size_t(d.width) * std::size_t(d.height) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d.rgb.data() + std::size_t(cinfo.output_scanline) * std::size_t(d.width) * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  d.ok = true;
  return d;
}

// A 40x20 RGBA picture: red left half, blue right half, a transparent 6x6 corner.
std::string twoColourPng() {
  std::vector<unsigned char> px(40 * 20 * 4);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      unsigned char* p = &px[(std::size_t(y) * 40 + std::size_t(x)) * 4];
      const bool left = x < 20;
      p[0] = left ? 220 : 10;
      p[1] = 20;
      p[2] = left ? 10 : 230;
      p[3] = (x < 6 && y < 6) ? 0 : 255;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 40;
  image.height = 20;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

void expectNear(std::array<int, 3> got, std::array<int, 3> want, const char* where) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 40) << where << " channel " << c;
}

TEST(PrepareForDisplay, ColourJpegOfTheRightSize) {
  const std::string generated = standin::makePng("pet-7", 48);
  Decoded d = decodeJpeg(prepareForDisplay(generated));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 48);
  EXPECT_EQ(d.height, 48);
  EXPECT_EQ(d.components, 3);

  const std::string png = twoColourPng();
  ASSERT_FALSE(png.empty());
  d = decodeJpeg(prepareForDisplay(png));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 40);
  EXPECT_EQ(d.height, 20);
  EXPECT_EQ(d.components, 3);
  expectNear(d.at(12, 12), {220, 20, 10}, "left");
  expectNear(d.at(30, 12), {10, 20, 230}, "right");
  expectNear(d.at(1, 1), {255, 255, 255}, "transparent corner");
}

TEST(PrepareForDisplay, NotAPngGivesNothing) {
  const std::string png = standin::makePng("x", 16);
  for (const std::string& bad : {std::string(), std::string("not a picture at all"), png.substr(0, 40),
                                 png.substr(0, 8) + std::string(200, 'x')})
    EXPECT_EQ(prepareForDisplay(bad), "") << bad.size();
}

TEST(PrepareForDisplay, QualityIsPassedToTheEncoder) {
  const std::string png = standin::makePng("busy", 64);
  const std::size_t low = prepareForDisplay(png, 10).size(), high = prepareForDisplay(png, 95).size();
  EXPECT_GT(low, 0u);
  EXPECT_LT(low * 2, high);
}

TEST(ComposeLayers, LaterLayersLieAboveEarlierOnesAndTheLeftEdgeIsCut) {
  // The stand-in's avatar layers each paint a band of their own; where bands cross, the upper
  // layer's colour shows.
  auto layer = [](int n) { return standin::avatarLayerPng(n); };
  const int band = standin::kAvatarBand;
  auto colour = [](int n) {
    const std::uint32_t c = standin::kAvatarLayerColours[n - 1];
    return std::array<int, 3>{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
  };
  // Layer 2's column band crosses layer 1's row band at (band*1.5, band*0.5).
  const int x = band + band / 2, y = band / 2;
  Decoded d = decodeJpeg(composeLayers({layer(1), layer(2)}));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, standin::kAvatarSize);
  expectNear(d.at(x, y), colour(2), "2 above 1");
  d = decodeJpeg(composeLayers({layer(2), layer(1)}));
  ASSERT_TRUE(d.ok);
  expectNear(d.at(x, y), colour(1), "1 above 2");
  // Transparent everywhere else: white.
  expectNear(d.at(standin::kAvatarSize - 2, standin::kAvatarSize - 2), {255, 255, 255}, "uncovered");

  d = decodeJpeg(composeLayers({layer(2), "not a png", layer(1)}, band));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, standin::kAvatarSize - band);
  EXPECT_EQ(d.height, standin::kAvatarSize);
  expectNear(d.at(x - band, y), colour(1), "shifted left");
  EXPECT_EQ(composeLayers({"", "x"}), "");
}

// A picture larger than anything the game serves is refused from its header, before its
// pixels are decoded: alone it shows nothing, among avatar layers it is left out.
TEST(ComposeLayers, OversizedPicturesAreRefusedUndecoded) {
  const std::string huge = standin::makePng("huge", 1100);
  EXPECT_EQ(prepareForDisplay(huge), "");
  EXPECT_EQ(composeLayers({huge}), "");
  const Decoded d = decodeJpeg(composeLayers({standin::avatarLayerPng(1), huge, standin::avatarLayerPng(2)}));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, standin::kAvatarSize);
  EXPECT_EQ(d.height, standin::kAvatarSize);
  EXPECT_NE(prepareForDisplay(standin::makePng("fits", 1024)), "");
}

TEST(IconCacheDir, UnderXdgCacheHome) {
  const QByteArray old = qgetenv("XDG_CACHE_HOME");
  setIconCacheDir("");
  qputenv("XDG_CACHE_HOME", "/tmp/jc-xdg-cache");
  EXPECT_EQ(iconCacheDir(), "/tmp/jc-xdg-cache/jcgj/icons");
  EXPECT_EQ(iconCachePath("007"), "/tmp/jc-xdg-cache/jcgj/icons/007.jpg");
  if (old.isNull())
    qunsetenv("XDG_CACHE_HOME");
  else
    qputenv("XDG_CACHE_HOME", old);
}

class IconCache : public PetTest {
 protected:
  void SetUp() override {
    PetTest::SetUp();
    ASSERT_TRUE(server.start());
    runtime().config.resources = server.baseUrl(server.ports().res);
  }
  void TearDown() override {
    server.stop();
    PetTest::TearDown();
  }
  int downloads(const std::string& number) {
    int n = 0;
    for (const auto& e : server.events())
      if (e.kind == standin::Event::Kind::Http && e.target == "/res/combat/icons/" + number + "-.png") ++n;
    return n;
  }
  std::string file(const std::string& number) {
    std::ifstream in(cacheDir / (number + ".jpg"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void writeFile(const std::string& number, const std::string& bytes) {
    std::filesystem::create_directories(cacheDir);
    std::ofstream(cacheDir / (number + ".jpg"), std::ios::binary) << bytes;
  }
  standin::StandIn server;
};

TEST_F(IconCache, DownloadsOnceThenReadsTheCache) {
  const std::string icon = fetchIcon("007");  // the cache folder does not exist yet
  EXPECT_EQ(icon, standin::makePng("/res/combat/icons/007-.png"));
  EXPECT_EQ(file("007"), icon);
  EXPECT_EQ(fetchIcon("007"), icon);
  EXPECT_EQ(downloads("007"), 1);
}

TEST_F(IconCache, AFileUnder100BytesIsFetchedAgain) {
  writeFile("012", std::string(99, 'x'));
  writeFile("042", std::string(100, 'y'));
  const std::string fresh = fetchIcon("012");
  EXPECT_EQ(downloads("012"), 1);
  EXPECT_EQ(fresh, standin::makePng("/res/combat/icons/012-.png"));
  EXPECT_EQ(file("012"), fresh);
  // 100 bytes are used as they are, whatever they hold.
  EXPECT_EQ(fetchIcon("042"), std::string(100, 'y'));
  EXPECT_EQ(downloads("042"), 0);
}

// Two writers of one cache file at once (two programs, say): each writes a file of its own
// and renames it over the old, so a reader finds the whole icon or none, never a torn one.
TEST_F(IconCache, TwoWritersNeverLeaveATornFile) {
  const std::string icon = standin::makePng("/res/combat/icons/077-.png");
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      const std::string f = file("077");
      if (f.empty()) continue;
      ++reads;
      if (f != icon) ++torn;
    }
  });
  auto writer = [&] {
    for (int i = 0; i < 40; ++i) {
      std::error_code ec;
      std::filesystem::remove(cacheDir / "077.jpg", ec);  // forces a download and a write
      EXPECT_EQ(fetchIcon("077"), icon);
    }
  };
  std::thread a(writer), b(writer);
  a.join();
  b.join();
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_GT(reads.load(), 0);
}

TEST_F(IconCache, FailuresLeaveNoIconAndNoFile) {
  // Only digits name a cache file or a download.
  for (const char* number : {"", "../x", "7a", "12345678901"}) {
    EXPECT_EQ(fetchIcon(number), "") << number;
    EXPECT_EQ(iconCachePath(number), "") << number;
  }
  EXPECT_TRUE(server.events().empty());

  runtime().config.resources = "http://127.0.0.1:1";  // nothing listens
  EXPECT_EQ(fetchIcon("099"), "");
  EXPECT_FALSE(std::filesystem::exists(cacheDir / "099.jpg"));
}

TEST_F(IconCache, ResourcePicturesByPathWithoutTheCache) {
  const std::string jpeg = fetchResourcePicture("/res/item/12.png?v=3");
  EXPECT_EQ(jpeg, prepareForDisplay(standin::makePng("/res/item/12.png")));
  ASSERT_FALSE(server.events().empty());
  EXPECT_EQ(server.events().back().target, "/res/item/12.png?v=3");
  EXPECT_FALSE(std::filesystem::exists(cacheDir));
  const std::size_t seen = server.events().size();
  // Only a path: a full address from a reply must not choose the host.
  for (const char* bad : {"", "res/item/1.png", "http://example.com/x.png", "@evil/x.png"})
    EXPECT_EQ(fetchResourcePicture(bad), "") << bad;
  EXPECT_EQ(server.events().size(), seen);
  EXPECT_EQ(fetchResourcePicture("/res/item/missing.txt"), "");  // 404 page, no PNG
}

}  // namespace
}  // namespace jc::testing
