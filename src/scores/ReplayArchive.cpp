#include "scores/ReplayArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <regex>
#include <tuple>
#include <utility>

#include "app/Log.h"
#include "game/ReplayFile.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Platform.h"
#include "scores/HighScoreTable.h"

namespace {

constexpr const char* kDifficultyNames[] = {"easy", "normal", "hard"};

// A replay of the folder, as its name tells it.
struct KeptReplay {
  std::string name;
  std::string stamp;  // yyyymmdd-hhmmss, UTC
  int32_t sequence = 1;
  KeptScore game;
};

std::vector<KeptReplay> replaysIn(const std::string& folder) {
  static const std::regex kName(R"(^(\d{8}-\d{6})-(easy|normal|hard)-(-?\d{1,10})(?:-(\d{1,6}))?\.vexareplay$)");
  std::vector<KeptReplay> replays;
  for (const std::string& name : platform::listDirectory(folder, std::string("*") + kReplayFileExtension)) {
    std::smatch parts;
    if (!std::regex_match(name, parts, kName)) continue;  // not one of ours: left alone
    KeptReplay replay;
    replay.name = name;
    replay.stamp = parts[1];
    replay.game.difficulty =
        static_cast<int32_t>(std::find(std::begin(kDifficultyNames), std::end(kDifficultyNames), parts[2].str()) -
                             std::begin(kDifficultyNames));
    replay.game.score = static_cast<int32_t>(std::strtoll(parts[3].str().c_str(), nullptr, 10));
    if (parts[4].matched) replay.sequence = static_cast<int32_t>(std::strtol(parts[4].str().c_str(), nullptr, 10));
    replays.push_back(std::move(replay));
  }
  // Oldest first.
  std::sort(replays.begin(), replays.end(), [](const KeptReplay& a, const KeptReplay& b) {
    return std::tie(a.stamp, a.sequence) < std::tie(b.stamp, b.sequence);
  });
  return replays;
}

std::string timeStamp(std::time_t now) {
  std::tm utc{};
  char text[32] = "00000000-000000";
  if (gmtime_r(&now, &utc)) std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  return text;
}

std::string newName(const std::vector<KeptReplay>& replays, const Replay& replay, std::time_t now) {
  const std::string stamp = timeStamp(now);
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
    if (++others <= kReplaysKeptBesideTheTable) continue;
    const std::string path = inFolder(folder, it->name);
    if (platform::fileOps().unlink(path.c_str()) != 0)
      logError("saveReplay", "could not remove the old replay %s: %s", path.c_str(), std::strerror(errno));
  }
}

bool save(const std::string& folder, const Replay& replay, std::time_t now, const std::vector<KeptScore>& table) {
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
  try {
    return save(folder, replay, now, table);
  } catch (const std::exception& e) {
    logError("saveReplay", "the replay was not saved: %s", e.what());
  } catch (...) {
    logError("saveReplay", "the replay was not saved");
  }
  return false;
}
