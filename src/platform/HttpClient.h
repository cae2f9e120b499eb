#pragma once
// A minimal HTTP client (libcurl): one request, its status and a short answer.
#include <atomic>
#include <cstddef>
#include <string>

namespace platform {

// Limits of one request, so an unreachable or silent server cannot hold the
// caller for long.
inline constexpr long kHttpConnectTimeoutMs = 2000;
inline constexpr long kHttpRequestTimeoutMs = 3000;
// The most of an answer's body kept; a longer answer ends the transfer there.
inline constexpr size_t kHttpMaxAnswerBytes = 4096;

// True when host[:port] (or [v6]:port) names this machine's loopback:
// "localhost", 127.x.x.x or ::1.
bool isLoopbackAddress(const std::string& hostAndPort);

// True when the machine has a network interface up other than loopback, or
// when `hostAndPort` (host[:port]) names the loopback host itself.
bool isConnected(const std::string& hostAndPort);

struct HttpRequest {
  std::string hostAndPort;
  std::string target;  // path and query
  std::string userAgent;
  bool post = false;  // POST `body` (with `contentType`), else GET
  std::string body;
  std::string contentType = "application/octet-stream";
  // Set by another thread to give the request up early (checked at least once a second).
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpAnswer {
  long status = 0;   // the server's status code; 0 when no answer came back
  std::string body;  // at most kHttpMaxAnswerBytes of it
};

// Sends the request to http://<hostAndPort><target> within the limits above;
// redirects are not followed.
HttpAnswer httpRequest(const HttpRequest& request);

// A GET whose answer is read and discarded. True when a response came back (any status).
bool httpGet(const std::string& hostAndPort, const std::string& target, const std::string& userAgent);

}  // namespace platform
