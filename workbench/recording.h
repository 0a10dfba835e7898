#pragma once
// Recording into the packet list: between 开始录制 and 停止录制 every frame the program sends
// becomes a row, with its label and the ms since the previously recorded frame (the first 0).

namespace jc {

struct Runtime;

// While one lives, frames sent on its thread are not recorded (the workbench's own sender).
class NotRecorded {
 public:
  NotRecorded();
  ~NotRecorded();
  NotRecorded(const NotRecorded&) = delete;
  NotRecorded& operator=(const NotRecorded&) = delete;

 private:
  bool outer_;
};

}  // namespace jc
