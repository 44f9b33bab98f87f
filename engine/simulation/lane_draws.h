// The run's draws with the generator's states computed many at a time.
//
// The uniform generator is multiplicative: state(n + k) = a^k * state(n)
// mod m.  So from one state the next kLanes states are kLanes independent
// products by fixed multipliers (a, a^2, … a^kLanes, mod m), which the
// processor forms side by side in vector lanes instead of one after the
// other, each waiting for the last.  They are exactly the states RANDOM
// steps through, and each uniform is rounded exactly as RANDOM rounds it.
//
// The normal deviates then take those uniforms in order, through the same
// attempt code as ZNORM and RANDOM_NORMAL (random.h): the same acceptance
// tests in the same order and the same rounding points.  So every deviate,
// the reserve and the final state are the ones the one-at-a-time draws give,
// for every starting state, whatever the calls' pattern.  Uniforms computed
// ahead and not taken are simply not counted: state() is the state after the
// last uniform taken.
//
// A LaneDraws holds a few kilobytes and allocates nothing; it is meant to
// live on the stack of whoever owns the generator for a while (the producer
// of the deviate stream, the loop drawing a sample's deviates itself).
#pragma once

#include <cstdint>

#include "engine/simulation/random.h"

namespace mondrake {

class LaneDraws {
 public:
  static constexpr int kLanes = 512;
  // Attempts of the normal methods tested side by side.
  static constexpr int kChunk = 32;

  // Draws on from r: its state and ZNORM's reserve.
  explicit LaneDraws(const RandomState& r) : have_reserve_(r.have_reserve), reserve_(r.reserve) {
    states_[kLanes - 1] = r.state;
    for (int k = kLanes; k < kLanes + 2 * kChunk; ++k) uniforms_[k] = 0.5f;
  }

  // The generator as the same draws one at a time would have left it.
  RandomState state() const {
    RandomState r;
    r.state = states_[pos_ - 1];
    r.have_reserve = have_reserve_;
    r.reserve = reserve_;
    return r;
  }

  // The next RANDOM.
  float uniform() {
    if (pos_ == kLanes) refill();
    return uniforms_[pos_++];
  }

  // count ZNORMs into out[0 … count - 1].
  void znorms(float* out, int count);
  // count ZNORMs whose values nobody reads: the generator and the reserve
  // end as after the calls, but a pair both of whose deviates are dropped
  // is only tested, never scaled (no logarithm).
  void dropped_znorms(int count);
  // count RANDOM_NORMALs into out[0 … count - 1].
  void random_normals(float* out, int count);

 private:
  // The next kLanes uniforms after the last one computed.
  void refill();
  // The attempts of the normal methods a chunk can take from the uniforms
  // computed, refilling first when all are taken: 0 when one uniform is
  // left (an attempt that straddles the refill).
  int chunk_attempts();
  // The first and the second uniform of each of a chunk's attempts.
  void first_and_second(float* first, float* second) const;
  // The polar method's chunk of attempts from the next uniform.
  void polar_chunk(float* w1, float* w2, float* s, unsigned char* usable) const;

  // The uniforms, and after them a padding: a chunk tests kChunk attempts
  // from wherever it starts, and those beyond the uniforms computed read
  // the padding and are never taken.
  alignas(64) float uniforms_[kLanes + 2 * kChunk];
  alignas(64) std::int32_t states_[kLanes];
  // The next uniform to take.  Outside uniform() at least one has been
  // taken, so states_[pos_ - 1] is the generator's state: at the start
  // pos_ is kLanes and states_[kLanes - 1] the starting state, and a refill
  // is always followed by a take.
  int pos_ = kLanes;
  bool have_reserve_;
  float reserve_;
};

}  // namespace mondrake
