// Capacities of one engine run. They bound the fixed tables of the run context;
// those the front end also works by (metrics, indices, samples,
// simulations, names, labels and control names) are the input rules'.
#pragma once

#include "engine/rules/input_rules.h"  // the capacities the front end works by too

namespace mondrake {

inline constexpr int kMaxSlots = kMaxMetrics + kMaxIndices;
inline constexpr int kGroups = 9;           // rule table rows and columns 0 … 8
inline constexpr int kClasses = 5;          // high, good, moderate, poor, bad
inline constexpr int kRecordLength = 5000;  // record buffer
inline constexpr int kPackedTriangle = kMaxMetrics * (kMaxMetrics + 1) / 2;
// Simulations worked out side by side, one in each vector lane.
inline constexpr int kSimLanes = 8;

}  // namespace mondrake
