/*
 * Appends entries to the runtime log, filtering by level only in logMessage. Both formatting
 * functions hand their text to logLine, which takes the log lock itself; the lock is not
 * recursive, so a caller must not already hold it. The path is asked for at each entry, so the log
 * folder should be chosen before the first one.
 */
#include "platform/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Folders.h"
#include "platform/Platform.h"

std::atomic<int> logThreshold{2};

namespace {
constexpr int kBufferSize = 2048;
bool firstWrite = true;  // guarded by the log lock
std::string lastError;   // guarded by the log lock
std::atomic<int> chosenThreshold{-1};
}  // namespace

void chooseLogThreshold(int level) { chosenThreshold = level; }

int logThresholdInForce() {
  // Read once, so the test and the result agree even if another thread changes the choice.
  const int chosen = chosenThreshold;
  return chosen >= 0 ? chosen : logThreshold.load();
}

void logLine(const char* text) {
  std::lock_guard<std::mutex> lock(platform::logLock());
  const std::string path = platform::ownFilePath(platform::OwnFile::Log);
  // Cleared even if the file then fails to open, so the old log is removed at most once a run.
  if (firstWrite) {
    std::remove(path.c_str());
    firstWrite = false;
  }
  // Opening and closing per entry leaves nothing in a buffer if the process dies later.
  FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) return;
  std::fputs(text, file);
  std::fputs("\r\n", file);
  std::fflush(file);
  std::fclose(file);
}

void logMessage(int level, const char* format, ...) {
  if (level < logThresholdInForce()) return;
  // On this thread's stack: the decoders' threads log too.
  char message[kBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  logLine(message);
}

void logError(const char* place, const char* format, ...) {
  char message[kBufferSize];
  char line[kBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // Cutting an over-long line is the intent.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
  std::snprintf(line, sizeof line, "ERROR: %s - %s", place, message);
#pragma GCC diagnostic pop
  // Must come before the lock below, as logLine locks the same mutex.
  logLine(line);
  std::lock_guard<std::mutex> lock(platform::logLock());
  lastError = line;
}

std::string lastErrorLine() {
  std::lock_guard<std::mutex> lock(platform::logLock());
  return lastError;
}

void logResetForTests() {
  std::lock_guard<std::mutex> lock(platform::logLock());
  firstWrite = true;
}
