#pragma once
// The driver: a small line-based script that plays a user against the control model. Tests,
// demos and users without a display run the program with it.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace jc {

class RecordingDesktop;

struct DriverCommand {
  int line = 0;
  std::vector<std::string> words;  // command and its arguments, quotes removed
};

// Splits a script into commands; false with a message naming the line on a syntax error
// (unknown command, wrong argument count, unterminated quote).
bool parseDriverScript(const std::string& text, std::vector<DriverCommand>* out,
                       std::string* error);

// Decodes picture bytes (PNG, JPEG) into rows of 8-bit RGB; false when they are not a picture.
using PictureDecoder =
    std::function<bool(const std::string& bytes, int* width, int* height, std::string* rgb)>;

class Driver {
 public:
  // `answers` receives the message-box and file-dialog answers (may be null in GUI mode).
  Driver(std::vector<DriverCommand> commands, std::shared_ptr<RecordingDesktop> answers,
         std::ostream& out);
  ~Driver();

  // Runs every command on the calling thread (never the GUI thread). Returns the exit code:
  // 0 when every command held, 1 with a message on `error` at the first failure.
  int run(std::string* error);

  // Asked between commands and while a wait lasts: true ends the run there with 1 (a scheduled
  // script past its time-out). Without one a run goes to its end.
  void setStopWhen(std::function<bool()> stop) { stopWhen_ = std::move(stop); }

  // How picture controls are read (the program sets one where an image library is linked).
  static void setPictureDecoder(PictureDecoder decoder);

  struct Tracker;  // defined in driver.cpp; public so its helpers there can name it

 private:
  bool step(const DriverCommand& cmd, std::string* error);
  bool stopped() const { return stopWhen_ && stopWhen_(); }

  std::vector<DriverCommand> commands_;
  std::shared_ptr<RecordingDesktop> answers_;
  std::ostream& out_;
  std::string form_;
  std::shared_ptr<Tracker> tracker_;  // what changed while the script ran, by line
  std::function<bool()> stopWhen_;
};

}  // namespace jc
