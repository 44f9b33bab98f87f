// The sample loop: for every sample its observed evaluation, its
// simulations, their statistics and its reports.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/model/run_context.h"

namespace mondrake {

void run_samples(RunContext& ctx);

// The steps of one sample, in their order.
void evaluate_observed(RunContext& ctx, int sample);
void simulate(RunContext& ctx, int sample);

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
