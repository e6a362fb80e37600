// Saving the program's file data while it runs, so that a process killed
// outright loses little of what the program wrote.
#pragma once

// Hands every open file's buffered output to the host (no sync to the disk).
void savefiles();
