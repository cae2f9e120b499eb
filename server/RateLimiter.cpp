/*
 * Keeps a sliding window of admission times per address under one mutex: expired times leave the
 * front, then the count of the rest decides.
 */
#include "RateLimiter.h"

#include <algorithm>

namespace scores_server {

bool RateLimiter::admit(const std::string& address, const int64_t nowMs) {
  if (perMinute_ <= 0) return true;
  const int64_t since = nowMs - kRateWindowMs;  // admissions at or before this have left the window
  const std::lock_guard lock(mutex_);
  if (admitted_.size() >= pruneAt_) {
    std::erase_if(admitted_,
                  [since](const auto& entry) { return entry.second.empty() || entry.second.back() <= since; });
    // With 3,000 addresses left, the next sweep waits for 6,000, so sweeps stay rare.
    pruneAt_ = std::max<size_t>(1024, admitted_.size() * 2);
  }
  std::deque<int64_t>& times = admitted_[address];
  while (!times.empty() && times.front() <= since) times.pop_front();
  if (times.size() >= static_cast<size_t>(perMinute_)) return false;
  times.push_back(nowMs);
  return true;
}

}  // namespace scores_server
