// The handheld service: reply fields, the start time in local time, the pet icon's name, and
// refresh, start, stop and the lucky draw against the stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

#include "pet_fixture.h"
#include "session/web.h"
#include "standin/standin.h"
#include "views/handheld.h"

namespace jc::testing {
namespace {

// Sets TZ for one test and puts the old value back.
class FixedZone {
 public:
  // Keeps any existing TZ so it can be restored, overwrites TZ, and calls tzset so local-time
  // conversions pick up the new zone at once.
  explicit FixedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Restores the old TZ, or unsets it if there was none, then calls tzset again so the zone does
  // not leak into later conversions or tests.
  ~FixedZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Left empty when TZ was unset, so the destructor removes TZ instead of setting it to an empty
  // value.
  std::optional<std::string> old_;
};

class HandheldTest : public PetTest {
 protected:
  void SetUp() override {
    PetTest::SetUp();
    installHandheld(runtime());
  }
  void TearDown() override {
    PetTest::TearDown();
    standIn.reset();
  }
  void startStandIn() {
    standIn = std::make_unique<standin::StandIn>();
    ASSERT_TRUE(standIn->start());
    runtime().config.mobile = standIn->baseUrl(standIn->ports().mobile);
    runtime().config.resources = standIn->baseUrl(standIn->ports().res);
    addCookie("127.0.0.1", "uin", "o0012345678");
    addCookie("127.0.0.1", "skey", standIn->scenario().skey);
  }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& e : standIn->events())
      if (e.kind == standin::Event::Kind::Http) out.push_back(e.target);
    return out;
  }
  static void click(const std::string& control) { runtime().events.dispatch({kMainForm, control, EventKind::Click}); }
  // Reads the second pane of the status bar; at() throws if the bar has fewer than two items.
  static std::string status() { return mainForm().get("状态条1").items.at(1); }

  std::unique_ptr<standin::StandIn> standIn;
};

// start_time ends in " ," and the other values end in ",", which is why the tests pass different
// end markers. The trailing comma before } keeps the text from being strict JSON, so the fields
// are read by their markers.
const std::string kState =
    "{\n   \"ret_code\" : 0,\n   \"ret_msg\" : \"查询成功\",\n   \"start_time\" : 1343118251 ,\n"
    "   \"expr\" : 12345,\n   \"max_expr\" : 99999,\n   \"expr_unite\" : 12.5,\n   \"spirit_id\" : 7,\n}\n";

TEST_F(HandheldTest, FieldsAreReadByTheirMarkers) {
  EXPECT_EQ(handheldField(kState, "start_time", " "), "1343118251");
  // "expr" is not found inside "max_expr" or "expr_unite".
  EXPECT_EQ(handheldField(kState, "expr", ","), "12345");
  EXPECT_EQ(handheldField(kState, "max_expr", ","), "99999");
  EXPECT_EQ(handheldField(kState, "expr_unite", ","), "12.5");
  EXPECT_EQ(handheldField(kState, "spirit_id", ","), "7");
  EXPECT_EQ(handheldField(kState, "level", ","), "");
  EXPECT_EQ(handheldMessage(kState), "查询成功");
  EXPECT_EQ(handheldMessage("{}"), "");
}

TEST_F(HandheldTest, IconNamesFromPetIds) {
  // Short ids are padded to three digits and longer ones keep their last four, so "12345" gives
  // "2345". An empty id gives "000".
  const std::pair<const char*, const char*> cases[] = {
      {"7", "007"}, {"42", "042"}, {"123", "123"}, {"1234", "1234"}, {"12345", "2345"}, {"", "000"}};
  for (const auto& [id, name] : cases) EXPECT_EQ(handheldIconName(id), name) << id;
}

// CST-8 is UTC+8, so 1343118251 shows as 16:24:11 there and 08:24:11 under UTC0. A leading space,
// a sign, a non-digit start or a value too large to hold all give an empty string.
TEST_F(HandheldTest, StartTimeIsItsLeadingDigitsInLocalTime) {
  {
    FixedZone zone("CST-8");
    const std::pair<const char*, const char*> cases[] = {
        {"1343118251", "2012年7月24日 16:24:11"},
        {"1343118251 ,", "2012年7月24日 16:24:11"},
        // Whatever follows the digits is not part of the time, nor run as anything.
        {"1343118251);alert(1", "2012年7月24日 16:24:11"},
        {"0", "1970年1月1日 08:00:00"},
        {"", ""},
        {"abc", ""},
        {" 1343118251", ""},
        {"-5", ""},
        {"99999999999999999999", ""},
    };
    for (const auto& [value, shown] : cases) EXPECT_EQ(localStartTime(value), shown) << value;
  }
  // This runs after the inner zone's destructor has already restored TZ.
  FixedZone utc("UTC0");
  EXPECT_EQ(localStartTime("1343118251"), "2012年7月24日 08:24:11");
}

TEST_F(HandheldTest, PetNamesFollowTheirMaxBaseHp) {
  const std::string list =
      "{\n   \"spirits\" : [\n      {\n         \"spirit_id\" : 7,\n         \"max_base_hp\" : 0,\n"
      "         \"name\" : \"小叶子\"\n      },\n      {\n         \"spirit_id\" : 12,\n"
      "         \"max_base_hp\" : 0,\n         \"name\" : \"雷霆豹\"\n      }\n   ]\n}\n";
  EXPECT_EQ(handheldPetNames(list), (std::vector<std::string>{"小叶子", "雷霆豹"}));
  // An object without the spirits array yields no names, even though it holds max_base_hp and
  // name.
  EXPECT_TRUE(handheldPetNames("{\"max_base_hp\" : 0, \"name\" : \"x\"}").empty());
}

TEST_F(HandheldTest, RefreshStartStopAndDrawAgainstTheStandIn) {
  FixedZone zone("CST-8");
  Form& m = mainForm();
  m.setItems(kHandheldPets, {"旧的"});
  // No service: empty fields, and the list stays as it was.
  runtime().config.mobile = runtime().config.resources = "http://127.0.0.1:1";
  click(kHandheldRefresh);
  EXPECT_EQ(m.text(kHandheldTime), "");
  EXPECT_EQ(m.text(kHandheldInfo), "/\r\n0/5S");
  EXPECT_EQ(m.get(kHandheldPets).items, std::vector<std::string>{"旧的"});
  EXPECT_TRUE(m.get(kHandheldPicture).picture.empty());
  click(kHandheldStart);
  EXPECT_EQ(status(), "");

  startStandIn();

  int listWrites = 0;
  // Counts writes to the pet list during one refresh. Allowing two writes covers a clear followed
  // by a single fill.
  const int watch = m.subscribe([&](const std::string&, const std::string& c) { listWrites += c == kHandheldPets; });
  click(kHandheldRefresh);
  m.unsubscribe(watch);
  EXPECT_LE(listWrites, 2) << "the list is written once, not once per pet";
  // Nothing levelling yet: empty fields, and the list filled from the service.
  EXPECT_EQ(m.text(kHandheldTime), "");
  EXPECT_EQ(m.text(kHandheldInfo), "/\r\n0/5S");
  EXPECT_EQ(m.get(kHandheldPets).items, (std::vector<std::string>{"小叶子", "雷霆豹", "小木偶"}));
  EXPECT_EQ(m.selected(kHandheldPets), 0);
  EXPECT_TRUE(m.enabled(kHandheldRefresh));

  // Selecting index 1 makes the start request carry index=1.
  m.setSelected(kHandheldPets, 1);
  click(kHandheldStart);
  EXPECT_EQ(status(), "开始挂机成功");
  EXPECT_EQ(m.text(kHandheldTime), "2012年7月24日 16:24:11");
  EXPECT_EQ(m.text(kHandheldInfo), "12345/99999\r\n12/5S");
  // FF D8 opens a JPEG, so the icon was converted before it was shown.
  EXPECT_EQ(m.get(kHandheldPicture).picture.substr(0, 2), "\xFF\xD8");
  EXPECT_TRUE(m.enabled(kHandheldStart));

  click(kHandheldStop);
  EXPECT_EQ(status(), "停止挂机成功,经验已发送到邮箱");
  EXPECT_EQ(m.text(kHandheldTime), "");
  EXPECT_TRUE(m.enabled(kHandheldStop));

  click(kHandheldDraw);
  EXPECT_EQ(status(), "恭喜你在幸运摩天轮中获得了中级咕噜球×2");
  EXPECT_TRUE(m.enabled(kHandheldDraw));

  // Each batch of cmd=7, the icon and cmd=2 is a refresh: one from the Refresh click, then one
  // after each of start and stop. The icon 000 reflects an empty pet id, while 012 comes from pet
  // 12 levelling. The draw, cmd=1, is not followed by a refresh. %20 is the encoded trailing space
  // of "cmd=7 ".
  const std::vector<std::string> want{
      "/cgi-bin/mobile_phone?cmd=7%20", "/res/combat/icons/000-.png?B5011", "/cgi-bin/mobile_phone?cmd=2",
      "/cgi-bin/mobile_phone?cmd=8&index=1",
      "/cgi-bin/mobile_phone?cmd=7%20", "/res/combat/icons/012-.png?B5011", "/cgi-bin/mobile_phone?cmd=2",
      "/cgi-bin/mobile_phone?cmd=9%20",
      "/cgi-bin/mobile_phone?cmd=7%20", "/res/combat/icons/000-.png?B5011", "/cgi-bin/mobile_phone?cmd=2",
      "/cgi-bin/mobile_phone?cmd=1%20"};
  EXPECT_EQ(requests(), want);
}

// The pet id comes from the service's reply: one that is not a plain number names no picture
// and asks the resource server for nothing.
TEST_F(HandheldTest, APetIdThatIsNoPlainNumberShowsNoPicture) {
  std::vector<std::string> asked;
  setWebReplier([&](const std::string&, const std::string& url, const std::string&) -> std::optional<std::string> {
    asked.push_back(url.substr(url.find('/', std::string("http://").size())));
    // Only the state query is answered, with a spirit_id of "../7". Every other request gets
    // std::nullopt.
    if (url.find("cmd=7") != std::string::npos) return "{\n   \"spirit_id\" : ../7,\n}\n";
    return std::nullopt;
  });
  click(kHandheldRefresh);
  // The replier captures asked by reference, so it is cleared before the test's locals go away.
  setWebReplier(nullptr);
  EXPECT_TRUE(mainForm().get(kHandheldPicture).picture.empty());
  // No /res/ request appears: the bad id never became an icon download.
  EXPECT_EQ(asked, (std::vector<std::string>{"/cgi-bin/mobile_phone?cmd=7 ", "/cgi-bin/mobile_phone?cmd=2"}));
}

}  // namespace
}  // namespace jc::testing
