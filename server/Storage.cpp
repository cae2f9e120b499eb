/*
 * Chooses the database backend from a location string and holds behaviour the backends can share.
 * A mutex guards the failure state, where an empty reason means working, so fail() and recover()
 * log only when that changes. Seeds and replays are refused unless a backend overrides them.
 */
#include "Storage.h"

#include "PostgresStorage.h"
#include "SqliteStorage.h"

#include <string>
#include <utility>

namespace scores_server {

// An empty reason would read as working, so a placeholder takes its place.
void DatabaseState::fail(const std::string& reason) {
  // One line, whatever the database's own message spans.
  std::string line = reason.empty() ? "unknown failure" : reason;
  for (char& c : line)
    if (c == '\n' || c == '\t') c = ' ';
  const std::lock_guard lock(mutex_);
  if (reason_.empty() && log_) std::fprintf(log_, "vexa-scores: database failing: %s\n", line.c_str());
  // A later reason replaces the first without another log line.
  reason_ = std::move(line);
}

void DatabaseState::recover() {
  const std::lock_guard lock(mutex_);
  if (!reason_.empty() && log_) std::fprintf(log_, "vexa-scores: database answering again\n");
  reason_.clear();
}

bool DatabaseState::failing() const {
  const std::lock_guard lock(mutex_);
  return !reason_.empty();
}

std::string DatabaseState::reason() const {
  const std::lock_guard lock(mutex_);
  return reason_;
}

bool isVerified(const Proof proof) { return proof == Proof::kVerified || proof == Proof::kOwnSeed; }

std::pair<int, int> proofRange(const ScoreList list) {
  switch (list) {
    case ScoreList::kVerified:
      return {2, 3};
    case ScoreList::kUnverified:
      return {0, 1};
    case ScoreList::kAll:
      break;
  }
  // Reached by kAll and by values outside the enum.
  return {0, 3};
}

bool Storage::recordSeed(uint64_t, int64_t) { return false; }

ReplayStoreResult Storage::storeReplay(const ReplayRecord&, int64_t&) { return ReplayStoreResult::Failed; }

LookupResult Storage::replayBytes(int64_t, std::string&) { return LookupResult::Failed; }

bool isPostgresLocation(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Storage> openStorage(const std::string& location, const int32_t connections, std::string& error) {
  if (isPostgresLocation(location)) return PostgresStorage::open(location, connections, error);
  return SqliteStorage::open(location, connections, error);
}

}  // namespace scores_server
