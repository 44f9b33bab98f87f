// The shared records of the aggregation: what the metric specification
// loads and what every evaluation reads and writes.  Slots are numbered
// from 1 (metrics 1 … M, then indices M+1 … M+X); entry 0 is unused.
//
// Names in upper case are the system's own names for its records and
// routines, kept as they are.  Of those below only MGP1/2 and Wt1/2 appear
// outside the code: as column headings of the metric specification and in
// its echo in the log.  The others appear in neither the log nor the input
// files:
//   CBANDLIM  class band limits: per slot the limits and the statuses
//   CIGBAND   class inputs and group bands: the rule table and, per slot,
//             the groups, weights and classes handed to MMGROUP
//   MGP1/2    metric group: a slot's top-level row and bottom-level column
//   Wt1/2     the slot's weight at those two levels
//   MMRULE, CALCMMI, MMGROUP (aggregation.h), READVALS, HEADNAMES …
//   (engine/input/record.h), RANDOM, ZNORM, SEED (engine/simulation).
#pragma once

#include <cstdint>

#include "engine/core/limits.h"

namespace mondrake {

using ClassCode = std::int16_t;
inline constexpr ClassCode kNone = -9;      // no value
inline constexpr ClassCode kNoMembers = 0;  // group without members taking part

// Base use flags of the metric specification, and the statuses that an
// evaluation gives each slot (starting from its base use flag).
inline constexpr std::int16_t kUseMetric = 1;         // a metric with its own value
inline constexpr std::int16_t kStatusConsumed = 3;    // a metric gathered into an index
inline constexpr std::int16_t kStatusIndexValue = 5;  // an index row that got a value
inline constexpr std::int16_t kUseIndex = 6;          // an index row (idle until it gets one)

// Class limits, base use flags and the per-evaluation statuses and signs.
struct CBANDLIM {
  std::int16_t use[kMaxSlots + 1];     // base use flag: 1 metric, 6 index row
  std::int16_t status[kMaxSlots + 1];  // kUseMetric, kStatusConsumed, kStatusIndexValue, kUseIndex
  std::int16_t sign[kMaxSlots + 1];    // class sign: -1 index formed with a member missing
  float lim[kMaxSlots + 1][4];         // class limits 1 … 4
  std::int16_t dir[kMaxSlots + 1];     // +1 when limit 4 > limit 1, else -1
};

// Rule table, weights, group assignment, class inputs and the counts.
struct CIGBAND {
  std::int16_t rule[kGroups][kGroups];  // rule type (row I, column J)
  float rowwt[kGroups];                 // weight of row I at the overall level
  std::int16_t mgp[kMaxSlots + 1][2];   // MGP1, MGP2
  float wt[kMaxSlots + 1][2];           // Wt1, Wt2
  ClassCode cls[kMaxSlots + 1];         // class inputs handed to MMGROUP
  int nmet;                             // number of metrics
  int nmmi;                             // number of indices
  std::int16_t nslot;                   // nmet + nmmi
};

// Group class table: (0,0) overall, (I,0) row I, (I,J) bottom-level group.
using GroupClasses = ClassCode[kGroups][kGroups];

}  // namespace mondrake
