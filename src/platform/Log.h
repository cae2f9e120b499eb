#pragma once
// The runtime log: runtime.log (in the folder platform::ownFilePath names), one entry per line,
// each ending in CR LF. The first entry of a run deletes the previous file.
// Any thread may write: every entry is formatted on the caller's stack and
// written under the log lock.
#include <atomic>
#include <string>

// Lowest level that logMessage writes: 2 before start-up, 4 once running,
// so the game's own diagnostics (levels 1 and 3) stay out of the file.
extern std::atomic<int> logThreshold;

// The threshold a maintainer chose for this run (--log-level, VEXA_LOG_LEVEL):
// it stands in for logThreshold whatever start-up sets. -1 gives the choice back.
void chooseLogThreshold(int level);
// The threshold in force: the chosen one, else logThreshold.
int logThresholdInForce();

void logLine(const char* text);
void logMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Always written, as "ERROR: <place> - <message>".
void logError(const char* place, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The last line logError wrote ("" before the first); a copy, as another
// thread may log meanwhile.
std::string lastErrorLine();

// Tests only: makes the next entry start a fresh file again.
void logResetForTests();
