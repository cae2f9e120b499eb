#pragma once
// A tiny HTTP server on 127.0.0.1 for the tests of what the game sends: records
// each request (its body too), and either answers each path as told (200 "ok"
// unless told otherwise) or stays silent.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string userAgent;
  std::string contentType;
  std::string body;
};

class HttpTestServer {
 public:
  enum class Mode { kAnswer, kSilent };
  explicit HttpTestServer(Mode mode = Mode::kAnswer);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // How requests for `path` (the target without its query) are answered from now on.
  void answer(const std::string& path, int status, const std::string& body);

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<RecordedRequest> requests() const;
  // Waits until `count` requests have arrived (for a silent server: connections
  // accepted), at most `limit`. True when they have.
  bool waitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

 private:
  struct Answer {
    int status = 200;
    std::string body = "ok";
  };
  void serve();
  void handle(int connection);
  void record(RecordedRequest request);

  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::map<std::string, Answer> answers_;  // under mutex_
  std::vector<RecordedRequest> requests_;  // under mutex_
  std::vector<int> heldOpen_;
  std::thread thread_;
};

// Decodes %XX escapes of a query value.
std::string percentDecode(const std::string& text);
// The value of `key` in the query of `target` (raw, still encoded); empty when absent.
std::string queryValue(const std::string& target, const std::string& key);
