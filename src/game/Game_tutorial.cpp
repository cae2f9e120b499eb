// The tutorial's scripted game: each page waits until it has been read for
// two seconds and its task is done, then for a key.
#include <memory>

#include "game/Game.h"

namespace {
constexpr float kTutorialPause = 100.0f;  // each tutorial step is read for 2 s before its goal counts
constexpr int32_t kTutorialLastStep = 6;
constexpr int32_t kDemonstrationPath = 4;  // straight at the viewer's side of the cube
}  // namespace

// A side, other than the one facing the viewer, for the shape that shows how alignment works.
void Game::sendDemonstrationShape() {
  const Matrix4 m = quatToMatrix(cube_.current);
  const Vec3 viewer{0.0f, 0.0f, 1.0f};
  int32_t side = random_.below(6);
  for (int tries = 0; tries < 20 && vecNearlyEqual(rotateByMatrix(kFaceDirections[side], m), viewer); ++tries)
    side = random_.below(6);
  IncomingShape& next = *nextShape_;
  next.face = side;
  next.path = kDemonstrationPath;
  next.shape = std::make_unique<FlyingShape>(geometryOf(facePicks_[side]), side, kDemonstrationPath);
  next.shape->picture = facePicks_[side];
  spawnShape(false);
}

void Game::updateTutorial(float timeStep, bool magnet) {
  tutorialTimer_ += timeStep;
  if (tutorialTimer_ <= kTutorialPause) return;

  bool goalMet = false;
  switch (tutorialStep_) {
    case 1:
      goalMet = cube_.isMoving();
      break;
    case 2:
      goalMet = !cube_.isMoving();
      break;
    case 3:
      if (flyingShapes_.empty())
        sendDemonstrationShape();
      else
        goalMet = flyingShapes_.front().shape->aligned != 0;
      break;
    case 4:
      if (flyingShapes_.empty()) spawnShape(false);
      goalMet = magnet;
      break;
    case 5:
      if (flyingShapes_.empty())
        spawnShape(false);
      else
        goalMet = flyingShapes_.front().shape->locked != 0;
      break;
    default:  // 0 and 6: reading is the goal
      goalMet = true;
      break;
  }

  if (tutorialStepDone_ && keyLatch_) {
    keyLatch_ = false;
    if (tutorialStep_ >= kTutorialLastStep) {
      // The tutorial goes on as an ordinary game at difficulty 0.
      phase_ = GamePhase::kPlaying;
    } else {
      ++tutorialStep_;
      tutorialTimer_ = 0.0f;
      tutorialStepDone_ = false;
    }
  } else if (goalMet) {
    tutorialStepDone_ = true;
    // Only a key pressed after the goal was met moves on.
    keyLatch_ = false;
  }
}
