/*
 * Checks how finished games are written to a replay folder and how that folder is thinned out.
 * Each case passes saveReplay a small made-up game, an end time in UTC and the scores of the
 * current table, then inspects the folder. File names carry the end time, difficulty and score, so
 * a listing shows which games survived. Failures are provoked with a blocked path, a failing write
 * and an invalid difficulty, and are read back from the last error line of the log.
 */
#include "scores/ReplayArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "game/ReplayFile.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The seed depends on the score, so a decoded file can be compared with a second call that has the
// same arguments.
Replay game(uint8_t difficulty, int32_t score) {
  Replay r;
  r.difficulty = difficulty;
  r.seed = 0x5eed0000u + static_cast<uint64_t>(score);
  r.frames = {{16, {}}, {17, {}}};
  r.frames[1].input.held = kHeldMagnet;
  r.score = score;
  r.level = 2;
  r.ticks = 1;
  return r;
}

// struct tm counts years from 1900 and months from 0, so January 2027 becomes 127 and 0. timegm
// reads the fields as UTC, which keeps the expected names the same in any time zone.
std::time_t at(int year, int month, int day, int hour, int minute, int second) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  return timegm(&utc);
}

std::vector<std::string> replaysIn(const std::string& folder) {
  return platform::listDirectory(folder, "*.vexareplay");
}

// The log goes to the working directory's runtime.log: a folder of its own.
class ReplayFolder : public ::testing::Test {
 protected:
  ReplayFolder() : cwd_(dir_.path()) {}
  // Resets the file operations even when a test stops early: they may point at a local of the test
  // body that no longer exists.
  ~ReplayFolder() override { platform::setFileOpsForTests(nullptr); }
  std::string folder() const { return dir_.file("share/vexa/replays/"); }

  TempDir dir_;
  ScopedWorkingDirectory cwd_;
};

TEST_F(ReplayFolder, AReplayIsWrittenUnderANameThatTellsTheGame) {
  const std::time_t end = at(2027, 1, 4, 3, 15, 22);
  ASSERT_TRUE(saveReplay(folder(), game(2, 1568693), end, {}));
  // Two more games ending in the same second, one with the same score.
  ASSERT_TRUE(saveReplay(folder(), game(0, 50), end, {}));
  // The number counts files of the same second, whatever their difficulty or score: this is the
  // third, so it gets -3 though only one other shares its name. A second later the numbering
  // starts afresh.
  ASSERT_TRUE(saveReplay(folder(), game(2, 1568693), end, {}));
  ASSERT_TRUE(saveReplay(folder(), game(1, 0), end + 1, {}));
  // The listing is in byte order, and '-' sorts before '.', so the -3 file comes ahead of the one
  // without a number.
  EXPECT_EQ(replaysIn(folder()), (std::vector<std::string>{
                                     "20270104-031522-easy-50-2.vexareplay",
                                     "20270104-031522-hard-1568693-3.vexareplay",
                                     "20270104-031522-hard-1568693.vexareplay",
                                     "20270104-031523-normal-0.vexareplay",
                                 }));
  const ReplayReadResult read = decodeReplay(readFile(folder() + "20270104-031522-hard-1568693.vexareplay"));
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.replay->score, 1568693);
  EXPECT_EQ(read.replay->seed, game(2, 1568693).seed);
  EXPECT_EQ(read.replay->frames.size(), 2u);
  EXPECT_FALSE(fileExists(folder() + "20270104-031522-hard-1568693.vexareplay.tmp"));
}

TEST_F(ReplayFolder, TheTablesReplaysAndTheTwentyNewestOthersAreKept) {
  // The table holds two games of 7000 on Hard, one of 900 on Easy, and
  // scores no replay here has (the default table's).
  const std::vector<KeptScore> table = {{2, 500000}, {2, 7000}, {2, 7000}, {0, 900}, {1, 50}};
  std::filesystem::create_directories(folder());
  writeFile(dir_.file("share/vexa/replays/notes.txt"), "mine");
  writeFile(dir_.file("share/vexa/replays/favourite.vexareplay"), "not one the game named");
  std::time_t now = at(2027, 1, 4, 0, 0, 0);
  // Oldest first: the table's games early on, among 40 others.
  ASSERT_TRUE(saveReplay(folder(), game(2, 7000), now += 60, table));
  ASSERT_TRUE(saveReplay(folder(), game(0, 900), now += 60, table));
  ASSERT_TRUE(saveReplay(folder(), game(1, 900), now += 60, table));  // 900, but not on Easy
  ASSERT_TRUE(saveReplay(folder(), game(2, 7000), now += 60, table));
  ASSERT_TRUE(saveReplay(folder(), game(2, 7000), now += 60, table));  // a third 7000: the oldest goes
  for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(saveReplay(folder(), game(1, 100 + i), now += 60, table));

  const std::vector<std::string> kept = replaysIn(folder());
  ASSERT_EQ(kept.size(), 3u + 20u + 1u) << "the table's three, twenty others, the foreign file";
  auto has = [&kept](const std::string& name) { return std::find(kept.begin(), kept.end(), name) != kept.end(); };
  EXPECT_FALSE(has("20270104-000100-hard-7000.vexareplay"));
  EXPECT_TRUE(has("20270104-000200-easy-900.vexareplay"));
  EXPECT_FALSE(has("20270104-000300-normal-900.vexareplay"));
  EXPECT_TRUE(has("20270104-000400-hard-7000.vexareplay"));
  EXPECT_TRUE(has("20270104-000500-hard-7000.vexareplay"));
  for (int32_t i = 0; i < 40; ++i) {
    const std::time_t end = at(2027, 1, 4, 0, 6 + i, 0);
    char stamp[32];
    std::tm utc{};
    gmtime_r(&end, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    // Twenty of the forty survive, from i = 20 on, which ended at 00:26 with a score of 120.
    EXPECT_EQ(has(std::string(stamp) + "-normal-" + std::to_string(100 + i) + ".vexareplay"), i >= 20) << i;
  }
  EXPECT_TRUE(has("favourite.vexareplay"));
  EXPECT_TRUE(fileExists(dir_.file("share/vexa/replays/notes.txt")));
}

long failingWrite(int, const void*, unsigned long) {
  errno = ENOSPC;
  return -1;
}

TEST_F(ReplayFolder, AFolderThatCannotTakeTheReplayCostsTheReplayOnly) {
  // A file where the folder should be (even root cannot make a folder there).
  writeFile(dir_.file("blocked"), "x");
  EXPECT_FALSE(saveReplay(dir_.file("blocked/replays/"), game(1, 10), 0, {}));
  EXPECT_NE(lastErrorLine().find(dir_.file("blocked/replays/")), std::string::npos) << lastErrorLine();

  // A full disk: nothing is left behind, not even the temporary file.
  platform::FileOps fullDisk = platform::systemFileOps();
  fullDisk.write = failingWrite;
  platform::setFileOpsForTests(&fullDisk);
  EXPECT_FALSE(saveReplay(folder(), game(1, 10), 0, {}));
  platform::setFileOpsForTests(nullptr);
  // The log has to carry the reason of the failed write, so errno must be kept before removing the
  // temporary file can change it.
  EXPECT_NE(lastErrorLine().find(std::strerror(ENOSPC)), std::string::npos) << lastErrorLine();
  EXPECT_TRUE(std::filesystem::is_empty(folder()));

  // A record no reader would take is not written.
  EXPECT_FALSE(saveReplay(folder(), game(3, 10), 0, {}));
  EXPECT_NE(lastErrorLine().find("difficulty 3"), std::string::npos) << lastErrorLine();
  EXPECT_TRUE(std::filesystem::is_empty(folder()));
  // And the next game's replay is saved as ever.
  EXPECT_TRUE(saveReplay(folder(), game(1, 10), 0, {}));
  // There is no -2 in the name: the failed saves for the same second left no file that would
  // count.
  EXPECT_EQ(replaysIn(folder()), std::vector<std::string>{"19700101-000000-normal-10.vexareplay"});
}

}  // namespace
