#pragma once
#include <cstdint>

// Top-level state of the program, held in World::state. Playing through
// Tutorial (3 to 6) are the in-game states. Each state shows one screen
// (app/ScreenChoice.h); whether the window has the focus is the main loop's
// to know, not a state of the game.
enum class GameState : int32_t {
  None = 0,           // only while the World is being constructed
  Menu = 1,           // the menus
  Starting = 2,       // World::startGame is building a game; its caller replaces it
  Playing = 3,        // a level of a game is running
  LevelComplete = 4,  // threshold reached; shapes still in flight are cleared first
  GameOver = 5,       // the game-over sign and, for a qualifying score, name entry
  Tutorial = 6,       // the tutorial game
};

inline bool isInGame(GameState s) { return s >= GameState::Playing && s <= GameState::Tutorial; }

// The in-game states in which the player turns the cube: all but GameOver.
inline bool isCubeInPlay(GameState s) { return isInGame(s) && s != GameState::GameOver; }
