// The background grid's logic: cell turns, the transition wipe, banners and
// the four animations. No GL: the grid's update and set-ups are plain logic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "render/BackgroundGrid.h"

namespace {

using Grid = BackgroundGrid;

void clearCells(Grid& grid) {
  std::fill(std::begin(grid.cellState), std::end(grid.cellState), Grid::kHidden);
  std::fill(std::begin(grid.cellTurn), std::end(grid.cellTurn), 0.0f);
}

// Runs whole time units until the mode leaves the transition; returns how many.
int runTransition(Grid& grid, float step = 1.0f) {
  int frames = 0;
  while (grid.mode == Grid::kTransition && frames < 10000) {
    grid.update(step);
    ++frames;
  }
  return frames;
}

int countState(const Grid& grid, int32_t state) {
  return static_cast<int>(std::count(std::begin(grid.cellState), std::end(grid.cellState), state));
}

struct BannerCase {
  int32_t pattern;
  const char* name;
  std::vector<std::string> first;   // grid rows 1..5
  std::vector<std::string> second;  // grid rows 14..18
  int standsFor;                    // time units after the transition
};

const std::vector<std::string> kHighScoreSecondWord = {"*** *** *** **  ***", "*   *   * * * * *", "*** *   * * **  **",
                                                       "  * *   * * * * *", "*** *** *** * * ***"};

const BannerCase kBanners[] = {
    {6,
     "NEXT LEVEL",
     {" *  * **** *  * ***", " ** * *    *  *  *", " * ** **    **   *", " *  * *    *  *  *", " *  * **** *  *  *"},
     {"*  *** *   * *** *", "*  *   *   * *   *", "*  **   * *  **  *", "*  *    * *  *   *", "** ***   *   *** **"},
     50},
    {7,
     "GAME OVER",
     {"****  **   * *  ***", "*    *  *  * *  *", "* ** **** * * * **", "*  * *  * * * * *", "**** *  * * * * ***"},
     {"**** *   * *** ****", "*  * *   * *   *  *", "*  *  * *  **  ****", "*  *  * *  *   * *", "****   *   *** *  *"},
     100},
    {8,
     "HIGH SCORE",
     {" *  * *** **** *  *", " *  *  *  *    *  *", " ****  *  * ** ****", " *  *  *  *  * *  *",
      " *  * *** **** *  *"},
     kHighScoreSecondWord,
     100},
    {9,
     "MULTI SCORE",
     {" * *  * * *  *** ***", " * *  * * *   *   *", "* * * * * *   *   *", "* * * * * *   *   *",
      "* * * *** **  *  ***"},
     kHighScoreSecondWord,
     50},
};

std::vector<int32_t> expectedBanner(const BannerCase& banner) {
  std::vector<int32_t> cells(Grid::kCells, Grid::kHidden);
  auto put = [&cells](int row, const std::string& text) {
    for (size_t column = 0; column < text.size(); ++column)
      if (text[column] == '*') cells[static_cast<size_t>(20 * row) + column] = Grid::kShown;
  };
  for (int i = 0; i < 5; ++i) {
    put(1 + i, banner.first[i]);
    put(14 + i, banner.second[i]);
  }
  return cells;
}

TEST(BackgroundGridBanner, SpellsItsRowsAfterTheTransitionFromAnyPicture) {
  for (const BannerCase& banner : kBanners) {
    SCOPED_TRACE(banner.name);
    for (int start = 0; start < 2; ++start) {
      Grid grid;
      // From an empty grid and from one where every cell is shown.
      for (int32_t cell = 0; cell < Grid::kCells; ++cell) {
        grid.cellState[cell] = start ? Grid::kShown : Grid::kHidden;
        grid.cellTurn[cell] = start ? 1.0f : 0.0f;
      }
      grid.startPattern(banner.pattern);
      EXPECT_EQ(runTransition(grid), 60);  // 60 time units
      EXPECT_EQ(grid.mode, banner.pattern);
      // Let the last turns finish; a banner stands long enough for that.
      for (int i = 0; i < 25; ++i) grid.update(1.0f);
      ASSERT_EQ(grid.mode, banner.pattern);
      const std::vector<int32_t> expected = expectedBanner(banner);
      EXPECT_EQ(std::vector<int32_t>(std::begin(grid.cellState), std::end(grid.cellState)), expected);
    }
  }
}

TEST(BackgroundGridBanner, StandsItsTimeThenStartsAnAnimation) {
  for (const BannerCase& banner : kBanners) {
    SCOPED_TRACE(banner.name);
    Grid grid;
    grid.startPattern(banner.pattern);
    runTransition(grid);
    ASSERT_EQ(grid.mode, banner.pattern);
    for (int i = 0; i < banner.standsFor - 1; ++i) grid.update(1.0f);
    EXPECT_EQ(grid.mode, banner.pattern);
    grid.update(1.0f);
    EXPECT_EQ(grid.mode, Grid::kTransition);
    EXPECT_GE(grid.pattern, 0);
    EXPECT_LE(grid.pattern, 3);
  }
}

TEST(BackgroundGridTransition, TurnsEveryCellInBeforeTurningAwayThoseOutsideTheTarget) {
  Grid grid;
  clearCells(grid);
  for (int32_t cell = 0; cell < Grid::kCells; cell += 3) {
    grid.cellState[cell] = Grid::kShown;
    grid.cellTurn[cell] = 1.0f;
  }
  grid.startPattern(Grid::kGameOver);
  std::vector<int> turnedInAt(Grid::kCells, -1), turnedAwayAt(Grid::kCells, -1);
  int frame = 0;
  while (grid.mode == Grid::kTransition) {
    grid.update(0.5f);
    ++frame;
    for (int32_t cell = 0; cell < Grid::kCells; ++cell) {
      const int32_t state = grid.cellState[cell];
      if (state == Grid::kTurningIn && turnedInAt[cell] < 0) turnedInAt[cell] = frame;
      if (state == Grid::kTurningAway && turnedAwayAt[cell] < 0) turnedAwayAt[cell] = frame;
    }
  }
  for (int32_t cell = 0; cell < Grid::kCells; ++cell) {
    // Shown cells are turned in too (a shown cell counts as turned in already).
    if (grid.targetState[cell] == Grid::kHidden) {
      ASSERT_GE(turnedAwayAt[cell], 0) << "cell " << cell;
      if (turnedInAt[cell] >= 0) {
        EXPECT_LT(turnedInAt[cell], turnedAwayAt[cell]) << "cell " << cell;
      }
    } else {
      EXPECT_LT(turnedAwayAt[cell], 0) << "cell " << cell;
    }
    if (cell % 3 != 0) {
      EXPECT_GE(turnedInAt[cell], 0) << "hidden cell " << cell << " was never turned in";
    }
  }
  // The first square reaches the far corner while the second has not yet started on it.
  grid.startPattern(Grid::kNextLevel);
  for (int i = 0; i < 40; ++i) grid.update(1.0f);  // timer 20: first square full, second at 10
  EXPECT_NE(grid.cellState[399], Grid::kHidden);
  EXPECT_NE(grid.cellState[399], Grid::kTurningAway);
}

TEST(BackgroundGridCells, TurnInAndAwayOverTwentyTimeUnits) {
  struct Case {
    int32_t state;
    float turn;
    int32_t after10;
    int32_t after20;  // just over 20 units, so float sums cannot fall short
  };
  const Case cases[] = {
      {Grid::kTurningIn, 0.0f, Grid::kTurningIn, Grid::kShown},
      {Grid::kTurnedIn, 0.0f, Grid::kTurnedIn, Grid::kShown},
      {Grid::kTurningAway, 1.0f, Grid::kTurningAway, Grid::kHidden},
      {Grid::kTurnedAway, 1.0f, Grid::kTurnedAway, Grid::kHidden},
      {Grid::kTurningAway, 2.0f, Grid::kTurningAway, Grid::kTurningAway},  // a snake's tail lasts longer
  };
  for (const Case& c : cases) {
    Grid grid;
    clearCells(grid);
    grid.mode = Grid::kStill;
    grid.cellState[42] = c.state;
    grid.cellTurn[42] = c.turn;
    for (int i = 0; i < 10; ++i) grid.update(1.0f);
    EXPECT_EQ(grid.cellState[42], c.after10) << "state " << c.state;
    for (int i = 0; i < 11; ++i) grid.update(1.0f);
    EXPECT_EQ(grid.cellState[42], c.after20) << "state " << c.state;
  }
}

// Sets a picture of shown cells and runs exactly one automaton generation.
void runGeneration(Grid& grid, const std::vector<int32_t>& shown) {
  clearCells(grid);
  for (int32_t cell : shown) {
    grid.cellState[cell] = Grid::kShown;
    grid.cellTurn[cell] = 1.0f;
  }
  grid.mode = Grid::kAutomaton;
  grid.timer = 0.0f;
  grid.update(25.5f);
}

TEST(BackgroundGridAutomaton, StillLifeRestartsWithANewPopulation) {
  Grid grid;
  grid.seed(11);
  const std::vector<int32_t> block = {20 * 5 + 5, 20 * 5 + 6, 20 * 6 + 5, 20 * 6 + 6};
  runGeneration(grid, block);
  EXPECT_EQ(grid.mode, Grid::kTransition);
  EXPECT_EQ(grid.pattern, Grid::kAutomaton);
  EXPECT_EQ(countState(grid, Grid::kShown), 4);  // the restart wipes over, it does not cut
  const int population = static_cast<int>(std::count(std::begin(grid.targetState), std::end(grid.targetState), 3));
  EXPECT_GT(population, 80);  // about a third of 400
  EXPECT_LT(population, 190);
  // An empty grid is as still as a block.
  runGeneration(grid, {});
  EXPECT_EQ(grid.mode, Grid::kTransition);
}

TEST(BackgroundGridAutomaton, ChangesCellsInPlace) {
  // A blinker in row 5: the birth above is found first; in place, each dying
  // cell stops counting for the cells after it, so all three die and the
  // cell below, which would be born in the classic rule, is not.
  Grid grid;
  runGeneration(grid, {104, 105, 106});
  EXPECT_EQ(grid.mode, Grid::kAutomaton);
  EXPECT_EQ(grid.cellState[85], Grid::kTurningIn);
  EXPECT_EQ(grid.cellState[104], Grid::kTurningAway);
  EXPECT_EQ(grid.cellState[105], Grid::kTurningAway);
  EXPECT_EQ(grid.cellState[106], Grid::kTurningAway);
  EXPECT_EQ(grid.cellState[125], Grid::kHidden);
  // The grid wraps: a blinker across the right edge gives a birth in row 0 for its middle cell.
  runGeneration(grid, {20 * 10 + 19, 20 * 10 + 0, 20 * 10 + 1});
  EXPECT_EQ(grid.cellState[20 * 9 + 0], Grid::kTurningIn);
}

// A snake standing at `head` about to move, with `walls` drawn as its tail.
void snakeAt(Grid& grid, int32_t head, int32_t direction, int32_t food, const std::vector<int32_t>& walls) {
  grid.startPattern(Grid::kSnake);
  runTransition(grid);
  clearCells(grid);
  grid.mode = Grid::kSnake;
  grid.timer = 0.0f;
  grid.snakeHead = head;
  grid.snakeDirection = direction;
  grid.snakeFood = food;
  grid.cellState[head] = Grid::kShown;
  grid.cellState[food] = Grid::kShown;
  for (int32_t cell : walls) {
    grid.cellState[cell] = Grid::kTurningAway;
    grid.cellTurn[cell] = 5.0f;
  }
}

TEST(BackgroundGridSnake, ABlockedMoveAtTheEdgeEndsIt) {
  struct Case {
    const char* edge;
    int32_t head, direction, food;
    std::vector<int32_t> walls;
  };
  const Case cases[] = {
      {"top", 0, 0, 5, {1, 20}},            // right and down taken: keeps going up
      {"bottom", 399, 2, 395, {398, 379}},  // left and up taken: keeps going down
      {"left", 200, 3, 300, {180, 220}},    // up and down taken: keeps going left
      {"right", 219, 1, 319, {199, 239}},   // up and down taken: keeps going right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    Grid grid;
    snakeAt(grid, c.head, c.direction, c.food, c.walls);
    grid.update(13.0f);
    EXPECT_EQ(grid.mode, Grid::kTransition);
    EXPECT_EQ(grid.pattern, Grid::kSnake);
    EXPECT_EQ(grid.snakeHead, 290);
    EXPECT_EQ(grid.snakeDirection, -1);
  }
}

TEST(BackgroundGridSnake, EatsGrowsAndNeverLeavesTheGrid) {
  // Eating: the tail lives longer and the snake is three cells longer.
  Grid eater;
  snakeAt(eater, 105, 1, 106, {104});
  eater.snakeLength = 6;
  eater.update(13.0f);
  EXPECT_EQ(eater.snakeHead, 106);
  EXPECT_EQ(eater.snakeLength, 9);
  EXPECT_FLOAT_EQ(eater.cellTurn[105], 6.0f + 3.0f);
  EXPECT_NE(eater.snakeFood, 106);
  EXPECT_EQ(eater.cellState[eater.snakeFood], Grid::kTurningIn);

  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    Grid grid;
    grid.seed(seed);
    grid.startPattern(Grid::kSnake);
    int moves = 0;
    int32_t previous = grid.snakeHead;
    for (int frame = 0; frame < 20000; ++frame) {
      grid.update(1.0f);
      ASSERT_GE(grid.snakeHead, 0);
      ASSERT_LT(grid.snakeHead, Grid::kCells);
      // A restart puts the head back at 290 during the transition; every other change is one step.
      if (grid.mode != Grid::kTransition && grid.snakeHead != previous) {
        const int dr = std::abs(grid.snakeHead / 20 - previous / 20);
        const int dc = std::abs(grid.snakeHead % 20 - previous % 20);
        ASSERT_EQ(dr + dc, 1) << "seed " << seed << " from " << previous << " to " << grid.snakeHead;
        ++moves;
      }
      previous = grid.snakeHead;
    }
    EXPECT_GT(moves, 100) << "seed " << seed;
  }
}

TEST(BackgroundGridCanyon, GapNarrowsToTwoAndWidensBackToEighteen) {
  Grid grid;
  grid.startPattern(Grid::kCanyon);
  runTransition(grid);
  ASSERT_EQ(grid.mode, Grid::kCanyon);
  std::vector<int32_t> widths = {grid.canyonWidth};
  for (int step = 0; step < 20000 && widths.size() < 40; ++step) {
    grid.update(13.0f);
    ASSERT_GE(grid.canyonOffset, 0);
    ASSERT_LE(grid.canyonOffset + grid.canyonWidth, 20);
    if (grid.canyonWidth != widths.back()) widths.push_back(grid.canyonWidth);
  }
  std::vector<int32_t> expected;
  for (int32_t w = 18; w >= 2; --w) expected.push_back(w);
  for (int32_t w = 3; w <= 18; ++w) expected.push_back(w);
  for (int32_t w = 17; w >= 11; --w) expected.push_back(w);
  ASSERT_GE(widths.size(), expected.size());
  widths.resize(expected.size());
  EXPECT_EQ(widths, expected);
}

TEST(BackgroundGridPatterns, SetUpsAndUnknownPatterns) {
  Grid grid;
  EXPECT_GE(grid.pattern, Grid::kAutomaton);
  EXPECT_LE(grid.pattern, Grid::kCanyon);
  EXPECT_EQ(grid.mode, Grid::kTransition);
  EXPECT_EQ(grid.timer, 0.0f);
  EXPECT_EQ(countState(grid, Grid::kHidden), Grid::kCells);

  grid.seed(3);
  grid.startPattern(Grid::kSnake);
  EXPECT_EQ(grid.mode, Grid::kTransition);
  for (int32_t cell = 290; cell < 400; cell += 20) EXPECT_EQ(grid.targetState[cell], Grid::kShown);
  EXPECT_EQ(std::count(std::begin(grid.targetState), std::end(grid.targetState), 3), 7);  // six and the food
  EXPECT_EQ(grid.targetState[grid.snakeFood], Grid::kShown);

  grid.startPattern(Grid::kSparkles);
  const auto sparkles = std::count(std::begin(grid.targetState), std::end(grid.targetState), 3);
  EXPECT_GT(sparkles, 3);
  EXPECT_LT(sparkles, 50);

  // A pattern nothing runs holds the current target instead.
  for (int32_t bad : {-1, 5, 10, 1000}) {
    grid.startPattern(bad);
    runTransition(grid);
    EXPECT_EQ(grid.mode, Grid::kStill) << bad;
  }
}

}  // namespace
