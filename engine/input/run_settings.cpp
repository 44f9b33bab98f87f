/*
 * Reads the run's two integer settings from the metric specification file: it skips the first 14
 * heading lines, reads the number of simulations and the seed from the next two, echoes both to
 * the log, stops the run on a count above kMaxSimulations or a seed seed_accepted rejects, seeds
 * the generator (from the local time of day on kClockSeedRequest) and rewinds the file for later
 * readers.
 */
#include "engine/input/run_settings.h"

#include <ctime>
#include <string>

#include "engine/input/readers.h"
#include "engine/input/record.h"
#include "engine/simulation/random.h"

namespace mondrake {

using namespace layout;

namespace {

// The settings follow the metric specification's heading lines, the number
// of simulations on line 15 and the seed on line 16.
constexpr int kLinesBeforeSettings = 14;

// Reads the setting from the text after the line's first comma.
std::int32_t read_setting(RunContext& ctx, const char* key) {
  // A missing line or one without its key reports a header problem.
  if (!ctx.metspec.read(ctx.record)) metspec_header_problem(ctx.log);
  const std::string& line = ctx.record;
  if (line.find(key) == std::string::npos) metspec_header_problem(ctx.log);
  int comma = first_pos(line, ',');
  int end = trimmed_length(line);
  // first_pos is 1-based, so used as an index it starts just after the comma; with no comma it is
  // 0 and the whole trimmed line is read.
  std::string_view text = std::string_view(line).substr(
      static_cast<std::size_t>(comma), static_cast<std::size_t>(std::max(end - comma, 0)));
  std::int32_t value = 0;
  // The strict read raises a failure on text that is not a whole number.
  READVALS(text, {ReadTarget::integer(&value)}, ReadMode::strict);
  return value;
}

}  // namespace

void read_run_settings(RunContext& ctx) {
  TextOut& log = ctx.log;
  for (int k = 1; k <= kLinesBeforeSettings; ++k)
    if (!ctx.metspec.read(ctx.record)) metspec_header_problem(log);

  ctx.nsim = read_setting(ctx, "Number of simulations required");
  log.put({nl, lit(" Number of simulations required ="), I(6)}, {ctx.nsim});
  ctx.seed = read_setting(ctx, "Integer random number seed");
  log.put({nl, lit(" Integer random number seed ="), I(8)}, {ctx.seed});

  if (ctx.nsim > kMaxSimulations) {
    log.empty();
    log.put({lit(" The requested number of simulations is"), I(7)}, {ctx.nsim});
    log.put({lit(" The maximum allowed (due to memory limitations) is"), I(7)}, {kMaxSimulations});
    log.line(" Reset to a valid number of simulations.");
    log.line("   ");
    fatal_stop();
  }
  if (!seed_accepted(ctx.seed)) {
    log.empty();
    log.put({lit(" Integer random number seed cannot be"), I(12)}, {ctx.seed});
    log.line(" Choose another seed and re-run.");
    log.line("   ");
    fatal_stop();
  }

  std::int32_t seed = ctx.seed;
  // The clock seed is built from the local hour, minute and second, and the seed actually used is
  // logged.
  if (seed == kClockSeedRequest) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    seed = clock_seed(local.tm_hour, local.tm_min, local.tm_sec);
    log.put({lit(" (Clock-based random number seed ="), I(8), lit(" )")}, {seed});
    log.line("   ");
  }
  SEED(ctx.rng, seed);
  // Rewinding lets the next reader of the metric specification start at its first line.
  ctx.metspec.restart();
}

}  // namespace mondrake
