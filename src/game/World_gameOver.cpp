// The end of a game and the scripted tutorial game.
#include <cstdlib>
#include <memory>

#include "game/BackgroundGrid.h"
#include "game/Controls.h"
#include "game/CubeOrientation.h"
#include "game/FlyingShape.h"
#include "game/GameOver.h"
#include "game/GameRules.h"
#include "game/PlayerName.h"
#include "menu/World.h"
#include "scores/HighScoreTable.h"

namespace {
constexpr float kGameOverWait = 500.0f;   // 10 s without a high score, then back to the menus
constexpr float kTutorialPause = 100.0f;  // each tutorial step is read for 2 s before its goal counts
constexpr int32_t kTutorialLastStep = 6;
constexpr int32_t kDemonstrationPath = 4;  // straight at the viewer's side of the cube

void returnToMenus(World& world) {
  world.options[scoreDifficulty] = world.difficulty;
  // Page 1 carries the high-score list: the cube turns to it.
  world.selectedItem = 0;
  world.targetPage = 1;
  world.sourcePage = 0;
  world.turnProgress = 0.0f;
  world.inputCooldown = 10.0f;
  world.state = GameState::Menu;
}

// A side, other than the one facing the viewer, for the shape that shows how alignment works.
int32_t demonstrationSide(const World& world) {
  const Matrix4 m = quatToMatrix(world.cube->current);
  const Vec3 viewer{0.0f, 0.0f, 1.0f};
  int32_t side = std::rand() % 6;
  for (int tries = 0; tries < 20 && vecNearlyEqual(rotateByMatrix(kFaceDirections[side], m), viewer); ++tries)
    side = std::rand() % 6;
  return side;
}

void sendDemonstrationShape(World& world) {
  const int32_t side = demonstrationSide(world);
  IncomingShape& next = *world.nextShape;
  next.face = side;
  next.path = kDemonstrationPath;
  next.shape = std::make_unique<FlyingShape>(shapeModelFor(world, world.facePicks[side]), side, kDemonstrationPath);
  world.spawnShape(false);
}
}  // namespace

void beginGameOver(World& world) {
  if (world.musicOn) {
    // With the switch off nextMusic only stops the music: nothing follows it.
    world.musicOn = 0;
    world.nextMusic();
    world.musicOn = 1;
  }
  for (IncomingShape& incoming : world.flyingShapes) incoming.shape->explode();
  world.state = GameState::GameOver;
  world.nameEntry = world.highScores && world.highScores->qualifies(world.difficulty, world.score) ? 1 : 0;
  Controls* controls = Controls::existing();
  if (world.nameEntry && controls) {
    controls->startTextEntry(PlayerName::kMaxLength);
    if (world.backgroundEffect) world.backgroundEffect->startPattern(BackgroundGrid::kHighScore);
  } else {
    world.nameEntry = 0;
    if (world.backgroundEffect) world.backgroundEffect->startPattern(BackgroundGrid::kGameOver);
  }
  world.gameOverTimer = 0.0f;
  world.haltSample(kSampleDrop);
  world.playSample(kSampleGameOverMan);
}

void updateGameOver(World& world, float timeStep) {
  world.gameOverTimer += timeStep;
  Controls* controls = Controls::existing();
  if (world.nameEntry) {
    if (controls && controls->textEntryActive) return;
    const std::string name = controls ? controls->textCopy() : std::string();
    if (world.highScores) world.highScores->addScore(world.difficulty, name, world.score);
    world.nameEntry = 0;
    returnToMenus(world);
    return;
  }
  if (world.gameOverTimer > kGameOverWait || (controls && controls->held[kActionConfirm])) returnToMenus(world);
}

void World::updateTutorial(float timeStep) {
  tutorialTimer += timeStep;
  if (tutorialTimer <= kTutorialPause) return;

  bool goalMet = false;
  switch (tutorialStep) {
    case 1:
      goalMet = cube->isMoving();
      break;
    case 2:
      goalMet = !cube->isMoving();
      break;
    case 3:
      if (flyingShapes.empty())
        sendDemonstrationShape(*this);
      else
        goalMet = flyingShapes.front().shape->aligned != 0;
      break;
    case 4: {
      if (flyingShapes.empty()) spawnShape(false);
      const Controls* controls = Controls::existing();
      goalMet = controls && controls->held[kActionMagnet];
      break;
    }
    case 5:
      if (flyingShapes.empty())
        spawnShape(false);
      else
        goalMet = flyingShapes.front().shape->locked != 0;
      break;
    default:  // 0 and 6: reading is the goal
      goalMet = true;
      break;
  }

  Controls* controls = Controls::existing();
  if (tutorialStepDone && controls && controls->keyPressed) {
    controls->keyPressed = 0;
    if (tutorialStep >= kTutorialLastStep) {
      // The tutorial goes on as an ordinary game at difficulty 0.
      state = GameState::Playing;
    } else {
      ++tutorialStep;
      tutorialTimer = 0.0f;
      tutorialStepDone = 0;
    }
  } else if (goalMet) {
    tutorialStepDone = 1;
    // Only a key pressed after the goal was met moves on.
    if (controls) controls->keyPressed = 0;
  }
}
