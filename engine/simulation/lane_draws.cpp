#include "engine/simulation/lane_draws.h"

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

void LaneDraws::znorms(float* out, int count) {
  // The reserve in locals, which the stores to out cannot touch.
  bool have = have_reserve_;
  float reserve = reserve_;
  auto next = [this] { return uniform(); };
  for (int k = 0; k < count; ++k) out[k] = znorm_with(have, reserve, next);
  have_reserve_ = have;
  reserve_ = reserve;
}

void LaneDraws::dropped_znorms(int count) {
  if (count <= 0) return;
  if (have_reserve_) {
    have_reserve_ = false;
    --count;
  }
  auto next = [this] { return uniform(); };
  // A pair whose two deviates are both dropped: only its acceptance counts.
  float w1, w2;
  for (; count >= 2; count -= 2) polar_pair(next, w1, w2);
  // The last call's pair leaves its first deviate in reserve for whoever
  // draws next.
  if (count == 1) znorm_with(have_reserve_, reserve_, next);
}

void LaneDraws::random_normals(float* out, int count) {
  auto next = [this] { return uniform(); };
  for (int k = 0; k < count; ++k) out[k] = random_normal_with(next);
}

}  // namespace mondrake
