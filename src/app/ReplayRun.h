#pragma once
// A recorded game from the command line: read from its file, checked by
// re-playing it without a window (--verify), or handed to the window to be
// watched (--replay).
#include <ostream>
#include <string>

#include "game/Replay.h"

// False, with the reason, when the file cannot be read or is no replay.
bool readReplayFile(const std::string& path, Replay& replay, std::string& error);

// --verify: re-plays the file with the game's shapes and prints what it
// reaches. 0 when that is the file's claim, 1 when not (with where it
// parted), 2 when the file cannot be read.
int verifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err);
