#pragma once
// Where the scores live. One interface, a SQLite and a PostgreSQL
// implementation that behave the same; every method is safe to call from
// many request threads at once, and every value reaches SQL as a bound
// parameter, never as text spliced into a statement.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RateLimiter.h"
#include "Submission.h"

namespace scores_server {

// A second copy of the same name, score and difficulty from the same address
// within this many seconds is not stored (a replay or a double send).
inline constexpr int64_t kDuplicateWindowSeconds = 600;

struct StoredScore {
  std::string name;
  int32_t score = 0;
  int64_t time = 0;  // seconds since 1970, UTC
};

enum class StoreResult { Stored, Duplicate, Failed };

class Storage {
 public:
  virtual ~Storage() = default;

  // Stores the submission from `address` at `now` (seconds since 1970)
  // unless it repeats one within kDuplicateWindowSeconds. Once Stored is
  // returned the row is committed: a crash right after keeps it.
  virtual StoreResult submit(const Submission& submission, const std::string& address, int64_t now) = 0;

  // The best `limit` scores of a difficulty, highest first; equal scores in
  // the order they arrived. nullopt when the database does not answer.
  virtual std::optional<std::vector<StoredScore>> best(int32_t difficulty, int32_t limit) = 0;

  // True when the database answers a trivial query.
  virtual bool healthy() = 0;

  // Counts one submission from `client` (an address, or an IPv6 /64) at
  // `nowMs` (milliseconds since 1970); false when it is past the limit in
  // the last minute. By default it is counted in this process by `local`;
  // a database several servers share counts it there, so the limit holds
  // whatever the number of servers (whose clocks must agree, as they must
  // for the duplicate window too).
  virtual bool admit(const std::string& client, int64_t nowMs, RateLimiter& local) {
    return local.admit(client, nowMs);
  }

  // Why the database last failed to answer, for the log; empty while it answers.
  virtual std::string lastFailure() { return {}; }
};

// Whether a storage's database answers, and if not why. Each change between
// answering and failing is one line on `log` (the server's stderr), however
// many requests see it.
class DatabaseState {
 public:
  explicit DatabaseState(std::FILE* log = stderr) : log_(log) {}
  void fail(const std::string& reason);
  void recover();
  bool failing() const;
  std::string reason() const;

 private:
  std::FILE* const log_;
  mutable std::mutex mutex_;
  std::string reason_;
};

// Opens (and on first use creates) the database `location` names: a
// postgresql:// or postgres:// URL, otherwise a SQLite file path; at most
// `connections` connections are held for reading at once. nullptr with
// `error` set when it cannot be opened.
std::unique_ptr<Storage> openStorage(const std::string& location, int32_t connections, std::string& error);

bool isPostgresLocation(const std::string& location);

}  // namespace scores_server
