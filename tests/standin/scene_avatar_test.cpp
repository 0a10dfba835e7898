// Scene lists, avatar layer pictures and the stand-in program's standard-input commands.
#include <gtest/gtest.h>
#include <httplib.h>
#include <png.h>

#include <array>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/frames.h"
#include "standin/commands.h"
#include "standin/game_client.h"
#include "standin/pages.h"
#include "standin/standin.h"

namespace jc::standin {
namespace {

using namespace std::chrono_literals;
using testing::GameClient;

// Turns the scenario's numeric uin into the field form that frames carry. The 22-byte push in the
// command test shows this field is 8 hex digits long.
std::string uinHexOf(const Scenario& s) { return jc::uinField(std::to_string(s.uin)); }

// The monsters of a received text, read the way the scene handler reads them: the text is cut
// in front of "9527F07", the list starts 34 digits after the scene marker, the count is its
// 14th digit and entry i is 4 digits at 19 + 14 (i - 1). Empty when the marker is missing.
std::vector<std::string> sceneList(std::string text, const std::string& uinHex, bool* found = nullptr) {
  // The text is taken by value, so this cut leaves the caller's string alone. It also drops the
  // two digits just before "9527F07". A marker found at position 0 or 1 empties the text.
  if (std::size_t cut = text.find("9527F07"); cut != std::string::npos) text.resize(cut >= 2 ? cut - 2 : 0);
  // The scene marker is the 16-digit header, then the player's uin, then eleven zeros. Because the
  // search runs on the cut text, a marker lying after "9527F07" is never found.
  const std::size_t q = text.find(std::string("95270000000F0004") + uinHex + "00000000000");
  if (found) *found = q != std::string::npos;
  if (q == std::string::npos) return {};
  // Everything from the list's start is kept, up to 999 digits, so the count and the entries can
  // be read at fixed offsets into s.
  const std::string s = text.substr(q + 34, 999);
  // The count is a single hex digit, so it ranges from 0 to 15. A "2" here means two entries, read
  // at offsets 18 and 32.
  const int n = std::stoi(s.substr(13, 1), nullptr, 16);
  std::vector<std::string> out;
  // With zero-based i, entry 0 starts at 18, entry 1 at 32 and entry 14 at 214. This matches the
  // one-based 19 + 14 (i - 1) above.
  for (int i = 0; i < n; ++i) out.push_back(s.substr(18 + 14 * static_cast<std::size_t>(i), 4));
  return out;
}

struct Player {
  explicit Player(Scenario s) : standIn(std::move(s)) {
    EXPECT_TRUE(standIn.start());
    client = std::make_unique<GameClient>(standIn.ports().game);
    EXPECT_TRUE(client->logIn(standIn.scenario()));
    EXPECT_EQ(jc::shortCode(client->readFrame()), jc::rx::kLoginReply);
    uinHex = uinHexOf(standIn.scenario());
  }
  StandIn standIn;
  std::unique_ptr<GameClient> client;
  std::string uinHex;
};

// ---- scene list on arrival ----------------------------------------------------------------

struct ArrivalCase {
  // Used as the case's printed name and as the suffix of the test name.
  const char* label;
  int map;
  bool scene;  // a scene frame follows the map change
  // The expected four-digit hex ids, in list order. They are not looked at when scene is false.
  std::vector<std::string> monsters;
};
// Makes gtest print the label in failure messages instead of the struct's bytes.
void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.label; }

class SceneOnArrival : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(SceneOnArrival, FollowsTheMapChangeOfAListedMap) {
  const ArrivalCase& c = GetParam();
  Scenario s;
  // A 1 ms gap keeps the map-change and scene replies from waiting long on the reply schedule.
  s.frameGapMs = 1;
  // Map 777 is both refused and listed with a monster. The refusedMap case therefore shows that
  // refusal wins over the list.
  s.refusedMaps = {777};
  s.sceneMonsters[300] = {};  // listed without monsters
  s.sceneMonsters[777] = {{7}};
  std::vector<SceneMonster> crowd;
  // Twenty monsters with ids 16, 32, ... 320 (hex 0010 to 0140), more than one count digit can
  // state.
  for (std::uint16_t n = 1; n <= 20; ++n) crowd.push_back({static_cast<std::uint16_t>(n * 16), 1, 0, 0});
  s.sceneMonsters[400] = crowd;
  Player player(s);
  // The same map number goes into the frame and into teleportVariant. Every case, including the
  // refused and unlisted maps, expects the map-change reply first.
  ASSERT_TRUE(player.client->sendHex(jc::teleportFrame(player.uinHex, "0090", c.map, jc::teleportVariant(c.map))));
  EXPECT_EQ(jc::shortCode(player.client->readFrame()), jc::rx::kMapChange);
  // Where no scene is expected, the wait is cut to 200 ms. The test then expects an empty string,
  // meaning no frame arrived in that time.
  const std::string next = player.client->readFrame(c.scene ? 2s : 200ms);
  if (!c.scene) {
    EXPECT_EQ(next, "");
    return;
  }
  bool found = false;
  EXPECT_EQ(sceneList(next, player.uinHex, &found), c.monsters);
  EXPECT_TRUE(found) << next;
  // The map number also sits in the scene frame as four hex digits from position 49. Map 144 gives
  // "0090", 26 gives "001A" and 400 gives "0190".
  EXPECT_EQ(jc::hexField(next, 49, 4), jc::padZeros(jc::convertRadix(std::to_string(c.map), 10, 16), 4));
  // The length field counts body bytes at two hex digits each; adding the 40-digit header must
  // give the whole frame. For example, a 10-byte body makes a 60-digit frame.
  EXPECT_EQ(testing::decimalAt(next, 33, 8) * 2 + 40, static_cast<long long>(next.size()));
}

// The first fifteen of the crowd's ids as the scene list shows them: 16 to 240 in steps of 16, so
// "0010" to "00F0".
std::vector<std::string> first15Of400() {
  std::vector<std::string> out;
  for (int n = 1; n <= 15; ++n) out.push_back(jc::padZeros(jc::convertRadix(std::to_string(n * 16), 10, 16), 4));
  return out;
}

// Each case is named by its label, so the labels must stay unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneOnArrival,
    ::testing::Values(ArrivalCase{"map144", 144, true, {"0007", "000C", "00F2"}},
                      ArrivalCase{"map26", 26, true, {"002A", "0065"}},
                      ArrivalCase{"listedEmpty", 300, true, {}},
                      // The client reads one count digit: at most 15 monsters go out.
                      ArrivalCase{"crowdCutTo15", 400, true, first15Of400()},
                      ArrivalCase{"unlistedMap", 5000, false, {}},
                      ArrivalCase{"refusedMap", 777, false, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- scene list on command ------------------------------------------------------------------

TEST(SceneOnCommand, SceneThenTheF07FrameForEachConnectionsMapOrTheNamedOne) {
  Scenario s;
  s.delivery = Delivery::Merged;  // both frames in one chunk, as the handler's cut expects
  s.mergeWindowMs = 50;
  Player player(s);
  struct Step {
    std::uint16_t map;
    std::vector<std::string> monsters;
  };
  // Map 0 names no map, so each connection's own map is used; the freshly logged-in player gets
  // the list expected for map 144 above. Map 5000 is unlisted, yet on command it still yields a
  // scene frame, with an empty list.
  for (const Step& step : {Step{0, {"0007", "000C", "00F2"}}, Step{26, {"002A", "0065"}}, Step{5000, {}}}) {
    player.standIn.pushScene(step.map);
    // Each push is read as two frames: the scene frame first, then the F07 frame.
    std::string chunk = player.client->readFrame();
    const std::string rest = player.client->readFrame();
    EXPECT_EQ(chunk.substr(0, 16), "95270000000F0004");
    EXPECT_EQ(rest.substr(0, 16), "95270000000F0007");
    EXPECT_NE(rest.find("9527F07"), std::string::npos);
    // The list is read from both frames joined. That way sceneList's cut at "9527F07" falls inside
    // the second frame, and the scene list ahead of it survives.
    EXPECT_EQ(sceneList(chunk + rest, player.uinHex), step.monsters) << "map " << step.map;
  }
}

// ---- avatar layers ---------------------------------------------------------------------------

// RGBA pixels of a PNG, empty when it does not decode.
std::vector<png_byte> rgba(const std::string& file, int* size) {
  // The png_image must start zeroed and have its version set before the simplified libpng read can
  // begin.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  // The output format must be set before PNG_IMAGE_SIZE, which sizes the buffer from it at four
  // bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> out(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, so pixel p of the image starts at byte 4 * p.
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  *size = static_cast<int>(image.width);
  return out;
}

TEST(Avatar, LayersComposedInTheWindowsOrderShowThatOrder) {
  StandIn standIn;
  ASSERT_TRUE(standIn.start());
  // The avatar layer pictures are served on the resource port.
  httplib::Client res("127.0.0.1", standIn.ports().res);
  const Scenario s = standIn.scenario();
  std::array<std::vector<png_byte>, 9> layers;
  // Layers are numbered 1 to 9 in the path but index avatarIds from 0, so layer 3 uses
  // avatarIds[2].
  for (int layer = 1; layer <= 9; ++layer) {
    const std::string path = "/res/avatar/" + std::to_string(layer) + "/" +
                             std::to_string(s.avatarIds[layer - 1]) + "_big.png";
    auto reply = res.Get(path);
    ASSERT_TRUE(reply) << path;
    ASSERT_EQ(reply->status, 200) << path;
    EXPECT_EQ(reply->get_header_value("Content-Type"), "image/png");
    int size = 0;
    layers[layer - 1] = rgba(reply->body, &size);
    // Only the width is compared, yet the compositing below reads kAvatarSize * kAvatarSize pixels
    // from each layer.
    ASSERT_EQ(size, kAvatarSize) << path;
  }
  // Drawn bottom to top: 9, 8, 1 ... 7.
  const int order[] = {9, 8, 1, 2, 3, 4, 5, 6, 7};
  // Holds packed 0xRRGGBB values, starting at 0 where no layer is opaque.
  std::vector<std::uint32_t> picture(kAvatarSize * kAvatarSize, 0);
  for (int layer : order)
    for (int p = 0; p < kAvatarSize * kAvatarSize; ++p) {
      const png_byte* px = layers[layer - 1].data() + 4 * p;
      // Any non-zero alpha counts as opaque: a layer drawn later fully replaces what lies below,
      // with no blending.
      if (px[3]) picture[p] = (std::uint32_t(px[0]) << 16) | (std::uint32_t(px[1]) << 8) | px[2];
    }
  // A layer's position in order, from 0 for layer 9 up to 8 for layer 7. A higher rank is drawn
  // later and so lies on top.
  auto rank = [&](int layer) { return std::find(std::begin(order), std::end(order), layer) - std::begin(order); };
  // Where the bands of layers a and b cross, the upper one shows.
  for (int a = 1; a <= 9; ++a)
    for (int b = 1; b <= 9; ++b) {
      // This pixel lies one step inside the start of band a across and band b down, where the
      // upper of those two layers must show.
      const int x = kAvatarBand * (a - 1) + 1, y = kAvatarBand * (b - 1) + 1;
      // For a = 1 and b = 9, rank 2 beats rank 0, so layer 1's colour is expected. When a == b,
      // the layer itself shows.
      const int top = rank(a) > rank(b) ? a : b;
      EXPECT_EQ(picture[y * kAvatarSize + x], kAvatarLayerColours[top - 1]) << "column " << a << " row " << b;
    }
}

TEST(Avatar, OnlyTheCharactersIdsHaveLayerPictures) {
  StandIn standIn;
  ASSERT_TRUE(standIn.start());
  httplib::Client res("127.0.0.1", standIn.ports().res);
  struct Case {
    std::string path;
    int status;
  };
  // The first two layers' ids from the scenario. Each one is served only under its own layer
  // number.
  const std::string id1 = std::to_string(standIn.scenario().avatarIds[0]);
  const std::string id2 = std::to_string(standIn.scenario().avatarIds[1]);
  for (const Case& c : {Case{"/res/avatar/1/" + id1 + "_big.png", 200},
                        Case{"/res/avatar/2/" + id1 + "_big.png", 404},  // layer 1's id on layer 2
                        Case{"/res/avatar/1/" + id2 + "_big.png", 404},
                        Case{"/res/avatar/1/" + id1 + ".png", 200}}) {  // not a layer: a plain picture
    // Each request must get an answer at all before its status is compared.
    auto reply = res.Get(c.path);
    ASSERT_TRUE(reply) << c.path;
    EXPECT_EQ(reply->status, c.status) << c.path;
  }
}

// ---- standard-input commands ------------------------------------------------------------------

TEST(Commands, PushSceneCloseQuitAndRefusals) {
  Scenario s;
  s.frameGapMs = 1;
  Player player(s);
  struct Case {
    const char* line;
    const char* reply;
    bool quit;
  };
  // 16 + 8 + 16 + 4 hex digits make 44 digits, the 22 bytes the reply reports. The length field
  // 00000002 matches the two body bytes ABCD.
  const std::string pushed = "95270000000B0004" + player.uinHex + "0000000000000002" "ABCD";
  for (const Case& c : {Case{"push 95270000000b0004", "pushed 8 bytes", false},
                        Case{"push ABC", "push wants an even number of hex digits", false},
                        Case{"push 95 27", "push wants hex digits", false},
                        Case{"push", "push wants an even number of hex digits", false},
                        Case{"scene 0", "scene wants a map number from 1 to 65535", false},
                        Case{"scene 70000", "scene wants a map number from 1 to 65535", false},
                        Case{"scene x", "scene wants a map number from 1 to 65535", false},
                        Case{"bogus", "unknown command: bogus (close, quit, push HEX (a frame to every logged-in connection), scene [MAP], island-signup, contest-announce)", false},
                        Case{"  quit \r", "", true}}) {
    const CommandResult r = runCommand(player.standIn, c.line);
    EXPECT_EQ(r.reply, c.reply) << c.line;
    EXPECT_EQ(r.quit, c.quit) << c.line;
  }
  // The accepted push went out as it was, upper case.
  EXPECT_EQ(jc::bytesToHex(player.client->readChunk()), "95270000000B0004");

  EXPECT_EQ(runCommand(player.standIn, "push " + pushed).reply, "pushed 22 bytes");
  EXPECT_EQ(player.client->readFrame(), pushed);
  // A named scene is followed by the F07 frame, which is read here as a separate frame.
  EXPECT_EQ(runCommand(player.standIn, "scene 26").reply, "sent the scene of map 26");
  const std::string scene = player.client->readFrame();
  EXPECT_EQ(sceneList(scene, player.uinHex), (std::vector<std::string>{"002A", "0065"}));
  EXPECT_EQ(player.client->readFrame().substr(0, 16), "95270000000F0007");
  // Without a map, the scene goes out per connection, and this player's map gives the same list as
  // map 144 did on arrival.
  EXPECT_EQ(runCommand(player.standIn, "scene").reply, "sent the scene of each map");
  EXPECT_EQ(sceneList(player.client->readFrame(), player.uinHex), (std::vector<std::string>{"0007", "000C", "00F2"}));
  EXPECT_EQ(player.client->readFrame().substr(0, 16), "95270000000F0007");
  // The quizzes' announcements, as the client's dispatcher recognises them.
  EXPECT_EQ(runCommand(player.standIn, "contest-announce").reply, "pushed the contest announcement");
  EXPECT_EQ(jc::commandOf(player.client->readFrame()), std::string(jc::rx::kContestAnnounce));
  EXPECT_EQ(runCommand(player.standIn, "island-signup").reply, "pushed the island sign-up announcement");
  const std::string signUp = player.client->readFrame();
  EXPECT_NE(signUp.find(jc::rx::kIslandSignUp), std::string::npos);
  // The island frame must begin with the announcement head carrying this player's uin, with the
  // sign-up code somewhere after it.
  EXPECT_EQ(signUp.find(jc::headWithUin(jc::rx::kIslandAnnounce, player.uinHex)), 0u);
  EXPECT_EQ(runCommand(player.standIn, "close").reply, "closed every game connection");
  // The close command ends the connection from the server side, which the client sees as the peer
  // closing.
  EXPECT_TRUE(player.client->closedByPeer());
}

// The program reads the same commands on its standard input and answers each on its output.
TEST(Commands, TheProgramTakesThemOnStandardInput) {
  // mkstemp replaces the XXXXXX in place, so out becomes the unique name used by both the
  // redirection and the clean-up.
  char out[] = "/tmp/standin-commands-XXXXXX";
  const int fd = ::mkstemp(out);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string exe = JC_STANDIN_PROGRAM;
  // Mode "w" joins the pipe to the program's standard input, while its standard output goes to the
  // file.
  FILE* p = ::popen((exe + " --exit-after 60 > " + out).c_str(), "w");
  ASSERT_NE(p, nullptr);
  std::fputs("push 00\nscene 26\nquit\n", p);
  // A zero status means the shell, and with it the program, exited with code 0.
  EXPECT_EQ(::pclose(p), 0);  // returns once the program has stopped on "quit"
  std::ifstream f(out);
  // The whole output is read before the file is removed. Only the presence of each line is
  // checked, not their order.
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(out);
  // "push 00" is one byte, hence "pushed 1 bytes"; the last line is printed when the program stops
  // on quit.
  for (const char* line : {"pushed 1 bytes\n", "sent the scene of map 26\n", "standin stopped\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

}  // namespace
}  // namespace jc::standin
