#pragma once
// What the score server's tests share: a scratch folder, a raw HTTP
// exchange over a socket (so malformed requests reach the server exactly as
// written), a server running in this process on a free loopback port, and a
// private PostgreSQL cluster.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Config.h"
#include "ScoreServer.h"
#include "Storage.h"

namespace server_testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct HttpAnswer {
  int status = 0;  // 0: no answer (the connection was cut or refused)
  std::string body;
};

// Opens a connection to 127.0.0.1:port (from the loopback address `from`); -1 on failure.
int connectTo(int32_t port, const char* from = nullptr);
// Everything the server sends on `sock` until it closes its end.
std::string readAll(int sock);
// True while the server keeps `sock` open (nothing to read yet, no close).
bool stillOpen(int sock);
// Sends `request` as it stands and reads until the server closes.
HttpAnswer exchange(int32_t port, const std::string& request);
// The same, with every byte the server sent (all its answers, in order).
std::string rawExchange(int32_t port, const std::string& request);
// GET `target` with Connection: close.
HttpAnswer get(int32_t port, const std::string& target);

// The request target the game sends, with name and score given as raw text
// (which may be what the game would never send): scrambled the game's way,
// then percent-encoded outside the scramble alphabet.
std::string submissionTarget(const std::string& name, const std::string& score, const std::string& level);
// Percent-encodes every byte outside the scramble alphabet.
std::string encoded(const std::string& text);
std::string scrambled(std::string text, int32_t maxCharacters = 1 << 20);

// A ScoreServer serving `storage` on its own thread, stopped on destruction.
class RunningServer {
 public:
  RunningServer(scores_server::ServerConfig config, scores_server::Storage& storage, std::string font = {},
                std::FILE* accessLog = nullptr, std::string seedKey = {},
                std::unique_ptr<scores_server::ReplayQueue> checks = nullptr);
  ~RunningServer();
  int32_t port() const { return server_->port(); }

 private:
  std::unique_ptr<scores_server::ScoreServer> server_;
  std::thread thread_;
};

// A PostgreSQL 15 cluster of our own in a temporary folder, on a private
// loopback port, run as an unprivileged user (the root user may not run
// it). url() is empty when it could not start; why() says why.
class PostgresCluster {
 public:
  static PostgresCluster& shared();  // started on first use, stopped at exit
  const std::string& url() const { return url_; }
  const std::string& why() const { return why_; }
  // Drops the scores table and its function, for a fresh start.
  bool clear() const;
  // Runs SQL on the cluster's database; false when it fails.
  bool run(const std::string& sql) const;
  ~PostgresCluster();

 private:
  PostgresCluster();
  std::filesystem::path dir_;
  std::string runAs_;
  std::string url_;
  std::string why_;
};

// True when the tests run in CI, where a missing PostgreSQL is a failure.
bool inCi();

}  // namespace server_testing
