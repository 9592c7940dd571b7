#include "platform/orient2d.hpp"

#include <array>
#include <cmath>
#include <cstddef>

// Expansion arithmetic: a value is held exactly as a sum of doubles of
// increasing magnitude that do not overlap. Each primitive below is exact
// under round-to-nearest, which -ffp-contract=off keeps intact (no FMA
// fusion of a*b+c).

namespace gtfs_platform {
namespace {

// Half an ulp of 1.0: the relative rounding error of one operation.
constexpr double kEpsilon = 0x1p-53;
// 2^ceil(53/2) + 1: splits a double into two halves of 26 significant bits.
constexpr double kSplitter = 0x1p27 + 1.0;
// Error bounds of the successive stages of the orientation test.
constexpr double kResultErrBound = (3.0 + 8.0 * kEpsilon) * kEpsilon;
constexpr double kCcwErrBoundA = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kCcwErrBoundB = (2.0 + 12.0 * kEpsilon) * kEpsilon;
constexpr double kCcwErrBoundC = (9.0 + 64.0 * kEpsilon) * kEpsilon * kEpsilon;

// Largest expansions built by the adaptive stages.
constexpr std::size_t kTermLen = 4;
constexpr std::size_t kC1Len = 8;
constexpr std::size_t kC2Len = 12;
constexpr std::size_t kDLen = 16;

struct TwoDoubles {
  double hi;
  double lo;
};

// a + b exactly, given |a| >= |b|.
TwoDoubles fast_two_sum(double a, double b) {
  const double x = a + b;
  const double bvirt = x - a;
  return {x, b - bvirt};
}

// a + b exactly.
TwoDoubles two_sum(double a, double b) {
  const double x = a + b;
  const double bvirt = x - a;
  const double avirt = x - bvirt;
  const double bround = b - bvirt;
  const double around = a - avirt;
  return {x, around + bround};
}

// Rounding error of x = fl(a - b).
double two_diff_tail(double a, double b, double x) {
  const double bvirt = a - x;
  const double avirt = x + bvirt;
  const double bround = bvirt - b;
  const double around = a - avirt;
  return around + bround;
}

// a - b exactly.
TwoDoubles two_diff(double a, double b) {
  const double x = a - b;
  return {x, two_diff_tail(a, b, x)};
}

// a = hi + lo with both halves of at most 26 significant bits.
TwoDoubles split(double a) {
  const double c = kSplitter * a;
  const double abig = c - a;
  const double hi = c - abig;
  return {hi, a - hi};
}

// a * b exactly.
TwoDoubles two_product(double a, double b) {
  const double x = a * b;
  const TwoDoubles as = split(a);
  const TwoDoubles bs = split(b);
  const double err1 = x - as.hi * bs.hi;
  const double err2 = err1 - as.lo * bs.hi;
  const double err3 = err2 - as.hi * bs.lo;
  return {x, as.lo * bs.lo - err3};
}

// (a1 + a0) - (b1 + b0) as a four-component expansion, smallest first.
std::array<double, kTermLen> two_two_diff(double a1, double a0, double b1, double b0) {
  std::array<double, kTermLen> x{};
  // (a1 + a0) - b0
  const TwoDoubles d0 = two_diff(a0, b0);
  x[0] = d0.lo;
  const TwoDoubles s0 = two_sum(a1, d0.hi);
  // (s0.hi + s0.lo) - b1
  const TwoDoubles d1 = two_diff(s0.lo, b1);
  x[1] = d1.lo;
  const TwoDoubles s1 = two_sum(s0.hi, d1.hi);
  x[2] = s1.lo;
  x[3] = s1.hi;
  return x;
}

// h = e + f for two expansions, dropping zero components; returns the
// length of h. h must hold elen + flen components.
std::size_t fast_expansion_sum_zeroelim(std::size_t elen, const double* e, std::size_t flen,
                                        const double* f, double* h) {
  std::size_t ei = 0;
  std::size_t fi = 0;
  std::size_t hi = 0;
  // The next component to merge is the one of smaller magnitude.
  auto take_e = [&]() { return fi >= flen || (ei < elen && (f[fi] > e[ei]) == (f[fi] > -e[ei])); };
  double q;
  if (take_e()) {
    q = e[ei++];
  } else {
    q = f[fi++];
  }
  if (ei < elen && fi < flen) {
    const TwoDoubles s = take_e() ? fast_two_sum(e[ei++], q) : fast_two_sum(f[fi++], q);
    q = s.hi;
    if (s.lo != 0.0) h[hi++] = s.lo;
  }
  while (ei < elen || fi < flen) {
    const TwoDoubles s = take_e() ? two_sum(q, e[ei++]) : two_sum(q, f[fi++]);
    q = s.hi;
    if (s.lo != 0.0) h[hi++] = s.lo;
  }
  if (q != 0.0 || hi == 0) h[hi++] = q;
  return hi;
}

double estimate(const std::array<double, kTermLen>& e) {
  double sum = 0.0;
  for (const double v : e) sum += v;
  return sum;
}

// The exact stages, reached only when the plain floating-point determinant
// is too close to zero to trust.
double orient2d_adapt(PlanePoint a, PlanePoint b, PlanePoint c, double detsum) {
  const double acx = a.x - c.x;
  const double bcx = b.x - c.x;
  const double acy = a.y - c.y;
  const double bcy = b.y - c.y;

  const TwoDoubles left = two_product(acx, bcy);
  const TwoDoubles right = two_product(acy, bcx);
  const std::array<double, kTermLen> bexp = two_two_diff(left.hi, left.lo, right.hi, right.lo);

  double det = estimate(bexp);
  double errbound = kCcwErrBoundB * detsum;
  if (det >= errbound || -det >= errbound) return det;

  const double acxtail = two_diff_tail(a.x, c.x, acx);
  const double bcxtail = two_diff_tail(b.x, c.x, bcx);
  const double acytail = two_diff_tail(a.y, c.y, acy);
  const double bcytail = two_diff_tail(b.y, c.y, bcy);
  if (acxtail == 0.0 && acytail == 0.0 && bcxtail == 0.0 && bcytail == 0.0) return det;

  errbound = kCcwErrBoundC * detsum + kResultErrBound * std::fabs(det);
  det += (acx * bcytail + bcy * acxtail) - (acy * bcxtail + bcx * acytail);
  if (det >= errbound || -det >= errbound) return det;

  std::array<double, kC1Len> c1{};
  std::array<double, kC2Len> c2{};
  std::array<double, kDLen> d{};

  TwoDoubles s = two_product(acxtail, bcy);
  TwoDoubles t = two_product(acytail, bcx);
  std::array<double, kTermLen> u = two_two_diff(s.hi, s.lo, t.hi, t.lo);
  const std::size_t c1len =
      fast_expansion_sum_zeroelim(kTermLen, bexp.data(), kTermLen, u.data(), c1.data());

  s = two_product(acx, bcytail);
  t = two_product(acy, bcxtail);
  u = two_two_diff(s.hi, s.lo, t.hi, t.lo);
  const std::size_t c2len =
      fast_expansion_sum_zeroelim(c1len, c1.data(), kTermLen, u.data(), c2.data());

  s = two_product(acxtail, bcytail);
  t = two_product(acytail, bcxtail);
  u = two_two_diff(s.hi, s.lo, t.hi, t.lo);
  const std::size_t dlen =
      fast_expansion_sum_zeroelim(c2len, c2.data(), kTermLen, u.data(), d.data());

  // The largest component carries the sign of the exact sum.
  return d[dlen - 1];
}

}  // namespace

double orient2d(PlanePoint a, PlanePoint b, PlanePoint c) {
  const double detleft = (a.x - c.x) * (b.y - c.y);
  const double detright = (a.y - c.y) * (b.x - c.x);
  const double det = detleft - detright;

  // When the two products differ in sign there is no cancellation and the
  // rounded difference has the right sign.
  double detsum;
  if (detleft > 0.0) {
    if (detright <= 0.0) return det;
    detsum = detleft + detright;
  } else if (detleft < 0.0) {
    if (detright >= 0.0) return det;
    detsum = -detleft - detright;
  } else {
    return det;
  }

  const double errbound = kCcwErrBoundA * detsum;
  if (det >= errbound || -det >= errbound) return det;
  return orient2d_adapt(a, b, c, detsum);
}

int orient2d_sign(PlanePoint a, PlanePoint b, PlanePoint c) {
  const double det = orient2d(a, b, c);
  if (det > 0.0) return 1;
  if (det < 0.0) return -1;
  return 0;  // zero or NaN
}

}  // namespace gtfs_platform
