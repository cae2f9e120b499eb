#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Workers.h"

namespace {

TEST(Workers, EveryJobRunsOnceWhateverTheCount) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{11}, std::size_t{200}}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> runs(count);
    platform::runJobs(count, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  }
}

// The point of it: independent jobs do not wait for each other. Two jobs that
// each wait for the other to start finish only when they run side by side.
TEST(Workers, JobsRunSideBySideWhereThereAreCpus) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one CPU";
  std::atomic<int> started{0};
  std::atomic<bool> metEachOther{true};
  platform::runJobs(2, [&](std::size_t) {
    ++started;
    for (int spin = 0; started.load() < 2; ++spin) {
      if (spin > 50'000'000) {
        metEachOther = false;
        return;
      }
      std::this_thread::yield();
    }
  });
  EXPECT_TRUE(metEachOther.load());
}

}  // namespace
