// Replacing a file through the file-operations seam, with every step made to
// fail in turn and with the process dying at every step in turn: the file on
// disk must always be either the complete old or the complete new version.
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::writeFile;

// Numbers every call through the seam; the call numbered failAt fails and the
// one numbered dieAt ends the process before doing anything.
struct Injector {
  std::vector<std::string> steps;
  int failAt = -1;
  int dieAt = -1;
  unsigned long writeChunk = 0;  // 0: whole writes; else at most this many bytes a call

  // True when this call is to fail.
  bool hit(const char* step) {
    steps.emplace_back(step);
    const int number = static_cast<int>(steps.size());
    if (number == dieAt) _exit(0);
    if (number != failAt) return false;
    errno = EIO;
    return true;
  }
};
Injector injector;

const platform::FileOps kInjected{
    [](const char* path, int flags, int mode) {
      return injector.hit((flags & O_DIRECTORY) ? "open folder" : "open")
                 ? -1
                 : platform::systemFileOps().open(path, flags, mode);
    },
    [](int fd, const void* data, unsigned long size) -> long {
      if (injector.hit("write")) return -1;
      if (injector.writeChunk && size > injector.writeChunk) size = injector.writeChunk;
      return platform::systemFileOps().write(fd, data, size);
    },
    [](int fd) { return injector.hit("fsync") ? -1 : platform::systemFileOps().fsync(fd); },
    [](int fd) {
      // A failing close still releases the descriptor, as on Linux.
      const bool fail = injector.hit("close");
      const int result = platform::systemFileOps().close(fd);
      return fail ? -1 : result;
    },
    [](const char* from, const char* to) {
      return injector.hit("rename") ? -1 : platform::systemFileOps().rename(from, to);
    },
    [](const char* path) { return injector.hit("unlink") ? -1 : platform::systemFileOps().unlink(path); },
};

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    injector = Injector{};
    platform::setFileOpsForTests(&kInjected);
  }
  void TearDown() override { platform::setFileOpsForTests(nullptr); }

  // The steps of a save that meets no fault: the temporary is written whole
  // and synced before it is closed and renamed over the file, then the
  // folder is synced so that the rename itself lasts.
  std::vector<std::string> healthySteps(unsigned long writeChunk) {
    writeFile(target_, oldText_);
    injector = Injector{};
    injector.writeChunk = writeChunk;
    EXPECT_TRUE(platform::replaceFileAtomically(target_, newText_));
    EXPECT_EQ(readFile(target_), newText_);
    const size_t writes = writeChunk ? (newText_.size() + writeChunk - 1) / writeChunk : 1;
    std::vector<std::string> expected{"open"};
    expected.insert(expected.end(), writes, "write");
    for (const char* step : {"fsync", "close", "rename", "open folder", "fsync", "close"}) expected.emplace_back(step);
    EXPECT_EQ(injector.steps, expected) << "chunk " << writeChunk;
    return injector.steps;
  }

  testing_support::TempDir folder_;
  const std::string target_ = folder_.file("scores.xml");
  const std::string oldText_ = std::string(300, 'o') + "\nthe old table\n";
  const std::string newText_ = std::string(1000, 'n') + "\nthe new table, longer than the old\n";
};

TEST_F(AtomicFileTest, FailingEachStepInTurnLeavesTheOldOrTheNewFileWhole) {
  for (const unsigned long chunk : {0ul, 97ul}) {
    const std::vector<std::string> steps = healthySteps(chunk);
    // Everything up to and including the rename decides; the folder's sync comes after.
    int renameAt = 0;
    for (size_t i = 0; i < steps.size(); ++i)
      if (steps[i] == "rename") renameAt = static_cast<int>(i) + 1;
    ASSERT_GT(renameAt, 0);
    ASSERT_EQ(steps.back(), "close") << "the folder is synced through the seam too";
    ASSERT_GT(static_cast<int>(steps.size()), renameAt + 2);

    for (int k = 1; k <= static_cast<int>(steps.size()); ++k) {
      const std::string where = steps[k - 1] + " (step " + std::to_string(k) + ", chunk " + std::to_string(chunk) + ")";
      writeFile(target_, oldText_);
      injector = Injector{};
      injector.writeChunk = chunk;
      injector.failAt = k;
      const bool saved = platform::replaceFileAtomically(target_, newText_);
      const bool replaced = k > renameAt;  // only a fault after the rename still lands the new file
      EXPECT_EQ(saved, replaced) << where;
      EXPECT_EQ(readFile(target_), replaced ? newText_ : oldText_) << where;
      EXPECT_FALSE(fileExists(target_ + ".tmp")) << where;
    }
  }
}

TEST_F(AtomicFileTest, AFailedCleanUpStillLeavesTheOldFileAndTheNextSaveWorks) {
  const std::vector<std::string> steps = healthySteps(0);
  int fsyncAt = 0;
  for (size_t i = 0; i < steps.size() && !fsyncAt; ++i)
    if (steps[i] == "fsync") fsyncAt = static_cast<int>(i) + 1;
  // The fsync fails, then so does removing the temporary (fsync, close, unlink).
  writeFile(target_, oldText_);
  injector = Injector{};
  injector.failAt = fsyncAt;
  platform::FileOps both = kInjected;
  both.unlink = [](const char*) { return -1; };
  platform::setFileOpsForTests(&both);
  EXPECT_FALSE(platform::replaceFileAtomically(target_, newText_));
  EXPECT_EQ(readFile(target_), oldText_);
  ASSERT_TRUE(fileExists(target_ + ".tmp")) << "the leftover this case is about";

  platform::setFileOpsForTests(&kInjected);
  injector = Injector{};
  const std::string shorter = "short";
  EXPECT_TRUE(platform::replaceFileAtomically(target_, shorter));
  EXPECT_EQ(readFile(target_), shorter) << "a stale temporary must not leak into the next save";
  EXPECT_FALSE(fileExists(target_ + ".tmp"));
}

TEST_F(AtomicFileTest, DyingAtEachStepInTurnLeavesTheOldOrTheNewFileWhole) {
  const std::vector<std::string> steps = healthySteps(97);
  for (int k = 1; k <= static_cast<int>(steps.size()); ++k) {
    const std::string where = steps[k - 1] + " (step " + std::to_string(k) + ")";
    writeFile(target_, oldText_);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      injector = Injector{};
      injector.writeChunk = 97;
      injector.dieAt = k;
      platform::replaceFileAtomically(target_, newText_);
      _exit(1);  // not reached: the process dies at step k
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << where;
    const std::string text = readFile(target_);
    EXPECT_TRUE(text == oldText_ || text == newText_) << where << ": " << text.size() << " bytes";
    // The game starts again and saves: whatever was left behind does not get in the way.
    injector = Injector{};
    EXPECT_TRUE(platform::replaceFileAtomically(target_, "again")) << where;
    EXPECT_EQ(readFile(target_), "again") << where;
  }
}

TEST_F(AtomicFileTest, WritesThatAreInterruptedOrMakeNoProgress) {
  platform::FileOps ops = kInjected;
  // Interrupted once before any byte is written: retried, the save completes.
  ops.write = [](int fd, const void* data, unsigned long size) -> long {
    static bool interrupted = false;
    if (!interrupted) {
      interrupted = true;
      errno = EINTR;
      return -1;
    }
    return platform::systemFileOps().write(fd, data, size);
  };
  writeFile(target_, oldText_);
  platform::setFileOpsForTests(&ops);
  EXPECT_TRUE(platform::replaceFileAtomically(target_, newText_));
  EXPECT_EQ(readFile(target_), newText_);

  // A device that accepts nothing: the save gives up instead of spinning.
  ops.write = [](int, const void*, unsigned long) -> long { return 0; };
  writeFile(target_, oldText_);
  EXPECT_FALSE(platform::replaceFileAtomically(target_, newText_));
  EXPECT_EQ(readFile(target_), oldText_);
  EXPECT_FALSE(fileExists(target_ + ".tmp"));
}

}  // namespace
