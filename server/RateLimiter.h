#pragma once
// Submissions from one client in any 60 seconds, counted per server
// process: the times of the ones admitted in the last minute are kept, so
// no client gets more than the limit in any minute-long span, also around
// a calendar minute's boundary. Clients quiet for a minute are dropped as
// the table grows, so a flood of addresses cannot grow it without end.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace scores_server {

// The span the rate limit counts over, in milliseconds.
inline constexpr int64_t kRateWindowMs = 60'000;

class RateLimiter {
 public:
  // At most `perMinute` admitted per address in any kRateWindowMs; 0 admits all.
  explicit RateLimiter(int32_t perMinute) : perMinute_(perMinute) {}

  // Counts one submission from `address` at `nowMs` (milliseconds since
  // 1970); false when it is past the limit (and then it is not counted).
  bool admit(const std::string& address, int64_t nowMs);

  int32_t perMinute() const { return perMinute_; }

 private:
  const int32_t perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<int64_t>> admitted_;  // oldest first
  size_t pruneAt_ = 1024;
};

}  // namespace scores_server
