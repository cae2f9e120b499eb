// Where a game's seed comes from (the score server's ready token, a seed of
// the game's own, or the one a test gives), and the replay that goes with its score.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "GameWorld.h"
#include "game/ReplayCheck.h"
#include "game/ReplayFile.h"
#include "scores/HighScoreTable.h"
#include "scores/SeedSupply.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace {

using game_testing::GameWorld;

const std::string kToken = "1.0123456789abcdef.1798934400." + std::string(64, 'e');
constexpr uint64_t kTokenSeed = 0x0123456789abcdefull;

bool settled(const SeedSupply& supply) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (supply.busy() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return !supply.busy();
}

// A supply that hands out kToken, counting the requests.
std::unique_ptr<SeedSupply> tokenSupply(std::atomic<int>& asked) {
  return std::make_unique<SeedSupply>([&asked](const std::atomic<bool>&) {
    ++asked;
    return kToken;
  });
}

}  // namespace

TEST(GameSeed, ANewGameTakesTheReadyTokenAndItsReplayCarriesIt) {
  GameWorld game;
  World& world = game.world();
  std::atomic<int> asked{0};
  world.seedSupply = tokenSupply(asked);
  world.seedSupply->request();
  ASSERT_TRUE(settled(*world.seedSupply));

  ASSERT_TRUE(world.startGame(2));
  EXPECT_EQ(world.game->record().seed, kTokenSeed);
  EXPECT_EQ(world.game->record().seedToken, kToken);
  ASSERT_TRUE(settled(*world.seedSupply));
  EXPECT_EQ(asked, 2) << "the next game's token is asked for as this one starts";

  // Played and lost, the finished record keeps the token.
  game.frames(3);
  EXPECT_EQ(world.game->finishedRecord().seedToken, kToken);
}

TEST(GameSeed, TheTutorialAndAGivenSeedTakeNoToken) {
  GameWorld game;
  World& world = game.world();
  std::atomic<int> asked{0};
  world.seedSupply = tokenSupply(asked);
  world.seedSupply->request();
  ASSERT_TRUE(settled(*world.seedSupply));

  ASSERT_TRUE(world.startGame(0, ReplayStart::kTutorial));
  EXPECT_EQ(world.game->record().seedToken, "");
  EXPECT_NE(world.game->record().seed, kTokenSeed);

  world.nextSeed = 20261218;
  ASSERT_TRUE(world.startGame(1));
  EXPECT_EQ(world.game->record().seed, 20261218u) << "a given seed wins";
  EXPECT_EQ(world.game->record().seedToken, "");
  EXPECT_EQ(asked, 1) << "the token is still ready: nothing more was asked";

  ASSERT_TRUE(world.startGame(1));
  EXPECT_EQ(world.game->record().seedToken, kToken) << "the token waited for the next new game";
}

TEST(GameSeed, AStalledServerLeavesTheGameOnItsOwnSeed) {
  GameWorld game;
  World& world = game.world();
  std::atomic<bool> reached{false};
  // Answers only when given up, as a server that never answers leaves curl until its time-out.
  world.seedSupply = std::make_unique<SeedSupply>([&reached](const std::atomic<bool>& cancel) {
    reached = true;
    while (!cancel) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return kToken;
  });
  world.seedSupply->request();
  while (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  ASSERT_TRUE(world.startGame(2));
  EXPECT_EQ(world.game->record().seedToken, "");
  const uint64_t first = world.game->record().seed;
  ASSERT_TRUE(world.startGame(2));
  EXPECT_NE(world.game->record().seed, first) << "each game a seed of its own";
  EXPECT_TRUE(world.seedSupply->busy()) << "still waiting, and nobody waited for it";
  world.seedSupply.reset();  // given up at once, its late token never used
}

TEST(GameSeed, WithoutAServerTheWorldAsksNobody) {
  GameWorld game;  // its folder names no score server: the build's .invalid default
  EXPECT_FALSE(game.world().seedSupply);
  ASSERT_TRUE(game.world().startGame(2));
  EXPECT_EQ(game.world().game->record().seedToken, "");
}

// The whole way of a score: a hard game on the server's seed, lost, its name
// typed; the server is sent the replay, which carries the token and, played
// again, reaches the very score the table keeps.
TEST(GameSeed, TheNameEntrySendsTheReplayOfTheGameOnItsSeed) {
  HttpTestServer server;
  server.answer("/api/replays", 201, R"({"status": "verified"})");
  GameWorld game;
  World& world = game.world();
  testing_support::writeFile(game.folder() + "/data/scoreserver.txt", server.address() + "\n");
  std::string table = "<scores>\n";
  for (int list = 0; list < 3; ++list) {
    table += "<group>\n";
    for (int place = 0; place < 10; ++place) table += "<block><name>Low</name><score>-10</score></block>\n";
    table += "</group>\n";
  }
  testing_support::writeFile(game.folder() + "/scores.xml", table + "</scores>\n");
  world.highScores = std::make_unique<HighScoreTable>();  // any score beats that table
  std::atomic<int> asked{0};
  world.seedSupply = tokenSupply(asked);
  world.seedSupply->request();
  ASSERT_TRUE(settled(*world.seedSupply));

  ASSERT_TRUE(game.start(2, GameState::Playing));
  // Nobody plays: the shapes arrive as they come until life runs out.
  for (int frames = 0; world.state != GameState::GameOver && frames < 200000; ++frames) game.frame();
  ASSERT_EQ(world.state, GameState::GameOver);
  ASSERT_TRUE(world.nameEntry);
  game.pressKey('i', KMOD_LSHIFT);
  game.pressKey('d');
  game.pressKey('a');
  game.pressKey(SDLK_RETURN);
  game.frame();
  ASSERT_EQ(world.state, GameState::Menu);
  EXPECT_EQ(world.highScores->entry(2, 0).name, "Ida");
  const int32_t score = world.highScores->entry(2, 0).score;

  ASSERT_TRUE(server.waitFor(1)) << "nothing was sent";
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/replays?name=Ida");
  const ReplayReadResult sent = decodeReplay(requests[0].body);
  ASSERT_TRUE(sent.ok()) << sent.error;
  EXPECT_EQ(sent.replay->seedToken, kToken);
  EXPECT_EQ(sent.replay->seed, kTokenSeed);
  EXPECT_EQ(sent.replay->difficulty, 2);
  EXPECT_EQ(sent.replay->score, score);
  const ReplayVerdict verdict = verifyReplay(*sent.replay, world.shapeGeometry, world.shapeDataHash);
  EXPECT_TRUE(verdict.reproduced) << verdict.reason;
  EXPECT_EQ(verdict.score, score);
}
