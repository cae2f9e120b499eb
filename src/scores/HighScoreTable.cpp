// Placeholder until this module lands: keeps the game linking and running.
#include "scores/HighScoreTable.h"

HighScoreTable::HighScoreTable() = default;
HighScoreTable::~HighScoreTable() = default;
