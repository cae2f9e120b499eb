/*
 * Builds quaternions from axis and angle, Euler angles or pointer drags, and turns them back into
 * angles or a matrix. The functions keep no state between calls. A drag runs through
 * trackballPoint, vecCross, quatFromAxisAngle and quatMultiplyInPlace, then quatNormalize, since
 * the conversions back expect unit length.
 */
#include "game/Rotation.h"

#include <cmath>

#include "game/FloatMath.h"

Quaternion quatMultiply(const Quaternion& a, const Quaternion& b) {
  Quaternion out;
  out.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  out.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  out.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  out.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  return out;
}

void quatMultiplyInPlace(Quaternion& a, const Quaternion& b) { a = quatMultiply(a, b); }

void quatNormalize(Quaternion& q) {
  if (q.w == 0.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f) {
    q = Quaternion{};
    return;
  }
  const float n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  // Tiny components can square to 0 in float; the factor 1 then avoids dividing by zero.
  const float f = n > 0.0f ? 1.0f / std::sqrt(n) : 1.0f;
  q.w *= f;
  q.x *= f;
  q.y *= f;
  q.z *= f;
}

Quaternion quatFromAxisAngle(const Vec3& axis, float angle) {
  const Vec3 unit = vecNormalize(axis);
  const float h = angle / 2.0f;
  const float s = fm::sin(h);
  return Quaternion{fm::cos(h), unit.x * s, unit.y * s, unit.z * s};
}

// The product z(c) ⊗ y(b) ⊗ x(a) of three half-angle quaternions, multiplied out.
Quaternion quatFromEuler(float a, float b, float c) {
  const float ca = fm::cos(a / 2.0f), sa = fm::sin(a / 2.0f);
  const float cb = fm::cos(b / 2.0f), sb = fm::sin(b / 2.0f);
  const float cc = fm::cos(c / 2.0f), sc = fm::sin(c / 2.0f);
  Quaternion q;
  q.w = ca * cb * cc + sa * sb * sc;
  q.x = sa * cb * cc - ca * sb * sc;
  q.y = ca * sb * cc + sa * cb * sc;
  q.z = ca * cb * sc - sa * sb * cc;
  return q;
}

void quatToEuler(const Quaternion& q, float& a, float& b, float& c) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  c = fm::atan2(2.0f * (x * y + w * z), w * w + x * x - y * y - z * z);
  a = fm::atan2(2.0f * (y * z + w * x), w * w - x * x - y * y + z * z);
  float s = -2.0f * (x * z - w * y);
  // Rounding can push |s| a hair past 1 at the poles; asin would give NaN.
  if (s > 1.0f) s = 1.0f;
  if (s < -1.0f) s = -1.0f;
  // asin keeps b within ±π/2, so another triple for the same rotation may come back: (0, 3π/4, 0)
  // returns as about (π, π/4, π).
  b = fm::asin(s);
}

Matrix4 quatToMatrix(const Quaternion& q) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  Matrix4 r;
  r.m[0] = 1.0f - 2.0f * (y * y + z * z);
  // A quarter turn about z (w = z ≈ 0.707) gives m[1] ≈ -1 and m[4] ≈ 1, so rotateByMatrix sends
  // (1, 0, 0) to (0, -1, 0).
  r.m[1] = 2.0f * (x * y - w * z);
  r.m[2] = 2.0f * (x * z + w * y);
  r.m[3] = 0.0f;
  r.m[4] = 2.0f * (x * y + w * z);
  r.m[5] = 1.0f - 2.0f * (x * x + z * z);
  r.m[6] = 2.0f * (y * z - w * x);
  r.m[7] = 0.0f;
  r.m[8] = 2.0f * (x * z - w * y);
  r.m[9] = 2.0f * (y * z + w * x);
  r.m[10] = 1.0f - 2.0f * (x * x + y * y);
  r.m[11] = 0.0f;
  r.m[12] = r.m[13] = r.m[14] = 0.0f;
  r.m[15] = 1.0f;
  return r;
}

Quaternion quatSlerp(const Quaternion& from, const Quaternion& to, float t) {
  float cosTheta = from.w * to.w + from.x * to.x + from.y * to.y + from.z * to.z;
  Quaternion target = to;
  // q and -q are the same rotation; negating one end turns a dot product of -0.5 into 0.5, the
  // shorter arc.
  if (cosTheta < 0.0f) {
    cosTheta = -cosTheta;
    target = Quaternion{-to.w, -to.x, -to.y, -to.z};
  }
  float p, r;
  // Nearly equal ends would divide by a sine near 0, and rounding can push the dot product past 1,
  // outside acos; both take linear weights.
  if (1.0f - cosTheta > 0.000001f) {
    const float theta = fm::acos(cosTheta);
    const float s = 1.0f / fm::sin(theta);
    p = fm::sin((1.0f - t) * theta) * s;
    r = fm::sin(t * theta) * s;
  } else {
    p = 1.0f - t;
    r = t;
  }
  return Quaternion{p * from.w + r * target.w, p * from.x + r * target.x, p * from.y + r * target.y,
                    p * from.z + r * target.z};
}

Quaternion quatConjugate(const Quaternion& q) { return Quaternion{q.w, -q.x, -q.y, -q.z}; }

Vec3 rotateByMatrix(const Vec3& v, const Matrix4& m) {
  return Vec3{m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z, m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z,
              m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z};
}

Vec3 vecNormalize(const Vec3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return Vec3{v.x / length, v.y / length, v.z / length};
}

bool vecNearlyEqual(const Vec3& a, const Vec3& b) {
  constexpr double kTolerance = 1e-6;
  // In double, because float would round 100 ± 1e-6 back to 100 and fail even equal values.
  auto near = [](double p, double q) { return p - kTolerance < q && p + kTolerance > q; };
  return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z);
}

Vec3 vecCross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 trackballPoint(float x, float y) {
  const float d = std::sqrt(x * x + y * y);
  // Both surfaces give z ≈ 0.707 at d = 1/√2, so the point doesn't jump there.
  const float z = d < 0.70710677f ? std::sqrt(1.0f - d * d) : 0.49999997f / d;
  return Vec3{x, y, z};
}

void trackballRotate(Quaternion& q, float x0, float y0, float x1, float y1) {
  // Without motion the axis would be zero and fill q with NaN.
  if (x0 == x1 && y0 == y1) return;
  const Vec3 p = trackballPoint(x0, y0);
  const Vec3 n = trackballPoint(x1, y1);
  // The order n × p suits drawing by the conjugate; p × n would turn the object against the
  // pointer.
  const Vec3 axis = vecCross(n, p);
  const float dx = n.x - p.x, dy = n.y - p.y, dz = n.z - p.z;
  // Half the chord is the sine of half the angle on the unit sphere. Sheet points can lie further
  // apart: (-2, 0) to (2, 0) gives 2, capped to 1, a half turn.
  float t = std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0f;
  if (t > 1.0f) t = 1.0f;
  if (t < -1.0f) t = -1.0f;
  const float angle = 2.0f * fm::asin(t);
  quatMultiplyInPlace(q, quatFromAxisAngle(axis, angle));
  quatNormalize(q);
}
