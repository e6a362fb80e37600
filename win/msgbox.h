// Message boxes (winmessagebox in winstate.h) and the error reports made
// of them: "Runtime Error" for a run-time error (rules 44, 50, 66),
// "Initialization Error" for a loader failure (rule 60).
#pragma once
#include <string>

// The open message box, for --dump-windows: caption, text and whether the
// main window owns it; false when none is open.
bool winopenbox(std::string* caption, std::string* text, bool* owned);
