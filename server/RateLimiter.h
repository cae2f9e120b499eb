#pragma once
// Submissions a minute from one address, counted in whole-minute windows
// per server process. Old windows are dropped as the table grows, so a
// flood of addresses cannot grow it without end.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace scores_server {

class RateLimiter {
 public:
  // At most `perMinute` admitted per address and minute; 0 admits all.
  explicit RateLimiter(int32_t perMinute) : perMinute_(perMinute) {}

  // Counts one submission from `address` at `now` (seconds); false when it
  // is past the limit.
  bool admit(const std::string& address, int64_t now);

  int32_t perMinute() const { return perMinute_; }

 private:
  struct Window {
    int64_t minute = 0;
    int32_t count = 0;
  };
  const int32_t perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
  size_t pruneAt_ = 1024;
};

}  // namespace scores_server
