#pragma once
// The score server's HTTP side: the submission the game sends, the web page
// and JSON of the best scores, the health check and the game's font. The
// handlers stay thin: parsing lives in Submission, storing in Storage,
// drawing the page in Pages. Connections are served by a few threads that
// each wait on many sockets, so a client that is slow costs a socket and a
// little memory, never a thread.
#include <cstdint>
#include <cstdio>
#include <memory>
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

  // Takes the listening address and starts serving on it; false with
  // `error` set when it cannot (an address in use is an error, never shared).
  bool bind(std::string& error);
  // The port bound (the chosen one when the config asked for port 0).
  int32_t port() const;
  // Returns after stop(): new connections are refused at once, requests
  // already begun get up to the request time-out to finish.
  void run();
  // Safe from any thread, also before run() has begun.
  void stop();

 private:
  class Http;
  std::unique_ptr<Http> http_;
};

}  // namespace scores_server
