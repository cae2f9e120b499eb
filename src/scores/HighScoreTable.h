#pragma once
// The local high-score table: three difficulties of ten entries, kept in scores.xml.
#include <cstdint>

class HighScoreTable {
 public:
  HighScoreTable();
  ~HighScoreTable();
  HighScoreTable(const HighScoreTable&) = delete;
  HighScoreTable& operator=(const HighScoreTable&) = delete;
};
