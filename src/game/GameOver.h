#pragma once
// The end of a game: the GAME OVER or HIGH SCORE banner, the name entry for a
// qualifying score and the way back to the menus (World_gameOver.cpp).
class World;

// Life has run out: stops the music, blows up the shapes in flight and opens
// the name entry when the score belongs in the high-score table.
void beginGameOver(World& world);
// One frame of the game-over phase (state GameOver).
void updateGameOver(World& world, float timeStep);
