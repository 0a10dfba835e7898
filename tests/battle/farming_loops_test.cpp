// The loops with a stop button beside smart levelling: fast levelling on small monsters, boss
// farming, item farming and multi farming. Control values in, the exact frames and pauses out,
// on the virtual clock; the refused starts; the stop paths; the hand-in requests.
#include <algorithm>
#include <mutex>

#include "battle/boss_farming.h"
#include "battle/loop.h"
#include "harness.h"
#include "session/chat_teleport.h"
#include "session/web.h"

namespace jc::testing {
namespace {

using Frames = std::vector<std::string>;

// The 100 pause that follows every heal frame in these traces.
const std::string p100 = pause(100);

// Builds a teleport frame from the map with hex fromHex to map number `to`, using the variant
// teleportVariant picks for that destination.
std::string tp(const std::string& fromHex, int to) { return teleportFrame(kUin, fromHex, to, teleportVariant(to)); }

// Appends `times` copies of `part`.
Frames& add(Frames& out, const Frames& part, int times = 1) {
  // A times of 0 leaves out unchanged. Returning out lets calls chain, as in add(...).push_back
  // further down.
  for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

class FarmingLoops : public BattleFixture {
 protected:
  // Every test starts on map 0090 (144). Pet 1's slots hold 01B7, 0102, nothing and 0304: the boss
  // rows pick slots 1, 2 and 4 by radio button, and the empty slot 3 is what the no-skill refusal
  // relies on.
  void SetUp() override {
    BattleFixture::SetUp();
    setFirstPetSkills({"01B7", "0102", "", "0304"});
    at("0090");
  }

  // On `mapHex`, with no teleport behind.
  static void at(const std::string& mapHex) {
    // Clearing the previous map after arriving means the loop sees no teleport to come back from.
    arrive(mapHex);
    sessionState().previousMapHex.set("");
  }
  static void arrive(const std::string& mapHex) {
    // The position holds the hex and its decimal form, e.g. "0090" and "144"; the hex is where the
    // next teleport frame starts from.
    sessionState().map.set(MapPosition{mapHex, convertRadix(mapHex, 16, 10), ""});
  }

  // Frames and pauses in order. A teleport arrives during the pause after it, as the server's
  // map change would; the stop button is clicked once `battles` enter frames have gone out.
  void watch(const std::string& stopButton, int battles) {
    // entered restarts at zero for each run. last and entered are guarded by m because the loop
    // may call the two observers from its own thread.
    entered = 0;
    setSendObserver([this](std::string_view hex) {
      trace.add(std::string(hex));
      std::lock_guard lock(m);
      last = hex;
      if (hex.starts_with("95270000000B0001")) ++entered;
    });
    // Each pause takes the last frame out of `last`, so a teleport's map, read from characters 44
    // to 47, is applied once, at the first pause after it. Stop is clicked only while its button
    // is enabled, so pauses after the stop do not click again.
    clock().setPauseObserver([this, stopButton, battles](int64_t ms) {
      trace.add(pause(int(ms)));
      std::string frame;
      int count = 0;
      {
        std::lock_guard lock(m);
        frame.swap(last);
        count = entered;
      }
      if (frame.starts_with("9527000000030004")) arrive(frame.substr(44, 4));
      if (count >= battles && mainForm().enabled(stopButton)) click(stopButton);
    });
  }

  // Clicks `start`; true once pane 1 ends on `final` and the worker is gone.
  bool run(const std::string& start, const std::string& final) {
    click(start);
    return ended(final);
  }

  void selectRadio(int slot) {  // 0: none
    // Checks exactly one of 技能1..4; slot 0 unchecks all four, which is how the no-skill-ticked
    // starts are made.
    for (int i = 1; i <= 4; ++i) mainForm().setChecked("技能" + std::to_string(i), i == slot);
  }

  std::mutex m;
  std::string last;
  int entered = 0;
};

// ---- Fast levelling on small monsters ------------------------------------------------------

TEST_F(FarmingLoops, SmallMonstersHealMoveAndFight) {
  // One fire monkey battle from map `from`: VIP heal, a teleport to 72, then from 0048 (72) to
  // 20901. The battle follows, with the 700 interval after each step.
  auto fireMonkey = [](const std::string& from) {
    const std::string i = pause(700);
    return Frames{kVipHealF, p100, tp(from, 72), pause(1100), tp("0048", 20901), pause(1000),
                  enterF("01", "000000F2"), i, kStartF, i, skillF(1, "01F1"), i, kConfirmF, i,
                  swapInF(1, 2), i, swapInF(2, 3), i, kConfirmF, i, skillF(3, "0022"), i, kConfirmF, i,
                  swapInF(3, 4), i, skillF(4, "0022"), i};
  };
  // The heal-and-move prefix differs per case. The battle is enter, start, a swap to pet 2
  // followed by 1300 instead of 700, then confirm and pet 2's skill.
  auto puppetLike = [](const std::string& id, const Frames& healAndMove) {
    Frames out = healAndMove;
    const std::string i = pause(700);
    return add(out, {enterF("01", id), i, kStartF, i, swapInF(1, 2), pause(1300), kConfirmF, i, skillF(2, "0022"), i});
  };
  struct Case {
    const char* name;
    int item;
    int policy;
    const char* mapHex;
    int battles;
    Frames expected;
    std::string status;
  };
  // After the first battle the player stands on 20901, hex 51A5, so the second battle's first
  // teleport starts from there, not from 0090.
  Frames twoMonkeys = fireMonkey("0090");
  add(twoMonkeys, fireMonkey("51A5"));  // the second battle starts from the arena map
  // Heal policy 0 is the VIP heal, 1 the hospital on map 57, and 2 the 岚朵贝 heal for each pet. The
  // puppet case starts on its own map 0057 and teleports nowhere. The eye case leaves the hospital
  // (0039) straight for map 142.
  const Case cases[] = {
      {"fire monkey twice, VIP", 0, 0, "0090", 2, twoMonkeys, "正在第2次代刷火爆猴中..."},
      {"puppet, 岚朵贝 for two pets, already on its map", 1, 2, "0057", 1,
       puppetLike("0000002A", {coinHealF(1), p100, coinHealF(2), p100, pause(1000)}), "正在第1次代刷小木偶中..."},
      {"eye, hospital without coming back", 2, 1, "0090", 1,
       puppetLike("00000072", {tp("0090", 57), pause(1000), kVipHealF, pause(9500), tp("0039", 142), pause(1000)}),
       "正在第1次代刷迷迷眼中..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    at(c.mapHex);
    mainForm().setSelected("全局回血", c.policy);
    mainForm().setSelected("小怪速升", c.item);
    trace.clear();
    watch("停止小怪速升", c.battles);
    // The final line's count equals the number of enter frames sent before stop was clicked.
    ASSERT_TRUE(run("开始小怪速升", "代刷小怪已经停止,总共进行了" + std::to_string(c.battles) + "次战斗"));
    EXPECT_EQ(trace.items(), c.expected);
    EXPECT_EQ(battleStatuses().back(), c.status);
    for (const char* control : {"开始小怪速升", "小怪速升", "小怪速升间隔"}) EXPECT_TRUE(mainForm().enabled(control));
    EXPECT_FALSE(mainForm().enabled("停止小怪速升"));
  }
}

// The click switches the controls at once (the run may wait for another loop's lock).
TEST_F(FarmingLoops, SmallMonstersClickSwitchesTheControls) {
  // The test holds the battle lock, so the loop cannot get past it. The controls must still switch
  // at the click, and a stop during the wait must end with zero battles once the lock is released.
  std::unique_lock lock(battleLock());
  click("开始小怪速升");
  for (const char* control : {"开始小怪速升", "小怪速升", "小怪速升间隔"}) EXPECT_FALSE(mainForm().enabled(control));
  EXPECT_TRUE(mainForm().enabled("停止小怪速升"));
  click("停止小怪速升");
  EXPECT_EQ(pane(1), "正在停止代刷小怪中...请稍后...");
  // Recording starts just before the lock is released, and it must stay empty.
  trace.attach();
  lock.unlock();
  ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0 && pane(1) == "代刷小怪已经停止,总共进行了0次战斗"; }));
  EXPECT_TRUE(trace.items().empty());
  EXPECT_TRUE(mainForm().enabled("开始小怪速升"));
}

// ---- Boss farming ----------------------------------------------------------------------------

TEST_F(FarmingLoops, BossFramesByOpponentSkillAndUses) {
  const std::string i = pause(700);
  struct Case {
    const char* name;
    int item;
    const char* custom;
    int radio;
    const char* uses;
    int policy;
    Frames expected;
  };
  // Three uses give four skills: three skill and confirm pairs, then a closing skill. In every
  // boss case here the trace ends on a skill, with no pause after it.
  Frames threeUses = {kVipHealF, p100, enterF("02", "0001ACE8"), i, kStartF, i};
  add(threeUses, {skillF(1, "0102"), i, kConfirmF, i}, 3).push_back(skillF(1, "0102"));
  // The hospital case teleports from 0090 to 57 and fights there with no return. The typed "3a2f1"
  // becomes 0003A2F1. One use gives two skills and zero uses give one.
  const Case cases[] = {
      {"冰封骑士, three uses: four skills, three confirms, no pause at the end", 12, "", 2, "3", 0, threeUses},
      // The trip to the hospital comes once; each heal then stays where it is.
      {"typed id, lower case, hospital", 22, "3a2f1", 1, "1", 1,
       {tp("0090", 57), pause(1000), kVipHealF, pause(9500), enterF("02", "0003A2F1"), i, kStartF, i,
        skillF(1, "01B7"), i, kConfirmF, i, skillF(1, "01B7")}},
      {"no uses, 岚朵贝", 0, "", 4, "0", 2, {coinHealF(1), p100, enterF("02", "0001A25C"), i, kStartF, i, skillF(1, "0304")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    at("0090");
    mainForm().setSelected("全局回血", c.policy);
    mainForm().setSelected("boss列表", c.item);
    // Dispatching the select event lets the handler enable 自定义BOSS only for item 22, the typed-id
    // entry.
    runtime().events.dispatch(Event{kMainForm, "boss列表", EventKind::Select});
    EXPECT_EQ(mainForm().enabled("自定义BOSS"), c.item == 22);
    mainForm().setText("自定义BOSS", c.custom);
    mainForm().setText("boss技能次数", c.uses);
    selectRadio(c.radio);
    trace.clear();
    watch("停止刷BOSS", 1);
    ASSERT_TRUE(run("开始刷BOSS", "刷BOSS已经停止,本次共战斗1次"));
    EXPECT_EQ(trace.items(), c.expected);
    EXPECT_EQ(battleStatuses(), std::vector<std::string>{"正在第1次刷BOSS中"});
    EXPECT_EQ(mainForm().enabled("自定义BOSS"), c.item == 22);
    for (const char* control : {"开始刷BOSS", "boss列表", "boss技能次数", "boss间隔"}) EXPECT_TRUE(mainForm().enabled(control));
    EXPECT_FALSE(mainForm().enabled("停止刷BOSS"));
    // Panes are cleared per case so battleStatuses holds only the next case's single status.
    clearPanes();
  }
}

// A typed id that is not five hex digits, or a skill that is not there, never reaches a frame:
// the start is refused with nothing sent and every control as it was.
TEST_F(FarmingLoops, BossRefusedStarts) {
  struct Case {
    const char* name;
    int item;
    const char* custom;
    int radio;
    int policy;
    const char* box;     // message box, or null
    const char* status;  // pane 1 afterwards
  };
  // This message is shown in a box titled 辅助提示 for typed ids that are not five hex digits, and
  // pane 1 keeps 之前.
  const char* kBad = "你输入BOSS代码错误！请重新输入！";
  // Only item 22 reads the typed id. The skill rows use radio 0 (none checked) and slot 3, which
  // SetUp left empty. The last row shows the skill refusal comes before any hospital teleport.
  const Case cases[] = {
      {"four characters", 22, "3A2F", 1, 0, kBad, "之前"},
      {"five characters, not hex", 22, "GHIJK", 1, 0, kBad, "之前"},
      {"six characters", 22, "3A2F10", 1, 0, kBad, "之前"},
      {"no skill button checked", 0, "", 0, 0, nullptr, kNoSkillTickedText},
      {"a slot without a skill", 5, "", 3, 0, nullptr, kNoSkillText},
      {"no skill, hospital policy: not even the trip", 5, "", 0, 1, nullptr, kNoSkillTickedText},
  };
  trace.attach();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mainForm().setSelected("全局回血", c.policy);
    mainForm().setSelected("boss列表", c.item);
    runtime().events.dispatch(Event{kMainForm, "boss列表", EventKind::Select});
    mainForm().setText("自定义BOSS", c.custom);
    selectRadio(c.radio);
    setStatus("之前");
    const std::size_t boxes = desk->boxes().size();
    click("开始刷BOSS");
    // The start button coming back with no worker running means the refusal has finished.
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0 && mainForm().enabled("开始刷BOSS"); }));
    EXPECT_EQ(pane(1), c.status);
    if (c.box) {
      ASSERT_EQ(desk->boxes().size(), boxes + 1);
      EXPECT_EQ(desk->boxes().back().text, c.box);
      EXPECT_EQ(desk->boxes().back().title, "辅助提示");
    } else {
      EXPECT_EQ(desk->boxes().size(), boxes);
    }
    for (const char* control : {"boss列表", "boss技能次数", "boss间隔"}) EXPECT_TRUE(mainForm().enabled(control));
    EXPECT_EQ(mainForm().enabled("自定义BOSS"), c.item == 22);
    EXPECT_FALSE(mainForm().enabled("停止刷BOSS"));
  }
  EXPECT_TRUE(trace.items().empty());
}

TEST(BossId, ListedOrTyped) {
  // Listed items ignore the typed text, so item 7 with FFFFF still gives its own id. Item 22 needs
  // five hex digits, upper-cased and padded to eight. Four digits, a non-hex digit or a leading
  // space give an empty id.
  const std::tuple<int, const char*, const char*> cases[] = {
      {0, "", "0001A25C"},     {7, "FFFFF", "0003FB24"}, {21, "", "000236CC"}, {22, "3A2F1", "0003A2F1"},
      {22, "abcde", "000ABCDE"}, {22, "3A2F", ""},       {22, "3A2FG", ""},    {22, " 3A2F", ""},
  };
  for (const auto& [item, typed, id] : cases) EXPECT_EQ(bossId(item, typed), id) << item << " " << typed;
}

// ---- Item farming --------------------------------------------------------------------------

class ItemFarming : public FarmingLoops {
 protected:
  void SetUp() override {
    FarmingLoops::SetUp();
    ASSERT_TRUE(standIn.start());
    runtime().config.gameWeb = standIn.baseUrl(standIn.ports().web);
    runtime().config.gameWeb2 = standIn.baseUrl(standIn.ports().web2);
    addCookie("127.0.0.1", "uin", "o0012345678");
    addCookie("127.0.0.1", "skey", standIn.scenario().skey);
  }
  void TearDown() override {
    FarmingLoops::TearDown();
    standIn.stop();
  }
  // Returns the HTTP targets other than the login2 key fetches, so only hand-in requests are
  // counted.
  std::vector<std::string> cgiTargets() {
    std::vector<std::string> out;
    for (const auto& e : standIn.events())
      if (e.kind == standin::Event::Kind::Http && !e.target.starts_with("/fcgi-bin/login2")) out.push_back(e.target);
    return out;
  }
  standin::StandIn standIn;
};

Frames itemBattle(const char* kind, const char* id, bool over) {
  // 1350 is the default of 普通刷物间隔. A battle that is not over gets a second turn of confirm and
  // skill with 400 pauses; one that is over ends after the first skill.
  const std::string i = pause(1350);
  Frames out = {enterF(kind, id), i, kStartF, i, skillF(1, "012E"), i};
  if (!over) add(out, {kConfirmF, pause(400), skillF(1, "012E"), pause(400)});
  return out;
}

TEST_F(ItemFarming, HealCyclesOfSevenAndTheSecondTurn) {
  struct Case {
    int item;
    const char* kind;
    const char* id;
    const char* text;
  };
  // Items 7 and 10 are left out here because they hand in a result on the web and have their own
  // test.
  const Case items[] = {
      {0, "01", "00000032", "火焰喷发刷能源之心"}, {1, "01", "000001E7", "火焰喷发刷培元丹"},
      {2, "01", "000001BF", "火焰喷发刷龙虎丹"},   {3, "01", "000000EA", "火焰喷发刷刀刃"},
      {4, "01", "000001BF", "火焰喷发刷灵猴石"},   {5, "01", "00000095", "火焰喷发刷徽章(魔法或狂战)"},
      {6, "01", "0000008A", "火焰喷发刷电力之石"}, {8, "01", "0000054D", "火焰喷发刷黄灵"},
      {9, "01", "0000054E", "火焰喷发刷赤灵"},     {11, "01", "000006F9", "火焰喷发刷雷电之晶"},
  };
  for (const Case& c : items) {
    for (const bool over : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (over ? " over" : " standing"));
      // battleOver is set before each run to pick which of itemBattle's two shapes is expected.
      battleOver = over;
      mainForm().setSelected("火焰喷发列表", c.item);
      trace.clear();
      clearPanes();
      watch("停止刷物", 1);
      ASSERT_TRUE(run("开始刷物", "普通刷物已经停止,总共战斗:1次"));
      Frames expected = {kVipHealF, p100};
      EXPECT_EQ(trace.items(), add(expected, itemBattle(c.kind, c.id, over)));
      EXPECT_EQ(battleStatuses(), std::vector<std::string>{"正在第1次" + std::string(c.text) + "中..."});
    }
  }
  // None of these items made a hand-in request.
  EXPECT_TRUE(cgiTargets().empty());

  // Eight battles: the second cycle's heal (hospital, there and back) comes before the eighth.
  battleOver = true;
  // With the hospital policy, the heal teleports from 0090 to 57 and back from 0039 to 144. Seven
  // battles follow each heal, so heals come before battles 1 and 8.
  mainForm().setSelected("火焰喷发列表", 3);
  mainForm().setSelected("全局回血", 1);
  trace.clear();
  watch("停止刷物", 8);
  ASSERT_TRUE(run("开始刷物", "普通刷物已经停止,总共战斗:8次"));
  const Frames hospital = {tp("0090", 57), pause(1000), kVipHealF, pause(9500), tp("0039", 144), pause(1000)};
  Frames expected = hospital;
  add(expected, itemBattle("01", "000000EA", true), 7);
  add(expected, hospital);
  EXPECT_EQ(trace.items(), add(expected, itemBattle("01", "000000EA", true)));
}

// The tube and number battles hand in their result on the web after each battle, except the
// one a stop was requested in; the keys are fetched afresh when the run starts.
TEST_F(ItemFarming, HandInAfterEachBattleUntilTheStop) {
  // What the key service gives: the skey, and the uin tail that ends every CGI address.
  const std::string skey = standIn.scenario().skey;
  // Every expected CGI target ends with this tail. The skey from the key service goes into the
  // unkown parameter.
  const std::string tail = "&angel_uin=12345678&angel_key=" + standIn.scenario().effectiveAngelKey();
  struct Case {
    int item;
    const char* id;
    std::string target;
    std::string shown;
  };
  const Case cases[] = {
      {7, "000C3730", "/cgi-bin/rebuild_tube?cmd=3&unkown=" + skey + "&skey=" + tail, "rebuild_tube(cmd=3)：操作成功"},
      {10, "000C3748", "/cgi-bin/poetry_complete?cmd=2&unkown=" + skey + "&skey=&platfrom=2" + tail,
       "poetry_complete(cmd=2)：操作成功"},
  };
  battleOver = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    sessionState().session.update([](Session& s) {
      s.skey.clear();
      s.angelUinTail.clear();
    });
    standIn.clearEvents();
    mainForm().setSelected("火焰喷发列表", c.item);
    trace.clear();
    clearPanes();
    watch("停止刷物", 2);
    ASSERT_TRUE(run("开始刷物", "普通刷物已经停止,总共战斗:2次"));
    Frames expected = {kVipHealF, p100};
    // One heal, then two battles that are both over at the first skill.
    add(expected, itemBattle("02", c.id, true), 2);
    EXPECT_EQ(trace.items(), expected);
    // There is a single hand-in because the stop was clicked during the second battle, which hands
    // in nothing.
    EXPECT_EQ(cgiTargets(), std::vector<std::string>{c.target});
    const auto p1 = panes(1);
    const auto shown = std::find(p1.begin(), p1.end(), c.shown);
    ASSERT_NE(shown, p1.end());
    // The hand-in's message appears right before the second battle's status line.
    EXPECT_EQ(*std::next(shown), battleStatuses().back());  // between the two battles
  }
}

// ---- Multi farming -------------------------------------------------------------------------

TEST_F(FarmingLoops, MultiFramesHealsAndTheWholeGroup) {
  // 1335 is the default of 多元间隔. The soul items fight two skill turns, the second after a 400
  // pause.
  const std::string i = pause(1335);
  auto soul = [&](const char* id) {
    return Frames{enterF("01", id), i, kStartF, i, skillF(1, "012E"), i, kConfirmF, pause(400), skillF(1, "012E"), pause(400)};
  };
  const std::string k = pause(400);
  // The orb fights six 0200 skills and five confirms with 400 pauses. The bottle uses two skills
  // per confirm after its first skill: six skills and three confirms.
  Frames orb = {enterF("07", "0002E7C0"), pause(900), kStartF, pause(900)};
  add(orb, {skillF(1, "0200"), k, kConfirmF, k}, 5);
  add(orb, {skillF(1, "0200"), k});
  Frames bottle = {enterF("07", "0002E75C"), pause(900), kStartF, pause(900), skillF(1, "0200"), k};
  add(bottle, {kConfirmF, k, skillF(1, "0200"), k, skillF(1, "0200"), k}, 2);
  add(bottle, {kConfirmF, k, skillF(1, "0200"), k});
  const Frames key = {enterF("01", "00000066"), pause(900), kStartF, pause(900), skillF(1, "012E"), i, kConfirmF,
                      pause(500), skillF(1, "012E")};
  const Frames glass = {enterF("01", "000002B0"), i, kStartF, i, skillF(1, "012E"), i, kConfirmF, pause(500),
                        skillF(1, "012E")};
  const Frames v = {kVipHealF, p100};

  struct Case {
    const char* name;
    int item;
    int policy;
    int stopAfter;  // battles entered when stop is clicked
    int fought;
    Frames expected;
    std::string status;
  };
  // Takes a by value, appends n copies of b and returns it, so nested calls build one sequence.
  auto with = [](Frames a, const Frames& b, int n = 1) { return add(a, b, n); };
  // Every case ends with a closing heal after its last battle. The hospital case goes to 57 before
  // the first battle, and its closing heal heals in place and then returns to 144.
  const Case cases[] = {
      {"燃料棒: heal, battle, the closing heal", 0, 0, 1, 1,
       with(with(v, {enterF("01", "0000002A"), i, kStartF, i, skillF(1, "012E"), i, kConfirmF, pause(500),
                     skillF(1, "012E"), pause(460)}), v),
       "正在第1次火焰喷发刷燃料棒和增压计中..."},
      {"火焰玻璃: a heal before every battle", 1, 0, 2, 2, with(with(with(with(v, glass), v), glass), v),
       "正在第2次火焰喷发刷火焰玻璃中..."},
      {"火焰宝珠 with 岚朵贝", 2, 2, 1, 1, with(with({coinHealF(1), p100}, orb), {coinHealF(1), p100}),
       "正在第1次风之打击刷火焰宝珠中..."},
      // Its heal goes to the hospital and stays; the closing heal comes back.
      {"阳光收集瓶, hospital", 3, 1, 1, 1,
       with(with({tp("0090", 57), pause(1000), kVipHealF, pause(9500)}, bottle),
            {kVipHealF, pause(9500), tp("0039", 144), pause(1000)}),
       "正在第1次火焰喷发刷阳光收集瓶中..."},
      {"金色钥匙: a stop in the first battle ends after fifteen", 4, 0, 1, 15, with(with(v, key, 15), v),
       "正在第15次风之打击刷金色钥匙中..."},
      {"冰魄", 5, 0, 1, 1, with(with(v, soul("00000093")), v), "正在第1次火焰喷发刷冰魄中..."},
      {"幽魄", 6, 0, 1, 1, with(with(v, soul("000000AC")), v), "正在第1次火焰喷发刷幽魄中..."},
      {"精魄", 7, 0, 1, 1, with(with(v, soul("0000016F")), v), "正在第1次火焰喷发刷精魄中..."},
      {"雪魄", 8, 0, 1, 1, with(with(v, soul("000000B5")), v), "正在第1次火焰喷发刷雪魄中..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    at("0090");
    mainForm().setSelected("全局回血", c.policy);
    mainForm().setSelected("多元列表", c.item);
    trace.clear();
    clearPanes();
    watch("停止多元刷物", c.stopAfter);
    ASSERT_TRUE(run("开始多元刷物", "多元刷物已经停止,总共战斗:" + std::to_string(c.fought) + "次"));
    EXPECT_EQ(trace.items(), c.expected);
    EXPECT_EQ(battleStatuses().back(), c.status);
    for (const char* control : {"开始多元刷物", "多元列表", "多元间隔"}) EXPECT_TRUE(mainForm().enabled(control));
    EXPECT_FALSE(mainForm().enabled("停止多元刷物"));
  }
}

// Seven battles per heal for the items that say so: the eighth battle follows a second heal.
TEST_F(FarmingLoops, MultiSevenPerHeal) {
  // Item 5 is 冰魄, one of the items that heal every seven battles.
  mainForm().setSelected("多元列表", 5);
  watch("停止多元刷物", 8);
  ASSERT_TRUE(run("开始多元刷物", "多元刷物已经停止,总共战斗:8次"));
  std::vector<std::size_t> heals;
  std::size_t enters = 0;
  // heals records how many enter frames came before each VIP heal: 0 before battle 1, 7 before
  // battle 8 and 8 for the closing heal.
  for (const auto& item : trace.items()) {
    if (item == kVipHealF) heals.push_back(enters);
    enters += item.starts_with("95270000000B0001");
  }
  EXPECT_EQ(heals, (std::vector<std::size_t>{0, 7, 8}));  // before 1, before 8, closing
}

// ---- Pages ---------------------------------------------------------------------------------

TEST_F(FarmingLoops, HelpTexts) {
  struct Case {
    const char* control;
    const char* title;
    const char* starts;
    const char* ends;
  };
  const Case cases[] = {
      {"小怪速升说明", "代刷小怪说明", "代刷火爆猴说明：宠物1技能：生命火焰，宠物2为刷级宠物", "无限刷经验\r\n默认全局回血"},
      {"刷boss说明", "刷BOSS说明", "你选择好自己的技能,设置好间隔选好技能,点击开始即可\r\n", "根据个人和BOSS设置\r\n默认全局回血"},
      {"火焰刷物", "宠物刷物说明", "背包内首选宠配招【火焰喷发】\r\n刷能源之心【雷霆峡谷】", "[可以点击右边的快捷瞬移]"},
  };
  for (const Case& c : cases) {
    // Each help control opens a box. Only its title and the start and end of its text are checked.
    click(c.control);
    ASSERT_FALSE(desk->boxes().empty());
    EXPECT_EQ(desk->boxes().back().title, c.title);
    EXPECT_TRUE(desk->boxes().back().text.starts_with(c.starts)) << c.control;
    EXPECT_TRUE(desk->boxes().back().text.ends_with(c.ends)) << c.control;
  }
}

TEST_F(FarmingLoops, ControlsAsDeclared) {
  const std::pair<const char*, const char*> texts[] = {
      {"开始小怪速升", "开始刷级"}, {"停止小怪速升", "停止刷级"}, {"小怪速升间隔", "700"},
      {"boss技能次数", "3"},        {"boss间隔", "700"},          {"自定义BOSS", ""},
      {"开始刷物", "开始刷物"},     {"停止刷物", "停止刷物"},     {"普通刷物间隔", "1350"},
      {"开始多元刷物", "开始刷物"}, {"停止多元刷物", "停止刷物"}, {"多元间隔", "1335"},
      {"火焰刷物", "说明"},         {"刷boss说明", "说明"},       {"小怪速升说明", "代刷小怪说明"},
  };
  // The interval defaults, 700, 1350 and 1335, are the pauses seen in the traces above.
  for (const auto& [control, text] : texts) EXPECT_EQ(mainForm().text(control), text) << control;
  struct List {
    const char* control;
    std::size_t count;
    const char* first;
    const char* last;
  };
  const List lists[] = {
      {"小怪速升", 3, "火爆猴[4000经验]", "迷迷眼[3000经验]"},
      {"boss列表", 23, "研究员EC(500)", "自定义BOSS"},
      {"火焰喷发列表", 12, "火焰喷发刷能源之心", "火焰喷发刷雷电之晶"},
      {"多元列表", 9, "火焰喷发刷燃料棒和增压计", "火焰喷发刷雪魄"},
  };
  for (const List& l : lists) {
    const ControlState s = mainForm().get(l.control);
    ASSERT_EQ(s.items.size(), l.count) << l.control;
    EXPECT_EQ(s.items.front(), l.first);
    EXPECT_EQ(s.items.back(), l.last);
    // Every list starts on its first item. The stop buttons start disabled, and so does 自定义BOSS,
    // since item 0 is not the typed-id entry.
    EXPECT_EQ(s.selected, 0);
  }
  for (const char* stop : {"停止小怪速升", "停止刷BOSS", "停止刷物", "停止多元刷物"}) EXPECT_FALSE(mainForm().enabled(stop));
  EXPECT_FALSE(mainForm().enabled("自定义BOSS"));
}

}  // namespace
}  // namespace jc::testing
