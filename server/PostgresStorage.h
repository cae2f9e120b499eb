#pragma once
// Scores in a PostgreSQL database through libpq. Several server processes,
// on several machines, may share one database: the duplicate check holds
// across all of them (an advisory lock per submission), and so does the
// rate limit, counted in the database; this is how the server grows past
// one machine.
//
// Every exchange with the database ends within kAnswerTimeout: a database
// that is down, unreachable or hanging makes calls fail (submissions are
// not stored, healthy() is false, lastFailure() says why) and is tried
// again, by one request at a time, once a kRetryInterval, until it answers.
// A database not up yet when the server starts is found the same way.
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Storage.h"

namespace scores_server {

class PostgresStorage final : public Storage {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kAnswerTimeout{5000};
  static constexpr std::chrono::milliseconds kRetryInterval{1000};

  // `connections`: the most this process holds open at once. nullptr with
  // `error` set only for a URL libpq cannot read; a database that does not
  // answer yet is connected to later.
  static std::unique_ptr<PostgresStorage> open(const std::string& url, int32_t connections, std::string& error);
  ~PostgresStorage() override;

  StoreResult submit(const Submission& submission, const std::string& address, int64_t now) override;
  std::optional<std::vector<StoredScore>> best(int32_t difficulty, int32_t limit, ScoreList list) override;
  bool recordSeed(uint64_t seed, int64_t issued) override;
  ReplayStoreResult storeReplay(const ReplayRecord& record, int64_t& id) override;
  LookupResult replayBytes(int64_t id, std::string& bytes) override;
  bool healthy() override;
  bool admit(const std::string& client, int64_t nowMs, RateLimiter& local) override;
  std::string lastFailure() override { return state_.reason(); }

 private:
  PostgresStorage() = default;
  PGconn* connect(Clock::time_point deadline, std::string& error);
  bool setUp(PGconn* connection, Clock::time_point deadline, std::string& error);
  PGconn* acquire(Clock::time_point deadline, std::string& error);
  void release(PGconn* connection);
  void discard(PGconn* connection);
  // Runs a prepared statement within kAnswerTimeout. A connection found
  // broken is replaced and the statement tried once more on a fresh one;
  // one that does not answer in time is not waited for again. nullptr when
  // no answer came (the state then says why); otherwise the database's
  // answer, which may be an error.
  PGresult* call(const char* statement, int count, const char* const* values);
  // Whether an answer is the rows or the command asked for; the state follows it.
  bool answered(PGresult* result);

  std::string url_;
  DatabaseState state_;
  std::atomic<bool> schemaReady_{false};
  std::atomic<int64_t> prunedMinute_{-1};

  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<PGconn*> idle_;
  size_t open_ = 0;
  size_t maxOpen_ = 1;
  bool probing_ = false;       // a connection is being tried while the database fails
  Clock::time_point retryAt_;  // no new connection before this once one failed
};

}  // namespace scores_server
