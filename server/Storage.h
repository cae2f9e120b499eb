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
#include <utility>
#include <vector>

#include "RateLimiter.h"
#include "Submission.h"

namespace scores_server {

// A second copy of the same name, score and difficulty from the same address
// within this many seconds is not stored (a replay or a double send).
inline constexpr int64_t kDuplicateWindowSeconds = 600;

// How far a stored score is proven. The values are what the database
// holds; the page of verified scores lists the last two, the page of
// unverified ones the first two.
enum class Proof : int32_t {
  kUnverified = 0,  // a claim: the game's old request, or a score from before replays were sent
  kWaiting = 1,     // a replay of rules no installed checker knows; kept for a later one
  kVerified = 2,    // the rules reproduce it, on a seed this server issued
  kOwnSeed = 3,     // the rules reproduce it, on a seed of the game's own
};

bool isVerified(Proof proof);

struct StoredScore {
  std::string name;
  int32_t score = 0;
  int64_t time = 0;   // seconds since 1970, UTC
  int32_t level = 0;  // reached; 0 when unknown (a claim)
  Proof proof = Proof::kUnverified;
  int64_t replay = 0;  // the kept replay's id; 0: none (never sent, or pruned)
  std::string waitingReason;
};

enum class StoreResult { Stored, Duplicate, Failed };

// Which rows a list of best scores holds.
enum class ScoreList { kAll, kVerified, kUnverified };

// The lowest and highest Proof value a list holds.
std::pair<int, int> proofRange(ScoreList list);

// One re-played game to store with its replay's bytes. The score and level
// are what the re-play reached (for a waiting one, the claim).
struct ReplayRecord {
  std::string name;
  int32_t difficulty = 0;
  int32_t score = 0;
  int32_t level = 0;
  Proof proof = Proof::kWaiting;
  std::string waitingReason;
  std::string bytes;
  std::string digest;  // SHA-256 of `bytes`, 64 lowercase hex digits
  std::string address;
  int64_t now = 0;  // seconds since 1970
  // kVerified: the seed this server issued at `issued`, used up with the store.
  uint64_t seed = 0;
  int64_t issued = 0;
};

enum class ReplayStoreResult { Stored, SameReplay, SeedUsed, SeedNotIssued, Failed };

enum class LookupResult { Found, Missing, Failed };

// Replays are kept while among a difficulty's best verified scores, for a
// day after they arrive, and while waiting; the others are pruned (their
// score stays, without its link).
inline constexpr int32_t kKeptReplaysPerDifficulty = 100;
inline constexpr int64_t kKeptReplaySeconds = 86400;

class Storage {
 public:
  virtual ~Storage() = default;

  // Stores the submission from `address` at `now` (seconds since 1970)
  // unless it repeats one within kDuplicateWindowSeconds. Once Stored is
  // returned the row is committed: a crash right after keeps it.
  virtual StoreResult submit(const Submission& submission, const std::string& address, int64_t now) = 0;

  // The best `limit` scores of a difficulty, highest first; equal scores in
  // the order they arrived. nullopt when the database does not answer.
  virtual std::optional<std::vector<StoredScore>> best(int32_t difficulty, int32_t limit,
                                                       ScoreList list = ScoreList::kAll) = 0;

  // Records a seed handed out at `issued` (seconds since 1970), for every
  // server on the database to find. False when the database does not answer.
  virtual bool recordSeed(uint64_t seed, int64_t issued);

  // Stores a re-played game, its replay and (when verified) uses up its
  // seed, all at once or nothing; `id` is the replay's. The same replay's
  // bytes are stored once; a seed is used once.
  virtual ReplayStoreResult storeReplay(const ReplayRecord& record, int64_t& id);

  // The bytes of a kept replay.
  virtual LookupResult replayBytes(int64_t id, std::string& bytes);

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
