#pragma once
// Rule tests that set up a situation the rules would take long to reach (a
// shape about to land, a score just below the threshold) reach into the
// running game through this, and only tests do.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/Game.h"

struct Game::TestAccess {
  explicit TestAccess(Game& g)
      : game(g),
        phase(g.phase_),
        cube(g.cube_),
        difficulty(g.difficulty_),
        life(g.life_),
        score(g.score_),
        level(g.level_),
        scoreText(g.scoreText_),
        flyingShapes(g.flyingShapes_),
        multiplierSigns(g.multiplierSigns_),
        nextShape(g.nextShape_),
        gameTicks(g.gameTicks_),
        tickFraction(g.tickFraction_),
        spawnTimer(g.spawnTimer_),
        facePicks(g.facePicks_),
        levelEnding(g.levelEnding_),
        nextLevelScore(g.nextLevelScore_),
        comboTimer(g.comboTimer_),
        comboCount(g.comboCount_),
        gameOverTimer(g.gameOverTimer_),
        tutorialStep(g.tutorialStep_),
        tutorialTimer(g.tutorialTimer_),
        tutorialStepDone(g.tutorialStepDone_) {}

  void spawnShape(bool first) { game.spawnShape(first); }
  void nextLevel() { game.nextLevel(); }

  Game& game;
  GamePhase& phase;
  CubeOrientation& cube;
  int32_t& difficulty;
  int32_t& life;
  int32_t& score;
  int32_t& level;
  std::string& scoreText;
  std::deque<IncomingShape>& flyingShapes;
  std::deque<MultiplierSign>& multiplierSigns;
  std::optional<IncomingShape>& nextShape;
  int32_t& gameTicks;
  float& tickFraction;
  float& spawnTimer;
  int32_t (&facePicks)[6];
  bool& levelEnding;
  int32_t& nextLevelScore;
  float& comboTimer;
  int32_t& comboCount;
  float& gameOverTimer;
  int32_t& tutorialStep;
  float& tutorialTimer;
  bool& tutorialStepDone;
};

inline Game::TestAccess rulesOf(Game& game) { return Game::TestAccess(game); }

// `count` small tetrahedra, as a game's shapes.
inline std::shared_ptr<const std::vector<ShapeGeometry>> tetrahedra(int count) {
  auto shapes = std::make_shared<std::vector<ShapeGeometry>>();
  for (int i = 0; i < count; ++i) {
    ShapeGeometry shape;
    shape.vertices = {{0.3f, 0.3f, 0.3f}, {-0.3f, -0.3f, 0.3f}, {-0.3f, 0.3f, -0.3f}, {0.3f, -0.3f, -0.3f}};
    shape.faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    shapes->push_back(shape);
  }
  return shapes;
}

// A game of the rules alone over eight such shapes.
inline std::unique_ptr<Game> gameOfTetrahedra(uint64_t seed, int32_t difficulty = 0,
                                              ReplayStart start = ReplayStart::kNewGame) {
  GameSetup setup;
  setup.seed = seed;
  setup.difficulty = difficulty;
  setup.start = start;
  setup.shapes = tetrahedra(8);
  return std::make_unique<Game>(setup);
}
