// The avatar loader against the stand-in's resource server: the nine layers drawn in their
// order, then the move to map 144 and the backpack request.
#include <gtest/gtest.h>

#include "pet_fixture.h"
#include "session/chat_teleport.h"
#include "standin/pages.h"
#include "standin/standin.h"
#include "views/avatar.h"

namespace jc::testing {
namespace {

class AvatarTest : public PetTest {
 protected:
  void SetUp() override {
    PetTest::SetUp();
    mainForm().declare({{"人物信息", Kind::Group, "", "人物信息"}});
    installAvatar(runtime());
    ASSERT_TRUE(server.start());
    runtime().config.resources = server.baseUrl(server.ports().res);
    clock().setVirtual();
    // 001A is the map the teleport frame is expected to leave from.
    sessionState().map.update([](MapPosition& m) { m.mapHex = "001A"; });
    sessionState().session.update([this](Session& s) {
      // The ids are stored as decimal strings, which is the form avatarLayerPath is given when the
      // expected download paths are built.
      for (std::size_t i = 0; i < 9; ++i) s.avatarIds[i] = std::to_string(server.scenario().avatarIds[i]);
      s.avatarLoaded = 1;
    });
  }
  void TearDown() override {
    server.stop();
    PetTest::TearDown();
  }
  // Keeps only HTTP targets and in arrival order, so a comparison checks the order of the requests
  // as well as which ones were made.
  std::vector<std::string> downloads() {
    std::vector<std::string> out;
    for (const auto& e : server.events())
      if (e.kind == standin::Event::Kind::Http) out.push_back(e.target);
    return out;
  }
  standin::StandIn server;
};

TEST_F(AvatarTest, LayersAreDrawnNineEightThenOneToSevenAndTheLeftEdgeIsCut) {
  declareBackpackWindow().setVisible(true);
  loadAvatar();

  std::vector<std::string> expected;
  for (int i = 1; i <= 9; ++i)
    expected.push_back(avatarLayerPath(i, std::to_string(server.scenario().avatarIds[std::size_t(i - 1)])));
  EXPECT_EQ(downloads(), expected);
  std::vector<std::string> order;
  // The first picture in the list lies lowest, so layers 9 and 8 end up under 1 to 7. The 30
  // passed to composeLayers is the width cut from the left edge.
  for (int layer : {9, 8, 1, 2, 3, 4, 5, 6, 7}) order.push_back(standin::avatarLayerPng(layer));
  EXPECT_EQ(mainForm().get(kAvatarBox).picture, composeLayers(order, 30));
  // This proves the 30-pixel cut changes the picture, so the comparison above would fail if the
  // cut were skipped.
  EXPECT_NE(composeLayers(order, 30), composeLayers(order, 0));

  // Ids and pictures are released; the backpack window is hidden, the main one shown.
  const Session s = sessionState().session.read([](const Session& x) { return x; });
  EXPECT_EQ(s.avatarIds, (std::array<std::string, 9>{}));
  EXPECT_EQ(s.avatarImages, (std::array<std::string, 9>{}));
  EXPECT_FALSE(runtime().model.form(kBackpackForm).state().visible);
  EXPECT_TRUE(mainForm().state().visible);

  // Teleport to 144, a second, then the backpack page.
  const std::vector<std::string> log = sent();
  // Exactly three entries are expected: the teleport to 144, a 1000 ms pause, and the backpack
  // request.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], teleportFrame(kUinHex, "001A", 144, teleportVariant(144)));
  EXPECT_EQ(log[1], "pause 1000");
  EXPECT_EQ(log[2], backpackFrame(kUinHex));
}

// The bad ids sit at indexes 0 and 4, that is layers 1 and 5. The seven downloads and the drawing
// order both leave those two layers out.
TEST_F(AvatarTest, AnIdThatIsNotDigitsIsNotRequestedAndItsLayerIsLeftOut) {
  sessionState().session.update([](Session& s) {
    s.avatarIds[0] = "";
    s.avatarIds[4] = "../5";
  });
  loadAvatar();
  const std::vector<std::string> got = downloads();
  ASSERT_EQ(got.size(), 7u);
  // The "../5" id must never reach a request path.
  for (const std::string& t : got) EXPECT_EQ(t.find(".."), std::string::npos) << t;
  std::vector<std::string> order;
  for (int layer : {9, 8, 2, 3, 4, 6, 7}) order.push_back(standin::avatarLayerPng(layer));
  EXPECT_EQ(mainForm().get(kAvatarBox).picture, composeLayers(order, 30));
}

}  // namespace
}  // namespace jc::testing
