/*
 * Writes a finished game's replay to a folder and then deletes the older ones that no longer earn
 * a place. The file names are the only index: time, difficulty, score and sequence are parsed back
 * out of them, so the code that builds a name and the code that reads it must change together.
 * Saving runs in a fixed order of encode, make the folder, choose a name, write and prune, and a
 * failure before pruning ends it with nothing deleted.
 */
#include "scores/ReplayArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <tuple>
#include <utility>

#include "game/ReplayFile.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "scores/HighScoreTable.h"

namespace {

// Indexed by difficulty number. Changing a word makes existing files unreadable to readName, and
// pruning then passes over them.
constexpr const char* kDifficultyNames[] = {"easy", "normal", "hard"};

// A replay of the folder, as its name tells it.
struct KeptReplay {
  std::string name;
  std::string stamp;  // yyyymmdd-hhmmss, UTC
  // Stays 1 for a name without a suffix, so the first game of a second sorts before its "-2".
  int32_t sequence = 1;
  KeptScore game;
};

// Takes from `least` to `most` digits of `text` at `at`; false when there are fewer.
bool takeDigits(const std::string& text, size_t& at, size_t least, size_t most, std::string& digits) {
  // The position moves even when too few digits are found; readName gives up on the name in that
  // case.
  const size_t start = at;
  while (at < text.size() && at - start < most && text[at] >= '0' && text[at] <= '9') ++at;
  digits = text.substr(start, at - start);
  return digits.size() >= least;
}

// The position moves only on a match, so readName can try several words, or an optional dash, at
// the same spot.
bool takeText(const std::string& text, size_t& at, const std::string& expected) {
  if (text.compare(at, expected.size(), expected) != 0) return false;
  at += expected.size();
  return true;
}

// "yyyymmdd-hhmmss-<difficulty>-<score>[-n].vexareplay", as saveReplay names them.
bool readName(const std::string& name, KeptReplay& replay) {
  size_t at = 0;
  std::string date, time, score, sequence;
  if (!takeDigits(name, at, 8, 8, date) || !takeText(name, at, "-") || !takeDigits(name, at, 6, 6, time) ||
      !takeText(name, at, "-"))
    return false;
  int32_t difficulty = -1;
  for (int32_t d = 0; d < 3 && difficulty < 0; ++d)
    if (takeText(name, at, std::string(kDifficultyNames[d]) + "-")) difficulty = d;
  if (difficulty < 0) return false;
  // A score below zero brings its own minus sign, so "hard--50" reads as difficulty 2 and score
  // -50.
  const bool negative = takeText(name, at, "-");
  if (!takeDigits(name, at, 1, 10, score)) return false;
  if (takeText(name, at, "-") && !takeDigits(name, at, 1, 6, sequence)) return false;
  if (!takeText(name, at, kReplayFileExtension) || at != name.size()) return false;
  replay.name = name;
  replay.stamp = date + "-" + time;
  replay.game.difficulty = difficulty;
  // Parsed as 64 bits and negated before narrowing, because 2147483648 fits an int32_t only with
  // its minus sign.
  replay.game.score = static_cast<int32_t>(std::strtoll(score.c_str(), nullptr, 10) * (negative ? -1 : 1));
  if (!sequence.empty()) replay.sequence = static_cast<int32_t>(std::strtol(sequence.c_str(), nullptr, 10));
  return true;
}

std::vector<KeptReplay> replaysIn(const std::string& folder) {
  std::vector<KeptReplay> replays;
  for (const std::string& name : platform::listDirectory(folder, std::string("*") + kReplayFileExtension)) {
    KeptReplay replay;
    if (readName(name, replay)) replays.push_back(std::move(replay));  // others are not ours: left alone
  }
  // Oldest first.
  std::sort(replays.begin(), replays.end(), [](const KeptReplay& a, const KeptReplay& b) {
    // Stamps have a fixed width, so text order is time order. The sequence is compared as a
    // number, which puts 10 after 9.
    return std::tie(a.stamp, a.sequence) < std::tie(b.stamp, b.sequence);
  });
  return replays;
}

std::string timeStamp(std::time_t now) {
  std::tm utc{};
  // Kept when the time cannot be converted: it still has the shape readName expects, and sorts as
  // the oldest.
  char text[32] = "00000000-000000";
  if (gmtime_r(&now, &utc)) std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  return text;
}

std::string newName(const std::vector<KeptReplay>& replays, const Replay& replay, std::time_t now) {
  const std::string stamp = timeStamp(now);
  // Takes the highest sequence of that second, whatever the difficulty or score, not the number of
  // files: if pruning left only "-3", the next is "-4". With no file of that second the name gets
  // no suffix.
  int32_t sequence = 0;
  for (const KeptReplay& kept : replays)
    if (kept.stamp == stamp) sequence = std::max(sequence, kept.sequence);
  std::string name = stamp + "-" + kDifficultyNames[replay.difficulty] + "-" + std::to_string(replay.score);
  if (sequence > 0) name.append(1, '-').append(std::to_string(sequence + 1));
  return name + kReplayFileExtension;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Newest first: each place of the table keeps the newest replay of its
// difficulty and score; of the rest the newest few stay.
void prune(const std::string& folder, const std::vector<KeptScore>& table) {
  // Counts places rather than marking them: two places with the same difficulty and score keep two
  // replays, and a third such replay counts among the others.
  std::map<std::pair<int32_t, int32_t>, int32_t> places;
  for (const KeptScore& place : table) ++places[{place.difficulty, place.score}];
  const std::vector<KeptReplay> replays = replaysIn(folder);
  size_t others = 0;
  for (auto it = replays.rbegin(); it != replays.rend(); ++it) {
    const auto place = places.find({it->game.difficulty, it->game.score});
    if (place != places.end() && place->second > 0) {
      --place->second;
      continue;
    }
    // With 25 replays outside the table, the newest 20 stay and the 5 oldest are removed.
    if (++others <= kReplaysKeptBesideTheTable) continue;
    const std::string path = inFolder(folder, it->name);
    // A failed removal does not stop the loop; the file is considered again at the next prune.
    if (platform::fileOps().unlink(path.c_str()) != 0)
      logError("saveReplay", "could not remove the old replay %s: %s", path.c_str(), std::strerror(errno));
  }
}

bool save(const std::string& folder, const Replay& replay, std::time_t now, const std::vector<KeptScore>& table) {
  // Encoded before the folder is touched, so a record that is refused creates nothing on disk.
  const std::string bytes = encodeReplay(replay);
  if (bytes.empty()) {
    logError("saveReplay", "the game's record is not a replay: %s", replayFault(replay).c_str());
    return false;
  }
  if (!platform::makeFolders(folder, 0700)) {
    logError("saveReplay", "could not make the folder %s: %s", folder.c_str(), std::strerror(errno));
    return false;
  }
  const std::string path = inFolder(folder, newName(replaysIn(folder), replay, now));
  // Cleared so that a failure which sets no errno is logged as "unknown error" and not with the
  // text of an earlier one.
  errno = 0;
  if (!platform::replaceFileAtomically(path, bytes)) {
    logError("saveReplay", "could not write %s: %s", path.c_str(), errno ? std::strerror(errno) : "unknown error");
    return false;
  }
  prune(folder, table);
  return true;
}

}  // namespace

std::vector<KeptScore> tableScores(const HighScoreTable& table) {
  std::vector<KeptScore> scores;
  for (int32_t d = 0; d < HighScoreTable::kDifficulties; ++d)
    for (int32_t place = 0; place < HighScoreTable::kPlaces; ++place)
      scores.push_back({d, table.entry(d, place).score});
  return scores;
}

bool saveReplay(const std::string& folder, const Replay& replay, std::time_t now, const std::vector<KeptScore>& table) {
  // Turns whatever is thrown below, such as a failed allocation, into a log line and false.
  try {
    return save(folder, replay, now, table);
  } catch (const std::exception& e) {
    logError("saveReplay", "the replay was not saved: %s", e.what());
  } catch (...) {
    logError("saveReplay", "the replay was not saved");
  }
  return false;
}
