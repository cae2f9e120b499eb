// Where a game's seed comes from: the score server's ready token, a seed of
// the game's own, or the one a test gives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "GameWorld.h"
#include "scores/SeedSupply.h"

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
