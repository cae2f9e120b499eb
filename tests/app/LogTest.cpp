/*
 * Checks the log through the bytes it leaves in runtime.log; each test gets its own temporary
 * folder, reset log state and a threshold of 4.
 */
#include <gtest/gtest.h>

#include "app/Log.h"
#include "support/TestSupport.h"

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedWorkingDirectory>(dir_.path());
    logResetForTests();
    // The threshold is a global, so it is put back in TearDown for whatever runs next in this
    // process.
    savedThreshold_ = logThreshold;
    logThreshold = 4;
  }
  void TearDown() override {
    logThreshold = savedThreshold_;
    // Ends before dir_, whose path it was built from.
    cwd_.reset();
  }
  TempDir dir_;
  std::unique_ptr<ScopedWorkingDirectory> cwd_;
  int savedThreshold_ = 2;
};

TEST_F(LogTest, FirstWriteReplacesThePreviousRunsFile) {
  writeFile("runtime.log", "old run\r\n");
  logError("Here", "first %d", 1);
  logError("There", "second");
  EXPECT_EQ(readFile("runtime.log"), "ERROR: Here - first 1\r\nERROR: There - second\r\n");
}

// The message's own line feed stays and CR LF still follows, giving \n\r\n.
TEST_F(LogTest, MessageEndingInLineFeedGetsLineFeedCrLf) {
  logError("Sizing Window", "Couldn't set %d by %d\n", 640, 480);
  EXPECT_EQ(readFile("runtime.log"), "ERROR: Sizing Window - Couldn't set 640 by 480\n\r\n");
}

TEST_F(LogTest, LevelsBelowTheThresholdAreNotWritten) {
  logMessage(1, "diagnostic");
  logMessage(3, "Vexa starting");
  // Dropped messages do not even create the file.
  EXPECT_FALSE(fileExists("runtime.log"));
  logMessage(4, "kept %s", "this");
  EXPECT_EQ(readFile("runtime.log"), "kept this\r\n");
}

TEST_F(LogTest, OverlongMessagesAreCutAt2047Characters) {
  const std::string huge(5000, 'x');
  logMessage(5, "%s", huge.c_str());
  // The cut spares the line ending: 5000 characters become 2047 plus CR LF, 2049 bytes.
  EXPECT_EQ(readFile("runtime.log"), std::string(2047, 'x') + "\r\n");
}

}  // namespace
