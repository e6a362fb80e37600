// The line on standard error that tells what ended a run, written once the
// front end has handed the terminal back.
#pragma once
#include "core/errors.h"

// True while the console report copied to standard error (headless) has
// left a line open there; the report line then starts on a line of its own.
extern bool stderrlineopen;

// Writes one line for f (nothing when f.number is 0): a run-time error's
// number, meaning and position, with the statement holding that position as
// kkdis lists it; or what the loader could not do.
void reportfailure(const rtfailure& f);
