// The step runner: each kind of step gives exactly its requests, frames, pauses and status
// texts in order; tables that would put a broken frame or address on the wire are refused.
#include <stdexcept>

#include "activities/steps.h"
#include "core/frames.h"
#include "trace.h"

namespace jc::testing {
namespace {

using namespace act;
using Trace = std::vector<std::string>;

// Adds nothing to ActivityFixture. The tests use its wire log, session and runtime.
class StepRunner : public ActivityFixture {};

TEST_F(StepRunner, EachStepKindGivesItsExactTrace) {
  // The teleport step expected below embeds this map, 0090.
  sessionState().map.update([](MapPosition& m) { m.mapHex = "0090"; });
  // repeat(2) wraps a GET and range(3, 4). The {k} placeholder is the innermost range's value, so
  // the block sends a, b id=3, b id=4, twice. Each GET is followed by a status named from the
  // path's last part plus its cmd, for example "a(cmd=1)", or just "b" when there is no cmd.
  static constexpr Step kRepeatAndRange[] = {
      repeat(2), get("/cgi-bin/a?cmd=1&unkown=", Tail::B), range(3, 4), get("/cgi-bin/b?id={k}", Tail::U),
      end(), end()};
  // A frame given 100 is followed by "pause 100", and one without a pause has none. wait(3, 500)
  // gives three "pause 500" entries. {pass} comes from the context's vars, so it prints as 第2次.
  static constexpr Step kFramesAndWaits[] = {
      frame("952700000003241E", "000000400000000308FE0F", 100), frame("9527000000032590", "0000003C00000000"),
      pause(70), wait(3, 500), message("第{pass}次")};
  // Tails A and C append kTailA and kTailC. Tail::None appends nothing and fills {token} with
  // "@Tok" from vars. The POST's {angelKey} and {uin} are filled from the session as K64 and
  // 12345678.
  static constexpr Step kRequests[] = {
      get("/cgi-bin/x?cmd=0&unkown=", Tail::A), get("/cgi-bin/x?cmd=1&unkown=", Tail::C),
      get("/cgi-bin/x?cmd=2&t={token}", Tail::None), post("/cgi-bin/go", "key={angelKey}&uin={uin}&cmd=1")};
  // keyFetch sends one GET to the config's gameWeb2 login2 path. teleportTo(57) gives one teleport
  // frame on the current map.
  static constexpr Step kKeysAndTeleport[] = {keyFetch(), teleportTo(57), message("done")};
  struct Case {
    const char* name;
    Steps steps;
    Trace trace;
  };
  const std::string me = "00BC614E";
  const Case cases[] = {
      {"repeat holding a range",
       kRepeatAndRange,
       {"GET /cgi-bin/a?cmd=1&unkown=" + kTailB, "status a(cmd=1)：操作成功", "GET /cgi-bin/b?id=3" + kTailU,
        "status b：操作成功", "GET /cgi-bin/b?id=4" + kTailU, "status b：操作成功",
        "GET /cgi-bin/a?cmd=1&unkown=" + kTailB, "status a(cmd=1)：操作成功", "GET /cgi-bin/b?id=3" + kTailU,
        "status b：操作成功", "GET /cgi-bin/b?id=4" + kTailU, "status b：操作成功"}},
      {"frames, pauses, waits, message",
       kFramesAndWaits,
       {"952700000003241E" + me + "000000400000000308FE0F", "pause 100", "9527000000032590" + me + "0000003C00000000",
        "pause 70", "pause 500", "pause 500", "pause 500", "status 第2次"}},
      {"tails, token and POST",
       kRequests,
       {"GET /cgi-bin/x?cmd=0&unkown=" + kTailA, "status x(cmd=0)：操作成功", "GET /cgi-bin/x?cmd=1&unkown=" + kTailC,
        "status x(cmd=1)：操作成功", "GET /cgi-bin/x?cmd=2&t=@Tok", "status x(cmd=2)：操作成功",
        "POST /cgi-bin/go key=K64&uin=12345678&cmd=1", "status go(cmd=1)：操作成功"}},
      {"key fetch and teleport",
       kKeysAndTeleport,
       {"GET " + runtime().config.gameWeb2 + "/fcgi-bin/login2?platfrom_src=2",
        teleportFrame(me, "0090", 57, teleportVariant(57)), "status done"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every table must pass checkSteps before it is run.
    EXPECT_EQ(checkSteps(c.steps), "");
    wire->log.clear();
    // Each case gets a fresh context, so vars from one case never reach the next.
    RunContext context;
    context.vars = {{"pass", "2"}, {"token", "@Tok"}};
    runSteps(c.steps, context);
    EXPECT_EQ(wire->get(), c.trace);
  }
}

TEST_F(StepRunner, ReadHandsTheReplyToTheReaderAndShowsNothing) {
  // The reply body contains "<mult>3</mult>", so the reader's copy can be searched for it.
  standIn->updateScenario([](standin::Scenario& s) { s.cgiReplies["hunt?cmd=1"] = {"任务", "<mult>3</mult>"}; });
  static constexpr Step kRead[] = {read("/cgi-bin/hunt?cmd=1&unkown=", Tail::A)};
  std::string got;
  RunContext context;
  context.reader = [&](const std::string& reply) { got = reply; };
  runSteps(kRead, context);
  EXPECT_NE(got.find("<mult>3</mult>"), std::string::npos) << got;
  // A read step logs only its request, with no success status line.
  EXPECT_EQ(wire->get(), (Trace{"GET /cgi-bin/hunt?cmd=1&unkown=" + kTailA}));
}

TEST_F(StepRunner, StopEndsTheRunBetweenSteps) {
  static constexpr Step kLong[] = {repeat(100), pause(10), end()};
  int polled = 0;
  RunContext context;
  // The first three polls say go on and the fourth says stop. By then only two of the 100 passes
  // have paused.
  context.stop = [&] { return ++polled > 3; };
  runSteps(kLong, context);
  EXPECT_EQ(wire->get(), (Trace{"pause 10", "pause 10"}));
}

TEST_F(StepRunner, NestedRangesAndFrameFieldsAreFilled) {
  // {k1} is the outer range and {k} the inner one. The inner range runs fully for each outer
  // value, giving p=1 s=0, p=1 s=1, p=2 s=0, p=2 s=1.
  static constexpr Step kNested[] = {range(1, 2), range(0, 1), get("/cgi-bin/d?p={k1}&s={k}", Tail::None), end(), end()};
  static constexpr Step kFields[] = {frame("95270000000B0003", "000000000000000601010000{skill}"),
                                     frame("9527000000120002", "0000000000000004{uinHex}")};
  EXPECT_EQ(checkSteps(kNested), "");
  EXPECT_EQ(checkSteps(kFields), "");
  // This run uses no context, since the table needs no vars.
  runSteps(kNested);
  std::vector<std::string> requests;
  for (const auto& e : wire->get())
    if (e.rfind("GET ", 0) == 0) requests.push_back(e);
  EXPECT_EQ(requests, (Trace{"GET /cgi-bin/d?p=1&s=0", "GET /cgi-bin/d?p=1&s=1", "GET /cgi-bin/d?p=2&s=0",
                             "GET /cgi-bin/d?p=2&s=1"}));

  const std::string me = "00BC614E";
  wire->log.clear();
  RunContext context;
  context.vars = {{"skill", "01B7"}};
  runSteps(kFields, context);
  EXPECT_EQ(wire->get(), (Trace{"95270000000B0003" + me + "000000000000000601010000" "01B7",
                                "9527000000120002" + me + "0000000000000004" + me}));

  // A value of the wrong width would misframe the connection: nothing goes out.
  wire->log.clear();
  // A three-digit skill would give a frame of the wrong width, so the run logs a single status
  // line and sends nothing.
  context.vars = {{"skill", "1B7"}};
  runSteps(kFields, context);
  ASSERT_EQ(wire->get().size(), 1u);
  EXPECT_EQ(wire->get().front().rfind("status ", 0), 0u);
}

// Each fault names the 1-based step where checking stopped, or the whole table when a block is
// left open.
TEST(StepTables, UnsoundTablesAreRefusedWithTheirFault) {
  // The body is two bytes, but its length field says 3.
  static constexpr Step kShortBody[] = {frame("952700000003241E", "00000040000000030800")};
  static constexpr Step kLongBody[] = {frame("952700000003241E", "000000400000000208FE0F")};
  static constexpr Step kBadHead[] = {frame("952700000003241", "0000000000000000")};
  // A credential tail is allowed only on request steps, so it is refused on a frame.
  static constexpr Step kTailOnFrame[] = {{Op::Frame, "952700000003241E", "0000000000000000", Tail::A}};
  static constexpr Step kUnclosed[] = {repeat(2), pause(1)};
  static constexpr Step kStrayEnd[] = {pause(1), end()};
  static constexpr Step kKOutsideRange[] = {get("/cgi-bin/a?id={k}", Tail::U)};
  static constexpr Step kUnknownName[] = {range(1, 2), get("/cgi-bin/a?id={n}", Tail::U), end()};
  static constexpr Step kNoSlash[] = {get("cgi-bin/a", Tail::U)};
  static constexpr Step kZeroRepeat[] = {repeat(0), end()};
  // {k1} needs two enclosing ranges. With one range it is an unknown placeholder.
  static constexpr Step kOuterOfOne[] = {range(1, 2), get("/cgi-bin/a?id={k1}", Tail::U), end()};
  // {pass} is allowed in a message but not in a frame tail, which accepts only fields such as
  // {skill} and {uinHex}.
  static constexpr Step kUnknownField[] = {frame("9527000000032590", "0000000200000000{pass}")};
  struct Case {
    Steps steps;
    const char* fault;
  };
  const Case cases[] = {
      {kShortBody, "step 1: frame body is 2 bytes, its length field says 3"},
      {kLongBody, "step 1: frame body is 3 bytes, its length field says 2"},
      {kBadHead, "step 1: frame head is not 16 hex digits"},
      {kTailOnFrame, "step 1: credential tail on a step that is no request"},
      {kUnclosed, "block not closed"},
      {kStrayEnd, "step 2: end without a block"},
      {kKOutsideRange, "step 1: placeholder {k}"},
      {kUnknownName, "step 2: placeholder {n}"},
      {kNoSlash, "step 1: path must start with /"},
      {kZeroRepeat, "step 1: repeat count out of range"},
      {kOuterOfOne, "step 2: placeholder {k1}"},
      {kUnknownField, "step 1: frame tail placeholder"},
  };
  for (const Case& c : cases) EXPECT_EQ(checkSteps(c.steps), c.fault);
  // requireSound throws std::logic_error for a table that checkSteps would refuse.
  EXPECT_THROW(requireSound("坏表", kLongBody), std::logic_error);
}

}  // namespace
}  // namespace jc::testing
