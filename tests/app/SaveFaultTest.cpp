// The game run in-process while one step of every save keeps failing (a full
// disk, a failing fsync, a rename that is refused, ...): user.xml and
// scores.xml must stay the complete old version (or, for a step after the
// rename, be the complete new one), and the game must go on through start-up,
// a game, a new high score and shut-down. Needs the X server in $DISPLAY.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "app/MainLoop.h"
#include "input/Controls.h"
#include "menu/World.h"
#include "platform/AtomicFile.h"
#include "scores/HighScoreTable.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::fileExists;
using testing_support::readFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The step that fails, every time it is taken.
std::string failingStep;

bool fails(const char* step) {
  if (failingStep != step) return false;
  errno = EIO;
  return true;
}

const platform::FileOps kFaulty{
    [](const char* path, int flags, int mode) {
      return fails((flags & O_DIRECTORY) ? "open folder" : "open") ? -1
                                                                   : platform::systemFileOps().open(path, flags, mode);
    },
    [](int fd, const void* data, unsigned long size) -> long {
      return fails("write") ? -1 : platform::systemFileOps().write(fd, data, size);
    },
    [](int fd) { return fails("fsync") ? -1 : platform::systemFileOps().fsync(fd); },
    [](int fd) {
      const bool fail = fails("close");
      const int result = platform::systemFileOps().close(fd);  // released all the same
      return fail ? -1 : result;
    },
    [](const char* from, const char* to) { return fails("rename") ? -1 : platform::systemFileOps().rename(from, to); },
    platform::systemFileOps().unlink,
};

const char* const kOldSettings =
    "<settings><controls><mouse><snappause>400</snappause></mouse></controls></settings>\n";

std::string oldScores() { return testing_support::scoresFile("Old", 100); }

TEST(SaveFault, EachFailingStepKeepsTheOldFilesWholeAndTheGameGoesOn) {
  const std::string data = fs::canonical(fs::path(testing_support::sourceDir()) / "data").string();
  // "open folder" and after: the rename has happened, the new file is in place.
  const struct {
    const char* step;
    bool replaced;
  } steps[] = {{"open", false},  {"write", false},  {"fsync", false},
               {"close", false}, {"rename", false}, {"open folder", true}};
  for (const auto& [step, replaced] : steps) {
    SCOPED_TRACE(step);
    TempDir folder;
    // data/ holds links to the real entries, and a score server that refuses at once.
    fs::create_directory(folder.file("data"));
    for (const auto& entry : fs::directory_iterator(data))
      fs::create_symlink(entry.path(), fs::path(folder.file("data")) / entry.path().filename());
    writeFile(folder.file("data/scoreserver.txt"), "127.0.0.1:1\n");
    writeFile(folder.file("user.xml"), kOldSettings);
    writeFile(folder.file("scores.xml"), oldScores());

    failingStep = step;
    platform::setFileOpsForTests(&kFaulty);
    {
      ScopedWorkingDirectory cwd(folder.path());
      MainLoop loop;
      loop.enterExecutableFolder = false;
      loop.followWindowFocus = false;
      ASSERT_TRUE(loop.startUp());
      World& world = World::instance();
      EXPECT_EQ(Controls::instance().snapPause, 400) << "the settings were read";
      for (int i = 0; i < 5; ++i) loop.runFrame(1.0f);

      // A game start saves the settings; a new best score saves the table.
      ASSERT_TRUE(world.startGame(0));
      world.state = GameState::Playing;
      for (int i = 0; i < 10; ++i) loop.runFrame(2.0f);
      EXPECT_EQ(world.highScores->addScore(0, "Faulty", 5000), 0);
      EXPECT_EQ(world.highScores->entry(0, 0).name, "Faulty") << "the entry lives on for this run";
      for (int i = 0; i < 10; ++i) loop.runFrame(2.0f);
      EXPECT_FALSE(loop.finished());
      EXPECT_EQ(world.state, GameState::Playing);
      loop.shutDown();
    }
    platform::setFileOpsForTests(nullptr);

    const std::string settings = readFile(folder.file("user.xml"));
    const std::string scores = readFile(folder.file("scores.xml"));
    if (replaced) {
      EXPECT_EQ(std::count(settings.begin(), settings.end(), '\n'), 43) << settings;
      EXPECT_NE(settings.find("<snappause>400</snappause>"), std::string::npos) << settings;
      EXPECT_NE(scores.find("<name>Faulty</name>"), std::string::npos) << scores;
      EXPECT_EQ(scores.substr(scores.size() - 10), "</scores>\n");
    } else {
      EXPECT_EQ(settings, kOldSettings);
      EXPECT_EQ(scores, oldScores());
      EXPECT_NE(readFile(folder.file("runtime.log")).find("ERROR: HighScoreTable::save - could not write scores.xml"),
                std::string::npos);
    }
    EXPECT_FALSE(fileExists(folder.file("user.xml.tmp")));
    EXPECT_FALSE(fileExists(folder.file("scores.xml.tmp")));
  }
}

}  // namespace
