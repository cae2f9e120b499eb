/*
 * Finds or creates the address's window under one lock, and counts a call only when it is
 * admitted.
 */
#include "RateLimiter.h"

namespace scores_server {

bool RateLimiter::admit(const std::string& address, const int64_t now) {
  if (perMinute_ <= 0) return true;
  const int64_t minute = now / 60;
  const std::lock_guard lock(mutex_);
  if (windows_.size() >= pruneAt_) {
    std::erase_if(windows_, [minute](const auto& entry) { return entry.second.minute != minute; });
    // If 3000 current windows survive, the next sweep waits for 6000, so calls don't each rescan
    // the table.
    pruneAt_ = std::max<size_t>(1024, windows_.size() * 2);
  }
  Window& window = windows_[address];
  if (window.minute != minute) window = Window{minute, 0};
  if (window.count >= perMinute_) return false;
  ++window.count;
  return true;
}

}  // namespace scores_server
