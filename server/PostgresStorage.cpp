#include "PostgresStorage.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace scores_server {

namespace {

using Clock = PostgresStorage::Clock;
using Milliseconds = std::chrono::milliseconds;

// Taken while the schema is set up, so processes starting together do not
// trip over each other; released with the statement or its session.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(7306541);";
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(7306541);";

constexpr const char* kSchema =
    "SET client_min_messages TO warning;"  // no notices for what already exists
    "CREATE TABLE IF NOT EXISTS scores ("
    " id BIGSERIAL PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " difficulty INTEGER NOT NULL,"
    " created_at BIGINT NOT NULL,"
    " address TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (difficulty, score DESC, id);"
    // One round trip a submission: the lock on this exact submission makes a
    // second copy, from any server process, wait and then see the first.
    // `late`: when the server stopped waiting for the answer (ms since 1970). A
    // statement held up on its way (a stalled network, a stopped backend)
    // and arriving after it stores nothing: its client was told so.
    "CREATE OR REPLACE FUNCTION vexa_submit(n TEXT, s INTEGER, d INTEGER, a TEXT, t BIGINT, w BIGINT, late BIGINT)"
    " RETURNS BOOLEAN LANGUAGE plpgsql AS $$"
    " BEGIN"
    "  PERFORM pg_advisory_xact_lock(hashtextextended(n || chr(1) || s || chr(1) || d || chr(1) || a, 0));"
    "  IF EXISTS (SELECT 1 FROM scores WHERE difficulty = d AND score = s AND name = n AND address = a"
    "             AND created_at > t - w) THEN"
    "   RETURN FALSE;"
    "  END IF;"
    "  INSERT INTO scores (name, score, difficulty, created_at, address) VALUES (n, s, d, t, a);"
    "  IF clock_timestamp() > to_timestamp(late / 1000.0) THEN"
    "   RAISE EXCEPTION 'the submission arrived after its server stopped waiting';"
    "  END IF;"
    "  RETURN TRUE;"
    " END $$;"
    // When each client's submissions of the last minute were let in, for
    // every server on this database; lost in a crash, which at worst lets
    // one minute's worth through again. The lock per client makes the
    // count and the insert one step for all servers at once.
    "CREATE UNLOGGED TABLE IF NOT EXISTS submission_times ("
    " client TEXT NOT NULL,"
    " at BIGINT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS submission_times_by_client ON submission_times (client, at);"
    "CREATE OR REPLACE FUNCTION vexa_admit(c TEXT, t BIGINT, lim INTEGER, w BIGINT)"
    " RETURNS BOOLEAN LANGUAGE plpgsql AS $$"
    " BEGIN"
    "  PERFORM pg_advisory_xact_lock(7306542, hashtext(c));"
    "  IF (SELECT count(*) FROM submission_times WHERE client = c AND at > t - w) >= lim THEN"
    "   RETURN FALSE;"
    "  END IF;"
    "  INSERT INTO submission_times (client, at) VALUES (c, t);"
    "  RETURN TRUE;"
    " END $$;";

struct Statement {
  const char* name;
  const char* sql;
  int parameters;
};

constexpr Statement kStatements[] = {
    {"submit", "SELECT vexa_submit($1, $2, $3, $4, $5, $6, $7)", 7},
    {"best",
     "SELECT name, score, created_at FROM scores WHERE difficulty = $1"
     " ORDER BY score DESC, id ASC LIMIT $2",
     2},
    {"ping", "SELECT 1", 0},
    {"admit", "SELECT vexa_admit($1, $2, $3, $4)", 4},
    {"prune", "DELETE FROM submission_times WHERE at <= $1", 1},
};

// Also set on the connection, so the database gives up on its side too
// (overridden by the same settings written in the URL).
const std::string kStatementTimeoutOption =
    "-c statement_timeout=" + std::to_string(PostgresStorage::kAnswerTimeout.count());
// Seconds; libpq's own bound on connecting, behind ours.
const std::string kConnectTimeout = std::to_string(PostgresStorage::kAnswerTimeout.count() / 1000);

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string lastError(PGconn* const connection) {
  return connection ? trimmed(PQerrorMessage(connection)) : "out of memory";
}

bool succeeded(const PGresult* const result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Waits until the socket is ready for `events` or the deadline passes.
bool waitFor(const int socket, const short events, const Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || socket < 0) return false;
    pollfd entry{socket, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

std::string late(const char* const during) {
  return std::string("PostgreSQL gave no answer within ") + std::to_string(PostgresStorage::kAnswerTimeout.count()) +
         " ms while " + during;
}

// Sends what was queued on a non-blocking connection and collects its
// answer: the first failed result, else the last. nullptr with `error`
// set when the connection broke or the deadline passed.
PGresult* await(PGconn* const connection, const Clock::time_point deadline, std::string& error) {
  for (;;) {
    const int flushed = PQflush(connection);
    if (flushed == 0) break;
    if (flushed < 0) {
      error = lastError(connection);
      return nullptr;
    }
    if (!waitFor(PQsocket(connection), POLLIN | POLLOUT, deadline)) {
      error = late("sending");
      return nullptr;
    }
    if (!PQconsumeInput(connection)) {
      error = lastError(connection);
      return nullptr;
    }
  }
  PGresult* kept = nullptr;
  for (;;) {
    while (!PQisBusy(connection)) {
      PGresult* const result = PQgetResult(connection);
      if (!result) {
        if (!kept) error = lastError(connection);
        return kept;
      }
      if (!kept || succeeded(kept)) {
        PQclear(kept);
        kept = result;
      } else {
        PQclear(result);
      }
    }
    if (!waitFor(PQsocket(connection), POLLIN, deadline)) {
      error = late("waiting for an answer");
      PQclear(kept);
      return nullptr;
    }
    if (!PQconsumeInput(connection)) {
      error = lastError(connection);
      PQclear(kept);
      return nullptr;
    }
  }
}

// True when `result` succeeded; otherwise `error` says why. Clears it either way.
bool finished(PGresult* const result, PGconn* const connection, const char* const what, std::string& error) {
  const bool ok = result && succeeded(result);
  if (!ok && result) error = std::string(what) + ": " + trimmed(PQresultErrorMessage(result));
  if (!ok && !result && error.empty()) error = std::string(what) + ": " + lastError(connection);
  PQclear(result);
  return ok;
}

}  // namespace

PGconn* PostgresStorage::connect(const Clock::time_point deadline, std::string& error) {
  // Ours first, so the URL's own settings win; TCP keep-alive and a user
  // time-out notice a peer that went away while nothing was being asked.
  const char* const keywords[] = {"connect_timeout",
                                  "keepalives",
                                  "keepalives_idle",
                                  "keepalives_interval",
                                  "keepalives_count",
                                  "tcp_user_timeout",
                                  "options",
                                  "dbname",
                                  nullptr};
  const char* const values[] = {kConnectTimeout.c_str(),         "1",          "10",   "5", "3", "15000",
                                kStatementTimeoutOption.c_str(), url_.c_str(), nullptr};
  PGconn* const connection = PQconnectStartParams(keywords, values, 1);
  if (!connection || PQstatus(connection) == CONNECTION_BAD) {
    error = "cannot connect to PostgreSQL: " + lastError(connection);
    PQfinish(connection);
    return nullptr;
  }
  PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
  while (polling == PGRES_POLLING_READING || polling == PGRES_POLLING_WRITING) {
    if (!waitFor(PQsocket(connection), polling == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
      error = late("connecting");
      PQfinish(connection);
      return nullptr;
    }
    polling = PQconnectPoll(connection);
  }
  if (polling != PGRES_POLLING_OK) {
    error = "cannot connect to PostgreSQL: " + lastError(connection);
    PQfinish(connection);
    return nullptr;
  }
  // Non-blocking, so no send (not even the goodbye of PQfinish) can hang.
  if (PQsetnonblocking(connection, 1) != 0 || !setUp(connection, deadline, error)) {
    if (error.empty()) error = lastError(connection);
    PQfinish(connection);
    return nullptr;
  }
  return connection;
}

bool PostgresStorage::setUp(PGconn* const connection, const Clock::time_point deadline, std::string& error) {
  if (!schemaReady_) {
    const std::string schema = std::string(kSchemaLock) + kSchema + kSchemaUnlock;
    if (!PQsendQuery(connection, schema.c_str()) ||
        !finished(await(connection, deadline, error), connection, "cannot set up the scores table", error))
      return false;
    schemaReady_ = true;
  }
  for (const Statement& statement : kStatements) {
    if (!PQsendPrepare(connection, statement.name, statement.sql, statement.parameters, nullptr) ||
        !finished(await(connection, deadline, error), connection, "cannot prepare statements", error))
      return false;
  }
  return true;
}

std::unique_ptr<PostgresStorage> PostgresStorage::open(const std::string& url, const int32_t connections,
                                                       std::string& error) {
  char* parseError = nullptr;
  PQconninfoOption* const options = PQconninfoParse(url.c_str(), &parseError);
  if (!options) {
    error = "cannot read the PostgreSQL URL: " + trimmed(parseError ? parseError : "out of memory");
    PQfreemem(parseError);
    return nullptr;
  }
  PQconninfoFree(options);
  std::unique_ptr<PostgresStorage> storage(new PostgresStorage);
  storage->url_ = url;
  storage->maxOpen_ = connections > 0 ? static_cast<size_t>(connections) : 1;
  // One try now, so a database that is up is ready before the first request
  // and one that is not is reported at once.
  std::string why;
  PGconn* const first = storage->connect(Clock::now() + kAnswerTimeout, why);
  if (first) {
    storage->idle_.push_back(first);
    storage->open_ = 1;
  } else {
    storage->state_.fail(why);
    storage->retryAt_ = Clock::now() + kRetryInterval;
  }
  return storage;
}

PostgresStorage::~PostgresStorage() {
  for (PGconn* connection : idle_) PQfinish(connection);
}

PGconn* PostgresStorage::acquire(const Clock::time_point deadline, std::string& error) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!idle_.empty()) {
      PGconn* connection = idle_.back();
      idle_.pop_back();
      return connection;
    }
    if (open_ < maxOpen_) {
      // While the database fails, one request at a time tries it, once a
      // retry interval; the others are answered at once.
      const bool failing = state_.failing();
      if (failing && (probing_ || Clock::now() < retryAt_)) {
        error = state_.reason();
        return nullptr;
      }
      ++open_;
      if (failing) probing_ = true;
      lock.unlock();
      PGconn* connection = connect(deadline, error);
      lock.lock();
      if (failing) probing_ = false;
      if (!connection) {
        --open_;
        retryAt_ = Clock::now() + kRetryInterval;
        freed_.notify_one();
      }
      return connection;
    }
    if (freed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      error = late("every connection was busy");
      return nullptr;
    }
  }
}

void PostgresStorage::release(PGconn* const connection) {
  {
    const std::lock_guard lock(mutex_);
    idle_.push_back(connection);
  }
  freed_.notify_one();
}

void PostgresStorage::discard(PGconn* const connection) {
  PQfinish(connection);
  {
    const std::lock_guard lock(mutex_);
    --open_;
  }
  freed_.notify_one();
}

PGresult* PostgresStorage::call(const char* const statement, const int count, const char* const* const values) {
  const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
  std::string error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    error.clear();
    PGconn* const connection = acquire(deadline, error);
    if (!connection) break;
    PGresult* result = nullptr;
    if (PQsendQueryPrepared(connection, statement, count, values, nullptr, nullptr, 0))
      result = await(connection, deadline, error);
    else
      error = lastError(connection);
    if (result && PQstatus(connection) == CONNECTION_OK) {
      release(connection);
      return result;
    }
    PQclear(result);
    discard(connection);
    // The connections left idle are of the same database: dead too, or as
    // slow, so none is handed out again.
    std::vector<PGconn*> stale;
    {
      const std::lock_guard lock(mutex_);
      stale.swap(idle_);
      open_ -= stale.size();
      retryAt_ = Clock::now() + kRetryInterval;
    }
    for (PGconn* idle : stale) PQfinish(idle);
    freed_.notify_all();
    if (Clock::now() >= deadline) break;
    // A broken connection (a restarted database) gets one fresh try; the
    // failed state is not set yet, so that try is made at once.
  }
  state_.fail(error.empty() ? "PostgreSQL gave no answer" : error);
  return nullptr;
}

bool PostgresStorage::answered(PGresult* const result) {
  if (!result) return false;
  if (succeeded(result)) {
    state_.recover();
    return true;
  }
  state_.fail("PostgreSQL: " + trimmed(PQresultErrorMessage(result)));
  return false;
}

StoreResult PostgresStorage::submit(const Submission& submission, const std::string& address, const int64_t now) {
  const std::string score = std::to_string(submission.score);
  const std::string difficulty = std::to_string(submission.difficulty);
  const std::string time = std::to_string(now);
  const std::string window = std::to_string(kDuplicateWindowSeconds);
  const auto givenUp = std::chrono::system_clock::now() + kAnswerTimeout;
  const std::string givenUpText =
      std::to_string(std::chrono::duration_cast<Milliseconds>(givenUp.time_since_epoch()).count());
  const char* const values[] = {submission.name.c_str(), score.c_str(), difficulty.c_str(),
                                address.c_str(),         time.c_str(),  window.c_str(),
                                givenUpText.c_str()};
  PGresult* const result = call("submit", 7, values);
  StoreResult outcome = StoreResult::Failed;
  if (answered(result) && PQntuples(result) == 1)
    outcome = PQgetvalue(result, 0, 0)[0] == 't' ? StoreResult::Stored : StoreResult::Duplicate;
  PQclear(result);
  return outcome;
}

std::optional<std::vector<StoredScore>> PostgresStorage::best(const int32_t difficulty, const int32_t limit) {
  const std::string difficultyText = std::to_string(difficulty);
  const std::string limitText = std::to_string(limit);
  const char* const values[] = {difficultyText.c_str(), limitText.c_str()};
  PGresult* const result = call("best", 2, values);
  std::optional<std::vector<StoredScore>> rows;
  if (answered(result)) {
    rows.emplace();
    const int count = PQntuples(result);
    rows->reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      StoredScore row;
      row.name.assign(PQgetvalue(result, i, 0), static_cast<size_t>(PQgetlength(result, i, 0)));
      row.score = static_cast<int32_t>(std::strtol(PQgetvalue(result, i, 1), nullptr, 10));
      row.time = std::strtoll(PQgetvalue(result, i, 2), nullptr, 10);
      rows->push_back(std::move(row));
    }
  }
  PQclear(result);
  return rows;
}

bool PostgresStorage::healthy() {
  PGresult* const result = call("ping", 0, nullptr);
  const bool ok = answered(result);
  PQclear(result);
  return ok;
}

bool PostgresStorage::admit(const std::string& client, const int64_t nowMs, RateLimiter& local) {
  if (local.perMinute() <= 0) return true;
  const std::string timeText = std::to_string(nowMs);
  const std::string limitText = std::to_string(local.perMinute());
  const std::string windowText = std::to_string(kRateWindowMs);
  const char* const values[] = {client.c_str(), timeText.c_str(), limitText.c_str(), windowText.c_str()};
  PGresult* const result = call("admit", 4, values);
  if (!answered(result) || PQntuples(result) != 1) {
    PQclear(result);
    // Counted here while the database cannot count; the submission itself will fail as well.
    return local.admit(client, nowMs);
  }
  const bool admitted = PQgetvalue(result, 0, 0)[0] == 't';
  PQclear(result);
  // Times past the window are dropped once a minute by each server.
  const int64_t minute = nowMs / kRateWindowMs;
  if (prunedMinute_.exchange(minute) != minute) {
    const std::string cutoff = std::to_string(nowMs - kRateWindowMs);
    const char* const before[] = {cutoff.c_str()};
    PQclear(call("prune", 1, before));
  }
  return admitted;
}

}  // namespace scores_server
