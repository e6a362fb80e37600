// The one-line explanation of the failure that ended a run, for standard
// error (both runtimes write it after their own name).
#pragma once
#include <string>

#include "errors.h"

// A run-time error's number, meaning and position, with the statement that
// holds the position as kkdis lists it; or what the loader could not do.
// Empty for number 0.
std::string failuretext(const rtfailure& f);
