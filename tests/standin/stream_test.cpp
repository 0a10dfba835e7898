// Byte-stream behaviour of the stand-in's game server: reassembly of the client's input,
// delivery modes of its replies, closing and stopping.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <thread>

#include "core/codec.h"
#include "core/frames.h"
#include "standin/game_client.h"
#include "standin/standin.h"

namespace jc::standin {
namespace {

using namespace std::chrono_literals;
using testing::GameClient;

std::string uinHexOf(const Scenario& s) { return jc::uinField(std::to_string(s.uin)); }

// A log-in frame for the scenario's uin whose key field is the effective angel key in hex, the
// same key login2 hands out.
std::string loginHex(const Scenario& s) {
  return jc::loginFrame(uinHexOf(s), 79, jc::bytesToHex(s.effectiveAngelKey()));
}

// The 51-byte preamble that opens each stream: a first line, a Host line, then an empty line. The
// server records the host value as a Gateway event.
const std::string kGateway = "tgw_l7_forward\r\nHost: zone3.standin.invalid:443\r\n\r\n";

// Keeps the events of one kind, in the order they were recorded.
std::vector<Event> ofKind(const std::vector<Event>& events, Event::Kind kind) {
  std::vector<Event> out;
  std::copy_if(events.begin(), events.end(), std::back_inserter(out),
               [kind](const Event& e) { return e.kind == kind; });
  return out;
}

// Waits up to 2 s for a Close event whose data is the given reason, so a close recorded shortly
// after the client notices it still counts.
bool hasClose(const StandIn& standIn, const std::string& reason) {
  return standIn.waitFor(
      [&](const std::vector<Event>& ev) {
        return std::any_of(ev.begin(), ev.end(), [&](const Event& e) {
          return e.kind == Event::Kind::Close && e.data == reason;
        });
      },
      2s);
}

// The client's bytes cut at awkward places and sent with pauses, so that the server reads them
// in several pieces: inside the gateway header, inside a frame header, inside a body.
TEST(Reassembly, SplitInputGivesWholeFramesInOrder) {
  StandIn standIn;
  ASSERT_TRUE(standIn.start());
  const Scenario s = standIn.scenario();
  const std::string login = loginHex(s);
  const std::string info = jc::characterInfoFrame(uinHexOf(s));
  const std::string stream = kGateway + jc::hexToBytes(login) + jc::hexToBytes(info);

  GameClient client(standIn.ports().game);
  ASSERT_TRUE(client.connected());
  // With the 51-byte preamble, the cuts fall at 5, 50, 58, 81 and 140: inside the first line,
  // before the final newline, 7 bytes into the login header, 10 bytes into its body, and 3 bytes
  // past byte 86 of the frames. The last cut takes the rest.
  const std::size_t cuts[] = {5, kGateway.size() - 1, kGateway.size() + 7, kGateway.size() + 30,
                              kGateway.size() + 86 + 3, stream.size()};
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // Each piece runs from the previous cut to this one. The 15 ms pause makes it likely that each
    // piece is read on its own.
    ASSERT_TRUE(client.sendBytes(std::string_view(stream).substr(from, cut - from)));
    from = cut;
    std::this_thread::sleep_for(15ms);
  }
  EXPECT_EQ(jc::shortCode(client.readFrame()), jc::rx::kLoginReply);
  EXPECT_EQ(jc::shortCode(client.readFrame()), jc::rx::kCharacterInfo);

  auto events = standIn.events();
  auto gateways = ofKind(events, Event::Kind::Gateway);
  ASSERT_EQ(gateways.size(), 1u);
  // The Host value is recorded without the header name or the line ending.
  EXPECT_EQ(gateways[0].data, "zone3.standin.invalid:443");
  // The frames are recorded as hex in arrival order, so the two frames rebuilt from pieces must
  // match what was sent, digit for digit.
  EXPECT_EQ(standIn.framesReceived(), (std::vector<std::string>{login, info}));
}

TEST(Reassembly, MergedInputIsCutIntoFramesAndEachIsAnswered) {
  StandIn standIn;
  ASSERT_TRUE(standIn.start());
  const Scenario s = standIn.scenario();
  const std::string uin = uinHexOf(s);
  const std::vector<std::string> frames = {loginHex(s), jc::characterInfoFrame(uin), jc::onlineTimeFrame(uin),
                                           jc::teleportFrame(uin, "0090", 88, '1'), jc::timeFreezeFrame(uin, true)};
  std::string all = kGateway;
  for (const auto& f : frames) all += jc::hexToBytes(f);

  GameClient client(standIn.ports().game);
  ASSERT_TRUE(client.sendBytes(all));  // one write
  EXPECT_EQ(jc::shortCode(client.readFrame()), jc::rx::kLoginReply);
  EXPECT_EQ(jc::shortCode(client.readFrame()), jc::rx::kCharacterInfo);
  // The online-time reply is recognised by a 32-digit marker from position 25 rather than by its
  // short code.
  EXPECT_EQ(jc::hexField(client.readFrame(), 25, 32), jc::rx::kOnlineTimeMarker);
  EXPECT_EQ(jc::shortCode(client.readFrame()), jc::rx::kMapChange);
  // Only four replies are read, and the time-freeze frame is checked only by being recorded. The
  // wait therefore covers all five frames reaching the server.
  ASSERT_TRUE(standIn.waitForFrames(frames.size(), 2s));
  EXPECT_EQ(standIn.framesReceived(), frames);
}

TEST(Reassembly, BrokenStreamIsRecordedAndClosed) {
  struct Case {
    const char* label;
    std::string bytes;
    const char* reason;
  };
  // Each case breaks the stream in a different place: a header not starting with 9527, a preamble
  // that is an HTTP request, and a body length of FFFFFFFF.
  const Case cases[] = {
      {"badMagic", kGateway + jc::hexToBytes("1234000000030001000000000000000000000000"), "bad-magic"},
      {"badGateway", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "bad-gateway-header"},
      {"hugeBody", kGateway + jc::hexToBytes("95270000000300010000000000000000FFFFFFFF"), "too-long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn standIn;
    ASSERT_TRUE(standIn.start());
    GameClient client(standIn.ports().game);
    ASSERT_TRUE(client.sendBytes(c.bytes));
    EXPECT_TRUE(client.closedByPeer());
    EXPECT_TRUE(hasClose(standIn, c.reason));
    // A broken stream still leaves exactly one Partial event behind.
    EXPECT_EQ(ofKind(standIn.events(), Event::Kind::Partial).size(), 1u);
  }
}

TEST(Reassembly, UnfinishedFrameIsRecordedAsPartialWhenTheClientLeaves) {
  StandIn standIn;
  ASSERT_TRUE(standIn.start());
  std::string login = loginHex(standIn.scenario());
  {
    GameClient client(standIn.ports().game);
    // The 60 hex digits are 30 bytes of the login frame: its 20-byte header and 10 bytes of body.
    ASSERT_TRUE(client.sendBytes(kGateway + jc::hexToBytes(login.substr(0, 60))));
    // The Gateway event shows the server has read the stream before the client goes away at the
    // end of the block.
    ASSERT_TRUE(standIn.waitFor([](const auto& ev) { return !ofKind(ev, Event::Kind::Gateway).empty(); }, 2s));
  }
  // Leaving the block destroys the client, which the server records as a close with reason "peer".
  ASSERT_TRUE(hasClose(standIn, "peer"));
  auto partial = ofKind(standIn.events(), Event::Kind::Partial);
  ASSERT_EQ(partial.size(), 1u);
  // The partial bytes are kept as hex and are exactly the prefix that was sent.
  EXPECT_EQ(partial[0].data, login.substr(0, 60));
  EXPECT_TRUE(standIn.framesReceived().empty());
}

// ---- delivery of replies -----------------------------------------------------------------

TEST(Delivery, NormalSplitAndMergedWrites) {
  for (Delivery mode : {Delivery::Normal, Delivery::Split, Delivery::Merged}) {
    // The mode's number labels any failure, since Delivery has no printer here.
    SCOPED_TRACE(static_cast<int>(mode));
    Scenario s;
    s.delivery = mode;
    // Gaps wide enough that a busy machine still reads each write on its own.
    s.splitGapMs = 150;
    s.frameGapMs = 150;
    s.mergeWindowMs = 150;
    StandIn standIn(s);
    ASSERT_TRUE(standIn.start());
    GameClient client(standIn.ports().game);
    ASSERT_TRUE(client.logIn(s));
    std::string login = client.readFrame();
    ASSERT_EQ(jc::shortCode(login), jc::rx::kLoginReply);

    const std::string uin = uinHexOf(s);
    // Both requests go out in one write, so the modes differ only in how the two replies are
    // written.
    ASSERT_TRUE(client.sendHex(jc::characterInfoFrame(uin) + jc::onlineTimeFrame(uin)));
    // One chunk shows where the server's writes were cut for this mode.
    std::string first = jc::bytesToHex(client.readChunk());
    ASSERT_FALSE(first.empty());
    if (mode == Delivery::Normal) {
      // one whole frame per read
      EXPECT_EQ(jc::shortCode(first), jc::rx::kCharacterInfo);
      EXPECT_EQ(testing::decimalAt(first, 33, 8) * 2 + 40, static_cast<long long>(first.size()));
      std::string second = jc::bytesToHex(client.readChunk());
      EXPECT_EQ(jc::hexField(second, 25, 32), jc::rx::kOnlineTimeMarker);
    } else if (mode == Delivery::Split) {
      // the first read holds only the first half of the character frame
      EXPECT_EQ(jc::shortCode(first), jc::rx::kCharacterInfo);
      // The whole frame's length comes from its own header; for example, a length of 100 gives 240
      // digits. The first read must be shorter than that, and the next read must hold exactly the
      // rest.
      long long whole = testing::decimalAt(first, 33, 8) * 2 + 40;
      EXPECT_LT(static_cast<long long>(first.size()), whole);
      std::string rest = jc::bytesToHex(client.readChunk());
      EXPECT_EQ(static_cast<long long>(first.size() + rest.size()), whole);
    } else {
      // both replies in one read, back to back
      EXPECT_EQ(jc::shortCode(first), jc::rx::kCharacterInfo);
      // Taking the first frame's full length off the front of the chunk leaves the online-time
      // reply.
      long long firstLen = testing::decimalAt(first, 33, 8) * 2 + 40;
      ASSERT_GT(static_cast<long long>(first.size()), firstLen);
      std::string second = first.substr(static_cast<std::size_t>(firstLen));
      EXPECT_EQ(jc::hexField(second, 25, 32), jc::rx::kOnlineTimeMarker);
      // 60 digits are the 40-digit header plus 20 digits, that is, a 10-byte body.
      EXPECT_EQ(second.size(), 60u);
    }
  }
}

// ---- closing and stopping ----------------------------------------------------------------

TEST(Closing, AfterDelayOnCommandAndPushedFrames) {
  Scenario s;
  // With 150 ms set, the server ends the logged-in connection on its own, and the close is
  // recorded with reason "scenario".
  s.closeAfterMs = 150;
  StandIn standIn(s);
  ASSERT_TRUE(standIn.start());
  {
    GameClient client(standIn.ports().game);
    ASSERT_TRUE(client.logIn(s));
    EXPECT_EQ(jc::shortCode(client.readFrame()), jc::rx::kLoginReply);
    EXPECT_TRUE(client.closedByPeer(2s));
    EXPECT_TRUE(hasClose(standIn, "scenario"));
  }

  standIn.updateScenario([](Scenario& sc) { sc.closeAfterMs = 0; });
  // Connection a logs in fully, while b only sends the preamble.
  GameClient a(standIn.ports().game), b(standIn.ports().game);
  ASSERT_TRUE(a.logIn(s));
  ASSERT_TRUE(b.sendGateway());  // not logged in: gets no pushed frame
  ASSERT_FALSE(a.readFrame().empty());
  // Three preambles in all, from the first client, a and b. Waiting for all three makes sure b is
  // known before counting.
  ASSERT_TRUE(standIn.waitFor([](const auto& ev) { return ofKind(ev, Event::Kind::Gateway).size() >= 3; }, 2s));
  // The first client is gone, so only a and b are counted.
  EXPECT_EQ(standIn.connectionCount(), 2u);

  // The header ends in the length 00000002 for the two body bytes ABCD; a receives the frame
  // unchanged.
  const std::string pushed = "9527000000030024" + uinHexOf(s) + "00000000" + "00000002" + "ABCD";
  standIn.pushFrame(pushed);
  EXPECT_EQ(a.readFrame(), pushed);
  // A 150 ms read that returns nothing shows that b, which never logged in, was skipped.
  EXPECT_TRUE(b.readChunk(150ms).empty());

  standIn.closeConnections();
  EXPECT_TRUE(a.closedByPeer());
  EXPECT_TRUE(b.closedByPeer());
  EXPECT_TRUE(hasClose(standIn, "command"));
  // Closed connections leave the count some time after they close, so the count is polled every 5
  // ms for up to 2 s.
  auto deadline = std::chrono::steady_clock::now() + 2s;
  while (standIn.connectionCount() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(standIn.connectionCount(), 0u);
}

TEST(Closing, BoundsOnConnectionsAndUnreadReplies) {
  Scenario s;
  s.frameGapMs = 1000;  // replies pile up on the schedule
  StandIn standIn(s);
  ASSERT_TRUE(standIn.start());

  GameClient flood(standIn.ports().game);
  ASSERT_TRUE(flood.logIn(s));
  std::string many;
  // 5000 online-time frames go in one send. Each gets a reply, and with a 1 s gap between replies,
  // the replies pile up far faster than they leave.
  for (int i = 0; i < 5000; ++i) many += jc::hexToBytes(jc::onlineTimeFrame(uinHexOf(s)));
  ASSERT_TRUE(flood.sendBytes(many));
  EXPECT_TRUE(hasClose(standIn, "overflow"));

  std::vector<std::unique_ptr<GameClient>> clients;
  // i runs from 0 to 32, opening 33 connections after the flood connection's close has been
  // recorded.
  for (std::size_t i = 0; i <= 32; ++i) clients.push_back(std::make_unique<GameClient>(standIn.ports().game));
  // The last of these is turned away with reason "limit", while the first is still open after 100
  // ms.
  EXPECT_TRUE(clients.back()->closedByPeer());
  EXPECT_TRUE(hasClose(standIn, "limit"));
  EXPECT_FALSE(clients.front()->closedByPeer(100ms));
}

TEST(Starting, ABusyPortFailsTheStartAndFreesTheOtherListeners) {
  StandIn first;
  ASSERT_TRUE(first.start());
  Ports wanted;
  wanted.site = first.ports().site;
  StandIn second;
  std::string error;
  // The failed start reports through error which listener could not be opened.
  EXPECT_FALSE(second.start(wanted, &error));
  EXPECT_NE(error.find("site listener"), std::string::npos) << error;
  EXPECT_FALSE(second.running());

  // The first still answers on that port; the second can start elsewhere.
  httplib::Client site("127.0.0.1", first.ports().site);
  auto notes = site.Get("/jcgj/gx.txt");
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->status, 200);
  // With default ports, the second start succeeds after the failed one.
  EXPECT_TRUE(second.start({}, &error)) << error;
}

TEST(Stopping, StopsPromptlyWithOpenConnectionsAndAHeldWebRequest) {
  Scenario s;
  // A Silent fault with a 60 s delay holds an HTTP request open far longer than stop is allowed to
  // take.
  s.webFault = WebFault::Silent;
  s.webDelayMs = 60000;
  auto standIn = std::make_unique<StandIn>(s);
  ASSERT_TRUE(standIn->start());
  GameClient client(standIn->ports().game);
  ASSERT_TRUE(client.logIn(s));
  ASSERT_FALSE(client.readFrame().empty());

  // The request blocks, so it runs on its own thread; its 10 s read timeout bounds the join below.
  std::thread held([port = standIn->ports().site] {
    httplib::Client web("127.0.0.1", port);
    web.set_read_timeout(10, 0);
    web.Get("/gg.html");
  });
  // The Http event shows the request has reached the server before stop is called.
  ASSERT_TRUE(standIn->waitFor([](const auto& ev) { return !ofKind(ev, Event::Kind::Http).empty(); }, 2s));

  auto t0 = std::chrono::steady_clock::now();
  standIn->stop();
  auto took = std::chrono::steady_clock::now() - t0;
  // The thread is joined after stop is timed, so the request's own end does not count towards
  // took.
  held.join();
  EXPECT_LT(took, 3s);
  EXPECT_TRUE(client.closedByPeer(1s));
  EXPECT_FALSE(standIn->running());
  // The ports are free again.
  GameClient late(standIn->ports().game);
  EXPECT_FALSE(late.connected());
}

}  // namespace
}  // namespace jc::standin
