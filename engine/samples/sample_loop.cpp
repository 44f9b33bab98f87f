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
#include "engine/simulation/lane_draws.h"
#include "engine/simulation/simulation_chunks.h"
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

// A lane's count of class c (1 … 5) as one field of a 64-bit word: the
// counts of a chunk's simulations are kept side by side this way, a word per
// lane, and added to the tallies (whole numbers, exact in any order) when
// the chunk ends.  A lane counts at most a chunk's simulations (64) over
// kSimLanes, far below the field's 4095.
inline constexpr int kCountBits = 12;
inline std::uint64_t class_count(ClassCode c) { return std::uint64_t{1} << (kCountBits * (c - 1)); }

// The tables of one thread's simulations: made before the threads start,
// so that nothing is allocated per sample or per simulation, and apart
// from every other thread's (the run's own tables are only read while the
// simulations run, the store written only at each simulation's own place).
struct alignas(64) SimTables {
  float err[kMaxMetrics * kSimLanes];           // the group's correlated errors, lane after lane
  float lane_eqr[(kMaxSlots + 1) * kSimLanes];  // slot i of lane l at i * kSimLanes + l
  ClassCode lane_cls[(kMaxSlots + 1) * kSimLanes];  // laid out as lane_eqr
  ClassCode lane_group[kCells * kSimLanes];         // cell c of lane l at c * kSimLanes + l
  // Each lane's counts of the classes of a chunk's simulations, per
  // recorded slot and per active cell, kCountBits bits per class (see
  // class_count), added to the tallies when the chunk ends.
  std::uint64_t slot_counts[kMaxSlots * kSimLanes];
  std::uint64_t cell_counts[kCells * kSimLanes];
  // One simulation at a time.
  float y[kMaxMetrics];
  float one_err[kMaxMetrics + 1];
  float z[2 * kMaxMetrics];
  float sim_eqr[kMaxSlots + 1];
  ClassCode cls[kMaxSlots + 1];
  std::int16_t sign[kMaxSlots + 1];
  GroupClasses group;
  // This thread's counts of the sample's classes: whole numbers, so their
  // sum over the threads is exact in any order.
  float tally[kMaxSlots + 1][kClasses];
  float group_tally[kGroups][kGroups][kClasses];
};

void clear_tallies(SimTables& w, int nslot) {
  for (int i = 1; i <= nslot; ++i)
    for (float& c : w.tally[i]) c = 0;
  for (auto& row : w.group_tally)
    for (auto& cell : row)
      for (float& c : cell) c = 0;
}

// Where a chunk's simulated values go: the store (slot after slot, in
// thousandths) and, simulation after simulation from the chunk's first,
// each recorded slot's value for the running sums, which are formed in
// simulation order when the chunk is gathered.
struct SimOutputs {
  std::int32_t* store;  // nslot × nsim
  float* values;        // the chunk's simulations × nrecorded
  int first;            // the chunk's first simulation
};

// Simulation n of sample s from its correlated sampling error err[0 …
// nmet - 1] (metric m at (m - 1) * stride) and its bias and E1 ZNORMs z
// (in the order they are used, stride apart).
void simulate_one(const RunContext& ctx, int s, int n, const float* err, const float* z, int stride,
                  SimTables& w, const SimOutputs& out) {
  const SampleTables& t = ctx.sample;
  const SlotTable& slot = ctx.slots;
  const int nmet = ctx.cigband.nmet;
  float* const eqr = w.sim_eqr;
  for (int m = 1; m <= nmet; ++m) {
    const float x = ctx.OBS.v[m][s];
    if (is_missing(x)) {
      eqr[m] = kMissing;
      continue;
    }
    float value = from_error_scale(slot.transformation[m], t.obs_scale[m], err[(m - 1) * stride]);
    if (slot.bias_sd[m] > 0) {
      value = static_cast<float>(
          value + (static_cast<double>(slot.bias[m]) + static_cast<double>(slot.bias_sd[m]) * *z));
      z += stride;
    } else {
      value = static_cast<float>(static_cast<double>(value) + slot.bias[m]);
    }
    double v;
    if (is_metric_eqr(ctx, m)) {
      v = slot.whole_numbers[m] == 1 ? round_half_away(value) : value;
    } else {
      const double e0 = ctx.E0.v[m][s];
      const double e1 = ctx.E1.v[m][s] + static_cast<double>(slot.e1_sd[m]) * *z;
      z += stride;
      v = (value - e0) / (e1 - e0);
    }
    eqr[m] = static_cast<float>(non_negative(v));
  }
  for (int i = nmet + 1; i <= ctx.cigband.nslot; ++i) eqr[i] = kMissing;
  // The sample's observed evaluation has set the statuses and limits.
  calcmmi_values(ctx.cbandlim, ctx.cigband, ctx.plan, eqr, w.sign);

  // Stores and classes every recorded slot.
  const CBANDLIM& band = ctx.cbandlim;
  const std::size_t nsim = static_cast<std::size_t>(ctx.nsim);
  float* const values = out.values + static_cast<std::size_t>(n - out.first) * t.nrecorded;
  for (int k = 0; k < t.nrecorded; ++k) {
    const int i = t.recorded[k];
    const float v = eqr[i];
    const std::int32_t r = thousandths(v);
    out.store[static_cast<std::size_t>(i - 1) * nsim + static_cast<std::size_t>(n - 1)] = r;
    values[k] = v;
    const ClassCode c = class_in_thousandths(r, t.limit_thousandths[i], band.dir[i]);
    w.tally[i][c - 1] += 1;
    w.cls[i] = c;
  }

  mmgroup_listed(ctx.cigband, w.cls, ctx.lists, w.group);
  // Only the cells that can hold a class: the others are 0 in every
  // simulation and count nothing.
  const GroupLists& lists = ctx.lists;
  for (int k = 0; k < lists.nactive; ++k) {
    const int I = lists.active[k] / kGroups, J = lists.active[k] % kGroups;
    const int c = w.group[I][J];
    if (c >= 1 && c <= 5)
      w.group_tally[I][J][c - 1] += 1;
    else if (c <= -1 && c >= -5)
      w.group_tally[I][J][-c - 1] += 1;
  }
}

// The lanes' loops are meant to become vector instructions; a copy built
// for wider vector registers, chosen on the first call where the processor
// has them, gives the same bits (each lane does the plain code's
// operations, and nothing is contracted).
#if defined(__GNUC__)
#define MONDRAKE_LANES_INLINE inline __attribute__((always_inline))
#else
#define MONDRAKE_LANES_INLINE inline
#endif

// The metrics' simulated EQRs of kSimLanes simulations side by side, from
// their correlated errors w.err and their bias and E1 ZNORMs z (value k of
// lane l at k * kSimLanes + l): lane by lane the operations of
// simulate_one, in its order.
MONDRAKE_LANES_INLINE void metric_lanes(const RunContext& ctx, int s, const float* z,
                                        SimTables& w) {
  constexpr int L = kSimLanes;
  const SampleTables& t = ctx.sample;
  const SlotTable& slot = ctx.slots;
  const int nmet = ctx.cigband.nmet;
  for (int m = 1; m <= nmet; ++m) {
    float* const eqr = w.lane_eqr + m * L;
    if (is_missing(ctx.OBS.v[m][s])) {
      for (int l = 0; l < L; ++l) eqr[l] = kMissing;
      continue;
    }
    const float* e = w.err + (m - 1) * L;
    const double scaled = t.obs_scale[m];
    float value[L];
    switch (slot.transformation[m]) {
      case 1:
        for (int l = 0; l < L; ++l) value[l] = from_error_scale(1, scaled, e[l]);
        break;
      case 2:
        for (int l = 0; l < L; ++l) value[l] = from_error_scale(2, scaled, e[l]);
        break;
      case 3:
        for (int l = 0; l < L; ++l) value[l] = from_error_scale(3, scaled, e[l]);
        break;
      case 4:
        for (int l = 0; l < L; ++l) value[l] = from_error_scale(4, scaled, e[l]);
        break;
      default:
        for (int l = 0; l < L; ++l) value[l] = from_error_scale(0, scaled, e[l]);
        break;
    }
    if (slot.bias_sd[m] > 0) {
      const double bias = slot.bias[m], sd = slot.bias_sd[m];
      for (int l = 0; l < L; ++l) value[l] = static_cast<float>(value[l] + (bias + sd * z[l]));
      z += L;
    } else {
      for (int l = 0; l < L; ++l)
        value[l] = static_cast<float>(static_cast<double>(value[l]) + slot.bias[m]);
    }
    if (is_metric_eqr(ctx, m)) {
      if (slot.whole_numbers[m] == 1) {
        for (int l = 0; l < L; ++l)
          eqr[l] = static_cast<float>(non_negative(round_half_away(value[l])));
      } else {
        for (int l = 0; l < L; ++l) eqr[l] = static_cast<float>(non_negative(value[l]));
      }
    } else {
      const double e0 = ctx.E0.v[m][s];
      const double e1 = ctx.E1.v[m][s];
      const double sd = slot.e1_sd[m];
      for (int l = 0; l < L; ++l) {
        const double v = (value[l] - e0) / ((e1 + sd * z[l]) - e0);
        eqr[l] = static_cast<float>(non_negative(v));
      }
      z += L;
    }
  }
  for (int i = nmet + 1; i <= ctx.cigband.nslot; ++i)
    for (int l = 0; l < L; ++l) w.lane_eqr[i * L + l] = kMissing;
}

// Simulations n … n + lanes - 1 of sample s side by side (lanes <=
// kSimLanes; the lanes beyond are worked and dropped), their correlated
// errors already in w.err: the lanes' values, indices and classes, then
// each simulation's groups.
MONDRAKE_LANES_INLINE void simulate_lanes_body(const RunContext& ctx, int s, int n, int lanes,
                                               const float* z, SimTables& w,
                                               const SimOutputs& out) {
  constexpr int L = kSimLanes;
  const SampleTables& t = ctx.sample;
  metric_lanes(ctx, s, z, w);
  calcmmi_lanes(ctx.cbandlim, ctx.cigband, ctx.plan, w.lane_eqr);

  const CBANDLIM& band = ctx.cbandlim;
  const std::size_t nsim = static_cast<std::size_t>(ctx.nsim);
  for (int k = 0; k < t.nrecorded; ++k) {
    const int i = t.recorded[k];
    const float* v = w.lane_eqr + i * L;
    std::int32_t r[L];
    if (!thousandths_lanes(v, r))
      for (int l = 0; l < L; ++l) r[l] = thousandths(v[l]);
    ClassCode c[L];
    for (int l = 0; l < L; ++l)
      c[l] = class_in_thousandths(r[l], t.limit_thousandths[i], band.dir[i]);
    std::int32_t* stored =
        out.store + static_cast<std::size_t>(i - 1) * nsim + static_cast<std::size_t>(n - 1);
    float* values = out.values + static_cast<std::size_t>(n - out.first) * t.nrecorded + k;
    if (lanes == L) {
      for (int l = 0; l < L; ++l) stored[l] = r[l];
    } else {
      for (int l = 0; l < lanes; ++l) stored[l] = r[l];
    }
    for (int l = 0; l < lanes; ++l) {
      values[static_cast<std::size_t>(l) * t.nrecorded] = v[l];
      w.lane_cls[i * L + l] = c[l];
    }
    std::uint64_t* counts = w.slot_counts + k * L;
    for (int l = 0; l < L; ++l) counts[l] += l < lanes ? class_count(c[l]) : 0;
  }

  const GroupLists& lists = ctx.lists;
  mmgroup_lanes(ctx.cigband, w.lane_cls, lists, w.lane_group);
  // Only the cells that can hold a class: the others are 0 in every
  // simulation and count nothing.  A cell's class counts without its sign.
  for (int k = 0; k < lists.nactive; ++k) {
    const int cell = lists.active[k];
    const ClassCode* g = w.lane_group + cell * L;
    std::uint64_t* counts = w.cell_counts + k * L;
    for (int l = 0; l < L; ++l) {
      const int a = g[l] < 0 ? -g[l] : g[l];
      counts[l] +=
          l < lanes && a >= 1 && a <= kClasses ? class_count(static_cast<ClassCode>(a)) : 0;
    }
  }
}

using SimulateLanes = void (*)(const RunContext&, int, int, int, const float*, SimTables&,
                               const SimOutputs&);

void simulate_lanes_plain(const RunContext& ctx, int s, int n, int lanes, const float* z,
                          SimTables& w, const SimOutputs& out) {
  simulate_lanes_body(ctx, s, n, lanes, z, w, out);
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) void simulate_lanes_avx2(const RunContext& ctx, int s, int n,
                                                         int lanes, const float* z, SimTables& w,
                                                         const SimOutputs& out) {
  simulate_lanes_body(ctx, s, n, lanes, z, w, out);
}

__attribute__((target("avx512f,avx512vl,avx512dq"))) void simulate_lanes_avx512(
    const RunContext& ctx, int s, int n, int lanes, const float* z, SimTables& w,
    const SimOutputs& out) {
  simulate_lanes_body(ctx, s, n, lanes, z, w, out);
}

SimulateLanes choose_simulate_lanes() {
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512dq"))
    return simulate_lanes_avx512;
  return __builtin_cpu_supports("avx2") ? simulate_lanes_avx2 : simulate_lanes_plain;
}
#else
SimulateLanes choose_simulate_lanes() { return simulate_lanes_plain; }
#endif

void simulate_lanes(const RunContext& ctx, int s, int n, int lanes, const float* z, SimTables& w,
                    const SimOutputs& out) {
  static const SimulateLanes chosen = choose_simulate_lanes();
  chosen(ctx, s, n, lanes, z, w, out);
}

// The simulations of a chunk, a group of kSimLanes at a time: side by side
// (the group's correlated errors, then its values), or one after another.
void simulate_chunk(const RunContext& ctx, const SimulationChunk& chunk, SimLanes mode,
                    SimTables& w, const SimOutputs& out) {
  constexpr int L = kSimLanes;
  const int nmet = ctx.cigband.nmet;
  const int s = chunk.sample;
  const int values = nmet + extra_draws(ctx, s);
  // The classes of the slots that are not recorded stay as the sample's
  // preparation left them.
  const ClassCode* sample_cls = ctx.cigband.cls;
  const int nslot = ctx.cigband.nslot;
  std::copy(sample_cls, sample_cls + nslot + 1, w.cls);
  for (int i = 0; i <= nslot; ++i)
    for (int l = 0; l < L; ++l) w.lane_cls[i * L + l] = sample_cls[i];
  const SampleTables& t = ctx.sample;
  const GroupLists& lists = ctx.lists;
  std::fill(w.slot_counts, w.slot_counts + t.nrecorded * L, 0);
  std::fill(w.cell_counts, w.cell_counts + lists.nactive * L, 0);
  for (int g = 0; g * L < chunk.count; ++g) {
    const float* group = chunk.deviates + static_cast<std::size_t>(g) * L * values;
    const int lanes = std::min(L, chunk.count - g * L);
    const int n = chunk.first + g * L;
    if (mode == SimLanes::side_by_side) {
      mvnorm_apply_lanes(ctx.mvnorm, nmet, kErrorMeans, group, w.err);
      simulate_lanes(ctx, s, n, lanes, group + nmet * L, w, out);
      continue;
    }
    for (int l = 0; l < lanes; ++l) {
      for (int j = 0; j < nmet; ++j) w.y[j] = group[j * L + l];
      for (int j = nmet; j < values; ++j) w.z[j - nmet] = group[j * L + l];
      mvnorm_apply(ctx.mvnorm, nmet, kErrorMeans, w.y, w.one_err);
      simulate_one(ctx, s, n + l, w.one_err + 1, w.z, 1, w, out);
    }
  }
  // The lanes' counts into the tallies.
  constexpr std::uint64_t field = (std::uint64_t{1} << kCountBits) - 1;
  for (int k = 0; k < t.nrecorded; ++k) {
    float* tally = w.tally[t.recorded[k]];
    for (int l = 0; l < L; ++l)
      for (int c = 0; c < kClasses; ++c)
        tally[c] += static_cast<float>(w.slot_counts[k * L + l] >> (kCountBits * c) & field);
  }
  for (int k = 0; k < lists.nactive; ++k) {
    const int cell = lists.active[k];
    float* tally = w.group_tally[cell / kGroups][cell % kGroups];
    for (int l = 0; l < L; ++l)
      for (int c = 0; c < kClasses; ++c)
        tally[c] += static_cast<float>(w.cell_counts[k * L + l] >> (kCountBits * c) & field);
  }
}

// The threads' counts of the sample's classes, the running sums and the
// last simulation's classes into the sample's tables.
void gather_records(RunContext& ctx, const float* sum, const float* sumsq, const SimTables* tables,
                    int ntables) {
  SampleTables& t = ctx.sample;
  const int nrec = t.nrecorded;
  for (int k = 0; k < nrec; ++k) {
    const int i = t.recorded[k];
    t.sum[i] = sum[k];
    t.sumsq[i] = sumsq[k];
  }
  for (int w = 0; w < ntables; ++w) {
    const SimTables& tw = tables[w];
    for (int i = 1; i <= ctx.cigband.nslot; ++i)
      for (int c = 0; c < kClasses; ++c) t.tally[i][c] += tw.tally[i][c];
    for (int I = 0; I < kGroups; ++I)
      for (int J = 0; J < kGroups; ++J)
        for (int c = 0; c < kClasses; ++c) t.group_tally[I][J][c] += tw.group_tally[I][J][c];
  }
  // The last simulation's classes, as a loop of one thread leaves them.
  for (int k = 0; k < nrec; ++k) {
    const int i = t.recorded[k];
    t.sim_class[i] = class_in_thousandths(ctx.stored(i)[ctx.nsim - 1], t.limit_thousandths[i],
                                          ctx.cbandlim.dir[i]);
  }
}

// The chunks' work for the threads of a run.
class SampleWork final : public ChunkWork {
 public:
  // Room for the values of `slots` chunks of `chunk` simulations.
  SampleWork(RunContext& ctx, int threads, int chunk, int slots)
      : ctx_(ctx),
        tables_(std::make_unique<SimTables[]>(static_cast<std::size_t>(threads))),
        ntables_(threads),
        slot_floats_(static_cast<std::size_t>(chunk) * static_cast<std::size_t>(ctx.cigband.nslot)),
        values_(std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(slots) *
                                                        slot_floats_)) {}

  void simulate(const SimulationChunk& chunk, int worker) override {
    simulate_chunk(ctx_, chunk, mode_, tables_[static_cast<std::size_t>(worker)],
                   {ctx_.store.data(), values(chunk), chunk.first});
  }

  // The running sums take the chunk's simulations in their order, each
  // step rounded to single as one thread's loop rounds it; the recorded
  // slots' sums are independent and go side by side.
  void gather(const SimulationChunk& chunk) override {
    const int nrec = ctx_.sample.nrecorded;
    const float* v = values(chunk);
    for (int n = 0; n < chunk.count; ++n, v += nrec) {
      for (int k = 0; k < nrec; ++k) {
        sum_[k] = static_cast<float>(static_cast<double>(sum_[k]) + v[k]);
        sumsq_[k] =
            static_cast<float>(static_cast<double>(sumsq_[k]) + static_cast<double>(v[k]) * v[k]);
      }
    }
  }
  void set_mode(SimLanes mode) { mode_ = mode; }

  // Before a sample's simulations.
  void clear() {
    for (int w = 0; w < ntables_; ++w)
      clear_tallies(tables_[static_cast<std::size_t>(w)], ctx_.cigband.nslot);
    std::fill(std::begin(sum_), std::end(sum_), 0.0f);
    std::fill(std::begin(sumsq_), std::end(sumsq_), 0.0f);
  }
  // After them.
  void finish_sample() { gather_records(ctx_, sum_, sumsq_, tables_.get(), ntables_); }

 private:
  float* values(const SimulationChunk& chunk) {
    return values_.get() + static_cast<std::size_t>(chunk.slot) * slot_floats_;
  }

  RunContext& ctx_;
  SimLanes mode_ = SimLanes::side_by_side;
  std::unique_ptr<SimTables[]> tables_;
  int ntables_;
  std::size_t slot_floats_;
  std::unique_ptr<float[]> values_;          // slots × chunk × nslot
  float sum_[kMaxSlots], sumsq_[kMaxSlots];  // by recorded slot
};

}  // namespace

void simulate(RunContext& ctx, int s, SimLanes lanes_mode) {
  const int nmet = ctx.cigband.nmet;
  clear_records(ctx.sample, ctx.cigband.nslot);
  prepare_records(ctx, s);
  if (ctx.nsim <= 0) return;
  // The covariances are the run's: factorised at the run's first
  // simulation, the factor serves every later one.
  mvnorm_prepare(ctx.mvnorm, nmet, ctx.COV, s == 1, ctx.console, ctx.log);
  // The chunks one after another on this thread, from the run's generator.
  const int size = 64;
  SampleWork work(ctx, 1, size, 1);
  work.set_mode(lanes_mode);
  work.clear();
  const int extra = extra_draws(ctx, s);
  std::vector<float> deviates(static_cast<std::size_t>(size) *
                              static_cast<std::size_t>(nmet + extra));
  LaneDraws lanes(ctx.rng);
  for (int first = 1; first <= ctx.nsim; first += size) {
    const SimulationChunk chunk{s, first, std::min(size, ctx.nsim - first + 1), deviates.data(), 0};
    SimulationChunks::draw_chunk(lanes, nmet, extra, chunk.count, deviates.data());
    work.simulate(chunk, 0);
    work.gather(chunk);
  }
  ctx.rng = lanes.state();
  work.finish_sample();
}

void run_samples(RunContext& ctx) { run_samples(ctx, threads_wanted()); }

void run_samples(RunContext& ctx, int threads) {
  ctx.log.empty();
  plan_groups(ctx.cbandlim, ctx.cigband, ctx.plan);
  const int nmet = ctx.cigband.nmet;
  const std::size_t n = ctx.nsim > 0 ? static_cast<std::size_t>(ctx.nsim) : 0;
  ctx.store.assign(static_cast<std::size_t>(ctx.cigband.nslot) * n, 0);
  const bool simulated = ctx.nsim > 0 && ctx.nsamp > 0;
  std::vector<int> extra(static_cast<std::size_t>(std::max(ctx.nsamp, 0)) + 1, 0);
  for (int s = 1; s <= ctx.nsamp; ++s) extra[static_cast<std::size_t>(s)] = extra_draws(ctx, s);
  std::unique_ptr<SampleWork> work;
  std::unique_ptr<SimulationChunks> chunks;
  ReportWriter report;
  for (int s = 1; s <= ctx.nsamp; ++s) {
    evaluate_observed(ctx, s);
    clear_records(ctx.sample, ctx.cigband.nslot);
    prepare_records(ctx, s);
    if (simulated) {
      if (s == 1) {
        // The covariances are the run's: factorised before the first
        // simulation (the run stops here when they cannot be), the factor
        // serves every later one.  The threads start after that.
        mvnorm_prepare(ctx.mvnorm, nmet, ctx.COV, true, ctx.console, ctx.log);
        work = std::make_unique<SampleWork>(ctx, threads,
                                            SimulationChunks::chunk_size(ctx.nsim, threads),
                                            SimulationChunks::ring_slots(threads));
        chunks = std::make_unique<SimulationChunks>(ctx.rng, nmet, ctx.nsamp, ctx.nsim, extra,
                                                    threads, *work);
      }
      work->clear();
      chunks->run_sample(s);
      work->finish_sample();
    }
    compute_statistics(ctx);
    report.write_sample_log(ctx, s);
    if (s == 1) report.write_results_headings(ctx);
    report.write_results_row(ctx, s);
  }
  // The generator is the loop's again, in the state after the last draw.
  if (chunks) chunks->finish();
}

}  // namespace mondrake
