#pragma once
// Scores in one SQLite file, in WAL mode: readers never wait for the writer,
// and a committed row survives the process being killed. Writes from this
// process go through one connection in turn; reads share a small pool.
#include <sqlite3.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Storage.h"

namespace scores_server {

class SqliteStorage final : public Storage {
 public:
  // nullptr with `error` set when the file cannot be opened or set up.
  static std::unique_ptr<SqliteStorage> open(const std::string& path, int32_t readers, std::string& error);
  ~SqliteStorage() override;

  StoreResult submit(const Submission& submission, const std::string& address, int64_t now) override;
  std::optional<std::vector<StoredScore>> best(int32_t difficulty, int32_t limit) override;
  bool healthy() override;

 private:
  struct Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* best = nullptr;
    sqlite3_stmt* recent = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* ping = nullptr;
  };

  SqliteStorage() = default;
  static Connection* connect(const std::string& path, std::string& error);
  static void close(Connection* connection);
  Connection* acquireReader();
  void releaseReader(Connection* connection);

  std::string path_;
  std::mutex writerMutex_;
  Connection* writer_ = nullptr;
  std::mutex readersMutex_;
  std::condition_variable readerFree_;
  std::vector<Connection*> idleReaders_;
  std::vector<Connection*> allReaders_;
  size_t maxReaders_ = 1;
};

}  // namespace scores_server
