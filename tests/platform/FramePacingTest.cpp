#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/FramePacing.h"

namespace {

using platform::FramePacer;

// 100 frames a second: a period of 10 ms.
constexpr double kRate = 100.0;
constexpr int64_t kPeriodUs = 10000;

TEST(FramePacer, WaitsOutTheRestOfThePeriodFromWhereTheCadenceStands) {
  struct Case {
    const char* what;
    std::vector<int64_t> starts;  // when frames started, in µs
    int64_t asked;                // when the loop asks how long to wait
    int64_t wait;
  };
  const Case cases[] = {
      {"nothing started yet", {}, 0, 0},
      {"a quick frame waits out its period", {0}, 3000, 7000},
      {"a frame that took its period waits nothing", {0}, kPeriodUs, 0},
      {"a slow frame waits nothing", {0}, 25000, 0},
      // Woken late by the system: the cadence is kept, so the rate stays the display's.
      {"a little late", {0, 10500}, 12000, 8000},
      // Woken early by input: that frame begins a new cadence, no extra frame is squeezed in.
      {"woken early", {0, 4000}, 10000, 4000},
      // Far behind: a new cadence, not a burst of frames to catch up.
      {"far behind", {0, 35000}, 36000, 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FramePacer pacer;
    pacer.setRate(kRate);
    for (const int64_t start : c.starts) pacer.frameStarts(start);
    EXPECT_EQ(pacer.waitBeforeNextFrame(c.asked), c.wait);
  }
}

TEST(FramePacer, NoRateOrANewOnePacesNothingUntilAFrameStarts) {
  FramePacer off;
  off.setRate(0.0);
  off.frameStarts(0);
  EXPECT_EQ(off.waitBeforeNextFrame(1), 0);

  FramePacer pacer;
  pacer.setRate(kRate);
  pacer.frameStarts(0);
  pacer.setRate(50.0);  // a new window on another display
  EXPECT_EQ(pacer.waitBeforeNextFrame(1), 0);
  pacer.frameStarts(1000);
  EXPECT_EQ(pacer.waitBeforeNextFrame(1000), 20000);
}

// A loop that does as told draws the display's rate however quick its
// frames, and its own rate when they are slower.
TEST(FramePacer, ALoopThatWaitsAsToldDrawsNoMoreThanTheRate) {
  for (const int64_t workUs : {int64_t{300}, int64_t{9999}, int64_t{14000}}) {
    SCOPED_TRACE(workUs);
    FramePacer pacer;
    pacer.setRate(kRate);
    int64_t now = 0;
    int frames = 0;
    while (now < 1000000) {
      now += pacer.waitBeforeNextFrame(now);
      pacer.frameStarts(now);
      ++frames;
      now += workUs;
    }
    const int expected = static_cast<int>(1000000 / std::max(workUs, kPeriodUs));
    EXPECT_LE(frames, expected + 1);
    EXPECT_GE(frames, expected - 1);
  }
}

}  // namespace
