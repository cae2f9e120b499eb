#pragma once
// Quaternions and vectors for every rotation in the game. Conventions matter:
// components are (w, x, y, z); quatToMatrix's result is handed unchanged to
// glMultMatrixf, which reads it column by column, so OpenGL applies the
// rotation of the conjugate; rotateByMatrix applies exactly what OpenGL does.

struct Quaternion {
  float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Matrix4 {
  float m[16];
};

// out = a ⊗ b (Hamilton product).
Quaternion quatMultiply(const Quaternion& a, const Quaternion& b);
// a = a ⊗ b.
void quatMultiplyInPlace(Quaternion& a, const Quaternion& b);
// All-zero becomes the identity; otherwise scaled to unit length.
void quatNormalize(Quaternion& q);
Quaternion quatFromAxisAngle(const Vec3& axis, float angle);
// Radians: a about x, b about y, c about z. quatToEuler is its inverse.
Quaternion quatFromEuler(float a, float b, float c);
void quatToEuler(const Quaternion& q, float& a, float& b, float& c);
Matrix4 quatToMatrix(const Quaternion& q);
// Spherical interpolation along the shorter arc; not renormalised.
Quaternion quatSlerp(const Quaternion& from, const Quaternion& to, float t);
Quaternion quatConjugate(const Quaternion& q);

Vec3 rotateByMatrix(const Vec3& v, const Matrix4& m);
// The zero vector gives not-a-number components.
Vec3 vecNormalize(const Vec3& v);
// Each component within 1e-6, strictly.
bool vecNearlyEqual(const Vec3& a, const Vec3& b);
Vec3 vecCross(const Vec3& a, const Vec3& b);

// Trackball: a 2-D point onto the unit sphere or, outside 1/√2, the hyperbolic sheet.
Vec3 trackballPoint(float x, float y);
// Turns q by the trackball motion from (x0, y0) to (x1, y1); the drawn object follows the pointer.
void trackballRotate(Quaternion& q, float x0, float y0, float x1, float y1);
