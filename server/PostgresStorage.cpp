#include "PostgresStorage.h"

#include <cstdlib>
#include <string>

namespace scores_server {

namespace {

// Taken while the schema is set up, so processes starting together do not trip over each other.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(7306541)";
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(7306541)";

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
    "CREATE OR REPLACE FUNCTION vexa_submit(n TEXT, s INTEGER, d INTEGER, a TEXT, t BIGINT, w BIGINT)"
    " RETURNS BOOLEAN LANGUAGE plpgsql AS $$"
    " BEGIN"
    "  PERFORM pg_advisory_xact_lock(hashtextextended(n || chr(1) || s || chr(1) || d || chr(1) || a, 0));"
    "  IF EXISTS (SELECT 1 FROM scores WHERE difficulty = d AND score = s AND name = n AND address = a"
    "             AND created_at > t - w) THEN"
    "   RETURN FALSE;"
    "  END IF;"
    "  INSERT INTO scores (name, score, difficulty, created_at, address) VALUES (n, s, d, t, a);"
    "  RETURN TRUE;"
    " END $$;";

bool succeeded(PGresult* const result) {
  const ExecStatusType status = PQresultStatus(result);
  PQclear(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

bool prepare(PGconn* const connection) {
  return succeeded(PQprepare(connection, "submit", "SELECT vexa_submit($1, $2, $3, $4, $5, $6)", 6, nullptr)) &&
         succeeded(PQprepare(connection, "best",
                             "SELECT name, score, created_at FROM scores WHERE difficulty = $1"
                             " ORDER BY score DESC, id ASC LIMIT $2",
                             2, nullptr)) &&
         succeeded(PQprepare(connection, "ping", "SELECT 1", 0, nullptr));
}

std::string lastError(PGconn* const connection) {
  std::string text = connection ? PQerrorMessage(connection) : "out of memory";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

PGconn* PostgresStorage::connect(std::string& error) const {
  PGconn* connection = PQconnectdb(url_.c_str());
  if (!connection || PQstatus(connection) != CONNECTION_OK || !prepare(connection)) {
    error = "cannot connect to PostgreSQL: " + lastError(connection);
    PQfinish(connection);
    return nullptr;
  }
  return connection;
}

std::unique_ptr<PostgresStorage> PostgresStorage::open(const std::string& url, const int32_t connections,
                                                       std::string& error) {
  std::unique_ptr<PostgresStorage> storage(new PostgresStorage);
  storage->url_ = url;
  storage->maxOpen_ = connections > 0 ? static_cast<size_t>(connections) : 1;
  PGconn* const first = PQconnectdb(url.c_str());
  if (!first || PQstatus(first) != CONNECTION_OK) {
    error = "cannot connect to PostgreSQL: " + lastError(first);
    PQfinish(first);
    return nullptr;
  }
  const bool ready = succeeded(PQexec(first, kSchemaLock)) && succeeded(PQexec(first, kSchema));
  if (!ready) error = "cannot set up the scores table: " + lastError(first);
  succeeded(PQexec(first, kSchemaUnlock));
  if (!ready || !prepare(first)) {
    if (ready) error = "cannot prepare statements: " + lastError(first);
    PQfinish(first);
    return nullptr;
  }
  storage->idle_.push_back(first);
  storage->open_ = 1;
  return storage;
}

PostgresStorage::~PostgresStorage() {
  for (PGconn* connection : idle_) PQfinish(connection);
}

PGconn* PostgresStorage::acquire() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!idle_.empty()) {
      PGconn* connection = idle_.back();
      idle_.pop_back();
      return connection;
    }
    if (open_ < maxOpen_) {
      ++open_;
      lock.unlock();
      std::string error;
      PGconn* connection = connect(error);
      if (!connection) {
        lock.lock();
        --open_;
        freed_.notify_one();
      }
      return connection;
    }
    freed_.wait(lock);
  }
}

void PostgresStorage::release(PGconn* const connection) {
  {
    const std::lock_guard lock(mutex_);
    idle_.push_back(connection);
  }
  freed_.notify_one();
}

PGresult* PostgresStorage::run(PGconn*& connection, const char* const statement, const int count,
                               const char* const* const values) const {
  PGresult* result = PQexecPrepared(connection, statement, count, values, nullptr, nullptr, 0);
  if (PQstatus(connection) == CONNECTION_OK) return result;
  // The server went away (restart, fail-over): one fresh connection, one more try.
  PQclear(result);
  PQreset(connection);
  if (PQstatus(connection) != CONNECTION_OK || !prepare(connection)) return nullptr;
  return PQexecPrepared(connection, statement, count, values, nullptr, nullptr, 0);
}

StoreResult PostgresStorage::submit(const Submission& submission, const std::string& address, const int64_t now) {
  PGconn* connection = acquire();
  if (!connection) return StoreResult::Failed;
  const std::string score = std::to_string(submission.score);
  const std::string difficulty = std::to_string(submission.difficulty);
  const std::string time = std::to_string(now);
  const std::string window = std::to_string(kDuplicateWindowSeconds);
  const char* const values[] = {submission.name.c_str(), score.c_str(), difficulty.c_str(),
                                address.c_str(),         time.c_str(),  window.c_str()};
  PGresult* const result = run(connection, "submit", 6, values);
  StoreResult outcome = StoreResult::Failed;
  if (result && PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
    outcome = PQgetvalue(result, 0, 0)[0] == 't' ? StoreResult::Stored : StoreResult::Duplicate;
  PQclear(result);
  release(connection);
  return outcome;
}

std::optional<std::vector<StoredScore>> PostgresStorage::best(const int32_t difficulty, const int32_t limit) {
  PGconn* connection = acquire();
  if (!connection) return std::nullopt;
  const std::string difficultyText = std::to_string(difficulty);
  const std::string limitText = std::to_string(limit);
  const char* const values[] = {difficultyText.c_str(), limitText.c_str()};
  PGresult* const result = run(connection, "best", 2, values);
  std::optional<std::vector<StoredScore>> rows;
  if (result && PQresultStatus(result) == PGRES_TUPLES_OK) {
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
  release(connection);
  return rows;
}

bool PostgresStorage::healthy() {
  PGconn* connection = acquire();
  if (!connection) return false;
  PGresult* const result = run(connection, "ping", 0, nullptr);
  const bool ok = result && PQresultStatus(result) == PGRES_TUPLES_OK;
  PQclear(result);
  release(connection);
  return ok;
}

}  // namespace scores_server
