#pragma once
// The score server's HTTP transport: its own listening socket and accept
// thread (so a connection past --max-connections is answered at once), the
// per-address limit, the HTTP library's daemon and its few threads that
// each wait on many sockets, the time-outs, the framing of every request
// and the access log. What a request means is the RequestHandler's
// business; the transport only hands it requests it could read whole.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Config.h"

namespace scores_server {

// One answer, as a handler gives it.
struct Reply {
  int status = 200;
  std::string body;
  std::string type = "text/plain; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string reason;           // why a 4xx or 5xx, for the log
  bool persistentBody = false;  // `body` is ignored, `persistent` served as it stands
  std::string_view persistent;
};

Reply plain(int status, std::string text, std::string reason);

// One request, read whole, as the handler sees it.
struct HttpRequest {
  std::string method;
  std::string target;          // exactly as sent: the submission is read from the raw query
  std::string path;            // the target before '?'
  std::string query;           // the raw query after '?'
  std::string client;          // the peer, or the client a trusted proxy names
  bool announcesBody = false;  // a Content-Length other than 0, or any Transfer-Encoding
  std::string body;            // the body, when the handler asked for it (bodyLimit)
};

class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  // The largest body the handler reads for `method` on `path`; 0 (every
  // request by default) has the head answered alone and the connection
  // closed unread after a body it announces.
  virtual size_t bodyLimit(const std::string& method, const std::string& path) const;
  // The answer to a body past bodyLimit (413).
  virtual Reply bodyTooLarge(size_t limit) const;
  // The answer to `request`, given at once; or nullopt, and then `later`
  // is called exactly once, from any thread, with the answer. Meanwhile
  // the connection waits without holding its thread.
  virtual std::optional<Reply> handle(const HttpRequest& request, std::function<void(Reply)> later) = 0;
  // Called once the server stops taking connections: every answer still
  // owed through `later` is given before it returns.
  virtual void drain();
};

class HttpTransport {
 public:
  // One access-log line a request goes to `accessLog` unless it is null.
  HttpTransport(const ServerConfig& config, RequestHandler& handler, std::FILE* accessLog);
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  bool bind(std::string& error);
  int32_t port() const;
  void run();
  void stop();

 private:
  class Daemon;
  std::unique_ptr<Daemon> daemon_;
};

}  // namespace scores_server
