// The check kkl150 makes on its output files before the program starts.
#pragma once
#include <string>

// True when the file at path can be written (appended to or created),
// leaving it as it was: an existing file is opened for appending without
// being changed, a file created for the test is removed again. Otherwise
// false with the reason in *why.
bool canwriteoutput(const std::string& path, std::string* why);
