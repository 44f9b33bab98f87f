#include "engine/samples/sample_loop.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "engine/report/results.h"
#include "engine/samples/statistics.h"
#include "engine/simulation/deviate_stream.h"
#include "engine/simulation/lane_draws.h"
#include "engine/simulation/threads.h"

namespace mondrake {

namespace {

// A value that is negative or not a number becomes 0 (a value of -0 stays
// as it is).  Chosen by a mask, not a branch: the division before it is
// the slowest step of a simulated value, and nothing should wait on it.
inline double non_negative(double v) {
  const std::uint64_t keep = -static_cast<std::uint64_t>(v >= 0);
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & keep);
}

bool is_metric_eqr(const RunContext& ctx, int i) { return ctx.slots.given_as_eqr[i] == 1; }

// The correlated sampling errors are centred on zero: the means of every
// multivariate normal draw, from index 1 as the slot tables.
constexpr float kErrorMeans[kMaxSlots + 1] = {};

}  // namespace

std::int32_t thousandths_outside(double x) {
  const double r = round_half_away(x);
  if (!(r < INT32_MAX)) return r < 0 ? INT32_MIN : INT32_MAX;  // NaN too
  if (r < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(r);
}

double to_error_scale(int code, float x) {
  switch (code) {
    case 1:
      return std::sqrt(static_cast<double>(x));
    case 2:
      return std::pow(static_cast<double>(x), 0.25);
    case 3:
      return std::asin(std::sqrt(static_cast<double>(x)));
    case 4:
      return std::asin(std::sqrt(static_cast<double>(x) / 100.0));
    default:
      return static_cast<double>(x);
  }
}

float from_error_scale(int code, double scaled, float e) {
  switch (code) {
    case 1: {
      const double y = non_negative(scaled + e);
      return static_cast<float>(y * y);
    }
    case 2: {
      const double y = non_negative(scaled + e);
      return static_cast<float>((y * y) * (y * y));
    }
    case 3: {
      const double s = std::sin(non_negative(scaled + e));
      return static_cast<float>(s * s);
    }
    case 4: {
      const double s = std::sin(non_negative(scaled + e));
      return static_cast<float>(100.0 * s * s);
    }
    default:
      return static_cast<float>(scaled + e);
  }
}

float back_transform(int code, float x, float e) {
  return from_error_scale(code, to_error_scale(code, x), e);
}

void evaluate_observed(RunContext& ctx, int s) {
  SampleTables& t = ctx.sample;
  CBANDLIM& band = ctx.cbandlim;
  const int nslot = ctx.cigband.nslot;
  for (int i = 1; i <= nslot; ++i) {
    t.obs_class[i] = 0;
    t.obs_eqr[i] = kMissing;
    band.sign[i] = 1;
    const float x = ctx.OBS.v[i][s];
    float& e0 = ctx.E0.v[i][s];
    float& e1 = ctx.E1.v[i][s];
    if (is_metric_eqr(ctx, i)) {
      if (!is_missing(x)) t.obs_eqr[i] = x;
      e0 = e1 = kMissing;
    } else if (!is_missing(x)) {
      const double eqr = (static_cast<double>(x) - e0) / (static_cast<double>(e1) - e0);
      t.obs_eqr[i] = static_cast<float>(non_negative(eqr));
    }
  }
  CALCMMI(band, ctx.cigband, ctx.plan, t.obs_eqr, ctx.log);
  for (int i = 1; i <= nslot; ++i) {
    if (is_missing(t.obs_eqr[i]) || band.status[i] <= 0) {
      t.obs_class[i] = kNone;
    } else {
      t.obs_class[i] =
          static_cast<ClassCode>(band.sign[i] * class_of(t.obs_eqr[i], band.lim[i], band.dir[i]));
    }
    ctx.cigband.cls[i] = t.obs_class[i];
  }
  // The statuses are set now; the groups' lists made from them serve this
  // evaluation and the sample's simulations.
  list_groups(band, ctx.cigband, ctx.plan, ctx.lists);
  mmgroup_listed(ctx.cigband, ctx.lists, t.obs_group);
}

namespace {

void clear_records(SampleTables& t, int nslot) {
  for (int i = 1; i <= nslot; ++i) {
    t.sum[i] = t.sumsq[i] = 0;
    for (float& c : t.tally[i]) c = 0;
  }
  for (auto& row : t.group_tally)
    for (auto& cell : row)
      for (float& c : cell) c = 0;
}

// Simulated values of the metrics: sampling error on each metric's scale,
// bias error, and the EQR against an uncertain E1.  z holds the simulation's
// bias and E1 deviates in the order they are used.
void simulate_metrics(RunContext& ctx, int s, const float* z) {
  SampleTables& t = ctx.sample;
  const SlotTable& slot = ctx.slots;
  const int nmet = ctx.cigband.nmet;
  for (int m = 1; m <= nmet; ++m) {
    const float x = ctx.OBS.v[m][s];
    if (is_missing(x)) {
      t.sim_eqr[m] = kMissing;
      continue;
    }
    float value = from_error_scale(slot.transformation[m], t.obs_scale[m], t.err[m]);
    if (slot.bias_sd[m] > 0) {
      value = static_cast<float>(value + (static_cast<double>(slot.bias[m]) +
                                          static_cast<double>(slot.bias_sd[m]) * *z++));
    } else {
      value = static_cast<float>(static_cast<double>(value) + slot.bias[m]);
    }
    double v;
    if (is_metric_eqr(ctx, m)) {
      v = slot.whole_numbers[m] == 1 ? round_half_away(value) : value;
    } else {
      const double e0 = ctx.E0.v[m][s];
      const double e1 = ctx.E1.v[m][s] + static_cast<double>(slot.e1_sd[m]) * *z++;
      v = (value - e0) / (e1 - e0);
    }
    t.sim_eqr[m] = static_cast<float>(non_negative(v));
  }
  for (int i = nmet + 1; i <= ctx.cigband.nslot; ++i) t.sim_eqr[i] = kMissing;
}

// What stays the same through the simulations of sample s: which slots
// they record, with their class limits in thousandths (the rest have no
// class in any simulation), and the observed values on their errors'
// scales.  (The groups' lists come from the sample's observed evaluation.)
void prepare_records(RunContext& ctx, int s) {
  SampleTables& t = ctx.sample;
  const CBANDLIM& band = ctx.cbandlim;
  t.nrecorded = 0;
  for (int i = 1; i <= ctx.cigband.nslot; ++i) {
    if (is_missing(t.obs_eqr[i]) || band.status[i] <= 0) {
      t.sim_class[i] = kNone;
      ctx.cigband.cls[i] = kNone;
      continue;
    }
    t.recorded[t.nrecorded++] = static_cast<std::int16_t>(i);
    for (int k = 0; k < 4; ++k) t.limit_thousandths[i][k] = 1000.0 * band.lim[i][k];
  }
  for (int m = 1; m <= ctx.cigband.nmet; ++m)
    if (!is_missing(ctx.OBS.v[m][s]))
      t.obs_scale[m] = to_error_scale(ctx.slots.transformation[m], ctx.OBS.v[m][s]);
}

// Stores, sums and classes every recorded slot of simulation n.
void record_slots(RunContext& ctx, int n) {
  SampleTables& t = ctx.sample;
  const CBANDLIM& band = ctx.cbandlim;
  for (int k = 0; k < t.nrecorded; ++k) {
    const int i = t.recorded[k];
    const float v = t.sim_eqr[i];
    const std::int32_t r = thousandths(v);
    ctx.stored(i)[n - 1] = r;
    t.sum[i] = static_cast<float>(static_cast<double>(t.sum[i]) + v);
    t.sumsq[i] = static_cast<float>(static_cast<double>(t.sumsq[i]) + static_cast<double>(v) * v);
    const ClassCode c = class_in_thousandths(r, t.limit_thousandths[i], band.dir[i]);
    t.sim_class[i] = c;
    t.tally[i][c - 1] += 1;
    ctx.cigband.cls[i] = c;
  }
}

// Only the cells that can hold a class: the others are 0 in every
// simulation and count nothing.
void tally_groups(SampleTables& t, const GroupLists& lists) {
  for (int k = 0; k < lists.nactive; ++k) {
    const int I = lists.active[k] / kGroups, J = lists.active[k] % kGroups;
    const int c = t.sim_group[I][J];
    if (c >= 1 && c <= 5)
      t.group_tally[I][J][c - 1] += 1;
    else if (c <= -1 && c >= -5)
      t.group_tally[I][J][-c - 1] += 1;
  }
}

// The bias and E1 deviates of one simulation of sample s.
int extra_draws(const RunContext& ctx, int s) {
  int k = 0;
  for (int m = 1; m <= ctx.cigband.nmet; ++m) {
    if (is_missing(ctx.OBS.v[m][s])) continue;
    if (ctx.slots.bias_sd[m] > 0) ++k;
    if (!is_metric_eqr(ctx, m)) ++k;
  }
  return k;
}

// Simulation n of sample s from its correlated sampling error (already in
// t.err) and z, its bias and E1 ZNORMs.
void simulate_one(RunContext& ctx, int s, int n, const float* z) {
  SampleTables& t = ctx.sample;
  simulate_metrics(ctx, s, z);
  // The sample's observed evaluation has set the statuses and limits.
  calcmmi_values(ctx.cbandlim, ctx.cigband, ctx.plan, t.sim_eqr);
  record_slots(ctx, n);
  mmgroup_listed(ctx.cigband, ctx.lists, t.sim_group);
  tally_groups(t, ctx.lists);
}

// The simulations of sample s with their deviates taken from the stream.
void simulate_streamed(RunContext& ctx, int s, DeviateStream& stream) {
  const int nmet = ctx.cigband.nmet;
  const int extra = extra_draws(ctx, s);
  const std::size_t size = DeviateStream::block_size(nmet, extra);
  clear_records(ctx.sample, ctx.cigband.nslot);
  prepare_records(ctx, s);
  float* const err = ctx.sample.err;
  for (int n = 1; n <= ctx.nsim; ++n) {
    // The covariances are the run's: the factor of the first simulation
    // of the run serves every later one.
    if (n == 1 && s == 1) mvnorm_prepare(ctx.mvnorm, nmet, ctx.COV, true, ctx.console, ctx.log);
    const float* block = stream.next(size);
    // The producer has run the first `split` columns of the correlated
    // error; the loop runs the rest on the sums it handed over.
    const float* sums = block + nmet + extra;
    const int split = static_cast<int>(sums[nmet]);
    std::copy(sums, sums + nmet, err + 1);
    if (split < nmet) mvnorm_columns(ctx.mvnorm, nmet, split + 1, nmet, block, err + 1);
    simulate_one(ctx, s, n, block + nmet);
  }
}

// Starts drawing the run's deviates on a second thread, when there are any
// to draw.  Without a thread (or the memory for its buffer) the loop draws
// them itself: the results are the same either way.  The producer gets its
// own copy of the run's factor; when the covariances cannot be factorised
// it gets none, and the loop stops the run at the first simulation as it
// would without the stream.
void start_stream(RunContext& ctx, std::vector<int>& extra, std::optional<DeviateStream>& stream) {
  const int nmet = ctx.cigband.nmet;
  if (ctx.nsim <= 0 || ctx.nsamp <= 0 || nmet < 1 || nmet > kMaxMetrics) return;
  try {
    extra.assign(static_cast<std::size_t>(ctx.nsamp) + 1, 0);
    for (int s = 1; s <= ctx.nsamp; ++s) extra[static_cast<std::size_t>(s)] = extra_draws(ctx, s);
    auto factor = std::make_unique<MvnormState>();
    if (!mvnorm_factorise(*factor, nmet, ctx.COV)) factor.reset();
    stream.emplace(ctx.rng, nmet, ctx.nsamp, ctx.nsim, extra, std::move(factor), kErrorMeans);
  } catch (const std::exception&) {
    stream.reset();
  }
}

}  // namespace

void simulate(RunContext& ctx, int s) {
  const int nmet = ctx.cigband.nmet;
  float block[3 * kMaxMetrics];
  float* const y = block;
  float* const z = block + kMaxMetrics;
  const int extra = extra_draws(ctx, s);
  clear_records(ctx.sample, ctx.cigband.nslot);
  prepare_records(ctx, s);
  // The generator's states are computed many at a time (lane_draws.h),
  // with the same values as one at a time; the run's state is brought up to
  // date after the sample.
  LaneDraws lanes(ctx.rng);
  for (int n = 1; n <= ctx.nsim; ++n) {
    // These deviates only advance the generator; the correlated draw does
    // not use them.
    lanes.dropped_znorms(nmet);
    // The covariances are the run's: factorised at the run's first
    // simulation, the factor serves every later one.
    mvnorm_prepare(ctx.mvnorm, nmet, ctx.COV, n == 1 && s == 1, ctx.console, ctx.log);
    lanes.random_normals(y, nmet);
    mvnorm_apply(ctx.mvnorm, nmet, kErrorMeans, y, ctx.sample.err);
    lanes.znorms(z, extra);
    simulate_one(ctx, s, n, z);
  }
  ctx.rng = lanes.state();
}

void run_samples(RunContext& ctx) {
  ctx.log.empty();
  plan_groups(ctx.cbandlim, ctx.cigband, ctx.plan);
  const std::size_t n = ctx.nsim > 0 ? static_cast<std::size_t>(ctx.nsim) : 0;
  ctx.store.assign(static_cast<std::size_t>(ctx.cigband.nslot) * n, 0);
  std::vector<int> extra;
  std::optional<DeviateStream> stream;
  if (second_thread_wanted()) start_stream(ctx, extra, stream);
  ReportWriter report;
  for (int s = 1; s <= ctx.nsamp; ++s) {
    evaluate_observed(ctx, s);
    if (stream)
      simulate_streamed(ctx, s, *stream);
    else
      simulate(ctx, s);
    compute_statistics(ctx);
    report.write_sample_log(ctx, s);
    if (s == 1) report.write_results_headings(ctx);
    report.write_results_row(ctx, s);
  }
  // The generator is the loop's again, in the state after the last draw.
  if (stream) stream->stop();
}

}  // namespace mondrake
