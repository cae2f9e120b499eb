#pragma once
// The local high-score table: ten best scores for each of the three
// difficulties, kept in scores.xml in the working directory. Loaded once when
// the World is made, saved after every insertion; each score that enters the
// table is also sent to the score server (ScoreSubmission), in the background.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ScoreSubmission {
class Sender;
}

struct HighScoreEntry {
  std::string name;
  int32_t score = 0;
};

class HighScoreTable {
 public:
  static constexpr int32_t kDifficulties = 3;
  static constexpr int32_t kPlaces = 10;  // only these count: shown, compared, saved

  // Loads scores.xml, or takes the default table when the file is missing,
  // unreadable or not three lists of exactly ten entries.
  HighScoreTable();
  ~HighScoreTable();  // waits for the sends under way, at most the HTTP limits
  HighScoreTable(const HighScoreTable&) = delete;
  HighScoreTable& operator=(const HighScoreTable&) = delete;

  // The entry at place 0 (best) … 9 of the difficulty's list; an empty entry
  // for a difficulty or place out of range.
  const HighScoreEntry& entry(int32_t difficulty, int32_t place) const;

  // True when `score` is strictly greater than place 9 of the difficulty's list.
  bool qualifies(int32_t difficulty, int32_t score) const;

  // Inserts the entry before the first strictly lower score among the first
  // ten (equal scores stay ahead), then saves the file and starts sending the
  // score, with `replay` (the game's replay file) when there is one, to the
  // score server; returns without waiting for it. Nothing happens when the
  // score does not belong among the ten. Returns the place taken, or -1. '<',
  // '>' and control characters are dropped from the name, so a stored name
  // always reads back unchanged.
  int32_t addScore(int32_t difficulty, const std::string& name, int32_t score, std::string replay = {});

  // Writes the first ten entries of each list to scores.xml, replacing the
  // file atomically: on failure the old file stays as it was (the table in
  // memory is kept). True when the file now holds the table.
  bool save() const;

  // The exact text save() writes.
  std::string fileText() const;

 private:
  void load();
  void fillDefaults();

  std::vector<HighScoreEntry> lists_[kDifficulties];
  // Destroyed with the table: waits for the sends under way, within the HTTP limits.
  std::unique_ptr<ScoreSubmission::Sender> sender_;
};
