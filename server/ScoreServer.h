#pragma once
// The score server's HTTP side: the submission the game sends, the web page
// and JSON of the best scores, the health check and the game's font. The
// handlers stay thin: parsing lives in Submission, storing in Storage,
// drawing the page in Pages.
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "Config.h"
#include "Storage.h"

namespace scores_server {

class ScoreServer {
 public:
  // `font`: the bytes served as the page's font (empty: none). One
  // access-log line a request goes to `accessLog` unless it is null.
  ScoreServer(const ServerConfig& config, Storage& storage, std::string font, std::FILE* accessLog);
  ~ScoreServer();
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  // Takes the listening address; false with `error` set when it cannot.
  bool bind(std::string& error);
  // The port bound (the chosen one when the config asked for port 0).
  int32_t port() const;
  // Serves until stop(); requests in flight are finished before it returns.
  void run();
  // Safe from any thread, also before run() has begun.
  void stop();

 private:
  class Http;
  std::unique_ptr<Http> http_;
  const ServerConfig config_;
  int32_t port_ = -1;
  std::mutex stateMutex_;
  bool stopRequested_ = false;
  std::atomic<bool> running_ = false;
};

}  // namespace scores_server
