#include "engine/simulation/lane_draws.h"

#include <algorithm>
#include <array>

namespace mondrake {

namespace {

constexpr std::uint64_t kModulus = static_cast<std::uint64_t>(kGeneratorModulus);

// a^(k + 1) mod m for the lane k: the step from a state to the one k + 1
// draws later.
constexpr std::array<std::uint32_t, LaneDraws::kLanes> kJump = [] {
  std::array<std::uint32_t, LaneDraws::kLanes> jump{};
  std::uint64_t p = 1;
  for (std::uint32_t& j : jump) {
    p = p * static_cast<std::uint64_t>(kGeneratorMultiplier) % kModulus;
    j = static_cast<std::uint32_t>(p);
  }
  return jump;
}();
static_assert(kJump[0] == 48271 && kJump[1] == 182605794);

// A state the lanes can step from: 1 … m - 1.  RANDOM also accepts 0 and
// negative states (from a seed) and steps from them to one of these; the
// state m (the refused seeds' fixed point) stays where it is.
bool reduced(std::int32_t s) { return s >= 1 && s < kGeneratorModulus; }

// states[k] = jump[k] * x mod m and its uniform, k = 0 … count - 1, for x in
// 1 … m - 1.  The product has at most 62 bits; as 2^31 = 1 mod m, its high
// part folds onto its low 31 bits, which leaves r in 1 … 2m - 1 and never m
// (nor 0: m is prime and neither factor is a multiple of it).  Folding r
// once more takes m off exactly when r > m, without a comparison, so the
// result is exactly the state Schrage's steps reach, and the uniform is
// rounded from it exactly as RANDOM rounds it.  Plain loops of independent
// lanes, which the compiler turns into vector instructions.
void step_lanes(std::uint32_t x, const std::uint32_t* jump, int count, std::int32_t* states,
                float* uniforms) {
  for (int k = 0; k < count; ++k) {
    const std::uint64_t p = std::uint64_t{jump[k]} * x;
    const std::uint64_t r = (p & kModulus) + (p >> 31);
    states[k] = static_cast<std::int32_t>((r & kModulus) + (r >> 31));
  }
  for (int k = 0; k < count; ++k) uniforms[k] = static_cast<float>(states[k]) * 0x1p-31f;
}

}  // namespace

void LaneDraws::refill() {
  std::int32_t x = states_[kLanes - 1];
  int k = 0;
  // A state outside 1 … m - 1 only comes straight from a seed (or is the
  // fixed point m): take it one step at a time until it is reduced.
  while (k < kLanes && !reduced(x)) {
    RandomState r;
    r.state = x;
    uniforms_[k] = RANDOM(r);
    states_[k] = x = r.state;
    ++k;
  }
  if (k == 0)
    step_lanes(static_cast<std::uint32_t>(x), kJump.data(), kLanes, states_, uniforms_);
  else if (k < kLanes)
    step_lanes(static_cast<std::uint32_t>(x), kJump.data(), kLanes - k, states_ + k, uniforms_ + k);
  pos_ = 0;
}

namespace {

constexpr int kChunk = LaneDraws::kChunk;

// The attempts the usable ones of a chunk came from: first[k] is the
// attempt of the k-th usable one.  Returns how many there are.  No branch
// on the attempts' outcome, which is a coin toss the processor cannot
// predict.
int usable_attempts(const unsigned char* usable, int attempts, unsigned char* first) {
  int k = 0;
  for (int i = 0; i < attempts; ++i) {
    first[k] = static_cast<unsigned char>(i);
    k += usable[i];
  }
  return k;
}

}  // namespace

// Each chunk: the attempts that start at the next uniform, tested side by
// side; then the usable ones in order until enough.  The one-at-a-time draws
// stop after the attempt that gives the last deviate wanted, so that is
// where the uniforms taken end; when the chunk gives too few, all of its
// attempts are taken and the draws go on in the next.  An attempt whose two
// uniforms straddle a refill is drawn one at a time.
int LaneDraws::chunk_attempts() {
  if (pos_ == kLanes) refill();
  return std::min(kChunk, (kLanes - pos_) / 2);
}

void LaneDraws::first_and_second(float* __restrict first, float* __restrict second) const {
  const float* u = uniforms_ + pos_;
  for (int i = 0; i < kChunk; ++i) {
    first[i] = u[2 * i];
    second[i] = u[2 * i + 1];
  }
}

void LaneDraws::polar_chunk(float* __restrict w1, float* __restrict w2, float* __restrict s,
                            unsigned char* __restrict usable) const {
  alignas(64) float u1[kChunk], u2[kChunk];
  first_and_second(u1, u2);
  for (int i = 0; i < kChunk; ++i) {
    w1[i] = polar_w(u1[i]);
    w2[i] = polar_w(u2[i]);
    s[i] = polar_s(w1[i], w2[i]);
    usable[i] = polar_pair_usable(s[i]);
  }
}

void LaneDraws::znorms(float* out, int count) {
  auto next = [this] { return uniform(); };
  while (count > 0) {
    // The reserve first: at the start, or after a pair drawn one at a time.
    if (have_reserve_) {
      have_reserve_ = false;
      *out++ = reserve_;
      --count;
      continue;
    }
    const int attempts = chunk_attempts();
    if (attempts == 0) {
      *out++ = znorm_with(have_reserve_, reserve_, next);
      --count;
      continue;
    }
    alignas(64) float w1[kChunk], w2[kChunk], s[kChunk];
    alignas(64) unsigned char usable[kChunk], first[kChunk];
    polar_chunk(w1, w2, s, usable);
    const int found = usable_attempts(usable, attempts, first);
    const int pairs = std::min(found, (count + 1) / 2);
    for (int k = 0; k < pairs; ++k) {
      const int i = first[k];
      const double f = polar_scale(s[i]);
      // The call that draws the pair returns the second deviate; the first
      // is the reserve, which the next call returns.
      out[2 * k] = static_cast<float>(f * w2[i]);
      if (2 * k + 1 < count) {
        out[2 * k + 1] = static_cast<float>(f * w1[i]);
      } else {
        reserve_ = static_cast<float>(f * w1[i]);
        have_reserve_ = true;
      }
    }
    const int drawn = std::min(count, 2 * pairs);
    out += drawn;
    count -= drawn;
    pos_ += 2 * (count > 0 ? attempts : first[pairs - 1] + 1);
  }
}

void LaneDraws::dropped_znorms(int count) {
  if (count > 0 && have_reserve_) {
    have_reserve_ = false;
    --count;
  }
  auto next = [this] { return uniform(); };
  // A pair both of whose deviates are dropped: only its acceptance counts.
  // The last call of an odd count leaves its pair's first deviate in
  // reserve for whoever draws next.
  int pairs_left = count / 2;
  while (pairs_left > 0) {
    const int attempts = chunk_attempts();
    if (attempts == 0) {
      float w1, w2;
      polar_pair(next, w1, w2);
      --pairs_left;
      continue;
    }
    alignas(64) float w1[kChunk], w2[kChunk], s[kChunk];
    alignas(64) unsigned char usable[kChunk], first[kChunk];
    polar_chunk(w1, w2, s, usable);
    const int found = usable_attempts(usable, attempts, first);
    const int pairs = std::min(found, pairs_left);
    pairs_left -= pairs;
    pos_ += 2 * (pairs_left > 0 ? attempts : first[pairs - 1] + 1);
  }
  if (count % 2 == 1) znorm_with(have_reserve_, reserve_, next);
}

void LaneDraws::random_normals(float* out, int count) {
  auto next = [this] { return uniform(); };
  while (count > 0) {
    const int attempts = chunk_attempts();
    if (attempts == 0) {
      *out++ = random_normal_with(next);
      --count;
      continue;
    }
    alignas(64) float u[kChunk], v[kChunk], deviate[kChunk];
    alignas(64) double q[kChunk];
    alignas(64) unsigned char inner[kChunk], between[kChunk], usable[kChunk], first[kChunk];
    first_and_second(u, v);
    for (int i = 0; i < kChunk; ++i) {
      v[i] = Leva::v(v[i]);
      q[i] = Leva::q(u[i], v[i]);
      deviate[i] = Leva::deviate(u[i], v[i]);
    }
    // Bitwise, not a chain of tests: no branch in the chunk.
    for (int i = 0; i < kChunk; ++i) {
      const bool in = q[i]<Leva::kR1, out_of = q[i]> Leva::kR2;
      inner[i] = in;
      between[i] = static_cast<unsigned char>(!in) & static_cast<unsigned char>(!out_of);
    }
    // The points between the bounds (about one in a hundred) take the
    // exact test, one at a time.
    for (int i = 0; i < attempts; ++i) {
      usable[i] = inner[i];
      if (between[i]) usable[i] = Leva::exact_test(u[i], v[i]);
    }
    const int found = usable_attempts(usable, attempts, first);
    const int taken = std::min(found, count);
    for (int k = 0; k < taken; ++k) out[k] = deviate[first[k]];
    out += taken;
    count -= taken;
    pos_ += 2 * (count > 0 ? attempts : first[taken - 1] + 1);
  }
}

}  // namespace mondrake
