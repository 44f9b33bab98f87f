// Random numbers of a run: one uniform generator and two normal generators
// built on it.
//
// Every random quantity of a run comes from one RandomState, seeded once
// before the first sample and never again; its state and ZNORM's reserve run
// on across all samples and simulations.  A run is reproducible for a given
// seed only if the draws are made in the same order every time.
//
// Deviates are single precision.  The values marked "single" below are
// rounded to single precision where they are formed; everything else is
// computed in double precision.  Those rounding points are what make a run's
// results the same on every build, so keep them exactly where they are.
//
// The generators sit on the innermost loops of the simulation (up to about
// 800 deviates per simulation), so they are defined here to be inlined.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/rules/input_rules.h"

namespace mondrake {

struct RandomState {
  std::int32_t state = 1;     // the generator's state; 1 before any seeding
  bool have_reserve = false;  // ZNORM holds the second deviate of its pair
  float reserve = 0;
};

// Sets the state to the seed and nothing else (ZNORM's reserve stays).
// The seeds 2147483647 and -2147483647 are multiples of the modulus and
// would leave the generator on one state for ever; the run refuses them
// before it seeds.  Every other 32-bit value is a valid seed.
inline void SEED(RandomState& r, std::int32_t seed) { r.state = seed; }

// Uniform deviate in (0, 1]: the minimal standard multiplicative
// congruential generator, multiplier 48271, modulus 2^31 - 1, computed in
// 32 bits by Schrage's decomposition (44488 = m div a, 3399 = m mod a).
// The new state is (48271 * state) mod (2^31 - 1); a negative state acts as
// state + 2^31 - 1 and a zero state as -1.  States from 2^31 - 64 upward
// round to a deviate of exactly 1.
inline float RANDOM(RandomState& r) {
  std::int32_t s = r.state;
  if (s == 0) s = -1;
  const std::int32_t hi = s / kSchrageQuotient;  // truncates toward zero
  const std::int32_t lo = s - kSchrageQuotient * hi;
  std::int32_t t = kGeneratorMultiplier * lo - kSchrageRemainder * hi;  // |t| < 2^31
  if (t <= 0) t += kGeneratorModulus;
  r.state = t;
  // Scaling by a power of two is exact, so rounding t to single first is
  // the same as rounding t * 2^-31.
  return static_cast<float>(t) * 0x1p-31f;
}

// Whether the polar method can use a pair whose squared radius is s: s = 0
// would make the scale factor infinite, s >= 1 lies outside the unit disc.
// (Both tests always, not one after the other: the lane draws test many
// pairs side by side.)
inline bool polar_pair_usable(float s) { return (s > 0.0f) & (s < 1.0f); }

// The steps of the two normal methods.  The draws of ZNORM and
// RANDOM_NORMAL and the lane draws (lane_draws.h), which test many attempts
// at once, all run through these, so that all take the same operations,
// rounded at the same points, and test them in the same order.

// The polar method's attempt from two uniforms: w = 2u - 1 for each, and
// s = w1^2 + w2^2.
inline float polar_w(float u) { return static_cast<float>(2.0 * u - 1.0); }  // single
inline float polar_s(float w1, float w2) {
  return static_cast<float>(double{w1} * w1 + double{w2} * w2);  // single
}
// The scale factor of a usable pair.
inline double polar_scale(float s) { return std::sqrt(-2.0 * std::log(double{s}) / s); }

// The polar method's attempts from uniforms taken from `uniform` (two per
// attempt, first then second) until a pair is usable: its w1, w2 and s.
template <class Uniform>
inline float polar_pair(Uniform&& uniform, float& w1, float& w2) {
  float s;
  do {
    const float u1 = uniform();
    const float u2 = uniform();
    w1 = polar_w(u1);
    w2 = polar_w(u2);
    s = polar_s(w1, w2);
  } while (!polar_pair_usable(s));
  return s;
}

// ZNORM with its uniforms from `uniform` and its reserve in the two
// references.
template <class Uniform>
inline float znorm_with(bool& have_reserve, float& reserve, Uniform&& uniform) {
  if (have_reserve) {
    have_reserve = false;
    return reserve;
  }
  float w1, w2;
  const float s = polar_pair(uniform, w1, w2);
  const double f = polar_scale(s);
  reserve = static_cast<float>(f * w1);
  have_reserve = true;
  return static_cast<float>(f * w2);
}

// The ratio-of-uniforms method's attempt from u and the next uniform: v,
// and the verdict of the quadratic bounds on the point (u, v).
struct Leva {
  // The method's constants are single-precision values.
  static constexpr double kS = 0.449871f, kT = -0.386595f;
  static constexpr double kA = 0.19600f, kB = 0.25472f;
  static constexpr double kR1 = 0.27597f, kR2 = 0.27846f;
  static constexpr double kScale = 1.7156f;

  static float v(float u2) { return static_cast<float>(kScale * (u2 - 0.5)); }  // single
  static double q(float u, float v) {
    const double x = u - kS;
    const double y = std::fabs(v) - kT;
    return x * x + y * (kA * y - kB * x);
  }
  // Inside the inner bound: accept; outside the outer: reject; between
  // them the exact test decides.  u may be exactly 1, where log(u) = 0 and
  // the exact test rejects.
  static bool exact_test(float u, float v) {
    return double{v} * v < -4.0 * std::log(double{u}) * u * u;
  }
  static float deviate(float u, float v) { return static_cast<float>(double{v} / u); }
};

// RANDOM_NORMAL with its uniforms from `uniform`.
template <class Uniform>
inline float random_normal_with(Uniform&& uniform) {
  for (;;) {
    const float u = uniform();
    const float v = Leva::v(uniform());
    const double q = Leva::q(u, v);
    if (q < Leva::kR1) return Leva::deviate(u, v);
    if (q > Leva::kR2) continue;
    if (Leva::exact_test(u, v)) return Leva::deviate(u, v);
  }
}

// Standard normal deviate by the polar method.  Each fresh pair yields two
// deviates: this call returns the one from the second uniform and keeps the
// one from the first in reserve for the next call.  The reserve survives
// everything except the call that uses it.
inline float ZNORM(RandomState& r) {
  return znorm_with(r.have_reserve, r.reserve, [&r] { return RANDOM(r); });
}

// Standard normal deviate by Leva's ratio-of-uniforms method.  Each attempt
// takes two uniforms (u first, then v); nothing is kept between calls.
inline float RANDOM_NORMAL(RandomState& r) {
  return random_normal_with([&r] { return RANDOM(r); });
}

}  // namespace mondrake
