#include "engine/simulation/random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace mondrake {
namespace {

constexpr std::int64_t kModulus = 2147483647;

// (48271 * s) mod (2^31 - 1) in 64 bits, with a zero state acting as -1.
std::int64_t reference_next(std::int64_t s) {
  if (s == 0) s = -1;
  std::int64_t t = (48271 * s) % kModulus;
  if (t <= 0) t += kModulus;
  return t;
}

// A seed whose first state is t: t times the inverse of 48271.
std::int32_t seed_for_first_state(std::int64_t t) {
  constexpr std::int64_t kInverse = 1899818559;  // 48271 * kInverse = 1 mod m
  return static_cast<std::int32_t>(t * kInverse % kModulus);
}

float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

struct FirstDraw {
  std::int32_t seed;
  std::int32_t state;
  float deviate;
};

TEST(Random, FirstStateAndDeviateForSeed) {
  const FirstDraw cases[] = {
      {1, 48271, from_bits(0x37bc8f00)},               // 2.2477936e-5
      {0, 2147483647 - 48271, from_bits(0x3f7ffe87)},  // 0.99997753
      {-5, 48271 * -5 + 2147483647, from_bits(0x3f7ff8a2)},
      {2147483646, 2147483647 - 48271, from_bits(0x3f7ffe87)},  // acts as -1
      {std::numeric_limits<std::int32_t>::min(), 2147483647 - 48271,
       from_bits(0x3f7ffe87)},  // -2^31 is -1 modulo 2^31 - 1
  };
  for (const FirstDraw& c : cases) {
    SCOPED_TRACE(c.seed);
    RandomState r;
    SEED(r, c.seed);
    EXPECT_EQ(RANDOM(r), c.deviate);
    EXPECT_EQ(r.state, c.state);
  }
}

TEST(Random, UnseededStartsFromOne) {
  RandomState r;
  EXPECT_EQ(RANDOM(r), 48271 * 0x1p-31f);
  EXPECT_EQ(RANDOM(r), static_cast<float>(182605794) * 0x1p-31f);
  EXPECT_EQ(r.state, 182605794);  // 48271^2 mod (2^31 - 1)
}

TEST(Random, MatchesWideArithmeticOverTheSeedRange) {
  // Seeds spread over the whole 32-bit range, both signs, plus the ends
  // around the modulus where Schrage's terms are largest.
  std::int64_t seeds[] = {-2147483646, -2147483645, -44488, -44487, -1,         1,
                          2,           44487,       44488,  44489,  2147483645, 2147483646};
  for (std::int64_t s : seeds) {
    RandomState r;
    SEED(r, static_cast<std::int32_t>(s));
    std::int64_t expected = s;
    for (int k = 0; k < 5; ++k) {
      expected = reference_next(expected);
      const float u = RANDOM(r);
      ASSERT_EQ(r.state, expected) << "seed " << s << " step " << k;
      ASSERT_GT(u, 0.0f);
      ASSERT_LE(u, 1.0f);
    }
  }
  for (std::int64_t s = -2147483646; s < 2147483647; s += 65521 * 7) {
    RandomState r;
    SEED(r, static_cast<std::int32_t>(s));
    RANDOM(r);
    ASSERT_EQ(r.state, reference_next(s)) << "seed " << s;
  }
}

TEST(Random, StatesNearTheModulusGiveExactlyOne) {
  for (std::int64_t t = 2147483648 - 65; t <= 2147483646; ++t) {
    RandomState r;
    SEED(r, seed_for_first_state(t));
    const float u = RANDOM(r);
    ASSERT_EQ(r.state, t);
    if (t >= 2147483648 - 64) {
      EXPECT_EQ(u, 1.0f) << t;
    } else {
      EXPECT_LT(u, 1.0f) << t;
    }
  }
}

TEST(Znorm, PolarPairAcceptance) {
  const struct {
    float s;
    bool usable;
  } cases[] = {
      {0.0f, false},  // infinite scale factor
      {1.0f, false},
      {1.5f, false},
      {std::nextafter(1.0f, 0.0f), true},
      {std::numeric_limits<float>::denorm_min(), true},
      {0.5f, true},
      {std::numeric_limits<float>::quiet_NaN(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(polar_pair_usable(c.s), c.usable) << c.s;
}

TEST(Znorm, PairComesSecondUniformFirst) {
  // Seed 12345: the first pair lies inside the unit circle.
  RandomState r;
  SEED(r, 12345);
  RandomState uniforms = r;
  const float u1 = RANDOM(uniforms);
  const float u2 = RANDOM(uniforms);

  const float first = ZNORM(r);
  EXPECT_EQ(r.state, uniforms.state);  // two uniforms so far
  const float second = ZNORM(r);
  EXPECT_EQ(r.state, uniforms.state);  // the reserve costs none
  EXPECT_FALSE(r.have_reserve);

  EXPECT_EQ(first, from_bits(0x3f7630a1));   // 0.96167952, from u2
  EXPECT_EQ(second, from_bits(0xbf72d595));  // -0.94857150, from u1
  // The signs follow the uniforms: below 0.5 gives a negative deviate.
  EXPECT_EQ(first > 0, u2 > 0.5f);
  EXPECT_EQ(second > 0, u1 > 0.5f);
}

TEST(Znorm, KnownPairs) {
  const struct {
    std::int32_t seed;
    float first, second;
    std::int32_t uniforms;  // used by the two calls
  } cases[] = {
      {1, from_bits(0x3f642e37), from_bits(0x3e6c3890), 4},  // first pair rejected
      {12345, from_bits(0x3f7630a1), from_bits(0xbf72d595), 2},
      {-7, from_bits(0x3f2a929f), from_bits(0x3f3f8b97), 4},
      // s rounded once from the exact sum, not from rounded squares
      {53, from_bits(0x3aa92841), from_bits(0xbdc431c1), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    RandomState r, count;
    SEED(r, c.seed);
    SEED(count, c.seed);
    for (int k = 0; k < c.uniforms; ++k) RANDOM(count);
    EXPECT_EQ(ZNORM(r), c.first);
    EXPECT_EQ(ZNORM(r), c.second);
    EXPECT_EQ(r.state, count.state);
  }
}

TEST(Znorm, RejectsPairOutsideTheCircle) {
  // The first uniform is exactly 1, so w1 = 1 and s >= 1: that pair is
  // thrown away and the next one used.
  RandomState r;
  SEED(r, seed_for_first_state(2147483646));
  RandomState after_pair = r;
  EXPECT_EQ(RANDOM(after_pair), 1.0f);
  RANDOM(after_pair);

  RandomState expected = after_pair;
  const float a = ZNORM(r);
  const float b = ZNORM(r);
  EXPECT_EQ(a, ZNORM(expected));
  EXPECT_EQ(b, ZNORM(expected));
  EXPECT_EQ(r.state, expected.state);
}

TEST(Znorm, ReserveSurvivesSeeding) {
  RandomState r;
  SEED(r, 12345);
  ZNORM(r);
  SEED(r, 99);
  EXPECT_EQ(ZNORM(r), from_bits(0xbf72d595));
  EXPECT_EQ(r.state, 99);  // the reserve drew nothing
}

TEST(RandomNormal, KnownDeviates) {
  const struct {
    std::int32_t seed;
    float deviates[3];
    std::int32_t uniforms;
  } cases[] = {
      {1, {from_bits(0x3f8f0158), from_bits(0xbeadf738), from_bits(0x3fcb65db)}, 10},
      {12345, {from_bits(0x3fb28540), from_bits(0x3f8ad3dc), from_bits(0x3f6a1f06)}, 6},
      {-7, {from_bits(0x3f0fbca9), from_bits(0x3fa88dca), from_bits(0xbf9ef6b8)}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    RandomState r, count;
    SEED(r, c.seed);
    SEED(count, c.seed);
    for (float d : c.deviates) EXPECT_EQ(RANDOM_NORMAL(r), d);
    for (int k = 0; k < c.uniforms; ++k) RANDOM(count);
    EXPECT_EQ(r.state, count.state);
    EXPECT_FALSE(r.have_reserve);
  }
}

TEST(RandomNormal, UniformOfOneIsRejected) {
  // u = 1 puts the point in the band where the log test decides, and with
  // log(u) = 0 that test fails: the attempt is thrown away.
  RandomState r;
  SEED(r, seed_for_first_state(2147483646));
  RandomState next = r;
  EXPECT_EQ(RANDOM(next), 1.0f);
  RANDOM(next);
  EXPECT_EQ(RANDOM_NORMAL(r), RANDOM_NORMAL(next));
  EXPECT_EQ(r.state, next.state);
  EXPECT_EQ(RANDOM_NORMAL(r), RANDOM_NORMAL(next));
}

TEST(RandomNormal, LeavesTheZnormReserveAlone) {
  RandomState r;
  SEED(r, 12345);
  ZNORM(r);
  RANDOM_NORMAL(r);
  EXPECT_TRUE(r.have_reserve);
  EXPECT_EQ(ZNORM(r), from_bits(0xbf72d595));
}

}  // namespace
}  // namespace mondrake
