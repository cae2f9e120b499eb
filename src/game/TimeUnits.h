#pragma once
// Game and menu clocks count whole time units (20 ms) out of the frames'
// time steps. A slow frame brings several units at once; every one counts.
#include <algorithm>
#include <cmath>
#include <cstdint>

// Adds timeStep to the carried fraction and takes out the whole units that
// exceed it, leaving the fraction in (0, 1] (a fraction of exactly 1 waits
// for the next step). Returns how many were taken.
inline int32_t takeWholeUnits(float& fraction, float timeStep) {
  fraction += timeStep;
  if (!(fraction > 1.0f)) return 0;
  // Far beyond any real frame; keeps the conversion and the counters defined.
  const float whole = std::min(std::ceil(fraction) - 1.0f, 1.0e9f);
  fraction = std::clamp(fraction - whole, 0.0f, 1.0f);
  return static_cast<int32_t>(whole);
}

// counter + units, stopping at the largest count instead of wrapping.
inline int32_t addUnits(int32_t counter, int32_t units) {
  return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, static_cast<int64_t>(counter) + units));
}
