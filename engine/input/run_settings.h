// Run settings: the number of simulations and the random number seed.
#pragma once

#include "engine/model/run_context.h"
#include "engine/rules/input_rules.h"

namespace mondrake {

// Reads lines 15 and 16 of the metric specification, echoes them, checks
// them, seeds the generator and rewinds the file.
void read_run_settings(RunContext& ctx);

// The clock-based seed (a seed of -1) is clock_seed of the input rules.

}  // namespace mondrake
