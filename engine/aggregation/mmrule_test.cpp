#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/aggregation/aggregation.h"

namespace mondrake {
namespace {

struct RuleCase {
  std::int16_t rule;
  std::vector<ClassCode> classes;
  std::vector<float> weights;  // empty: all 1
  ClassCode expected;
};

std::string describe(const RuleCase& c) {
  std::string s = "rule " + std::to_string(c.rule) + " classes";
  for (ClassCode x : c.classes) s += " " + std::to_string(x);
  if (!c.weights.empty()) {
    s += " weights";
    for (float w : c.weights) s += " " + std::to_string(w);
  }
  return s;
}

const std::vector<RuleCase>& rule_cases() {
  static const std::vector<RuleCase> cases = {
      // Worst case, and the rule types that act as worst case.
      {1, {3, 1}, {}, 3},
      {0, {3, 1}, {}, 3},
      {7, {3, 1}, {}, 3},
      {6, {3, 1}, {}, 3},
      {-2, {3, 1}, {}, 3},
      {1, {2, -3}, {}, -3},
      {1, {-2, 3}, {}, -3},
      // A missing member flags the result.
      {1, {2, -9, 4}, {}, -4},
      // Weighted mean: a tie goes to the better class under 2, the worse
      // under 3.
      {2, {2, 3}, {}, 2},
      {3, {2, 3}, {}, 3},
      {2, {1, 5}, {1, 3}, 4},
      {3, {1, 5}, {1, 3}, 4},
      {2, {2, -9, 5}, {1, 1, 3}, -4},
      {3, {2, -9, 5}, {1, 1, 3}, -4},
      // The mean is held as a single before the shift: 2.51 is 2.50999999,
      // which stays below the step of rule type 2.
      {2, {2, 3}, {49, 51}, 2},
      {3, {2, 3}, {49, 51}, 3},
      {2, {2, 3}, {48, 52}, 3},  // 2.52
      {3, {2, 3}, {52, 48}, 2},  // 2.48
      {3, {2, 3}, {51, 49}, 3},  // 2.49
      // Weights that sum to zero or less leave no mean.
      {2, {2, 3}, {0, 0}, -9},
      {3, {2, 4}, {1, -1}, -9},
      {2, {2, 4, -9}, {0, 0, 1}, -9},
      {3, {2, 4}, {0, 1}, 4},  // a zero weight alone is simply left out
      // A single valid entry forms no mean, so its weight does not matter.
      {2, {4}, {0}, 4},
      {3, {-9, 2}, {1, 0}, -2},
      // Median: the better of the two middle classes for an even count.
      {4, {1, 2, 2, 5}, {}, 2},
      {5, {1, 2, 2, 5}, {}, 2},
      {4, {1, 5}, {}, 1},
      {5, {1, 5}, {}, 1},
      {4, {4, 2, 3}, {}, 3},
      {5, {4, 2, 3}, {}, 3},
      {4, {5, -9, 4, 1, 3}, {}, -3},
      {4, {5, 5, 1}, {9, 9, 9}, 5},  // weights play no part
      // Missing entries only, or none at all.
      {1, {-9, 3}, {}, -3},
      {2, {-9, 3}, {}, -3},
      {3, {-9, 3}, {}, -3},
      {4, {-9, 3}, {}, -3},
      {5, {-9, 3}, {}, -3},
      {6, {-9, 3}, {}, -3},
      {1, {-9, -9}, {}, -9},
      {2, {-9, -9}, {}, -9},
      {4, {-9, -9}, {}, -9},
      {1, {}, {}, -9},
      {3, {}, {}, -9},
      // One valid entry, whatever the rule type.
      {3, {4}, {}, 4},
      {1, {-2}, {}, -2},
      {2, {-2}, {}, -2},
      {4, {5}, {}, 5},
  };
  return cases;
}

TEST(Mmrule, TableOfCombinations) {
  for (const RuleCase& c : rule_cases()) {
    std::vector<float> w = c.weights;
    if (w.empty()) w.assign(c.classes.size(), 1.0f);
    const std::vector<ClassCode> before = c.classes;
    const std::vector<float> wbefore = w;
    ClassCode result = 99;
    MMRULE(c.rule, result, static_cast<std::int16_t>(c.classes.size()), c.classes.data(), w.data());
    EXPECT_EQ(result, c.expected) << describe(c);
    EXPECT_EQ(c.classes, before) << describe(c);
    EXPECT_EQ(w, wbefore) << describe(c);
  }
}

// A long list: every slot in one group.
TEST(Mmrule, FullLengthLists) {
  std::vector<ClassCode> cls(kMaxSlots);
  std::vector<float> w(kMaxSlots, 1.0f);
  for (int i = 0; i < kMaxSlots; ++i) cls[i] = static_cast<ClassCode>(1 + i % 5);
  ClassCode r = 0;
  MMRULE(4, r, kMaxSlots, cls.data(), w.data());
  EXPECT_EQ(r, 3);
  MMRULE(1, r, kMaxSlots, cls.data(), w.data());
  EXPECT_EQ(r, 5);
  MMRULE(2, r, kMaxSlots, cls.data(), w.data());
  EXPECT_EQ(r, 3);
  cls[kMaxSlots - 1] = kNone;
  MMRULE(4, r, kMaxSlots, cls.data(), w.data());
  EXPECT_EQ(r, -3);
}

// Every case of the table side by side with seven variations of its own
// (the classes turned round, some negated, one missing, one class 0): each
// lane gives what MMRULE gives for that lane's classes alone.
TEST(MmruleLanes, EveryLaneAsMmruleAlone) {
  std::vector<RuleCase> cases = rule_cases();
  // Long lists of every rule type, with ties and both parities.
  for (std::int16_t rule = 0; rule <= 6; ++rule) {
    for (int n : {8, 9, kMaxSlots}) {
      RuleCase c{rule, {}, {}, 0};
      for (int i = 0; i < n; ++i) {
        c.classes.push_back(static_cast<ClassCode>(1 + (i * 7) % 5));
        c.weights.push_back(i % 3 == 0 ? 2.0f : 0.5f);
      }
      cases.push_back(c);
    }
  }
  for (const RuleCase& c : cases) {
    const int n = static_cast<int>(c.classes.size());
    std::vector<float> w = c.weights;
    if (w.empty()) w.assign(c.classes.size(), 1.0f);
    std::vector<ClassCode> lanes(static_cast<std::size_t>(n) * kSimLanes);
    for (int l = 0; l < kSimLanes; ++l) {
      for (int i = 0; i < n; ++i) {
        ClassCode x = c.classes[static_cast<std::size_t>((i + l) % n)];
        if (l % 2 == 1 && i % 3 == 0 && x != kNone) x = static_cast<ClassCode>(-x);
        if (l == 3 && i == n / 2) x = kNone;
        if (l == 5 && i == 0) x = 0;
        lanes[static_cast<std::size_t>(i * kSimLanes + l)] = x;
      }
    }
    ClassCode result[kSimLanes];
    mmrule_lanes(c.rule, result, n, lanes.data(), w.data());
    for (int l = 0; l < kSimLanes; ++l) {
      std::vector<ClassCode> one(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
        one[static_cast<std::size_t>(i)] = lanes[static_cast<std::size_t>(i * kSimLanes + l)];
      ClassCode alone = 99;
      MMRULE(c.rule, alone, static_cast<std::int16_t>(n), one.data(), w.data());
      EXPECT_EQ(result[l], alone) << describe(c) << ", lane " << l;
    }
  }
}

}  // namespace
}  // namespace mondrake
