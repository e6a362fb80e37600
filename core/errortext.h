// Short meanings of the run-time and loader error numbers, for the one-line
// reports on standard error (the console report shows the number only).
#pragma once

// The meaning of error n in a few words; "unknown error" for a number that
// no part of the runtime reports.
const char* errortext(int n);
