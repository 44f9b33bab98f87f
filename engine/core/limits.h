// Capacities of one engine run. They bound the fixed tables of the run context.
#pragma once

#include "engine/rules/input_rules.h"  // kNameLength, kMissing, is_missing

namespace mondrake {

inline constexpr int kMaxMetrics = 200;
inline constexpr int kMaxIndices = 100;
inline constexpr int kMaxSlots = kMaxMetrics + kMaxIndices;
inline constexpr int kMaxSamples = 300;
inline constexpr int kMaxSimulations = 100000;
inline constexpr int kGroups = 9;           // rule table rows and columns 0 … 8
inline constexpr int kClasses = 5;          // high, good, moderate, poor, bad
inline constexpr int kRecordLength = 5000;  // record buffer
inline constexpr int kControlNameLength = 200;
inline constexpr int kPackedTriangle = kMaxMetrics * (kMaxMetrics + 1) / 2;

}  // namespace mondrake
