#include "engine/aggregation/aggregation.h"
#include "engine/core/stop.h"

namespace mondrake {

namespace {

inline bool cell_in_range(std::int16_t g) { return g >= 0 && g < kGroups; }

// A group of rule type 6 whose metrics have no index row to hold the index
// value and its class limits.
[[noreturn]] void no_index_row(TextOut& log, int row, int col) {
  using namespace layout;
  log.put({nl, lit(" No Multi-metric index (MMI) has been identified to"),
           lit(" holding the class limits"), nl, lit(" for the MMI defined in :"), nl,
           lit(" top level metric group"), I(3), lit(" and bottom level metric group"), I(3), nl,
           lit("   ")},
          {static_cast<long long>(row), static_cast<long long>(col)});
  fatal_stop();
}

}  // namespace

void plan_groups(const CBANDLIM& band, const CIGBAND& ig, GroupPlan& plan) {
  const int nslot = ig.nslot;
  plan.nslot = ig.nslot;

  // Counting sort of the slots by cell; slots stay in slot order within it.
  int count[kCells] = {};
  for (int s = 1; s <= nslot; ++s) {
    const std::int16_t g1 = ig.mgp[s][0], g2 = ig.mgp[s][1];
    if (cell_in_range(g1) && cell_in_range(g2)) ++count[g1 * kGroups + g2];
  }
  plan.begin[0] = 0;
  for (int c = 0; c < kCells; ++c)
    plan.begin[c + 1] = static_cast<std::int16_t>(plan.begin[c] + count[c]);
  int next[kCells];
  for (int c = 0; c < kCells; ++c) {
    next[c] = plan.begin[c];
    plan.holder[c] = 0;
  }
  for (int s = 1; s <= nslot; ++s) {
    const std::int16_t g1 = ig.mgp[s][0], g2 = ig.mgp[s][1];
    if (!cell_in_range(g1) || !cell_in_range(g2)) continue;
    const int c = g1 * kGroups + g2;
    plan.member[next[c]++] = static_cast<std::int16_t>(s);
    if (plan.holder[c] == 0 && band.use[s] == kUseIndex)
      plan.holder[c] = static_cast<std::int16_t>(s);
  }

  plan.nindex_cells = 0;
  for (int c = 0; c < kCells; ++c)
    if (ig.rule[c / kGroups][c % kGroups] == kRuleIndex)
      plan.index_cell[plan.nindex_cells++] = static_cast<std::int16_t>(c);
}

void CALCMMI(CBANDLIM& band, const CIGBAND& ig, const GroupPlan& plan, float* eqr, TextOut& log) {
  // The statuses and the members' class limits, then the values.
  const int nslot = plan.nslot;
  for (int s = 1; s <= nslot; ++s) band.status[s] = band.use[s];
  for (int n = 0; n < plan.nindex_cells; ++n) {
    const int c = plan.index_cell[n];
    const int h = plan.holder[c];
    const int first = plan.begin[c], last = plan.begin[c + 1];
    if (h == 0) {
      // Metrics gathered into an index with nowhere to put it: stop, even
      // when none of them has a value in this evaluation.
      if (last > first) no_index_row(log, c / kGroups, c % kGroups);
      continue;
    }
    for (int m = first; m < last; ++m) {
      const int s = plan.member[m];
      if (band.use[s] != kUseMetric) continue;
      band.status[s] = kStatusConsumed;
      for (int k = 0; k < 4; ++k) band.lim[s][k] = band.lim[h][k];
    }
    band.status[h] = kStatusIndexValue;
  }
  calcmmi_values(band, ig, plan, eqr);
}

void calcmmi_values(CBANDLIM& band, const CIGBAND& ig, const GroupPlan& plan, float* eqr) {
  calcmmi_values(band, ig, plan, eqr, band.sign);
}

void calcmmi_values(const CBANDLIM& band, const CIGBAND& ig, const GroupPlan& plan, float* eqr,
                    std::int16_t* sign) {
  for (int n = 0; n < plan.nindex_cells; ++n) {
    const int c = plan.index_cell[n];
    const int h = plan.holder[c];
    const int first = plan.begin[c], last = plan.begin[c + 1];
    const int wcol = c % kGroups >= 1 ? 1 : 0;
    double sw = 0.0;
    double swx = 0.0;
    std::int16_t flag = 1;
    for (int m = first; m < last; ++m) {
      const int s = plan.member[m];
      if (eqr[s] > 1.0f) eqr[s] = 1.0f;
      if (band.use[s] != kUseMetric) continue;
      if (eqr[s] > -8.9f) {
        const double w = ig.wt[s][wcol];
        sw += w;
        swx += w * static_cast<double>(eqr[s]);
      } else {
        flag = -1;
      }
    }
    // A cell with members but without its index row stops CALCMMI.
    if (h == 0) continue;
    eqr[h] = sw > 0.0 ? static_cast<float>(swx / sw) : kMissing;
    sign[h] = flag;
  }
}

void calcmmi_lanes(const CBANDLIM& band, const CIGBAND& ig, const GroupPlan& plan, float* eqr) {
  constexpr int L = kSimLanes;
  for (int n = 0; n < plan.nindex_cells; ++n) {
    const int c = plan.index_cell[n];
    const int h = plan.holder[c];
    const int first = plan.begin[c], last = plan.begin[c + 1];
    const int wcol = c % kGroups >= 1 ? 1 : 0;
    double sw[L] = {}, swx[L] = {};
    for (int m = first; m < last; ++m) {
      const int s = plan.member[m];
      float* e = eqr + s * L;
      for (int l = 0; l < L; ++l) e[l] = e[l] > 1.0f ? 1.0f : e[l];
      if (band.use[s] != kUseMetric) continue;
      const double w = ig.wt[s][wcol];
      // A lane whose member has no value leaves its sums as they are.
      for (int l = 0; l < L; ++l) {
        const bool valued = e[l] > -8.9f;
        const double x = static_cast<double>(e[l]);
        sw[l] = valued ? sw[l] + w : sw[l];
        swx[l] = valued ? swx[l] + w * x : swx[l];
      }
    }
    if (h == 0) continue;
    float* out = eqr + h * L;
    for (int l = 0; l < L; ++l) {
      // Every lane divides (by 1 where it keeps no mean): no branch.
      const bool weighed = sw[l] > 0.0;
      const float mean = static_cast<float>(swx[l] / (weighed ? sw[l] : 1.0));
      out[l] = weighed ? mean : kMissing;
    }
  }
}

}  // namespace mondrake
