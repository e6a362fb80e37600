// The Windows keyboard: keys come from the key ring that the window fills
// (winstate.h); getonechar waits for them, INKEY$ polls, and the INPUT line
// editor echoes into the console.
#pragma once

// Key codes getonechar returns for the keys without a character it keeps.
enum : int { WKEY_LEFT = 1075, WKEY_RIGHT = 1077, WKEY_DELETE = 1083 };
