// A run context built by hand for the tests of the sample loop and the
// statistics: metrics and index rows added slot by slot, their values per
// sample, uncorrelated sampling errors unless a test sets COV itself.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/aggregation/aggregation.h"
#include "engine/model/run_context.h"

namespace mondrake::testing {

using Limits = std::array<float, 4>;
// lim[3] is below lim[0] here, so add gives slots using these limits a dir of -1.
inline constexpr Limits kFalling = {0.8f, 0.6f, 0.4f, 0.2f};

struct MetricSpec {
  float sampling_sd = 0.0f;
  std::int16_t given_as_eqr = 0;
  std::int16_t whole_numbers = 0;
  std::int16_t transformation = 0;
  float bias = 0.0f;
  float bias_sd = 0.0f;
  float e1_sd = 0.0f;
  Limits lim = kFalling;
  int mgp1 = 0, mgp2 = 0;
  float wt1 = 1.0f, wt2 = 1.0f;
};

struct TestRun {
  // Owned through unique_ptr, so a TestRun can be moved but not copied.
  std::unique_ptr<RunContext> ctx = std::make_unique<RunContext>();

  explicit TestRun(int nsim, int nsamp = 1, std::int32_t seed = 20240611) {
    RunContext& c = *ctx;
    // The console is replaced by a default TextOut, so output is collected instead of printed.
    c.console = TextOut();  // collect instead of printing
    c.nsim = nsim;
    c.nsamp = nsamp;
    SEED(c.rng, seed);
    // Every row weight starts at 1.
    for (float& w : c.cigband.rowwt) w = 1.0f;
    // Samples are numbered from 1, so sample 2 is named "Site 2".
    for (int s = 1; s <= nsamp; ++s) c.sampname[s].assign("Site " + std::to_string(s));
  }

  // Values per sample, samples from 1; -9 is missing.
  int metric(const std::string& name, const MetricSpec& m, const std::vector<float>& obs,
             const std::vector<float>& e0 = {}, const std::vector<float>& e1 = {}) {
    const int s = add(name, kUseMetric, m);
    ++ctx->cigband.nmet;
    for (int k = 1; k <= ctx->nsamp; ++k) {
      // obs needs at least nsamp entries, because sample k reads element k-1. An empty e0 or e1
      // fills every sample with kMissing.
      ctx->OBS.v[s][k] = obs[static_cast<std::size_t>(k - 1)];
      ctx->E0.v[s][k] = e0.empty() ? kMissing : e0[static_cast<std::size_t>(k - 1)];
      ctx->E1.v[s][k] = e1.empty() ? kMissing : e1[static_cast<std::size_t>(k - 1)];
    }
    // The slot's own COV cell gets the variance, so a sampling_sd of 0.5 stores 0.25. The
    // off-diagonal cells are left alone unless a test sets them.
    ctx->COV[packed(s, s)] = m.sampling_sd * m.sampling_sd;
    return s;
  }

  int index(const std::string& name, int mgp1, int mgp2, Limits lim = kFalling) {
    MetricSpec m;
    m.lim = lim;
    m.mgp1 = mgp1;
    m.mgp2 = mgp2;
    const int s = add(name, kUseIndex, m);
    ++ctx->cigband.nmmi;
    for (int k = 1; k <= ctx->nsamp; ++k) {
      // Index rows carry no values of their own; every sample is kMissing.
      ctx->OBS.v[s][k] = ctx->E0.v[s][k] = ctx->E1.v[s][k] = kMissing;
    }
    return s;
  }

  void rule(int i, int j, std::int16_t r) { ctx->cigband.rule[i][j] = r; }

  // What the sample loop does before its first sample.
  void prepare() {
    plan_groups(ctx->cbandlim, ctx->cigband, ctx->plan);
    // A negative nsim is treated as 0, which leaves store empty.
    const std::size_t n = ctx->nsim > 0 ? static_cast<std::size_t>(ctx->nsim) : 0;
    // store holds nsim values per slot and reads nslot at this point, so prepare must follow every
    // metric and index call.
    ctx->store.assign(static_cast<std::size_t>(ctx->cigband.nslot) * n, 0);
  }

  std::vector<std::int32_t> stored(int slot) {
    const std::int32_t* p = ctx->stored(slot);
    // Copies the nsim values that stored gives for the slot.
    return {p, p + ctx->nsim};
  }

 private:
  int add(const std::string& name, std::int16_t use, const MetricSpec& m) {
    RunContext& c = *ctx;
    // Slot numbers start at 1: the first add returns 1 and the second returns 2.
    const int s = ++c.cigband.nslot;
    c.slots.name[s].assign(name);
    c.cbandlim.use[s] = use;
    for (int k = 0; k < 4; ++k) c.cbandlim.lim[s][k] = m.lim[static_cast<std::size_t>(k)];
    // Limits that rise from lim[0] to lim[3] give dir 1; equal or falling ones give -1.
    c.cbandlim.dir[s] = m.lim[3] > m.lim[0] ? 1 : -1;
    c.cigband.mgp[s][0] = static_cast<std::int16_t>(m.mgp1);
    c.cigband.mgp[s][1] = static_cast<std::int16_t>(m.mgp2);
    c.cigband.wt[s][0] = m.wt1;
    c.cigband.wt[s][1] = m.wt2;
    c.slots.given_as_eqr[s] = m.given_as_eqr;
    c.slots.whole_numbers[s] = m.whole_numbers;
    c.slots.sampling_sd[s] = m.sampling_sd;
    c.slots.transformation[s] = m.transformation;
    c.slots.bias[s] = m.bias;
    c.slots.bias_sd[s] = m.bias_sd;
    c.slots.e1_sd[s] = m.e1_sd;
    return s;
  }
};

}  // namespace mondrake::testing
