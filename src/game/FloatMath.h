#pragma once
// The rules' own sin, cos, asin, acos and atan2: the same bits on every
// machine, compiler, -march and C library, which libm cannot promise (its
// float functions differ between glibc releases and pick FMA code paths by
// CPU). They are built from +, -, *, / and sqrt alone, in double, with an
// exact argument reduction, and give the float result within 1 ulp of the
// true value (tests/game/FloatMathTest.cpp measures it). The code that uses
// them must be compiled with -ffp-contract=off and without fast-math, as the
// rules library is (VEXA_RULES_FLAGS).

namespace fm {

// Any float argument; NaN and ±infinity give NaN.
float sin(float x);
float cos(float x);
// The rules clamp the argument to [-1, 1] first: rounding may push a cosine a
// hair past 1, and the game would rather turn by 0 than by NaN. NaN gives NaN.
float asin(float x);
float acos(float x);
// The quadrant-aware arc tangent with C's special values (signed zeros,
// infinities); NaN in either argument gives NaN.
float atan2(float y, float x);

}  // namespace fm
