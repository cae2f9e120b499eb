#include "PostgresStorage.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
    " END $$;"
    // What replays brought: scores gain these columns (a score of an older
    // server stays a claim, unverified), replays and seeds tables of their own.
    "ALTER TABLE scores ADD COLUMN IF NOT EXISTS proof INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE scores ADD COLUMN IF NOT EXISTS level INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE scores ADD COLUMN IF NOT EXISTS replay_id BIGINT;"
    "ALTER TABLE scores ADD COLUMN IF NOT EXISTS waiting_reason TEXT NOT NULL DEFAULT '';"
    "CREATE TABLE IF NOT EXISTS replays ("
    " id BIGSERIAL PRIMARY KEY,"
    " digest TEXT NOT NULL UNIQUE,"
    " bytes BYTEA NOT NULL,"
    " difficulty INTEGER NOT NULL,"
    " score INTEGER NOT NULL,"
    " arrived BIGINT NOT NULL);"
    // Every server on the database finds the seeds the others handed out.
    "CREATE TABLE IF NOT EXISTS seeds ("
    " seed TEXT PRIMARY KEY,"
    " issued BIGINT NOT NULL,"
    " used BOOLEAN NOT NULL DEFAULT FALSE);"
    // One round trip a replay: the replay's id, or -1 the same replay is
    // stored already, -2 its seed was used, -3 its seed was never issued.
    // The row lock of the seed's update makes a second use, from any
    // server, wait for the first and then find the seed used.
    "CREATE OR REPLACE FUNCTION vexa_store_replay(n TEXT, d INTEGER, s INTEGER, l INTEGER, p INTEGER, why TEXT,"
    " b BYTEA, dg TEXT, a TEXT, t BIGINT, sd TEXT, iss BIGINT, keep BIGINT, top INTEGER)"
    " RETURNS BIGINT LANGUAGE plpgsql AS $$"
    " DECLARE rid BIGINT;"
    " BEGIN"
    "  PERFORM pg_advisory_xact_lock(7306543, hashtext(dg));"
    "  IF EXISTS (SELECT 1 FROM replays WHERE digest = dg) THEN RETURN -1; END IF;"
    "  IF p = 2 THEN"
    "   UPDATE seeds SET used = TRUE WHERE seed = sd AND issued = iss AND NOT used;"
    "   IF NOT FOUND THEN"
    "    IF EXISTS (SELECT 1 FROM seeds WHERE seed = sd AND issued = iss) THEN RETURN -2; END IF;"
    "    RETURN -3;"
    "   END IF;"
    "  END IF;"
    "  INSERT INTO replays (digest, bytes, difficulty, score, arrived) VALUES (dg, b, d, s, t) RETURNING id INTO rid;"
    "  INSERT INTO scores (name, score, difficulty, created_at, address, proof, level, replay_id, waiting_reason)"
    "   VALUES (n, s, d, t, a, p, l, rid, why);"
    // Replays past their day that are neither among a difficulty's best
    // verified scores nor waiting go; their scores stay, without the link.
    "  DELETE FROM replays WHERE arrived < t - keep AND id NOT IN ("
    "   SELECT replay_id FROM (SELECT replay_id, row_number() OVER"
    "    (PARTITION BY difficulty ORDER BY score DESC, id) AS rank FROM scores WHERE proof >= 2) ranked"
    "    WHERE rank <= top AND replay_id IS NOT NULL"
    "   UNION SELECT replay_id FROM scores WHERE proof = 1 AND replay_id IS NOT NULL);"
    "  UPDATE scores SET replay_id = NULL WHERE replay_id IS NOT NULL AND replay_id NOT IN (SELECT id FROM replays);"
    "  RETURN rid;"
    " END $$;";

struct Statement {
  const char* name;
  const char* sql;
  int parameters;
};

constexpr Statement kStatements[] = {
    {"submit", "SELECT vexa_submit($1, $2, $3, $4, $5, $6, $7)", 7},
    {"best",
     "SELECT name, score, created_at, level, proof, COALESCE(replay_id, 0), waiting_reason FROM scores"
     " WHERE difficulty = $1 AND proof BETWEEN $3 AND $4 ORDER BY score DESC, id ASC LIMIT $2",
     4},
    {"seed", "INSERT INTO seeds (seed, issued) VALUES ($1, $2) ON CONFLICT DO NOTHING", 2},
    {"replay", "SELECT vexa_store_replay($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)", 14},
    {"replay_bytes", "SELECT encode(bytes, 'hex') FROM replays WHERE id = $1", 1},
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

std::optional<std::vector<StoredScore>> PostgresStorage::best(const int32_t difficulty, const int32_t limit,
                                                              const ScoreList list) {
  const std::string difficultyText = std::to_string(difficulty);
  const std::string limitText = std::to_string(limit);
  const auto [lowest, highest] = proofRange(list);
  const std::string lowestText = std::to_string(lowest);
  const std::string highestText = std::to_string(highest);
  const char* const values[] = {difficultyText.c_str(), limitText.c_str(), lowestText.c_str(), highestText.c_str()};
  PGresult* const result = call("best", 4, values);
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
      row.level = static_cast<int32_t>(std::strtol(PQgetvalue(result, i, 3), nullptr, 10));
      row.proof = static_cast<Proof>(std::clamp<long>(std::strtol(PQgetvalue(result, i, 4), nullptr, 10), 0, 3));
      row.replay = std::strtoll(PQgetvalue(result, i, 5), nullptr, 10);
      row.waitingReason.assign(PQgetvalue(result, i, 6), static_cast<size_t>(PQgetlength(result, i, 6)));
      rows->push_back(std::move(row));
    }
  }
  PQclear(result);
  return rows;
}

namespace {

std::string seedText(const uint64_t seed) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(seed));
  return text;
}

constexpr char kHexDigits[] = "0123456789abcdef";

int hexValue(const char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool PostgresStorage::recordSeed(const uint64_t seed, const int64_t issued) {
  const std::string seedHex = seedText(seed);
  const std::string issuedText = std::to_string(issued);
  const char* const values[] = {seedHex.c_str(), issuedText.c_str()};
  PGresult* const result = call("seed", 2, values);
  const bool ok = answered(result);
  PQclear(result);
  return ok;
}

ReplayStoreResult PostgresStorage::storeReplay(const ReplayRecord& record, int64_t& id) {
  // The bytes go as bytea's hex text.
  std::string bytes = "\\x";
  bytes.reserve(2 + record.bytes.size() * 2);
  for (const char c : record.bytes) {
    const auto byte = static_cast<unsigned char>(c);
    bytes += kHexDigits[byte >> 4];
    bytes += kHexDigits[byte & 15];
  }
  const std::string texts[] = {std::to_string(record.difficulty),
                               std::to_string(record.score),
                               std::to_string(record.level),
                               std::to_string(static_cast<int>(record.proof)),
                               std::to_string(record.now),
                               seedText(record.seed),
                               std::to_string(record.issued),
                               std::to_string(kKeptReplaySeconds),
                               std::to_string(kKeptReplaysPerDifficulty)};
  const char* const values[] = {record.name.c_str(), texts[0].c_str(),      texts[1].c_str(),
                                texts[2].c_str(),    texts[3].c_str(),      record.waitingReason.c_str(),
                                bytes.c_str(),       record.digest.c_str(), record.address.c_str(),
                                texts[4].c_str(),    texts[5].c_str(),      texts[6].c_str(),
                                texts[7].c_str(),    texts[8].c_str()};
  PGresult* const result = call("replay", 14, values);
  ReplayStoreResult outcome = ReplayStoreResult::Failed;
  if (answered(result) && PQntuples(result) == 1) {
    const int64_t answer = std::strtoll(PQgetvalue(result, 0, 0), nullptr, 10);
    if (answer > 0) {
      id = answer;
      outcome = ReplayStoreResult::Stored;
    } else {
      outcome = answer == -1   ? ReplayStoreResult::SameReplay
                : answer == -2 ? ReplayStoreResult::SeedUsed
                               : ReplayStoreResult::SeedNotIssued;
    }
  }
  PQclear(result);
  return outcome;
}

LookupResult PostgresStorage::replayBytes(const int64_t id, std::string& bytes) {
  const std::string idText = std::to_string(id);
  const char* const values[] = {idText.c_str()};
  PGresult* const result = call("replay_bytes", 1, values);
  LookupResult outcome = LookupResult::Failed;
  if (answered(result)) {
    outcome = LookupResult::Missing;
    if (PQntuples(result) == 1) {
      const char* const hex = PQgetvalue(result, 0, 0);
      const size_t length = static_cast<size_t>(PQgetlength(result, 0, 0));
      bytes.clear();
      bytes.reserve(length / 2);
      for (size_t i = 0; i + 1 < length; i += 2)
        bytes += static_cast<char>(hexValue(hex[i]) * 16 + hexValue(hex[i + 1]));
      outcome = LookupResult::Found;
    }
  }
  PQclear(result);
  return outcome;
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
