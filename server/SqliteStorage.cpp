#include "SqliteStorage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

namespace scores_server {

namespace {

// How long a write may take in all, waiting for this process's other
// writes and for other processes sharing the file included: the request
// that asked for it is answered (503, when it is past) well within its time.
constexpr std::chrono::milliseconds kWriteDeadline{5000};
// How often a file that failed is opened again.
constexpr std::chrono::milliseconds kRetryInterval{1000};

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS scores ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " difficulty INTEGER NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " address TEXT NOT NULL);"
    // The page reads the top of one difficulty; the rowid at the end of the
    // index keeps equal scores in the order they arrived.
    "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (difficulty, score DESC);"
    // One row, written again to learn whether the file takes writes after one failed.
    "CREATE TABLE IF NOT EXISTS write_check (id INTEGER PRIMARY KEY, filler BLOB NOT NULL);";

// What replays brought: scores gain these columns (a score of an older
// server stays a claim, unverified), replays and seeds tables of their own.
constexpr const char* kScoreColumns =
    "ALTER TABLE scores ADD COLUMN proof INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE scores ADD COLUMN level INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE scores ADD COLUMN replay_id INTEGER;"
    "ALTER TABLE scores ADD COLUMN waiting_reason TEXT NOT NULL DEFAULT '';";

constexpr const char* kReplaySchema =
    "CREATE TABLE IF NOT EXISTS replays ("
    " id INTEGER PRIMARY KEY,"
    " digest TEXT NOT NULL UNIQUE,"
    " bytes BLOB NOT NULL,"
    " difficulty INTEGER NOT NULL,"
    " score INTEGER NOT NULL,"
    " arrived INTEGER NOT NULL);"
    // A seed as 16 hex digits: SQLite's integers are signed.
    "CREATE TABLE IF NOT EXISTS seeds ("
    " seed TEXT PRIMARY KEY,"
    " issued INTEGER NOT NULL,"
    " used INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS seeds_by_issue ON seeds (issued);";

// Replays past their day that are neither among a difficulty's best
// verified scores nor waiting; their scores stay, without the link.
constexpr const char* kPruneReplays =
    "DELETE FROM replays WHERE arrived < ?1 AND id NOT IN ("
    " SELECT replay_id FROM (SELECT replay_id, row_number() OVER"
    "  (PARTITION BY difficulty ORDER BY score DESC, id) AS rank FROM scores WHERE proof >= 2)"
    "  WHERE rank <= ?2 AND replay_id IS NOT NULL"
    " UNION SELECT replay_id FROM scores WHERE proof = 1 AND replay_id IS NOT NULL);"
    "UPDATE scores SET replay_id = NULL WHERE replay_id IS NOT NULL AND replay_id NOT IN (SELECT id FROM replays);";

// Statements that answer SQLITE_DONE or SQLITE_ROW are reset for the next use by their holder.
class Reset {
 public:
  explicit Reset(sqlite3_stmt* statement) : statement_(statement) {}
  ~Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Reset(const Reset&) = delete;
  Reset& operator=(const Reset&) = delete;

 private:
  sqlite3_stmt* statement_;
};

bool execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool prepare(sqlite3* db, const char* sql, sqlite3_stmt** statement) {
  return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK;
}

// Ends the open transaction without its changes; answers the result for the caller to return.
StoreResult rollBack(sqlite3* db, const StoreResult result) {
  execute(db, "ROLLBACK");
  return result;
}

// Failures that leave the connection of no further use: it is closed and the file opened again.
bool needsReopening(const int code) {
  switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
      return true;
    default:
      return false;
  }
}

// Failures of a file that opened but cannot be used yet, which the file's
// owner can end: it is locked, read-only, or its disk is full.
bool passingFailure(const int code) {
  switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
      return true;
    default:
      return false;
  }
}

bool bindText(sqlite3_stmt* statement, const int index, const std::string& text) {
  return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool hasColumn(sqlite3* db, const char* table, const char* column) {
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?1";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(statement, 1, column, -1, SQLITE_STATIC);
  const bool found = sqlite3_step(statement) == SQLITE_ROW;
  sqlite3_finalize(statement);
  return found;
}

// Brings a file of an older server up to today's layout, keeping every
// score. Under the write lock, so two servers opening it at once add the
// columns once.
bool migrate(sqlite3* db) {
  if (hasColumn(db, "scores", "proof")) return execute(db, kReplaySchema);
  if (!execute(db, "BEGIN IMMEDIATE")) return false;
  const bool done = (hasColumn(db, "scores", "proof") || execute(db, kScoreColumns)) && execute(db, kReplaySchema);
  if (!done) {
    execute(db, "ROLLBACK");
    return false;
  }
  return execute(db, "COMMIT");
}

void readScore(sqlite3_stmt* const statement, StoredScore& row) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  row.name.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
  row.score = sqlite3_column_int(statement, 1);
  row.time = sqlite3_column_int64(statement, 2);
  row.level = sqlite3_column_int(statement, 3);
  row.proof = static_cast<Proof>(std::clamp(sqlite3_column_int(statement, 4), 0, 3));
  row.replay = sqlite3_column_int64(statement, 5);
  const auto* reason = reinterpret_cast<const char*>(sqlite3_column_text(statement, 6));
  row.waitingReason.assign(reason ? reason : "", static_cast<size_t>(sqlite3_column_bytes(statement, 6)));
}

}  // namespace

SqliteStorage::Connection* SqliteStorage::connect(const std::string& path, const bool create, std::string& error,
                                                  bool* const passing) {
  auto* connection = new Connection;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &connection->db, flags, nullptr) != SQLITE_OK) {
    error = "cannot open " + path + ": " + (connection->db ? sqlite3_errmsg(connection->db) : "out of memory");
    close(connection);
    return nullptr;
  }
  sqlite3_busy_timeout(connection->db, static_cast<int>(kWriteDeadline.count()));
  // NORMAL in WAL mode: a commit is in the log before it returns, so only a
  // power cut (not a killed process) can lose the last ones.
  const bool ready = execute(connection->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") &&
                     execute(connection->db, kSchema) && migrate(connection->db) &&
                     prepare(connection->db,
                             "SELECT name, score, created_at, level, proof, replay_id, waiting_reason FROM scores"
                             " WHERE difficulty = ?1 AND proof BETWEEN ?3 AND ?4 ORDER BY score DESC, id ASC LIMIT ?2",
                             &connection->best) &&
                     prepare(connection->db,
                             "SELECT 1 FROM scores WHERE difficulty = ?1 AND score = ?2 AND name = ?3"
                             " AND address = ?4 AND created_at > ?5 LIMIT 1",
                             &connection->recent) &&
                     prepare(connection->db,
                             "INSERT INTO scores (name, score, difficulty, created_at, address)"
                             " VALUES (?1, ?2, ?3, ?4, ?5)",
                             &connection->insert) &&
                     prepare(connection->db, "SELECT count(*) FROM sqlite_master", &connection->ping);
  if (!ready) {
    error = "cannot set up " + path + ": " + sqlite3_errmsg(connection->db);
    // SQLite names a folder it cannot write its log and index into only as a file it cannot open.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (access(path.c_str(), W_OK) != 0 || access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
      error += " (the file or its folder can only be read)";
    if (passing) *passing = passingFailure(sqlite3_extended_errcode(connection->db));
    close(connection);
    return nullptr;
  }
  // The set-up has read the file, so its log is open: from now on the log
  // at the path must stay this one.
  struct stat status {};
  if (stat((path + "-wal").c_str(), &status) == 0) connection->log = {true, status.st_dev, status.st_ino};
  return connection;
}

void SqliteStorage::close(Connection* const connection) {
  if (!connection) return;
  for (sqlite3_stmt* statement : {connection->best, connection->recent, connection->insert, connection->ping})
    sqlite3_finalize(statement);
  sqlite3_close(connection->db);
  delete connection;
}

bool SqliteStorage::moved(const Connection& connection) const {
  // SQLite compares the file it has open with what the path names now.
  int hasMoved = 0;
  if (sqlite3_file_control(connection.db, "main", SQLITE_FCNTL_HAS_MOVED, &hasMoved) == SQLITE_OK && hasMoved)
    return true;
  // A commit lives in the log until it is folded into the file; a log
  // deleted or replaced under us would take it along.
  if (!connection.log.present) return false;
  struct stat status {};
  if (stat((path_ + "-wal").c_str(), &status) != 0) return true;
  return status.st_dev != connection.log.device || status.st_ino != connection.log.inode;
}

std::unique_ptr<SqliteStorage> SqliteStorage::open(const std::string& path, const int32_t readers, std::string& error) {
  std::unique_ptr<SqliteStorage> storage(new SqliteStorage);
  storage->path_ = path;
  storage->maxReaders_ = readers > 0 ? static_cast<size_t>(readers) : 1;
  bool passing = false;
  storage->writer_ = connect(path, true, error, &passing);
  if (!storage->writer_) {
    if (!passing) return nullptr;
    // The server starts, and says why it cannot store yet.
    storage->state_.fail(error);
    storage->retryAt_ = Clock::now() + kRetryInterval;
    return storage;
  }
  if (sqlite3_db_readonly(storage->writer_->db, "main") == 1) {
    storage->dropWriter();
    storage->state_.fail(path + " can only be read: attempt to write a readonly database");
  }
  return storage;
}

SqliteStorage::~SqliteStorage() {
  for (Connection* connection : idleReaders_) close(connection);
  close(writer_);  // the last connection to close checkpoints the log into the file
}

void SqliteStorage::dropWriter() {
  close(writer_);
  writer_ = nullptr;
  writeFailing_ = false;
  retryAt_ = Clock::now() + kRetryInterval;
}

void SqliteStorage::fileGone() {
  state_.fail(path_ + " was deleted or replaced while open");
  // The log and index at the path belong to the file that is gone: left
  // there, they would be read into whatever file is put back in its place.
  // A log that came with the new file stays; the index is made again from it.
  struct stat status {};
  if (writer_->log.present && stat((path_ + "-wal").c_str(), &status) == 0 && status.st_dev == writer_->log.device &&
      status.st_ino == writer_->log.inode)
    unlink((path_ + "-wal").c_str());
  unlink((path_ + "-shm").c_str());
  dropWriter();
  dropReaders();
}

void SqliteStorage::dropReaders() {
  const std::lock_guard lock(readersMutex_);
  ++readerGeneration_;
  for (Connection* connection : idleReaders_) close(connection);
  openReaders_ -= idleReaders_.size();
  idleReaders_.clear();
}

// SQLite makes the log and index with the file's permissions: made while the
// file could only be read, they would keep every write failing after it can
// be written again, a restart included. They get the file's permissions back.
bool SqliteStorage::repairCompanions() const {
  struct stat file {};
  if (access(path_.c_str(), W_OK) != 0 || stat(path_.c_str(), &file) != 0) return false;
  bool repaired = false;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string companion = path_ + suffix;
    if (access(companion.c_str(), F_OK) == 0 && access(companion.c_str(), W_OK) != 0 &&
        chmod(companion.c_str(), file.st_mode & 07777) == 0)
      repaired = true;
  }
  return repaired;
}

bool SqliteStorage::writerReady(const bool probe) {
  if (writer_ && moved(*writer_)) fileGone();
  if (writer_ && !(writeFailing_ && probe)) return true;
  if (Clock::now() < retryAt_) return false;
  retryAt_ = Clock::now() + kRetryInterval;
  if (writer_) return probeWrite();
  // Connections that share an index opened read-only would keep it so.
  if (repairCompanions()) dropReaders();
  std::string error;
  writer_ = connect(path_, false, error);  // a file that is gone is put back by its owner, not made empty here
  if (!writer_) {
    state_.fail(error);
    return false;
  }
  if (sqlite3_db_readonly(writer_->db, "main") == 1) {
    dropWriter();
    state_.fail(path_ + " can only be read: attempt to write a readonly database");
    return false;
  }
  // Opening reads the file; only a write shows it takes writes again (a full disk lets it open).
  return probeWrite();
}

// A committed write through the log to the disk, of more pages than a
// score takes: a disk with room for it has room for the next score (a
// write of one page may still fit where a score's no longer does).
bool SqliteStorage::probeWrite() {
  sqlite3* const db = writer_->db;
  sqlite3_busy_timeout(db, static_cast<int>(kWriteDeadline.count()));
  if (!execute(db, "INSERT OR REPLACE INTO write_check (id, filler) VALUES (1, zeroblob(16384))")) {
    writeFailed("checking the file can be written");
    return false;
  }
  if (moved(*writer_)) {
    fileGone();
    return false;
  }
  writeFailing_ = false;
  state_.recover();
  return true;
}

StoreResult SqliteStorage::writeFailed(const char* const during) {
  sqlite3* const db = writer_->db;
  const int code = sqlite3_extended_errcode(db);
  state_.fail(path_ + ": " + during + ": " + sqlite3_errmsg(db));
  if (sqlite3_get_autocommit(db) == 0) execute(db, "ROLLBACK");
  if (needsReopening(code)) {
    dropWriter();
  } else {
    writeFailing_ = true;
    // Locked by another process for a whole deadline: the next ones fail
    // at once, and one tries again a retry interval later.
    busyUntil_ = (code & 0xff) == SQLITE_BUSY ? Clock::now() + kRetryInterval : Clock::time_point();
  }
  return StoreResult::Failed;
}

bool SqliteStorage::lockWriter(std::unique_lock<std::mutex>& lock, const Clock::time_point deadline) {
  // Tried in short steps, not as a timed lock: ThreadSanitizer does not see a
  // lock taken through pthread_mutex_clocklock and reports its unlock, and a
  // write waits for the one before it well under a millisecond.
  while (!lock.try_lock()) {
    if (Clock::now() >= deadline) {
      state_.fail(path_ + ": another write held the file for " + std::to_string(kWriteDeadline.count()) + " ms");
      return false;
    }
    std::this_thread::sleep_for(kWriterPoll);
  }
  return true;
}

SqliteStorage::Connection* SqliteStorage::acquireReader() {
  std::unique_lock lock(readersMutex_);
  for (;;) {
    if (!idleReaders_.empty()) {
      Connection* connection = idleReaders_.back();
      idleReaders_.pop_back();
      if (!moved(*connection)) return connection;
      // A reader of a file that is gone would show scores that no longer exist.
      close(connection);
      --openReaders_;
      continue;
    }
    if (openReaders_ < maxReaders_) {
      std::string error;
      Connection* connection = connect(path_, false, error);
      if (!connection) return nullptr;
      connection->generation = readerGeneration_;
      ++openReaders_;
      return connection;
    }
    readerFree_.wait(lock);
  }
}

void SqliteStorage::releaseReader(Connection* const connection) {
  {
    const std::lock_guard lock(readersMutex_);
    if (connection->generation == readerGeneration_) {
      idleReaders_.push_back(connection);
    } else {
      close(connection);
      --openReaders_;
    }
  }
  readerFree_.notify_one();
}

StoreResult SqliteStorage::submit(const Submission& submission, const std::string& address, const int64_t now) {
  const Clock::time_point deadline = Clock::now() + kWriteDeadline;
  std::unique_lock lock(writerMutex_, std::defer_lock);
  if (!lockWriter(lock, deadline)) return StoreResult::Failed;
  if (writeFailing_ && Clock::now() < busyUntil_) return StoreResult::Failed;
  if (!writerReady(false)) return StoreResult::Failed;
  sqlite3* const db = writer_->db;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  sqlite3_busy_timeout(db, static_cast<int>(std::max<int64_t>(1, left.count())));
  // IMMEDIATE takes the write lock first, so the check and the insert see the
  // same file even when another process writes to it as well.
  if (!execute(db, "BEGIN IMMEDIATE")) return writeFailed("beginning");
  bool repeated = false;
  {
    sqlite3_stmt* const recent = writer_->recent;
    const Reset reset(recent);
    sqlite3_bind_int(recent, 1, submission.difficulty);
    sqlite3_bind_int(recent, 2, submission.score);
    bindText(recent, 3, submission.name);
    bindText(recent, 4, address);
    sqlite3_bind_int64(recent, 5, now - kDuplicateWindowSeconds);
    const int step = sqlite3_step(recent);
    if (step != SQLITE_ROW && step != SQLITE_DONE) return writeFailed("looking for a copy");
    repeated = step == SQLITE_ROW;
  }
  if (repeated) return rollBack(db, StoreResult::Duplicate);
  {
    sqlite3_stmt* const insert = writer_->insert;
    const Reset reset(insert);
    bindText(insert, 1, submission.name);
    sqlite3_bind_int(insert, 2, submission.score);
    sqlite3_bind_int(insert, 3, submission.difficulty);
    sqlite3_bind_int64(insert, 4, now);
    bindText(insert, 5, address);
    if (sqlite3_step(insert) != SQLITE_DONE) return writeFailed("storing");
  }
  if (!execute(db, "COMMIT")) return writeFailed("committing");
  // Looked at after the commit, so a file deleted at any moment before it
  // is caught: the row is then in a file no one will read again.
  if (moved(*writer_)) {
    fileGone();
    return StoreResult::Failed;
  }
  writeFailing_ = false;
  state_.recover();
  return StoreResult::Stored;
}

std::optional<std::vector<StoredScore>> SqliteStorage::best(const int32_t difficulty, const int32_t limit,
                                                            const ScoreList list) {
  Connection* const connection = acquireReader();
  if (!connection) return std::nullopt;
  std::optional<std::vector<StoredScore>> result(std::in_place);
  {
    sqlite3_stmt* const statement = connection->best;
    const Reset reset(statement);
    sqlite3_bind_int(statement, 1, difficulty);
    sqlite3_bind_int(statement, 2, limit);
    const auto [lowest, highest] = proofRange(list);
    sqlite3_bind_int(statement, 3, lowest);
    sqlite3_bind_int(statement, 4, highest);
    int step = 0;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      StoredScore row;
      readScore(statement, row);
      result->push_back(std::move(row));
    }
    if (step != SQLITE_DONE) result.reset();
  }
  releaseReader(connection);
  return result;
}

// Takes the writer for one write transaction, as submit() does; false (the state says why) when it cannot.
bool SqliteStorage::beginWrite(std::unique_lock<std::mutex>& lock) {
  const Clock::time_point deadline = Clock::now() + kWriteDeadline;
  if (!lockWriter(lock, deadline)) return false;
  if (writeFailing_ && Clock::now() < busyUntil_) return false;
  if (!writerReady(false)) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  sqlite3_busy_timeout(writer_->db, static_cast<int>(std::max<int64_t>(1, left.count())));
  if (execute(writer_->db, "BEGIN IMMEDIATE")) return true;
  writeFailed("beginning");
  return false;
}

// Commits what beginWrite() began; false when the commit is not in the file the path names.
bool SqliteStorage::commitWrite() {
  if (!execute(writer_->db, "COMMIT")) {
    writeFailed("committing");
    return false;
  }
  if (moved(*writer_)) {
    fileGone();
    return false;
  }
  writeFailing_ = false;
  state_.recover();
  return true;
}

namespace {

// One statement run once, for the writes that come a few times a second at most.
class OneStatement {
 public:
  OneStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~OneStatement() { sqlite3_finalize(statement_); }
  OneStatement(const OneStatement&) = delete;
  OneStatement& operator=(const OneStatement&) = delete;
  sqlite3_stmt* get() const { return statement_; }
  int step() const { return statement_ ? sqlite3_step(statement_) : SQLITE_ERROR; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

std::string seedText(const uint64_t seed) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(seed));
  return text;
}

}  // namespace

bool SqliteStorage::recordSeed(const uint64_t seed, const int64_t issued) {
  std::unique_lock lock(writerMutex_, std::defer_lock);
  if (!beginWrite(lock)) return false;
  {
    const OneStatement insert(writer_->db, "INSERT OR IGNORE INTO seeds (seed, issued) VALUES (?1, ?2)");
    bindText(insert.get(), 1, seedText(seed));
    sqlite3_bind_int64(insert.get(), 2, issued);
    if (insert.step() != SQLITE_DONE) {
      writeFailed("recording a seed");
      return false;
    }
  }
  return commitWrite();
}

ReplayStoreResult SqliteStorage::storeReplay(const ReplayRecord& record, int64_t& id) {
  std::unique_lock lock(writerMutex_, std::defer_lock);
  if (!beginWrite(lock)) return ReplayStoreResult::Failed;
  sqlite3* const db = writer_->db;
  const auto refused = [db](const ReplayStoreResult result) {
    execute(db, "ROLLBACK");
    return result;
  };
  const auto failed = [this](const char* const during) {
    writeFailed(during);
    return ReplayStoreResult::Failed;
  };
  {
    const OneStatement same(db, "SELECT 1 FROM replays WHERE digest = ?1");
    bindText(same.get(), 1, record.digest);
    const int step = same.step();
    if (step == SQLITE_ROW) return refused(ReplayStoreResult::SameReplay);
    if (step != SQLITE_DONE) return failed("looking for the same replay");
  }
  if (record.proof == Proof::kVerified) {
    const OneStatement use(db, "UPDATE seeds SET used = 1 WHERE seed = ?1 AND issued = ?2 AND used = 0");
    bindText(use.get(), 1, seedText(record.seed));
    sqlite3_bind_int64(use.get(), 2, record.issued);
    if (use.step() != SQLITE_DONE) return failed("using the seed");
    if (sqlite3_changes(db) != 1) {
      const OneStatement known(db, "SELECT 1 FROM seeds WHERE seed = ?1 AND issued = ?2");
      bindText(known.get(), 1, seedText(record.seed));
      sqlite3_bind_int64(known.get(), 2, record.issued);
      const int step = known.step();
      if (step != SQLITE_ROW && step != SQLITE_DONE) return failed("looking for the seed");
      return refused(step == SQLITE_ROW ? ReplayStoreResult::SeedUsed : ReplayStoreResult::SeedNotIssued);
    }
  }
  {
    const OneStatement insert(
        db, "INSERT INTO replays (digest, bytes, difficulty, score, arrived) VALUES (?1, ?2, ?3, ?4, ?5)");
    bindText(insert.get(), 1, record.digest);
    sqlite3_bind_blob(insert.get(), 2, record.bytes.data(), static_cast<int>(record.bytes.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert.get(), 3, record.difficulty);
    sqlite3_bind_int(insert.get(), 4, record.score);
    sqlite3_bind_int64(insert.get(), 5, record.now);
    if (insert.step() != SQLITE_DONE) return failed("storing the replay");
    id = sqlite3_last_insert_rowid(db);
  }
  {
    const OneStatement insert(db,
                              "INSERT INTO scores (name, score, difficulty, created_at, address, proof, level,"
                              " replay_id, waiting_reason) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    sqlite3_stmt* const s = insert.get();
    bindText(s, 1, record.name);
    sqlite3_bind_int(s, 2, record.score);
    sqlite3_bind_int(s, 3, record.difficulty);
    sqlite3_bind_int64(s, 4, record.now);
    bindText(s, 5, record.address);
    sqlite3_bind_int(s, 6, static_cast<int>(record.proof));
    sqlite3_bind_int(s, 7, record.level);
    sqlite3_bind_int64(s, 8, id);
    bindText(s, 9, record.waitingReason);
    if (insert.step() != SQLITE_DONE) return failed("storing the score");
  }
  {
    sqlite3_stmt* prune = nullptr;
    const char* rest = kPruneReplays;
    while (rest && *rest) {
      if (sqlite3_prepare_v2(db, rest, -1, &prune, &rest) != SQLITE_OK) return failed("pruning replays");
      if (!prune) break;
      if (sqlite3_bind_parameter_count(prune) >= 1) sqlite3_bind_int64(prune, 1, record.now - kKeptReplaySeconds);
      if (sqlite3_bind_parameter_count(prune) >= 2) sqlite3_bind_int(prune, 2, kKeptReplaysPerDifficulty);
      const int step = sqlite3_step(prune);
      sqlite3_finalize(prune);
      if (step != SQLITE_DONE) return failed("pruning replays");
    }
  }
  return commitWrite() ? ReplayStoreResult::Stored : ReplayStoreResult::Failed;
}

LookupResult SqliteStorage::replayBytes(const int64_t id, std::string& bytes) {
  Connection* const connection = acquireReader();
  if (!connection) return LookupResult::Failed;
  LookupResult result = LookupResult::Failed;
  {
    const OneStatement find(connection->db, "SELECT bytes FROM replays WHERE id = ?1");
    sqlite3_bind_int64(find.get(), 1, id);
    const int step = find.step();
    if (step == SQLITE_ROW) {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(find.get(), 0));
      bytes.assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(find.get(), 0)));
      result = LookupResult::Found;
    } else if (step == SQLITE_DONE) {
      result = LookupResult::Missing;
    }
  }
  releaseReader(connection);
  return result;
}

bool SqliteStorage::healthy() {
  std::unique_lock lock(writerMutex_, std::defer_lock);
  if (!lockWriter(lock, Clock::now() + kWriteDeadline)) return false;
  // While writes fail this tries one (once a retry interval): only a write
  // that went through says the storage answers again.
  if (writer_ && state_.failing()) writeFailing_ = true;
  if (!writerReady(true)) return false;
  const Reset reset(writer_->ping);
  if (sqlite3_step(writer_->ping) == SQLITE_ROW) return !state_.failing();
  state_.fail(path_ + ": " + sqlite3_errmsg(writer_->db));
  writeFailing_ = true;
  return false;
}

}  // namespace scores_server
