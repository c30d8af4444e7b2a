#pragma once
// Arithmetic for the animation that gives the same bits on every build. The committed GIF must be
// reproduced byte for byte by debug, release and sanitizer builds alike, so nothing here calls the
// C library's transcendental functions (their last bit may differ between versions and between
// compile-time folding and run time); only +, -, *, / and sqrt, which IEEE 754 rounds exactly.

#include <algorithm>
#include <cmath>

#if defined(__clang__)
// A fused multiply-add rounds once instead of twice and would change the pictures' bits.
#pragma STDC FP_CONTRACT OFF
#endif

namespace gifgen {

inline constexpr double kPi = 3.14159265358979323846;

inline double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

inline double Mix(double a, double b, double t) { return a + (b - a) * t; }

inline double SmoothStep(double edge0, double edge1, double x) {
    const double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// sin(x) by reduction to [-pi/2, pi/2] and a Taylor polynomial; off by less than 1e-9, which no
// 8-bit colour can show.
inline double Sine(double x) {
    x -= 2.0 * kPi * std::nearbyint(x / (2.0 * kPi));
    if (x > kPi / 2.0) x = kPi - x;
    if (x < -kPi / 2.0) x = -kPi - x;
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 8; ++n) {
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

inline double Cosine(double x) { return Sine(x + kPi / 2.0); }

}  // namespace gifgen
