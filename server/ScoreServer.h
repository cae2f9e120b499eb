#pragma once
// The score server: its HTTP transport (HttpTransport) serving the paths
// ScoreRoutes answers. Connections are served by a few threads that each
// wait on many sockets, so a client that is slow costs a socket and a
// little memory, never a thread.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Config.h"
#include "ReplayQueue.h"
#include "Storage.h"

namespace scores_server {

class HttpTransport;
class ScoreRoutes;

class ScoreServer {
 public:
  // `font`: the bytes served as the page's font (empty: none). One
  // access-log line a request goes to `accessLog` unless it is null.
  // `seedKey` signs the seeds handed out (empty: none are). Replays are
  // re-played by `checks`, or when it is null by the checker processes the
  // config names.
  ScoreServer(const ServerConfig& config, Storage& storage, std::string font, std::FILE* accessLog,
              std::string seedKey = {}, std::unique_ptr<ReplayQueue> checks = nullptr);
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
  std::unique_ptr<ScoreRoutes> routes_;  // outlives the transport, which calls it until it stops
  std::unique_ptr<HttpTransport> transport_;
};

}  // namespace scores_server
