/*
 * Keeps three ranked lists in memory and mirrors them to an XML file. Construction fills the lists
 * from that file or, if its shape is wrong, from built-in scores. An insertion then changes one
 * list, rewrites the whole file and hands the score to the background sender. Both paths leave
 * exactly ten entries in each list, and the lookups index by place relying on that.
 */
#include "scores/HighScoreTable.h"

#include <cstdio>

#include "game/PlayerName.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "scores/ScoreSubmission.h"
#include "xml/Xml.h"

namespace {
// Must run from highest to lowest: the last value, 50, is the score to beat in a default list.
constexpr int32_t kDefaultScores[HighScoreTable::kPlaces] = {500000, 250000, 100000, 50000, 3000,
                                                             2000,   1000,   500,    200,   50};
constexpr const char* kDefaultName = "Tessel";
}  // namespace

HighScoreTable::HighScoreTable() : sender_(std::make_unique<ScoreSubmission::Sender>()) { load(); }

// Defined here, where Sender is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
HighScoreTable::~HighScoreTable() = default;

void HighScoreTable::load() {
  XmlDocument document;
  document.load(platform::ownFilePath(platform::OwnFile::Scores));  // a bad status shows in the shape check below
  const XmlNode& root = document.root();
  // All or nothing: one list of the wrong length rejects the whole file, so file entries and
  // defaults are never mixed.
  bool accepted = !root.isBad() && root.childCount() == kDifficulties;
  for (int32_t d = 0; accepted && d < kDifficulties; ++d)
    accepted = root.childAt(static_cast<uint32_t>(d)).childCount() == kPlaces;
  if (!accepted) {
    fillDefaults();
    return;
  }
  // The order found in the file stays, sorted or not.
  for (int32_t d = 0; d < kDifficulties; ++d) {
    lists_[d].clear();
    const XmlNode& list = root.childAt(static_cast<uint32_t>(d));
    for (int32_t place = 0; place < kPlaces; ++place) {
      const XmlNode& block = list.childAt(static_cast<uint32_t>(place));
      lists_[d].push_back(HighScoreEntry{block.child("name").value(), block.child("score").toInt()});
    }
  }
}

void HighScoreTable::fillDefaults() {
  for (auto& list : lists_) {
    list.clear();
    for (const int32_t score : kDefaultScores) list.push_back(HighScoreEntry{kDefaultName, score});
  }
}

const HighScoreEntry& HighScoreTable::entry(const int32_t difficulty, const int32_t place) const {
  // Static because a reference is returned: it must outlive the call.
  static const HighScoreEntry kNone{};
  if (difficulty < 0 || difficulty >= kDifficulties || place < 0 || place >= kPlaces) return kNone;
  return lists_[difficulty][static_cast<size_t>(place)];
}

bool HighScoreTable::qualifies(const int32_t difficulty, const int32_t score) const {
  if (difficulty < 0 || difficulty >= kDifficulties) return false;
  // An equal score fails: against the default list 50 is refused and 51 enters.
  return score > lists_[difficulty][kPlaces - 1].score;
}

int32_t HighScoreTable::addScore(const int32_t difficulty, const std::string& name, const int32_t score,
                                 std::string replay) {
  if (difficulty < 0 || difficulty >= kDifficulties) return -1;
  auto& list = lists_[difficulty];
  // In the default list a score of 3000 passes the equal 3000 at place 4 and stops at 2000, so it
  // takes place 5 and the final 50 drops out.
  int32_t place = 0;
  while (place < kPlaces && list[static_cast<size_t>(place)].score >= score) ++place;
  if (place == kPlaces) return -1;

  std::string stored;
  for (const char c : name)
    if (PlayerName::isStorable(c)) stored += c;
  list.insert(list.begin() + place, HighScoreEntry{stored, score});
  // Entries pushed beyond the tenth place play no further part.
  list.resize(kPlaces);

  // The result is not checked: after a failed write the score is still sent and its place
  // returned.
  save();
  sender_->submit(ScoreSubmission::Score{stored, score, difficulty, std::move(replay)});
  return place;
}

std::string HighScoreTable::fileText() const {
  std::string text = "<scores>\n";
  char line[64];
  for (const auto& list : lists_) {
    text += "\t<group>\n";
    for (int32_t place = 0; place < kPlaces; ++place) {
      text += "\t\t<block>\n\t\t\t<name>";
      text += list[static_cast<size_t>(place)].name;
      text += "</name>\n";
      std::snprintf(line, sizeof line, "\t\t\t<score>%d</score>\n",
                    static_cast<int>(list[static_cast<size_t>(place)].score));
      text += line;
      text += "\t\t</block>\n";
    }
    text += "\t</group>\n";
  }
  text += "</scores>\n";
  return text;
}

bool HighScoreTable::save() const {
  const std::string path = platform::ownFilePath(platform::OwnFile::Scores);
  if (platform::replaceFileAtomically(path, fileText())) return true;
  // The previous file is untouched; the new entry lives on in memory for this run.
  logError("HighScoreTable::save", "could not write %s", path.c_str());
  return false;
}
