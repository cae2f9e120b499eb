#pragma once
// A tiny HTTP server on 127.0.0.1 for the submission tests: records each
// request's target and user agent, and either answers 200 or stays silent.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string userAgent;
};

class HttpTestServer {
 public:
  enum class Mode { kAnswer, kSilent };
  explicit HttpTestServer(Mode mode = Mode::kAnswer);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<RecordedRequest> requests() const;

 private:
  void serve();
  void handle(int connection);

  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> heldOpen_;
  std::thread thread_;
};

// Decodes %XX escapes of a query value.
std::string percentDecode(const std::string& text);
// The value of `key` in the query of `target` (raw, still encoded); empty when absent.
std::string queryValue(const std::string& target, const std::string& key);
