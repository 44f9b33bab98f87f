#include "engine/simulation/lane_draws.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace mondrake {
namespace {

constexpr std::int64_t kModulus = 2147483647;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The state t steps into from the start state t * inverse(48271).
std::int32_t state_before(std::int64_t t) {
  constexpr std::int64_t kInverse = 1899818559;  // 48271 * kInverse = 1 mod m
  return static_cast<std::int32_t>(t * kInverse % kModulus);
}

void expect_same_generator(const RandomState& lanes, const RandomState& one) {
  EXPECT_EQ(lanes.state, one.state);
  EXPECT_EQ(lanes.have_reserve, one.have_reserve);
  if (one.have_reserve) {
    EXPECT_EQ(bits(lanes.reserve), bits(one.reserve));
  }
}

// Start states: the unseeded state, the ends of the reduced range, the
// states whose next uniform rounds to 1, the largest products (states near
// the modulus and their neighbours in the stream), and the seeds outside
// 1 … m - 1 that RANDOM first steps into range: 0, negative values, -2^31,
// and the refused seeds' fixed point m.
const std::int32_t kStarts[] = {
    1,
    2,
    48271,
    2147483646,  // m - 1
    2147483645,
    state_before(2147483646),
    state_before(2147483647 - 64),  // the first state whose uniform is 1
    state_before(2147483647 - 65),
    state_before(1),
    1073741824,
    0,
    -1,
    -2147483646,
    std::numeric_limits<std::int32_t>::min(),
    std::numeric_limits<std::int32_t>::max(),  // m: stays there for ever
    -2147483647,                               // -m: steps to m
};

TEST(LaneDraws, UniformsAndStatesEqualOneAtATime) {
  for (std::int32_t start : kStarts) {
    SCOPED_TRACE(start);
    RandomState one;
    SEED(one, start);
    LaneDraws lanes(one);
    expect_same_generator(lanes.state(), one);
    // Several refills, and a stretch where the stream reaches the states
    // near the modulus that the start states above lead into.
    for (int k = 0; k < 5 * LaneDraws::kLanes + 3; ++k) {
      const float expected = RANDOM(one);
      ASSERT_EQ(bits(lanes.uniform()), bits(expected)) << "draw " << k;
      ASSERT_EQ(lanes.state().state, one.state) << "draw " << k;
    }
  }
}

TEST(LaneDraws, LongStreamOfUniforms) {
  for (std::int32_t seed : {1, 12345, -7, 2147483646}) {
    SCOPED_TRACE(seed);
    RandomState one;
    SEED(one, seed);
    LaneDraws lanes(one);
    std::uint32_t differences = 0;
    for (int k = 0; k < 3'000'000; ++k) differences += bits(lanes.uniform()) != bits(RANDOM(one));
    EXPECT_EQ(differences, 0u);
    expect_same_generator(lanes.state(), one);
  }
}

// A call of the draws' pattern: count deviates of one kind.
enum class Kind { znorm, dropped, normal, uniform };
struct Call {
  Kind kind;
  int count;
};

// The same calls one at a time: the deviates in order (the dropped ones
// contribute nothing).
void one_at_a_time(RandomState& r, const Call& c, std::vector<float>& out) {
  for (int k = 0; k < c.count; ++k) {
    switch (c.kind) {
      case Kind::znorm:
        out.push_back(ZNORM(r));
        break;
      case Kind::dropped:
        ZNORM(r);
        break;
      case Kind::normal:
        out.push_back(RANDOM_NORMAL(r));
        break;
      case Kind::uniform:
        out.push_back(RANDOM(r));
        break;
    }
  }
}

void with_lanes(LaneDraws& l, const Call& c, std::vector<float>& out) {
  const std::size_t at = out.size();
  switch (c.kind) {
    case Kind::znorm:
      out.resize(at + static_cast<std::size_t>(c.count));
      l.znorms(out.data() + at, c.count);
      break;
    case Kind::dropped:
      l.dropped_znorms(c.count);
      break;
    case Kind::normal:
      out.resize(at + static_cast<std::size_t>(c.count));
      l.random_normals(out.data() + at, c.count);
      break;
    case Kind::uniform:
      for (int k = 0; k < c.count; ++k) out.push_back(l.uniform());
      break;
  }
}

// Runs the pattern `rounds` times both ways; every deviate and the
// generator after every call must be the same.
void expect_pattern_equal(std::int32_t seed, const std::vector<Call>& pattern, int rounds,
                          bool reserve_first) {
  RandomState one;
  SEED(one, seed);
  if (reserve_first) ZNORM(one);
  LaneDraws lanes(one);
  std::vector<float> a, b;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t c = 0; c < pattern.size(); ++c) {
      a.clear();
      b.clear();
      with_lanes(lanes, pattern[c], a);
      one_at_a_time(one, pattern[c], b);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(bits(a[k]), bits(b[k])) << "round " << round << " call " << c << " value " << k;
      const RandomState l = lanes.state();
      ASSERT_EQ(l.state, one.state) << "round " << round << " call " << c;
      ASSERT_EQ(l.have_reserve, one.have_reserve) << "round " << round << " call " << c;
      if (one.have_reserve) {
        ASSERT_EQ(bits(l.reserve), bits(one.reserve));
      }
    }
  }
}

TEST(LaneDraws, DeviatesEqualOneAtATimeInTheLoopsPatterns) {
  const struct {
    const char* name;
    std::vector<Call> pattern;
    int rounds;
  } cases[] = {
      // A simulation of the sample loop: advancing ZNORMs, the correlated
      // error's RANDOM_NORMALs, the bias and E1 ZNORMs.  An odd number of
      // metrics leaves a reserve across the RANDOM_NORMALs.
      {"even metrics", {{Kind::dropped, 50}, {Kind::normal, 50}, {Kind::znorm, 37}}, 400},
      {"odd metrics", {{Kind::dropped, 25}, {Kind::normal, 25}, {Kind::znorm, 30}}, 400},
      {"odd extra", {{Kind::dropped, 4}, {Kind::normal, 4}, {Kind::znorm, 3}}, 3000},
      {"no extra", {{Kind::dropped, 7}, {Kind::normal, 7}, {Kind::znorm, 0}}, 3000},
      {"largest", {{Kind::dropped, 200}, {Kind::normal, 200}, {Kind::znorm, 400}}, 40},
      // Single calls of each kind in turn, uniforms in between.
      {"ones",
       {{Kind::znorm, 1},
        {Kind::normal, 1},
        {Kind::dropped, 1},
        {Kind::uniform, 1},
        {Kind::znorm, 1},
        {Kind::dropped, 2},
        {Kind::znorm, 2},
        {Kind::dropped, 3}},
       5000},
  };
  for (const auto& c : cases) {
    for (std::int32_t seed : {1, 12345, -7, 0, 2147483646, state_before(2147483646)}) {
      for (bool reserve : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << c.name << ", seed " << seed << (reserve ? ", with a reserve" : ""));
        expect_pattern_equal(seed, c.pattern, c.rounds, reserve);
      }
    }
  }
}

TEST(LaneDraws, AttemptsAcrossARefill) {
  // 0 … 3 uniforms left before the next refill: a chunk of fewer attempts,
  // or an attempt whose two uniforms straddle the refill.
  for (const Kind kind : {Kind::znorm, Kind::dropped, Kind::normal}) {
    for (int left = 0; left <= 3; ++left) {
      for (int count : {1, 2, 5, 64}) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", " << left
                                        << " left, " << count << " deviates");
        const std::vector<Call> pattern = {{Kind::uniform, LaneDraws::kLanes - left},
                                           {kind, count}};
        expect_pattern_equal(12345, pattern, 1, false);
        expect_pattern_equal(12345, pattern, 1, true);
      }
    }
  }
}

TEST(LaneDraws, NothingDrawnLeavesTheGeneratorAlone) {
  RandomState one;
  SEED(one, 99);
  ZNORM(one);
  LaneDraws lanes(one);
  lanes.znorms(nullptr, 0);
  lanes.dropped_znorms(0);
  lanes.random_normals(nullptr, 0);
  expect_same_generator(lanes.state(), one);
}

TEST(LaneDraws, DroppedZnormTakesTheReserveWithoutDrawing) {
  RandomState one;
  SEED(one, 12345);
  ZNORM(one);
  LaneDraws lanes(one);
  lanes.dropped_znorms(1);
  EXPECT_EQ(lanes.state().state, one.state);
  EXPECT_FALSE(lanes.state().have_reserve);
}

}  // namespace
}  // namespace mondrake
