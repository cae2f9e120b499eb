/*
 * Checks the text that logError and logMessage leave in runtime.log, byte for byte, including line
 * endings. Each test runs in its own temporary working directory with the log reset and the
 * threshold at 4, so the first entry written starts a new file. The tests then cover which levels
 * are written, how long messages are cut, and whether entries from several threads stay whole.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "support/TestSupport.h"

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

class LogTest : public ::testing::Test {
 protected:
  // The directory is changed before anything is logged, because the log file is named relative to
  // it. The threshold is a global, so its old value is kept for TearDown.
  void SetUp() override {
    cwd_ = std::make_unique<ScopedWorkingDirectory>(dir_.path());
    logResetForTests();
    savedThreshold_ = logThreshold;
    logThreshold = 4;
  }
  void TearDown() override {
    logThreshold = savedThreshold_;
    cwd_.reset();
  }
  TempDir dir_;
  std::unique_ptr<ScopedWorkingDirectory> cwd_;
  int savedThreshold_ = 2;
};

// The reset in SetUp makes this look like a new run: the first entry replaces the old file and the
// second is appended to it.
TEST_F(LogTest, FirstWriteReplacesThePreviousRunsFile) {
  writeFile("runtime.log", "old run\r\n");
  logError("Here", "first %d", 1);
  logError("There", "second");
  EXPECT_EQ(readFile("runtime.log"), "ERROR: Here - first 1\r\nERROR: There - second\r\n");
}

// The message's own line feed is kept and the usual CR LF still follows it.
TEST_F(LogTest, MessageEndingInLineFeedGetsLineFeedCrLf) {
  logError("Sizing Window", "Couldn't set %d by %d\n", 640, 480);
  EXPECT_EQ(readFile("runtime.log"), "ERROR: Sizing Window - Couldn't set 640 by 480\n\r\n");
}

// An entry that is dropped must not even create the file.
TEST_F(LogTest, LevelsBelowTheThresholdAreNotWritten) {
  logMessage(1, "diagnostic");
  logMessage(3, "Vexa starting");
  EXPECT_FALSE(fileExists("runtime.log"));
  logMessage(4, "kept %s", "this");
  EXPECT_EQ(readFile("runtime.log"), "kept this\r\n");
}

// With 1 chosen, level 3 is written although logThreshold is 4, and level 0 is not. Choosing -1
// withdraws the choice, so level 3 is dropped again.
TEST_F(LogTest, AChosenThresholdStandsWhateverStartUpSets) {
  chooseLogThreshold(1);
  logThreshold = 4;  // as start-up sets it
  logMessage(0, "below even the choice");
  logMessage(1, "Screen BPP: %d", 24);
  logMessage(3, "Vexa starting");
  chooseLogThreshold(-1);
  logMessage(3, "the game's own threshold again");
  EXPECT_EQ(readFile("runtime.log"), "Screen BPP: 24\r\nVexa starting\r\n");
}

// The CR LF is not counted in the limit, so the file holds 2049 bytes.
TEST_F(LogTest, OverlongMessagesAreCutAt2047Characters) {
  const std::string huge(5000, 'x');
  logMessage(5, "%s", huge.c_str());
  EXPECT_EQ(readFile("runtime.log"), std::string(2047, 'x') + "\r\n");
}

TEST_F(LogTest, EntriesFromSeveralThreadsAtOnceStayWhole) {
  // As the picture and sound decoders do at start-up: errors and messages
  // from several threads at once, each line its own.
  constexpr int kThreads = 4;
  constexpr int kLines = 150;
  // Makes each entry long, yet far below the 2047 character cut, so no line is shortened.
  const std::string body(600, '.');
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &body] {
      for (int i = 0; i < kLines; ++i) {
        if (i % 2 == 0)
          logError("Decoder", "thread %d line %d %s", t, i, body.c_str());
        else
          logMessage(5, "thread %d line %d %s", t, i, body.c_str());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // Threads finish in no fixed order, so entries are compared as sets; thread and line numbers
  // make each one unique.
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      const std::string message = "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + body;
      expected.insert(i % 2 == 0 ? "ERROR: Decoder - " + message : message);
    }
  }
  std::istringstream file(readFile("runtime.log"));
  std::set<std::string> seen;
  // getline removes the line feed and leaves the CR, which is checked and then stripped before the
  // lookup.
  for (std::string line; std::getline(file, line);) {
    ASSERT_FALSE(line.empty()) << "an entry without its CR";
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    EXPECT_TRUE(expected.count(line)) << "a mixed-up entry: " << line.substr(0, 80);
    seen.insert(line);
  }
  // The lookup above catches garbled entries; this comparison catches lost ones.
  EXPECT_EQ(seen, expected);
}

}  // namespace
