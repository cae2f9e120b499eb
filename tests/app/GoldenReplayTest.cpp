// Games recorded from the real binary (tools/record_golden_replays.py: drags
// and their snaps, turning keys, the magnet, a pause, a mode change in the
// middle of the game) re-play through the rules to every checkpoint they
// hold and to what they claim, whatever the compiler, its flags or the C library.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "game/ReplayCheck.h"
#include "game/ReplayFile.h"
#include "render/ShapeLibrary.h"
#include "support/TestSupport.h"

namespace {

TEST(GoldenReplays, ReplayToEveryCheckpointAndTheirClaim) {
  const std::string source = testing_support::sourceDir();
  const std::string objects = source + "/data/objects.dat";
  auto shapes = std::make_shared<std::vector<ShapeGeometry>>(readShapeGeometry(objects.c_str()));
  const uint64_t dataHash = shapeFileHash(objects.c_str());
  const struct {
    const char* file;
    int32_t difficulty, score, level;
    uint32_t ticks;
    size_t settingsChanges;
  } cases[] = {
      {"easy", 0, 0, 1, 2175, 0},
      {"normal", 1, 1331, 11, 1276, 2},  // into full screen and back
      {"hard", 2, 9261, 21, 560, 2},     // lost
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(source + "/tests/data/replays/" + c.file + ".vexareplay", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const ReplayReadResult read = decodeReplay(bytes);
    ASSERT_TRUE(read.ok()) << read.error << " (" << bytes.size() << " bytes of " << source << ")";
    const Replay& replay = *read.replay;
    EXPECT_EQ(replay.difficulty, c.difficulty);
    EXPECT_EQ(replay.settingsChanges.size(), c.settingsChanges);
    EXPECT_GE(replay.checkpoints.size(), 3u);
    const ReplayVerdict verdict = verifyReplay(replay, shapes, dataHash);
    EXPECT_TRUE(verdict.reproduced) << verdict.reason;
    EXPECT_EQ(verdict.score, c.score);
    EXPECT_EQ(verdict.level, c.level);
    EXPECT_EQ(verdict.ticks, c.ticks);
    EXPECT_EQ(verdict.finalHash, replay.checkpoints.back().stateHash);
  }
}

}  // namespace
