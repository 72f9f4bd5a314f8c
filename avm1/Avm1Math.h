// The power function of players 10 and below: x^y formed as 2^n × 2^f with
// n = floor(y·log2 x), and 2^f computed exactly in 192-bit fixed point and
// rounded at the end, so that Math.pow gives the results those players gave
// for non-integer exponents. Math.pow uses it below player version 11.
#pragma once

#include "base/BigInteger.h"

namespace Veltrane::Avm1::Avm1Math {

double LegacyPow(double x, double y);
// 2^x − 1 for 0 ≤ x < 1.
double Exp2Minus1(double x);
// x × 2^192 truncated toward zero, and back (rounding to the nearest double, ties to even).
DotNet::BigInteger ToFixed(double x);
double FromFixed(const DotNet::BigInteger& value);
// 2^192 and ln 2 in that fixed point (computed once).
const DotNet::BigInteger& FixedOne();
const DotNet::BigInteger& Ln2Fixed();

}  // namespace Veltrane::Avm1::Avm1Math
