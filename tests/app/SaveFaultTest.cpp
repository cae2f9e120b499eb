// The game run in-process while one step of every save keeps failing (a full
// disk, a failing fsync, a rename that is refused, ...): user.xml and
// scores.xml must stay the complete old version (or, for a step after the
// rename, be the complete new one), and the game must go on through start-up,
// a game, a new high score and shut-down. Needs the X server in $DISPLAY.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "app/MainLoop.h"
#include "input/Controls.h"
#include "menu/World.h"
#include "platform/AtomicFile.h"
#include "scores/HighScoreTable.h"
#include "support/GameInFolder.h"
#include "support/TestSupport.h"

using testing_support::fileExists;
using testing_support::GameInFolder;
using testing_support::readFile;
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
  // "open folder" and after: the rename has happened, the new file is in place.
  const struct {
    const char* step;
    bool replaced;
  } steps[] = {{"open", false},  {"write", false},  {"fsync", false},
               {"close", false}, {"rename", false}, {"open folder", true}};
  for (const auto& [step, replaced] : steps) {
    SCOPED_TRACE(step);
    // data/ holds links to the real entries, and a score server that refuses at once.
    GameInFolder game(GameInFolder::Data::kLinked);
    writeFile(game.file("data/scoreserver.txt"), "127.0.0.1:1\n");
    writeFile(game.file("user.xml"), kOldSettings);
    writeFile(game.file("scores.xml"), oldScores());

    failingStep = step;
    platform::setFileOpsForTests(&kFaulty);
    ASSERT_TRUE(game.start());
    World& world = World::instance();
    EXPECT_EQ(Controls::instance().snapPause, 400) << "the settings were read";
    game.frames(5);

    // A game start saves the settings; a new best score saves the table.
    ASSERT_TRUE(world.startGame(0));
    game.frames(10, 2.0f);
    EXPECT_EQ(world.highScores->addScore(0, "Faulty", 5000), 0);
    EXPECT_EQ(world.highScores->entry(0, 0).name, "Faulty") << "the entry lives on for this run";
    game.frames(10, 2.0f);
    EXPECT_FALSE(game.loop().finished());
    EXPECT_EQ(world.state, GameState::Playing);
    game.shutDown();
    platform::setFileOpsForTests(nullptr);

    const std::string settings = readFile(game.file("user.xml"));
    const std::string scores = readFile(game.file("scores.xml"));
    if (replaced) {
      EXPECT_EQ(std::count(settings.begin(), settings.end(), '\n'), 43) << settings;
      EXPECT_NE(settings.find("<snappause>400</snappause>"), std::string::npos) << settings;
      EXPECT_NE(scores.find("<name>Faulty</name>"), std::string::npos) << scores;
      EXPECT_EQ(scores.substr(scores.size() - 10), "</scores>\n");
    } else {
      EXPECT_EQ(settings, kOldSettings);
      EXPECT_EQ(scores, oldScores());
      EXPECT_NE(readFile(game.file("runtime.log")).find("ERROR: HighScoreTable::save - could not write scores.xml"),
                std::string::npos);
    }
    EXPECT_FALSE(fileExists(game.file("user.xml.tmp")));
    EXPECT_FALSE(fileExists(game.file("scores.xml.tmp")));
  }
}

}  // namespace
