#pragma once
// Scores in a PostgreSQL database through libpq. Several server processes,
// on several machines, may share one database: the duplicate check holds
// across all of them (an advisory lock per submission), so this is how the
// server grows past one machine.
#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Storage.h"

namespace scores_server {

class PostgresStorage final : public Storage {
 public:
  // `connections`: the most this process holds open at once.
  static std::unique_ptr<PostgresStorage> open(const std::string& url, int32_t connections, std::string& error);
  ~PostgresStorage() override;

  StoreResult submit(const Submission& submission, const std::string& address, int64_t now) override;
  std::optional<std::vector<StoredScore>> best(int32_t difficulty, int32_t limit) override;
  bool healthy() override;

 private:
  PostgresStorage() = default;
  PGconn* connect(std::string& error) const;
  PGconn* acquire();
  void release(PGconn* connection);
  // Runs a prepared statement; a broken connection is reset and the
  // statement tried once more on the fresh one.
  PGresult* run(PGconn*& connection, const char* statement, int count, const char* const* values) const;

  std::string url_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<PGconn*> idle_;
  size_t open_ = 0;
  size_t maxOpen_ = 1;
};

}  // namespace scores_server
