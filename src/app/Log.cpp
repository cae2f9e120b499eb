/*
 * Formats messages into fixed buffers and appends them to the game's own log file, one line per
 * call. logMessage filters by level and logError does not; both end in logLine, which writes under
 * the log lock. The first line written replaces the file of an earlier run.
 */
#include "app/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Folders.h"
#include "platform/Platform.h"

// A message below this level is dropped: at 2, level 1 is skipped and level 2 is written.
int logThreshold = 2;

namespace {
constexpr int kBufferSize = 2048;
bool firstWrite = true;
char messageBuffer[kBufferSize];
char errorMessageBuffer[kBufferSize];
char errorLineBuffer[kBufferSize];
}  // namespace

void logLine(const char* text) {
  std::lock_guard<std::mutex> lock(platform::logLock());
  const std::string path = platform::ownFilePath(platform::OwnFile::Log);
  if (firstWrite) {
    std::remove(path.c_str());
    firstWrite = false;
  }
  // Opened and closed for each line, so what is already logged survives a later crash.
  FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) return;
  std::fputs(text, file);
  std::fputs("\r\n", file);
  std::fflush(file);
  std::fclose(file);
}

void logMessage(int level, const char* format, ...) {
  if (level < logThreshold) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(messageBuffer, sizeof messageBuffer, format, args);
  va_end(args);
  logLine(messageBuffer);
}

void logError(const char* place, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(errorMessageBuffer, sizeof errorMessageBuffer, format, args);
  va_end(args);
  // Cutting an over-long line is the intent.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
  std::snprintf(errorLineBuffer, sizeof errorLineBuffer, "ERROR: %s - %s", place, errorMessageBuffer);
#pragma GCC diagnostic pop
  logLine(errorLineBuffer);
}

// Points into the shared buffer: empty before the first error, overwritten by the next logError.
const char* lastErrorLine() { return errorLineBuffer; }

// The old file is removed only by the next logLine.
void logResetForTests() {
  std::lock_guard<std::mutex> lock(platform::logLock());
  firstWrite = true;
}
