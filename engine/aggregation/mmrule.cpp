#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/aggregation/aggregation.h"

namespace mondrake {

namespace {

// Nearest whole number, halves away from zero.
inline long round_half_away(double x) {
  return static_cast<long>(x >= 0.0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5));
}

}  // namespace

void MMRULE(std::int16_t rule, ClassCode& result, std::int16_t n, const ClassCode* classes,
            const float* weights) {
  if (rule == 0) rule = 1;

  // Flag, count of valid entries and worst class.  A -9 is negative, so a
  // missing member flags the result.
  int flag = 1;
  int k = 0;
  ClassCode worst = 0;
  for (int i = 0; i < n; ++i) {
    const ClassCode c = classes[i];
    if (c < 0) flag = -1;
    if (c == kNone) continue;
    const ClassCode a = static_cast<ClassCode>(c < 0 ? -c : c);
    worst = k == 0 || a > worst ? a : worst;
    ++k;
  }

  if (k == 0) {
    result = kNone;
    return;
  }
  if (k == 1) {
    result = static_cast<ClassCode>(worst * flag);
    return;
  }

  long c;
  switch (rule) {
    case 2:
    case 3: {
      double sw = 0.0;
      double swc = 0.0;
      for (int i = 0; i < n; ++i) {
        const ClassCode x = classes[i];
        if (x == kNone) continue;
        const double w = weights[i];
        sw += w;
        swc += w * static_cast<double>(x < 0 ? -x : x);
      }
      // Zero or negative total weight leaves the mean undefined: no class.
      if (!(sw > 0.0)) {
        result = kNone;
        return;
      }
      // The mean is held as a single; the shift of 0.01 and the rounding
      // are then done in double from those singles, so that a mean just
      // below c + 0.51 stays in class c under rule type 2.
      const float m = static_cast<float>(swc / sw);
      const double shift = static_cast<double>(0.01f);
      const double x = rule == 2 ? static_cast<double>(m) - shift : static_cast<double>(m) + shift;
      c = round_half_away(x);
      break;
    }
    case 4:
    case 5: {
      // Median: the valid class at position floor((k + 1) / 2) in ascending
      // order, the better of the two middle classes when k is even.
      ClassCode v[kMaxSlots];
      int m = 0;
      for (int i = 0; i < n && m < kMaxSlots; ++i) {
        const ClassCode x = classes[i];
        if (x == kNone) continue;
        v[m++] = static_cast<ClassCode>(x < 0 ? -x : x);
      }
      const int pos = (m - 1) / 2;
      std::nth_element(v, v + pos, v + m);
      c = v[pos];
      break;
    }
    default:
      c = worst;
      break;
  }
  result = static_cast<ClassCode>(c * flag);
}

void mmrule_lanes(std::int16_t rule, ClassCode* result, int n, const ClassCode* classes,
                  const float* weights) {
  constexpr int L = kSimLanes;
  if (rule == 0) rule = 1;
  // Flag, count of valid entries and worst class, lane by lane.
  int flag[L], k[L], worst[L];
  bool above_five = false;
  for (int l = 0; l < L; ++l) flag[l] = 1, k[l] = 0, worst[l] = 0;
  for (int i = 0; i < n; ++i) {
    const ClassCode* c = classes + i * L;
    for (int l = 0; l < L; ++l) {
      const int x = c[l];
      const bool valid = x != kNone;
      const int a = x < 0 ? -x : x;
      flag[l] = x < 0 ? -1 : flag[l];
      worst[l] = valid && a > worst[l] ? a : worst[l];
      k[l] += valid;
      above_five |= valid & (a > 5);
    }
  }
  int c[L];
  if (rule == 2 || rule == 3) {
    double sw[L] = {}, swc[L] = {};
    for (int i = 0; i < n; ++i) {
      const ClassCode* x = classes + i * L;
      const double w = weights[i];
      for (int l = 0; l < L; ++l) {
        const bool valid = x[l] != kNone;
        const double a = static_cast<double>(x[l] < 0 ? -x[l] : x[l]);
        sw[l] = valid ? sw[l] + w : sw[l];
        swc[l] = valid ? swc[l] + w * a : swc[l];
      }
    }
    const double shift = static_cast<double>(0.01f);
    for (int l = 0; l < L; ++l) {
      const bool weighed = sw[l] > 0.0;
      const float m = static_cast<float>(swc[l] / (weighed ? sw[l] : 1.0));
      const double x = rule == 2 ? static_cast<double>(m) - shift : static_cast<double>(m) + shift;
      // Halves away from zero: the cast truncates toward zero.
      const int rounded = static_cast<int>(x >= 0.0 ? x + 0.5 : x - 0.5);
      // Zero or negative total weight leaves the mean undefined: no class.
      c[l] = weighed ? rounded : kNone;
    }
  } else if (rule == 4 || rule == 5) {
    if (above_five) {
      // Classes beyond the counted ones (none arise from the evaluations):
      // each lane as MMRULE takes it.
      for (int l = 0; l < L; ++l) {
        ClassCode one[kMaxSlots];
        for (int i = 0; i < n; ++i) one[i] = classes[i * L + l];
        MMRULE(rule, result[l], static_cast<std::int16_t>(n), one, weights);
      }
      return;
    }
    // The median from the counts of each class: the smallest class whose
    // count with those below it passes position (k - 1) / 2 (the better of
    // the two middle classes when k is even), as the selection finds it.
    int count[6][L] = {};
    for (int i = 0; i < n; ++i) {
      const ClassCode* x = classes + i * L;
      for (int l = 0; l < L; ++l) {
        const int a = x[l] < 0 ? -x[l] : x[l];
        const bool valid = x[l] != kNone;
        for (int v = 0; v <= 5; ++v) count[v][l] += valid & (a == v);
      }
    }
    for (int l = 0; l < L; ++l) {
      const int pos = (k[l] - 1) / 2;
      int cum = 0, median = 5;
      bool found = false;
      for (int v = 0; v <= 5; ++v) {
        cum += count[v][l];
        median = !found && cum > pos ? v : median;
        found |= cum > pos;
      }
      c[l] = median;
    }
  } else {
    for (int l = 0; l < L; ++l) c[l] = worst[l];
  }
  for (int l = 0; l < L; ++l) {
    const int r = k[l] == 1 ? worst[l] * flag[l] : c[l] == kNone ? kNone : c[l] * flag[l];
    result[l] = static_cast<ClassCode>(k[l] == 0 ? kNone : r);
  }
}

}  // namespace mondrake
