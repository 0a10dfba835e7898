// Recording into the packet list against the stand-in, on the virtual clock: what is sent
// between the two buttons becomes rows with labels and intervals, in batches; the workbench's
// own sender is not recorded; a recording replays to the same frames.
#include <thread>

#include "sender_fixture.h"

namespace jc::testing {
namespace {

constexpr const char* kRecord = "开始录制";
constexpr const char* kStopRecord = "停止录制";

bool isPause(const std::string& item) { return item.starts_with("·"); }

class Recording : public Sender {
 protected:
  // Frames and pauses (pause(ms)) from a thread of their own, as a battle loop sends them.
  static void sendFromWorker(std::vector<std::string> items) {
    startWorker([items = std::move(items)] {
      for (const std::string& item : items) {
        if (isPause(item))
          delayMs(std::stoi(item.substr(std::string("·").size())));
        else
          sendFrame(item);
      }
    });
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }));
  }
  static std::vector<PacketRow> listRows() {
    std::vector<PacketRow> out;
    for (int i = 0; i < packets::count(); ++i) out.push_back(packets::row(i));
    return out;
  }
  static void expectRecording(bool on) {
    EXPECT_EQ(mainForm().enabled(kRecord), !on);
    EXPECT_EQ(mainForm().enabled(kStopRecord), on);
  }
};

TEST_F(Recording, SentFramesBecomeRowsUntilStopped) {
  rows({{"开始循环2", ""}});
  expectRecording(false);
  click(kRecord);
  expectRecording(true);
  // The log-in frame carries the session key: it stays out of the list.
  sendFromWorker({kF1, pause(120), loginFrame(kUin, 79, "AABB"), kF2, pause(30), backpackFrame(kUin)});
  // A row's interval is the pause after it: the newest frame waits for the next one.
  ASSERT_TRUE(pumpUntil([] { return packets::count() == 3; }));
  click(kStopRecord);
  EXPECT_EQ(packets::count(), 4);
  expectRecording(false);
  EXPECT_EQ(pane(1), "录制已停止,录得3个封包");

  // Nothing after the stop; a new recording starts its intervals over.
  sendFromWorker({kF1});
  click(kRecord);
  sendFromWorker({pause(70), kF2});
  click(kStopRecord);
  EXPECT_EQ(listRows(), (std::vector<PacketRow>{{"开始循环2", "", ""},
                                            {kF1, "开始战斗", "120"},
                                            {kF2, "确认结束", "30"},
                                            {backpackFrame(kUin), "刷新宠物信息", "0"},
                                            {kF2, "确认结束", "0"}}));
  EXPECT_EQ(mainForm().text("封包数量"), "封包数量:5");
}

// Frames sent while the GUI thread is busy reach the list in one hand-over, not one each.
TEST_F(Recording, FramesReachTheListInBatches) {
  int listChanges = 0;
  const int sub = mainForm().subscribe([&](const std::string&, const std::string& control) {
    if (control == kPacketList) ++listChanges;
  });
  click(kRecord);
  std::vector<std::string> frames;
  for (int i = 0; i < 300; ++i) frames.push_back(i % 2 ? kF1 : kF2);
  startWorker([frames] {
    for (const auto& f : frames) sendFrame(f);
  });
  // No events are run meanwhile.
  while (runningWorkers() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(pumpUntil([] { return packets::count() == 299; }));  // the last waits for the stop
  mainForm().unsubscribe(sub);
  EXPECT_EQ(listChanges, 1);
  click(kStopRecord);
  ASSERT_EQ(packets::count(), 300);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(packets::text(i), frames[std::size_t(i)]) << i;
}

TEST_F(Recording, ARecordingReplaysToTheSameFramesAndTheReplayIsNotRecorded) {
  const std::vector<std::string> sent = {kF1, skillF(1, "0102"), coinHealF(2), kVipHealF, kF2};
  click(kRecord);
  sendFromWorker({sent[0], pause(40), sent[1], sent[2], pause(15), sent[3], sent[4]});
  ASSERT_TRUE(pumpUntil([] { return packets::count() == 4; }));
  click(kStopRecord);
  const std::vector<PacketRow> recorded = listRows();

  attach();
  click(kRecord);
  send("2");
  click(kStopRecord);
  EXPECT_EQ(listRows(), recorded);
  std::vector<std::string> frames, pauses;
  for (const auto& item : trace.items()) {
    if (!isPause(item))
      frames.push_back(item);
    else if (item != pause(0))
      pauses.push_back(item);
  }
  std::vector<std::string> twice = sent;
  twice.insert(twice.end(), sent.begin(), sent.end());
  EXPECT_EQ(frames, twice);
  // The same pauses after the same frames.
  EXPECT_EQ(trace.items()[1], pause(40));
  EXPECT_EQ(pauses, (std::vector<std::string>{pause(40), pause(15), pause(40), pause(15)}));
}

}  // namespace
}  // namespace jc::testing
