#pragma once
// What a run without windows prints for the person watching it: each status-line change and
// each message box, one time-stamped line each, on stdout.
#include <string>

namespace jc {

class Form;

// Prints "HH:MM:SS.mmm text" as one whole line, also when several threads print at once.
void consoleLine(const std::string& text);

// From now on, prints every change of the window's status panes ("[状态1] …").
void echoStatusPanes(Form& form, const std::string& statusBar);

}  // namespace jc
