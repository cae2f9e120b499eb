/*
 * Runs the grid's animations as a state machine over three arrays with one entry per cell: the
 * present state, the target a transition works towards, and how far the cell has turned. Starting
 * a pattern prepares the target and enters the transition, which wipes the grid over to it and
 * then hands control to the pattern. Each update first advances the turning cells, then runs one
 * step of the current mode, so a step merely starts turns and later updates finish them. The modes
 * share one timer, which is reset at every change of mode.
 */
#include "render/BackgroundGrid.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <iterator>

namespace {

constexpr int32_t kSide = BackgroundGrid::kSide;
constexpr float kTurnRate = 0.05f;        // a full turn takes 20 time units
constexpr float kGenerationTime = 25.0f;  // automaton and sparkles
constexpr float kMoveTime = 12.5f;        // snake and canyon

// Block letters of the banners: five rows of the first word (grid rows 1..5)
// and five of the second (rows 14..18); '*' is a shown cell.
struct BannerRows {
  const char* first[5];
  const char* second[5];
};

constexpr BannerRows kNextLevelRows = {
    {" *  * **** *  * ***", " ** * *    *  *  *", " * ** **    **   *", " *  * *    *  *  *", " *  * **** *  *  *"},
    {"*  *** *   * *** *", "*  *   *   * *   *", "*  **   * *  **  *", "*  *    * *  *   *", "** ***   *   *** **"},
};
constexpr BannerRows kGameOverRows = {
    {"****  **   * *  ***", "*    *  *  * *  *", "* ** **** * * * **", "*  * *  * * * * *", "**** *  * * * * ***"},
    {"**** *   * *** ****", "*  * *   * *   *  *", "*  *  * *  **  ****", "*  *  * *  *   * *", "****   *   *** *  *"},
};
constexpr BannerRows kHighScoreRows = {
    {" *  * *** **** *  *", " *  *  *  *    *  *", " ****  *  * ** ****", " *  *  *  *  * *  *", " *  * *** **** *  *"},
    {"*** *** *** **  ***", "*   *   * * * * *", "*** *   * * **  **", "  * *   * * * * *", "*** *** *** * * ***"},
};
constexpr BannerRows kMultiScoreRows = {
    {" * *  * * *  *** ***", " * *  * * *   *   *", "* * * * * *   *   *", "* * * * * *   *   *",
     "* * * *** **  *  ***"},
    {"*** *** *** **  ***", "*   *   * * * * *", "*** *   * * **  **", "  * *   * * * * *", "*** *** *** * * ***"},
};

// Only adds shown cells, so the target must be cleared beforehand. Text shorter than a row leaves
// the remaining columns alone; text beyond column 19 is cut off.
void setRow(int32_t* target, int32_t row, const char* text) {
  for (int32_t column = 0; column < kSide && text[column]; ++column)
    if (text[column] == '*') target[kSide * row + column] = BackgroundGrid::kShown;
}

inline int32_t rowOf(int32_t cell) { return cell / kSide; }
inline int32_t columnOf(int32_t cell) { return cell % kSide; }

}  // namespace

BackgroundGrid::BackgroundGrid() {
  mode = kTransition;
  timer = 0.0f;
  // Must come before the draws below: the choice of pattern and the setup of its target both use
  // this source.
  random_ = Random(SDL_GetTicks());
  pattern = nextDraw() % 4;
  setUpPattern(pattern);
  registerCellTexture();
  cellList = 0;
}

// Changes later draws only. A target that is already prepared stays, so a repeatable run also
// needs a pattern started after this call.
void BackgroundGrid::seed(uint64_t value) { random_ = Random(value); }

// The result is never negative, so callers can use its remainder directly as a cell index or a
// choice.
int32_t BackgroundGrid::nextDraw() const { return static_cast<int32_t>(random_.next() >> 1); }

// Leaves cellState and cellTurn alone, so the wipe starts from whatever is on show, even cells in
// the middle of a turn. kTransition is refused as a pattern because the wipe would end by
// selecting itself and repeat without end.
void BackgroundGrid::startPattern(int32_t p) {
  mode = kTransition;
  timer = 0.0f;
  // Unknown patterns hold the current target instead of leaving the grid in a mode nothing runs.
  pattern = (p >= kAutomaton && p <= kMultiScore && p != kTransition) ? p : kStill;
  setUpPattern(pattern);
}

void BackgroundGrid::startRandomPattern() { startPattern(nextDraw() % 4); }

void BackgroundGrid::setUpPattern(int32_t p) {
  switch (p) {
    case kAutomaton:
      for (int32_t& t : targetState) t = nextDraw() % 3 == 0 ? kShown : kHidden;
      break;
    case kSnake: {
      std::fill(std::begin(targetState), std::end(targetState), kHidden);
      // 290 is row 14, column 10. Stepping by a row gives 290, 310, 330, 350, 370 and 390, the six
      // cells that snakeLength starts with.
      for (int32_t cell = 290; cell < kCells; cell += kSide) targetState[cell] = kShown;
      snakeHead = 290;
      // Draws again until the food lies off the snake's column.
      do {
        snakeFood = nextDraw() % kCells;
      } while (targetState[snakeFood] == kShown);
      targetState[snakeFood] = kShown;
      // Tells the first snakeMove after the wipe to turn the column into a tail.
      snakeDirection = -1;
      snakeLength = 6;
      break;
    }
    case kSparkles:
      for (int32_t& t : targetState) t = nextDraw() % 20 == 0 ? kShown : kHidden;
      break;
    case kCanyon:
      std::fill(std::begin(targetState), std::end(targetState), kHidden);
      canyonOffset = 0;
      canyonWidth = 18;
      // With the offset already 0, the first step only clears this flag; the second moves the gap
      // to offset 1, and the third finds it at the right edge (1 + 18 = 19).
      canyonReturning = 1;
      canyonNarrowing = 1;
      break;
    case kNextLevel:
    case kGameOver:
    case kHighScore:
    case kMultiScore:
      setUpBanner(p);
      break;
    default:
      break;
  }
}

void BackgroundGrid::setUpBanner(int32_t p) {
  const BannerRows& rows = p == kNextLevel   ? kNextLevelRows
                           : p == kGameOver  ? kGameOverRows
                           : p == kHighScore ? kHighScoreRows
                                             : kMultiScoreRows;
  std::fill(std::begin(targetState), std::end(targetState), kHidden);
  for (int32_t i = 0; i < 5; ++i) {
    setRow(targetState, 1 + i, rows.first[i]);
    setRow(targetState, 14 + i, rows.second[i]);
  }
}

// Restarts the turn from edge-on, which would make a half-turned cell jump. Steps that reverse a
// cell in mid-turn therefore switch its state and keep cellTurn.
void BackgroundGrid::turnIn(int32_t cell) {
  cellTurn[cell] = 0.0f;
  cellState[cell] = kTurningIn;
}

void BackgroundGrid::turnAway(int32_t cell) {
  cellTurn[cell] = 1.0f;
  cellState[cell] = kTurningAway;
}

void BackgroundGrid::update(float timeStep) {
  const float turn = timeStep * kTurnRate;
  for (int32_t cell = 0; cell < kCells; ++cell) {
    switch (cellState[cell]) {
      case kTurnedAway:
      case kTurningAway:
        cellTurn[cell] -= turn;
        if (cellTurn[cell] <= 0.0f) {
          cellTurn[cell] = 0.0f;
          cellState[cell] = kHidden;
        }
        break;
      case kTurnedIn:
      case kTurningIn:
        cellTurn[cell] += turn;
        if (cellTurn[cell] >= 1.0f) {
          cellTurn[cell] = 1.0f;
          cellState[cell] = kShown;
        }
        break;
      default:
        break;
    }
  }

  // The cells have already turned for this frame, so a turn started by a step below first moves in
  // the next update.
  switch (mode) {
    case kAutomaton:
      automatonStep(timeStep);
      break;
    case kSnake:
      snakeStep(timeStep);
      break;
    case kSparkles:
      sparkleStep(timeStep);
      break;
    case kCanyon:
      canyonStep(timeStep);
      break;
    case kTransition:
      transitionStep(timeStep);
      break;
    case kNextLevel:
    case kMultiScore:
    case kGameOver:
    case kHighScore:
      // The short banners stand 50 time units, the game's end ones 100.
      timer += (mode == kNextLevel || mode == kMultiScore) ? 2.0f * timeStep : timeStep;
      if (timer >= 100.0f) startRandomPattern();
      break;
    default:
      break;
  }
}

void BackgroundGrid::transitionStep(float timeStep) {
  // The timer counts grid cells, one per two time units: the first square covers the grid at 20,
  // after 40 units, and the second at 30, after 60.
  timer += timeStep * 0.5f;

  // A square growing from the top-left corner turns everything in ...
  const int32_t n = std::min(kSide, static_cast<int32_t>(timer));
  for (int32_t row = 0; row < n; ++row) {
    for (int32_t column = 0; column < n; ++column) {
      const int32_t cell = kSide * row + column;
      if (cellState[cell] == kHidden || cellState[cell] == kTurnedAway) {
        turnIn(cell);
      } else if (cellState[cell] == kTurningAway) {
        // A snake's tail cell may hold more than 1 here; the next update cuts that to 1 and makes
        // the cell shown.
        cellState[cell] = kTurningIn;
        if (cellTurn[cell] < 0.0f) cellTurn[cell] = 0.0f;
      }
    }
  }

  // ... and a second one, 10 units behind, turns away what the target does not hold.
  const int32_t m = std::min(kSide, static_cast<int32_t>(timer - 10.0f));
  // With the timer at 15, the first square is 15 cells wide and this one 5. Below 10, m is zero or
  // negative and nothing happens.
  for (int32_t row = 0; row < m; ++row) {
    for (int32_t column = 0; column < m; ++column) {
      const int32_t cell = kSide * row + column;
      if (targetState[cell] != kHidden) continue;
      if (cellState[cell] == kShown || cellState[cell] == kTurnedIn) {
        turnAway(cell);
      } else if (cellState[cell] == kTurningIn) {
        // The loop above turns in hidden and departing cells again on every step, also those this
        // square has passed. Reversing them here, in the same step, keeps them going away, so the
        // two loops must stay in this order.
        cellState[cell] = kTurningAway;
        if (cellTurn[cell] > 1.0f) cellTurn[cell] = 1.0f;
      }
    }
  }

  if (m == kSide) {
    mode = pattern;
    timer = 0.0f;
  }
}

void BackgroundGrid::automatonStep(float timeStep) {
  timer += timeStep;
  if (timer <= kGenerationTime) return;
  // Subtracting the interval instead of clearing the timer carries the overshoot into the next
  // generation. At most one generation runs per update.
  timer -= kGenerationTime;

  // In place: a cell turned away in this generation no longer counts for the
  // cells after it, and one born does not count until the next.
  bool changed = false;
  for (int32_t row = 0; row < kSide; ++row) {
    for (int32_t column = 0; column < kSide; ++column) {
      int32_t neighbours = 0;
      for (int32_t dr = -1; dr <= 1; ++dr) {
        for (int32_t dc = -1; dc <= 1; ++dc) {
          if (dr == 0 && dc == 0) continue;
          // The edges wrap round: above row 0 lies (0 - 1 + 20) % 20 = 19. Adding kSide keeps the
          // remainder from going negative.
          const int32_t r = (row + dr + kSide) % kSide;
          const int32_t c = (column + dc + kSide) % kSide;
          // Only fully shown cells count. A turn takes 20 time units and a generation 25, so at
          // ordinary frame lengths the last births have finished turning by now.
          if (cellState[kSide * r + c] == kShown) ++neighbours;
        }
      }
      const int32_t cell = kSide * row + column;
      if (cellState[cell] == kHidden && neighbours == 3) {
        turnIn(cell);
        changed = true;
      } else if (cellState[cell] == kShown && (neighbours < 2 || neighbours > 3)) {
        turnAway(cell);
        changed = true;
      }
    }
  }
  // A generation without changes would repeat for ever, so the grid is wiped over to a new random
  // start. A picture that oscillates keeps running.
  if (!changed) startPattern(kAutomaton);
}

void BackgroundGrid::snakeStep(float timeStep) {
  timer += timeStep;
  if (timer <= kMoveTime) return;
  timer -= kMoveTime;
  snakeMove();
}

// Steers one cell at a time: it tries steps towards the food, then a step across that line, drawn
// at random if both sides are open, and otherwise keeps its direction. From 290 (row 14, column
// 10) with food at 112 (row 5, column 12), the rows differ by 9 and the columns by 2, so it goes
// up. The answer may still lead off the grid or into the tail, which snakeMove has to check.
int32_t BackgroundGrid::snakeChooseDirection() const {
  const int32_t hr = rowOf(snakeHead), hc = columnOf(snakeHead);
  const int32_t fr = rowOf(snakeFood), fc = columnOf(snakeFood);
  // Only asked for moves that stay on the grid.
  auto open = [this](int32_t cell) { return cellState[cell] != kTurningAway; };
  // These can lie off the grid or wrap into a neighbouring row, so a comparison with the food or
  // the edge must come before each use of open.
  const int32_t up = snakeHead - kSide, down = snakeHead + kSide, left = snakeHead - 1, right = snakeHead + 1;

  if (hr != fr && (hc == hr || std::abs(hc - fc) >= std::abs(hr - fr))) {
    if (hr < fr && snakeDirection != 0 && open(down)) return 2;
    if (hr > fr && snakeDirection != 2 && open(up)) return 0;
    if (hc < fc && open(right)) return 1;
    if (hc > fc && open(left)) return 3;
    const bool rightPossible = hc < kSide - 1 && open(right);
    const bool leftPossible = hc > 0 && open(left);
    // Gives 1 or 3, right or left; the matching draw further down gives 0 or 2, up or down.
    if (rightPossible && leftPossible) return 1 + 2 * (nextDraw() % 2);
    if (rightPossible) return 1;
    if (leftPossible) return 3;
    return snakeDirection;
  }
  if (hc < fc && snakeDirection != 3 && open(right)) return 1;
  if (hc > fc && snakeDirection != 1 && open(left)) return 3;
  if (hr < fr && open(down)) return 2;
  if (hr > fr && open(up)) return 0;
  const bool upPossible = hr > 0 && open(up);
  const bool downPossible = hr < kSide - 1 && open(down);
  if (upPossible && downPossible) return 2 * (nextDraw() % 2);
  if (upPossible) return 0;
  if (downPossible) return 2;
  return snakeDirection;
}

void BackgroundGrid::snakeMove() {
  if (snakeDirection == -1) {
    // The starting column becomes a tail that fades from its far end.
    const int32_t tail[5] = {390, 370, 350, 330, 310};
    // Cell 390 gets 0 and 310 gets 4, so the lower cells vanish first.
    for (int32_t i = 0; i < 5; ++i) {
      cellState[tail[i]] = kTurningAway;
      cellTurn[tail[i]] = static_cast<float>(i);
    }
    snakeDirection = 0;
  }

  snakeDirection = snakeChooseDirection();

  cellState[snakeHead] = kTurningAway;
  // The tail is kept in no list: each cell the head leaves runs down by itself, by 0.625 per move
  // (12.5 x 0.05), so a higher starting value makes a longer tail.
  cellTurn[snakeHead] = static_cast<float>(snakeLength);
  const int32_t row = rowOf(snakeHead), column = columnOf(snakeHead);
  bool blocked = false;
  switch (snakeDirection) {
    case 0:
      blocked = row == 0;
      if (!blocked) snakeHead -= kSide;
      break;
    case 1:
      blocked = column == kSide - 1;
      if (!blocked) snakeHead += 1;
      break;
    case 2:
      blocked = row == kSide - 1;
      if (!blocked) snakeHead += kSide;
      break;
    default:
      blocked = column == 0;
      if (!blocked) snakeHead -= 1;
      break;
  }
  if (blocked) {
    // The head stays on the cell it just left to its tail, which counts as a
    // crash, and the block itself restarts once more: two restarts, so the
    // random draws follow the same sequence as the rules give them.
    startPattern(kSnake);
    startPattern(kSnake);
    return;
  }

  if (snakeHead == snakeFood) {
    int32_t food = -1;
    for (int32_t attempt = 0; attempt < 499; ++attempt) {
      const int32_t cell = nextDraw() % kCells;
      // The cell just eaten is still shown or turning in, so it cannot be drawn as the new food,
      // and it serves as the head without another turnIn.
      if (cellState[cell] == kHidden) {
        food = cell;
        break;
      }
    }
    // On a crowded grid all 499 draws can miss; the pattern then starts over instead of searching
    // on.
    if (food < 0) {
      startPattern(kSnake);
      return;
    }
    snakeFood = food;
    turnIn(food);
    // The tail lives longer.
    for (int32_t cell = 0; cell < kCells; ++cell)
      if (cellState[cell] == kTurningAway && cellTurn[cell] >= 1.0f) cellTurn[cell] += 3.0f;
    // Cells left from now on start 3 higher, in step with the older ones just raised; 3 is worth
    // 60 more time units. Cells under 1 were passed over, as raising them would bring them back to
    // full view.
    snakeLength += 3;
  } else if (cellState[snakeHead] != kHidden) {
    startPattern(kSnake);  // ran into its tail or another shown cell
  } else {
    turnIn(snakeHead);
  }
}

void BackgroundGrid::sparkleStep(float timeStep) {
  timer += timeStep;
  if (timer <= kGenerationTime) return;
  timer -= kGenerationTime;
  // All four numbers are drawn before any test, so each step uses the same count of draws
  // whichever way it ends.
  const int32_t a = nextDraw() % kSide;
  const int32_t b = nextDraw() % kSide;
  const int32_t c = nextDraw() % kSide;
  const int32_t d = nextDraw() % kSide;
  const int32_t cellA = a + kSide * c;
  const int32_t cellB = b + kSide * d;
  // A shown second cell is turned away and ends the step. The fuller the grid, the likelier this
  // is, which keeps the sparkles sparse.
  if (cellState[cellB] == kShown) {
    turnAway(cellB);
    return;
  }
  switch (cellState[cellA]) {
    case kHidden:
      turnIn(cellA);
      break;
    case kTurningAway:
      cellState[cellA] = kTurningIn;
      break;
    case kShown:
      turnAway(cellA);
      break;
    case kTurningIn:
      cellState[cellA] = kTurningAway;
      break;
    default:
      break;
  }
}

void BackgroundGrid::canyonStep(float timeStep) {
  timer += timeStep;
  if (timer <= kMoveTime) return;
  timer -= kMoveTime;

  // Scroll down, in place from the top, so a cell just changed does not carry on this step.
  for (int32_t cell = kSide; cell < kCells; ++cell) {
    // Cells in mid-turn are neither copied nor changed. A turn takes 20 time units and a move
    // comes every 12.5, so at ordinary frame lengths a change travels down one row every second
    // move.
    const int32_t above = cellState[cell - kSide];
    if (above == kShown && cellState[cell] == kHidden) {
      turnIn(cell);
    } else if (above == kHidden && cellState[cell] == kShown) {
      turnAway(cell);
    }
  }

  // The gap slides to an edge and back; its width changes by one at each right-hand touch.
  if (canyonReturning) {
    if (canyonOffset == 0) {
      canyonReturning = 0;
    } else {
      canyonOffset -= 1;
    }
  } else if (canyonOffset + canyonWidth == kSide - 1) {
    // Touching the right edge uses up the step: the gap turns round and may change width, but
    // moves only on the next one.
    canyonReturning = 1;
    if (canyonNarrowing) {
      if (canyonWidth > 2) {
        canyonWidth -= 1;
      } else {
        // At width 2 this touch only flips the trend, so the gap keeps that width for one more
        // round trip.
        canyonNarrowing = 0;
      }
    } else if (canyonWidth < 18) {
      // The gap now reaches one column past the grid, which just means there is no right-hand wall
      // until it moves back.
      canyonWidth += 1;
    } else {
      canyonNarrowing = 1;
    }
  } else {
    canyonOffset += 1;
  }

  // Only the top row is written here; the scroll above carries it down in later steps.
  for (int32_t column = 0; column < kSide; ++column) {
    // Both end columns belong to the gap: offset 0 and width 18 leave columns 0 to 18 open and
    // make column 19 the only wall.
    const bool wall = column < canyonOffset || column > canyonOffset + canyonWidth;
    if (wall && cellState[column] == kHidden) {
      turnIn(column);
    } else if (!wall && cellState[column] == kShown) {
      turnAway(column);
    }
  }
}
