#pragma once
// Scores in one SQLite file, in WAL mode: readers never wait for the writer,
// and a committed row survives the process being killed. Writes from this
// process go through one connection in turn; reads share a small pool.
//
// The file is watched: one that is deleted or replaced while open, one that
// cannot be written (read-only, disk full) makes every write fail and
// healthy() false, with the reason in lastFailure(), until the cause is gone;
// the storage then opens the file again by itself. A score is answered
// Stored only when its commit is in the file the path names.
#include <sqlite3.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Storage.h"

namespace scores_server {

class SqliteStorage final : public Storage {
 public:
  // nullptr with `error` set when the file cannot be opened or is no
  // database. A file that cannot be written or set up yet (read-only,
  // locked, disk full) gives a storage that fails until it can.
  static std::unique_ptr<SqliteStorage> open(const std::string& path, int32_t readers, std::string& error);
  ~SqliteStorage() override;

  StoreResult submit(const Submission& submission, const std::string& address, int64_t now) override;
  std::optional<std::vector<StoredScore>> best(int32_t difficulty, int32_t limit, ScoreList list) override;
  bool recordSeed(uint64_t seed, int64_t issued) override;
  ReplayStoreResult storeReplay(const ReplayRecord& record, int64_t& id) override;
  LookupResult replayBytes(int64_t id, std::string& bytes) override;
  bool healthy() override;
  std::string lastFailure() override { return state_.reason(); }

 private:
  using Clock = std::chrono::steady_clock;

  // Which file a name stood for when it was looked at.
  struct FileId {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
  };

  struct Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* best = nullptr;
    sqlite3_stmt* recent = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* ping = nullptr;
    FileId log;               // the write-ahead log beside the file, as this connection opened it
    uint64_t generation = 0;  // readers: closed when returned after the readers were dropped
  };

  SqliteStorage() = default;
  // `passing` (if given) is set when the file opened but could not be set
  // up for a reason that may pass (read-only, locked, disk full).
  static Connection* connect(const std::string& path, bool create, std::string& error, bool* passing = nullptr);
  static void close(Connection* connection);
  // True when the path no longer names the file (or its log) the connection has open.
  bool moved(const Connection& connection) const;

  // With writerMutex_ held. True when the writer may write; otherwise the
  // state says why. A dropped writer is opened again at most once a
  // kRetryInterval; `probe` also tries a write after one failed.
  bool writerReady(bool probe);
  // Takes writerMutex_ by `deadline`; false (the state says why) when another write held it all along.
  bool lockWriter(std::unique_lock<std::mutex>& lock, Clock::time_point deadline);
  StoreResult writeFailed(const char* during);
  bool beginWrite(std::unique_lock<std::mutex>& lock);
  bool commitWrite();
  void fileGone();
  void dropWriter();
  void dropReaders();
  bool repairCompanions() const;
  bool probeWrite();

  Connection* acquireReader();
  void releaseReader(Connection* connection);

  std::string path_;
  DatabaseState state_;

  // Taken by its deadline (lockWriter), so that a write queued behind others still ends within it.
  std::mutex writerMutex_;
  static constexpr std::chrono::microseconds kWriterPoll{100};
  Connection* writer_ = nullptr;  // nullptr: to be opened again
  bool writeFailing_ = false;     // the last write on writer_ failed
  Clock::time_point retryAt_;
  Clock::time_point busyUntil_;  // writes fail at once before this (the file was locked a whole deadline)

  std::mutex readersMutex_;
  std::condition_variable readerFree_;
  std::vector<Connection*> idleReaders_;
  size_t openReaders_ = 0;
  uint64_t readerGeneration_ = 0;
  size_t maxReaders_ = 1;
};

}  // namespace scores_server
