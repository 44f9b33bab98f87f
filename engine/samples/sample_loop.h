// The sample loop: for every sample its observed evaluation, its
// simulations, their statistics and its reports.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/model/run_context.h"

namespace mondrake {

// The sample loop on `threads` threads (1 … kMaxThreads); the results are
// the same on any number.  Without it, as many as threads_wanted() says.
void run_samples(RunContext& ctx);
void run_samples(RunContext& ctx, int threads);

// The steps of one sample, in their order.
void evaluate_observed(RunContext& ctx, int sample);
// The simulations of sample s on the calling thread, from the run's
// generator.  Worked kSimLanes at a time side by side, as the loop works
// them, or one after another: the plain form the lanes must agree with
// bit for bit.
enum class SimLanes { side_by_side, one_at_a_time };
void simulate(RunContext& ctx, int sample, SimLanes lanes = SimLanes::side_by_side);

// Back-transformed value of an observed value X with the sampling error e
// added on the scale of transformation `code`.
float back_transform(int code, float x, float e);
// The same in two steps: X on the error's scale (fixed for a sample's
// simulations), then the value with the error e, back on X's scale.
double to_error_scale(int code, float x);
float from_error_scale(int code, double scaled, float e);

// Rounds to the nearest whole number, halves away from zero.
inline double round_half_away(double v) { return std::round(v); }

// A simulated EQR in thousandths; values beyond the store's range are held
// at its ends.  Inline: it runs for every recorded slot of every simulation.
std::int32_t thousandths_outside(double x);
inline std::int32_t thousandths(float v) {
  const double x = 1000.0 * v;
  // Inside the store's range the rounding is done here rather than by a
  // library call: x minus its whole part is exact, so the halves go away
  // from zero just as round_half_away does.
  if (x > -2147483648.0 && x < 2147483647.0) [[likely]] {
    const auto whole = static_cast<std::int64_t>(x);  // toward zero
    const double frac = x - static_cast<double>(whole);
    return static_cast<std::int32_t>(whole + (frac >= 0.5) - (frac <= -0.5));
  }
  return thousandths_outside(x);
}

// The thousandths of x = 1000 v for kSimLanes values side by side, with the
// rounding of thousandths in 32-bit integers (inside the store's range the
// whole part fits, and so does the rounded value).  False, with nothing
// formed, when any lane lies outside: those go one at a time.
inline bool thousandths_lanes(const float* v, std::int32_t* r) {
  double x[kSimLanes];
  bool inside = true;
  for (int l = 0; l < kSimLanes; ++l) {
    x[l] = 1000.0 * v[l];
    inside &= (x[l] > -2147483648.0) & (x[l] < 2147483647.0);
  }
  if (!inside) return false;
  for (int l = 0; l < kSimLanes; ++l) {
    const auto whole = static_cast<std::int32_t>(x[l]);  // toward zero
    const double frac = x[l] - static_cast<double>(whole);
    r[l] = whole + (frac >= 0.5) - (frac <= -0.5);
  }
  return true;
}

// Class of a value in thousandths against 1000 times each limit (formed in
// double, where the product is exact).
inline ClassCode class_in_thousandths(std::int32_t r, const double limit_thousandths[4],
                                      std::int16_t dir) {
  const double x = r;
  ClassCode c = 5;
  if (dir == 1) {
    for (int k = 3; k >= 0; --k) c = x <= limit_thousandths[k] ? static_cast<ClassCode>(k + 1) : c;
  } else {
    for (int k = 3; k >= 0; --k) c = x >= limit_thousandths[k] ? static_cast<ClassCode>(k + 1) : c;
  }
  return c;
}
inline ClassCode class_in_thousandths(std::int32_t r, const float lim[4], std::int16_t dir) {
  const double limit_thousandths[4] = {1000.0 * lim[0], 1000.0 * lim[1], 1000.0 * lim[2],
                                       1000.0 * lim[3]};
  return class_in_thousandths(r, limit_thousandths, dir);
}

}  // namespace mondrake
