#pragma once
// The animated grid of 20 x 20 cells behind the game. Cells turn in and out
// about their vertical axis; the grid plays small self-running animations
// (automaton, snake, sparkles, canyon) and spells two-word banners when
// something happens in the game. Its logic lives in src/game and calls no GL;
// the cell list and the drawing live in src/render/BackgroundGrid_draw.cpp.
#include <cstdint>

#include "game/Random.h"

class BackgroundGrid {
 public:
  static constexpr int32_t kSide = 20;
  static constexpr int32_t kCells = kSide * kSide;  // cell = 20 * row + column, row 0 at the top

  // Cell states. Animations set only hidden, turningAway, shown and turningIn.
  enum CellState : int32_t {
    kHidden = 0,
    kTurnedAway = 1,   // turning away, not drawn
    kTurningAway = 2,  // cellTurn falls; drawn full while cellTurn >= 1
    kShown = 3,
    kTurnedIn = 4,   // turning in, drawn full
    kTurningIn = 5,  // cellTurn rises
  };

  // Modes; a pattern names the mode that follows a transition.
  enum Mode : int32_t {
    kAutomaton = 0,
    kSnake = 1,
    kSparkles = 2,
    kCanyon = 3,
    kStill = 4,
    kTransition = 5,
    kNextLevel = 6,
    kGameOver = 7,
    kHighScore = 8,
    kMultiScore = 9,
  };

  // A random animation chosen, cells all hidden, mode transition; registers
  // data/cell.jpg with the texture store. Its draws, seeded with the tick
  // count, are its own: the grid never touches a game's.
  BackgroundGrid();
  ~BackgroundGrid();
  BackgroundGrid(const BackgroundGrid&) = delete;
  BackgroundGrid& operator=(const BackgroundGrid&) = delete;

  // One frame of the animation; timeStep in 20 ms units. No GL.
  void update(float timeStep);
  // Wipes the grid over to pattern p (0..3 animations, 6..9 banners, 4 holds
  // the current target). Any other value holds the picture like 4.
  void startPattern(int32_t p);
  void startRandomPattern();
  // Starts the grid's draws again from `value` (tests).
  void seed(uint64_t value);

  // ---- drawing (src/render) ----
  // Compiles the cells' look (material and picture) for the current GL context. Call after
  // every video mode (the old name died with the old context, so it is not
  // deleted). draw() compiles it on first use when nobody has yet.
  void buildCellList();
  void draw() const;

  // ---- the record ----
  mutable uint32_t cellList = 0;  // display list of the cells' material and picture; 0 = none
  int32_t mode = kTransition;
  int32_t pattern = 0;
  float timer = 0.0f;
  int32_t cellState[kCells] = {};
  int32_t targetState[kCells] = {};
  float cellTurn[kCells] = {};  // 0 edge-on ... 1 facing the viewer; tail cells hold more

  // The snake.
  int32_t snakeHead = 0;
  int32_t snakeFood = 0;
  int32_t snakeDirection = -1;  // -1 not started, 0 up, 1 right, 2 down, 3 left
  int32_t snakeLength = 0;

  // The canyon.
  int32_t canyonOffset = 0;
  int32_t canyonWidth = 18;
  uint8_t canyonReturning = 0;
  uint8_t canyonNarrowing = 0;

 private:
  void setUpPattern(int32_t p);
  void setUpBanner(int32_t p);
  void transitionStep(float timeStep);
  void automatonStep(float timeStep);
  void snakeStep(float timeStep);
  void snakeMove();
  int32_t snakeChooseDirection() const;
  void sparkleStep(float timeStep);
  void canyonStep(float timeStep);
  void turnIn(int32_t cell);    // hidden cell: from edge-on
  void turnAway(int32_t cell);  // shown cell: from full
  // Registers the cell picture with the texture store (src/render: the game
  // module stays free of drawing headers).
  static void registerCellTexture();
  // A draw in [0, 2^31), as the grid's patterns take them.
  int32_t nextDraw() const;
  mutable Random random_;
};
