// The run context: every table and setting of one engine run.
//
// The small tables are fixed arrays; the large ones are sized once, when the
// run's dimensions are known.  Nothing is allocated per sample or per
// simulation, and nothing is released before the run ends.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/aggregation/aggregation.h"
#include "engine/aggregation/aggregation_tables.h"
#include "engine/core/input_file.h"
#include "engine/core/limits.h"
#include "engine/core/name.h"
#include "engine/core/run_files.h"
#include "engine/core/stop.h"
#include "engine/core/text_out.h"
#include "engine/simulation/mvnorm.h"
#include "engine/simulation/random.h"

namespace mondrake {

// Per-slot fields of the metric specification besides those of the
// aggregation records.
struct SlotTable {
  Name name[kMaxSlots + 1];
  std::int16_t given_as_eqr[kMaxSlots + 1];    // 1: observed values are EQRs
  std::int16_t whole_numbers[kMaxSlots + 1];   // 1: simulated EQR-flag values are whole numbers
  float sampling_sd[kMaxSlots + 1];            // on the transformation's scale
  std::int16_t transformation[kMaxSlots + 1];  // code 0 … 4
  float bias[kMaxSlots + 1];
  float bias_sd[kMaxSlots + 1];
  float e1_sd[kMaxSlots + 1];  // SD of an uncertain E1
};

// A slot × sample table of values, slots 1 … 300 and samples 1 … 300.
struct SampleTable {
  float v[kMaxSlots + 1][kMaxSamples + 1];
};

// The working tables of one sample: its observed evaluation, one
// simulation at a time, the records of all its simulations and their
// statistics.  Overwritten sample by sample.
struct SampleTables {
  float obs_eqr[kMaxSlots + 1];
  ClassCode obs_class[kMaxSlots + 1];
  GroupClasses obs_group;
  float err[kMaxSlots + 1];  // correlated sampling error of each metric
  float sim_eqr[kMaxSlots + 1];
  ClassCode sim_class[kMaxSlots + 1];
  GroupClasses sim_group;
  float sum[kMaxSlots + 1], sumsq[kMaxSlots + 1];
  // The slots whose simulated values are recorded (an observed EQR and a
  // status above 0), and 1000 times their class limits, in double: fixed
  // for the whole of a sample's simulations.
  double obs_scale[kMaxSlots + 1];  // each metric's observed value on its error's scale
  std::int16_t recorded[kMaxSlots];
  int nrecorded;
  double limit_thousandths[kMaxSlots + 1][4];
  float tally[kMaxSlots + 1][kClasses];
  float group_tally[kGroups][kGroups][kClasses];
  // Statistics of the simulated values.
  float sd[kMaxSlots + 1], lower[kMaxSlots + 1], upper[kMaxSlots + 1];
  float pct[kMaxSlots + 1][kClasses];
  float group_pct[kGroups][kGroups][kClasses];
};

struct RunContext {
  // Control names 1 … 8 (the lines of the control file), each at least
  // 200 characters (blank-padded).
  std::array<std::string, kControlLines + 1> control;
  const std::string& control_line(int line) const {
    return control[static_cast<std::size_t>(line)];
  }

  TextOut console{stdout};
  TextOut log;
  TextOut results;
  std::FILE* log_file = nullptr;
  std::FILE* results_file = nullptr;
  InputFile metspec, obs, ezero, eone, corr;
  ReadPosition where;
  std::string record;  // the readers' record buffer, one input record at a time

  // Run settings.
  std::int32_t nsim = 0;
  std::int32_t seed = 0;
  RandomState rng;

  // Metric specification.
  std::array<std::string, kGroups> col_label;  // 25 characters each
  std::array<std::string, kGroups> row_label;  // 25 characters each
  CBANDLIM cbandlim{};
  CIGBAND cigband{};
  SlotTable slots{};
  // The name of every metric and index row, whatever its use flag: a
  // correlation naming none of them is reported.
  std::vector<Name> row_names;

  // Samples and value tables.
  int nsamp = 0;
  Name sampname[kMaxSamples + 1];
  SampleTable OBS{}, E0{}, E1{};
  // Cell A1 of the E0 and the E1 file: 1 a value per sample, 2 one value
  // for every sample, 3 no values (E0 is 0 and E1 is 1 for every metric).
  int e0_layout = 0, e1_layout = 0;

  // Sampling correlations and covariances, packed lower triangles.
  float CORR[kPackedTriangle + 1]{};
  float COV[kPackedTriangle + 1]{};

  // Sample loop.
  GroupPlan plan{};
  GroupLists lists{};  // the groups' members taking part, for the simulations
  MvnormState mvnorm{};
  SampleTables sample{};
  // Simulated EQRs in thousandths, slot after slot: nslot × nsim, sized
  // once when the loop starts.
  std::vector<std::int32_t> store;
  std::int32_t* stored(int slot) {
    return store.data() + static_cast<std::size_t>(slot - 1) * static_cast<std::size_t>(nsim);
  }
};

}  // namespace mondrake
