/*
 * Drives the limiter with times passed in by hand, so that minutes can pass without waiting.
 */
#include <gtest/gtest.h>

#include "RateLimiter.h"

using scores_server::RateLimiter;

namespace {

TEST(RateLimiter, CountsEachAddressPerMinute) {
  RateLimiter limiter(3);
  // Rounds down to a full minute: 1800000040 / 60 * 60 gives 1800000000, so +59 is the last second
  // of that minute.
  const int64_t minute = int64_t{1'800'000'040} / 60 * 60;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.admit("10.0.0.1", minute + i)) << i;
  EXPECT_FALSE(limiter.admit("10.0.0.1", minute + 59));
  EXPECT_TRUE(limiter.admit("10.0.0.2", minute + 59));  // another address has its own count
  EXPECT_TRUE(limiter.admit("10.0.0.1", minute + 60));  // the next minute starts afresh
}

TEST(RateLimiter, ManyAddressesAreForgottenOnceTheirMinuteIsOver) {
  RateLimiter limiter(1);
  for (int i = 0; i < 100000; ++i) {
    std::string address = "a";
    address += std::to_string(i);
    // A thousand addresses share each minute, so a99999 falls in minute 99.
    EXPECT_TRUE(limiter.admit(address, int64_t{i / 1000} * 60));
  }
  EXPECT_FALSE(limiter.admit("a99999", int64_t{99} * 60));
  // a0 was counted in minute 0, so its one admission is free again.
  EXPECT_TRUE(limiter.admit("a0", int64_t{99} * 60));
}

TEST(RateLimiter, ZeroMeansNoLimit) {
  RateLimiter limiter(0);
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(limiter.admit("10.0.0.1", 0));
}

}  // namespace
