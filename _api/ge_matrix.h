// Vectors and matrices: LVector/LMatrix in double precision, Vector/Matrix in single precision.
// A matrix is a translation followed by the X, Y and Z axes and maps p to off + p.x*v1 + p.y*v2
// + p.z*v3. Every component of a product is evaluated in one fixed order, left to right.
#pragma once

#include "c4d_generation.h"
#include "c4d_platform.h"

enum _DONTCONSTRUCT { DC };

template <class R>
struct VectorT {
  VectorT() : x(0), y(0), z(0) {}
  VectorT(R x_, R y_, R z_) : x(x_), y(y_), z(z_) {}
  explicit VectorT(_DONTCONSTRUCT) {}
  R x, y, z;
};

template <class R>
struct MatrixT {
  // The identity.
  MatrixT() : off(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0), v3(0, 0, 1) {}
  MatrixT(const VectorT<R>& off_, const VectorT<R>& v1_, const VectorT<R>& v2_,
          const VectorT<R>& v3_)
      : off(off_), v1(v1_), v2(v2_), v3(v3_) {}
  explicit MatrixT(_DONTCONSTRUCT) : off(DC), v1(DC), v2(DC), v3(DC) {}
  VectorT<R> off, v1, v2, v3;
};

typedef VectorT<double> LVector;
typedef MatrixT<double> LMatrix;
typedef VectorT<float> Vector;
typedef MatrixT<float> Matrix;

namespace gen {
#if QUOR_GEN12
typedef LVector GenVector;  // points and matrices the host hands out
typedef LMatrix GenMatrix;
#else
typedef Vector GenVector;
typedef Matrix GenMatrix;
#endif
}  // namespace gen

// a * b: applies b first, then a. Each component is summed in platform::ProductSum<R> and
// stored as R.
template <class R>
inline MatrixT<R> operator*(const MatrixT<R>& a, const MatrixT<R>& b) {
  typedef typename platform::ProductSum<R>::type S;
  MatrixT<R> c(DC);
  c.off.x =
      R(((S(a.off.x) + S(b.off.x) * S(a.v1.x)) + S(b.off.y) * S(a.v2.x)) + S(b.off.z) * S(a.v3.x));
  c.off.y =
      R(((S(a.off.y) + S(b.off.x) * S(a.v1.y)) + S(b.off.y) * S(a.v2.y)) + S(b.off.z) * S(a.v3.y));
  c.off.z =
      R(((S(a.off.z) + S(b.off.x) * S(a.v1.z)) + S(b.off.y) * S(a.v2.z)) + S(b.off.z) * S(a.v3.z));
  c.v1.x = R((S(b.v1.x) * S(a.v1.x) + S(b.v1.y) * S(a.v2.x)) + S(b.v1.z) * S(a.v3.x));
  c.v1.y = R((S(b.v1.x) * S(a.v1.y) + S(b.v1.y) * S(a.v2.y)) + S(b.v1.z) * S(a.v3.y));
  c.v1.z = R((S(b.v1.x) * S(a.v1.z) + S(b.v1.y) * S(a.v2.z)) + S(b.v1.z) * S(a.v3.z));
  c.v2.x = R((S(b.v2.x) * S(a.v1.x) + S(b.v2.y) * S(a.v2.x)) + S(b.v2.z) * S(a.v3.x));
  c.v2.y = R((S(b.v2.x) * S(a.v1.y) + S(b.v2.y) * S(a.v2.y)) + S(b.v2.z) * S(a.v3.y));
  c.v2.z = R((S(b.v2.x) * S(a.v1.z) + S(b.v2.y) * S(a.v2.z)) + S(b.v2.z) * S(a.v3.z));
  c.v3.x = R((S(b.v3.x) * S(a.v1.x) + S(b.v3.y) * S(a.v2.x)) + S(b.v3.z) * S(a.v3.x));
  c.v3.y = R((S(b.v3.x) * S(a.v1.y) + S(b.v3.y) * S(a.v2.y)) + S(b.v3.z) * S(a.v3.y));
  c.v3.z = R((S(b.v3.x) * S(a.v1.z) + S(b.v3.y) * S(a.v2.z)) + S(b.v3.z) * S(a.v3.z));
  return c;
}

// p * m: the point p transformed by m.
template <class R>
inline VectorT<R> operator*(const VectorT<R>& p, const MatrixT<R>& m) {
  typedef typename platform::ProductSum<R>::type S;
  VectorT<R> q(DC);
  q.x = R(((S(m.off.x) + S(p.x) * S(m.v1.x)) + S(p.y) * S(m.v2.x)) + S(p.z) * S(m.v3.x));
  q.y = R(((S(m.off.y) + S(p.x) * S(m.v1.y)) + S(p.y) * S(m.v2.y)) + S(p.z) * S(m.v3.y));
  q.z = R(((S(m.off.z) + S(p.x) * S(m.v1.z)) + S(p.y) * S(m.v2.z)) + S(p.z) * S(m.v3.z));
  return q;
}
