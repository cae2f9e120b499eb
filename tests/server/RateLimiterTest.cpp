#include <gtest/gtest.h>

#include "RateLimiter.h"

using scores_server::RateLimiter;

namespace {

constexpr int64_t kSecond = 1000;

TEST(RateLimiter, NoClientGetsMoreThanTheLimitInAnySixtySeconds) {
  RateLimiter limiter(3);
  // Just before a calendar minute ends, then just after it: still one span of a minute.
  const int64_t boundary = int64_t{1'800'000'040} / 60 * 60 * kSecond;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.admit("10.0.0.1", boundary - 500 + i)) << i;
  EXPECT_FALSE(limiter.admit("10.0.0.1", boundary + 500));
  EXPECT_FALSE(limiter.admit("10.0.0.1", boundary - 500 + 60 * kSecond - 1));
  EXPECT_TRUE(limiter.admit("10.0.0.2", boundary + 500));  // another address has its own count
  // Each admission frees its place a minute after it, not before.
  EXPECT_TRUE(limiter.admit("10.0.0.1", boundary - 500 + 60 * kSecond));
  EXPECT_FALSE(limiter.admit("10.0.0.1", boundary - 500 + 60 * kSecond));
  EXPECT_TRUE(limiter.admit("10.0.0.1", boundary - 499 + 60 * kSecond));
  // A refusal is not counted: one freed place is taken by the next try.
  EXPECT_TRUE(limiter.admit("10.0.0.1", boundary - 498 + 60 * kSecond));
}

TEST(RateLimiter, ManyAddressesAreForgottenOnceTheirMinuteIsOver) {
  RateLimiter limiter(1);
  for (int i = 0; i < 100000; ++i) {
    std::string address = "a";
    address += std::to_string(i);
    EXPECT_TRUE(limiter.admit(address, int64_t{i / 1000} * 60 * kSecond));
  }
  EXPECT_FALSE(limiter.admit("a99999", int64_t{99} * 60 * kSecond));
  EXPECT_TRUE(limiter.admit("a0", int64_t{99} * 60 * kSecond));
}

TEST(RateLimiter, ZeroMeansNoLimit) {
  RateLimiter limiter(0);
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(limiter.admit("10.0.0.1", 0));
}

}  // namespace
