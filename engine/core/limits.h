// Capacities of one engine run. They bound the fixed tables of the run context;
// those the front end checks the user's cells against (metrics, indices,
// simulations, names and labels) are the input rules'.
#pragma once

#include "engine/rules/input_rules.h"  // kMaxMetrics, kMaxIndices, kMaxSimulations, kNameLength

namespace mondrake {

inline constexpr int kMaxSlots = kMaxMetrics + kMaxIndices;
inline constexpr int kMaxSamples = 300;
inline constexpr int kGroups = 9;           // rule table rows and columns 0 … 8
inline constexpr int kClasses = 5;          // high, good, moderate, poor, bad
inline constexpr int kRecordLength = 5000;  // record buffer
inline constexpr int kControlNameLength = 200;
inline constexpr int kPackedTriangle = kMaxMetrics * (kMaxMetrics + 1) / 2;

}  // namespace mondrake
