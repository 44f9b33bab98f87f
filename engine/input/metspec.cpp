// The second pass over the metric specification file: column labels, the
// rule table with its row labels and weights, then one slot per metric or
// index row.
#include <string>

#include "engine/input/readers.h"
#include "engine/input/record.h"

namespace mondrake {

using namespace layout;

namespace {

// Every header line is read through here, so a file that ends inside the header part stops the run
// with the header report instead of reading on. The line read stays in ctx.record for the caller.
void read_header_line(RunContext& ctx) {
  if (!ctx.metspec.read(ctx.record)) metspec_header_problem(ctx.log);
}

// Takes the text before the first comma off `text`.  A missing comma, or a
// comma that is the last non-blank character, means the header is wrong.
std::string_view strip_field(std::string_view& text, TextOut& log) {
  // The field is judged on the text without its trailing blanks, and first_pos counts from 1 with
  // 0 for no comma. For "d,   " the length is 2 and the comma is at 2, so the comma ends the line
  // and the run stops. For "a,b" the field is "a" and the text left is "b".
  int len = trimmed_length(text);
  int p = first_pos(text.substr(0, static_cast<std::size_t>(len)), ',');
  if (p == 0 || p == len) metspec_header_problem(log);
  std::string_view field = text.substr(0, static_cast<std::size_t>(p - 1));
  text = text.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(len - p));
  return field;
}

// Cuts the text to len characters or pads it with blanks up to len, so every label has the same
// width whatever the file gives.
std::string fixed_text(std::string_view s, int len) {
  std::string t(s.substr(0, std::min<std::size_t>(s.size(), static_cast<std::size_t>(len))));
  t.resize(static_cast<std::size_t>(len), ' ');
  return t;
}

void read_column_labels(RunContext& ctx) {
  read_header_line(ctx);
  std::string_view rest = ctx.record;
  for (int k = 0; k < 4; ++k) strip_field(rest, ctx.log);
  for (std::string& label : ctx.col_label) label.assign(kLabelLength, ' ');
  READVALS(rest, {ReadTarget::text(ctx.col_label.data(), kLabelLength, kGroups)}, ReadMode::strict);
}

// Labels are padded to their full length, so substr always yields four characters, with one blank
// before each.
void write_rule_heading(RunContext& ctx) {
  TextOut& log = ctx.log;
  log.empty();
  log.line(" Multi-metric rule types for top level (rows)");
  log.line(" and bottom level hierarchical groupings of metrics:");
  log.line(" (blanks or zeroes are treated as default type = 1 = worst case)");
  log.empty();
  std::string heading(23, ' ');
  for (const std::string& label : ctx.col_label) heading += " " + label.substr(0, 4);
  log.line(heading + "  Weight");
}

// Never returns. It logs the row's name without trailing blanks and the weight in F(10,3), e.g. "
// Wt1 =    -1.000" for -1, then stops the run. `what` names the kind of row and `weight` names the
// field.
[[noreturn]] void negative_weight(TextOut& log, const char* what, std::string_view who,
                                  const char* weight, float value) {
  log.empty();
  log.line(std::string(" Negative weight in the row of ") + what + " :");
  log.line(" " + std::string(who.substr(0, static_cast<std::size_t>(trimmed_length(who)))));
  log.put({lit(" "), lit(weight), lit(" ="), F(10, 3)}, {static_cast<double>(value)});
  log.line(" Weights must be zero or positive.");
  log.line(" Correct METRIC SPECIFICATION file and re-run.");
  log.line("   ");
  fatal_stop();
}

// The weight of 1 and the rules of 0 are set before the line is read, so any field the line leaves
// empty keeps them. The label is the fourth field of the line.
void read_rule_row(RunContext& ctx, int row) {
  CIGBAND& ig = ctx.cigband;
  ig.rowwt[row] = 1.0f;
  for (std::int16_t& rule : ig.rule[row]) rule = 0;
  read_header_line(ctx);
  std::string_view rest = ctx.record;
  std::string_view label;
  for (int k = 0; k < 4; ++k) label = strip_field(rest, ctx.log);
  std::string& row_label = ctx.row_label[static_cast<std::size_t>(row)];
  // A label of blanks only becomes "MG" followed by the row number in two places, e.g. "MG 2" for
  // row 2.
  if (trimmed_length(label) == 0) {
    row_label.clear();
    append_integer(row_label, row, 2);
    row_label = fixed_text("MG" + row_label, kLabelLength);
  } else {
    row_label = fixed_text(label, kLabelLength);
  }
  // Row 0 takes only its first rule and no weight, so its other rules stay 0. The other rows take
  // kGroups rules and then the weight, which may be zero but not negative.
  if (row == 0) {
    READVALS(rest, {ReadTarget::int16(&ig.rule[0][0])}, ReadMode::strict);
    ctx.log.put({A(20), I(5)}, {std::string_view(row_label), ig.rule[0][0]});
    return;
  }
  READVALS(rest, {ReadTarget::int16(ig.rule[row], kGroups), ReadTarget::real(&ig.rowwt[row])},
           ReadMode::strict);
  if (ig.rowwt[row] < 0)
    negative_weight(ctx.log, "metric group", row_label, "Weight", ig.rowwt[row]);
  std::vector<Value> values{std::string_view(row_label)};
  for (std::int16_t rule : ig.rule[row]) values.emplace_back(static_cast<long long>(rule));
  values.emplace_back(static_cast<double>(ig.rowwt[row]));
  // The echo cuts the label to 20 characters, so "Invertebrate fauna and more" shows as
  // "Invertebrate fauna a". Each rule takes 5 places and the weight F(7,3).
  static const Item row_echo[] = {A(20), rep(kGroups, {I(5)}), F(7, 3)};
  ctx.log.put(row_echo, values);
}

void write_metric_heading(TextOut& log) {
  log.empty();
  log.line("Metric name" + std::string(35, ' ') + "USE   O/EQR  INT  MGP1  Wt1   MGP2  Wt2");
  log.line(std::string(51, ' ') + " 1/2");
}

// A metric or index row starts from these values.
void set_defaults(RunContext& ctx, int s) {
  CBANDLIM& band = ctx.cbandlim;
  CIGBAND& ig = ctx.cigband;
  SlotTable& t = ctx.slots;
  band.use[s] = 0;
  t.given_as_eqr[s] = t.whole_numbers[s] = t.transformation[s] = 0;
  for (float& l : band.lim[s]) l = kMissing;
  t.sampling_sd[s] = t.bias[s] = t.bias_sd[s] = t.e1_sd[s] = 0;
  ig.mgp[s][0] = ig.mgp[s][1] = 0;
  ig.wt[s][0] = ig.wt[s][1] = 1.0f;
}

// The 16 values follow the row's order: use, given as EQR, whole numbers, four limits, sampling
// SD, transformation, bias, its SD, E1 SD, then a group and a weight twice. The use flag is read
// again here from the same text.
void read_slot(RunContext& ctx, int s, const Name& name, std::string_view values) {
  CBANDLIM& band = ctx.cbandlim;
  CIGBAND& ig = ctx.cigband;
  SlotTable& t = ctx.slots;
  set_defaults(ctx, s);
  t.name[s] = name;
  READVALS(
      values,
      {ReadTarget::int16(&band.use[s]), ReadTarget::int16(&t.given_as_eqr[s]),
       ReadTarget::int16(&t.whole_numbers[s]), ReadTarget::real(band.lim[s], 4),
       ReadTarget::real(&t.sampling_sd[s]), ReadTarget::int16(&t.transformation[s]),
       ReadTarget::real(&t.bias[s]), ReadTarget::real(&t.bias_sd[s]), ReadTarget::real(&t.e1_sd[s]),
       ReadTarget::int16(&ig.mgp[s][0]), ReadTarget::real(&ig.wt[s][0]),
       ReadTarget::int16(&ig.mgp[s][1]), ReadTarget::real(&ig.wt[s][1])},
      ReadMode::strict);
}

// Transformation codes 0 to 4 are checked only for metrics, so index rows may hold any code. Both
// weights are checked for either kind, and the report names the row as "metric" or "MMI".
void check_slot(RunContext& ctx, int s) {
  const SlotTable& t = ctx.slots;
  std::string_view name = t.name[s].view();
  if (ctx.cbandlim.use[s] == kUseMetric && (t.transformation[s] < 0 || t.transformation[s] > 4)) {
    TextOut& log = ctx.log;
    log.empty();
    log.line(" Transformation code of metric :");
    log.line(" " + std::string(name.substr(0, static_cast<std::size_t>(trimmed_length(name)))));
    log.put({lit(" is"), I(6), lit("; the codes allowed are 0, 1, 2, 3 and 4.")},
            {t.transformation[s]});
    log.line(" Correct METRIC SPECIFICATION file and re-run.");
    log.line("   ");
    fatal_stop();
  }
  const char* what = ctx.cbandlim.use[s] == kUseMetric ? "metric" : "MMI";
  if (ctx.cigband.wt[s][0] < 0) negative_weight(ctx.log, what, name, "Wt1", ctx.cigband.wt[s][0]);
  if (ctx.cigband.wt[s][1] < 0) negative_weight(ctx.log, what, name, "Wt2", ctx.cigband.wt[s][1]);
}

// `number` is what the echo shows: the slot for a metric, the position among the indices for an
// index row. The name is cut to 40 places.
void echo_slot(RunContext& ctx, int number, int s) {
  const CIGBAND& ig = ctx.cigband;
  ctx.log.put({I(3), X(1), A(40), I(5), I(5), I(7), X(1), I(5), F(7, 3), I(5), F(7, 3)},
              {number, ctx.slots.name[s].view(), ctx.cbandlim.use[s], ctx.slots.given_as_eqr[s],
               ctx.slots.whole_numbers[s], ig.mgp[s][0], static_cast<double>(ig.wt[s][0]),
               ig.mgp[s][1], static_cast<double>(ig.wt[s][1])});
}

// The direction is 1 only when the fourth limit is above the first. Equal limits, including four
// missing ones, give -1.
void set_direction(CBANDLIM& band, int s) {
  band.dir[s] = band.lim[s][3] > band.lim[s][0] ? 1 : -1;
}

// Every field a row fills is copied, including the direction already set in read_metric_rows,
// because set_direction is not run again after the move.
void move_slot(RunContext& ctx, int from, int to) {
  CBANDLIM& band = ctx.cbandlim;
  CIGBAND& ig = ctx.cigband;
  SlotTable& t = ctx.slots;
  t.name[to] = t.name[from];
  band.use[to] = band.use[from];
  t.given_as_eqr[to] = t.given_as_eqr[from];
  t.whole_numbers[to] = t.whole_numbers[from];
  for (int k = 0; k < 4; ++k) band.lim[to][k] = band.lim[from][k];
  t.sampling_sd[to] = t.sampling_sd[from];
  t.transformation[to] = t.transformation[from];
  t.bias[to] = t.bias[from];
  t.bias_sd[to] = t.bias_sd[from];
  t.e1_sd[to] = t.e1_sd[from];
  ig.mgp[to][0] = ig.mgp[from][0];
  ig.mgp[to][1] = ig.mgp[from][1];
  ig.wt[to][0] = ig.wt[from][0];
  ig.wt[to][1] = ig.wt[from][1];
  band.dir[to] = band.dir[from];
}

// Rows are read to the end of the file. Every name goes into row_names whatever its use flag, so
// switched-off rows still count as rows for the correlation reader's report. Metrics fill slots
// from 1 as they are read. Index rows go above kMaxMetrics, because the number of metrics is known
// only at the end. Any other use flag skips the row after its name is kept.
void read_metric_rows(RunContext& ctx) {
  CIGBAND& ig = ctx.cigband;
  TextOut& log = ctx.log;
  ig.nmet = ig.nmmi = 0;
  ctx.row_names.clear();
  write_metric_heading(log);
  Name name;
  std::string value_text;
  while (ctx.metspec.read(ctx.record)) {
    comma_extend(ctx.record);
    ROWNAME(ctx.record, name, value_text, log);
    std::int16_t use = 0;
    READVALS(value_text, {ReadTarget::int16(&use)}, ReadMode::strict);
    ctx.row_names.push_back(name);
    int s;
    if (use == kUseMetric) {
      // The count passes the limit before the stop, so the limit-th metric is still read and
      // echoed and the next one stops the run (200 and then 201 in the tests).
      if (++ig.nmet > kMaxMetrics) {
        log.empty();
        log.put({lit(" maximum number of metrics which can be used ="), I(4)}, {kMaxMetrics});
        log.line(" Reduce number of metrics and re-run.");
        log.line("   ");
        fatal_stop();
      }
      s = ig.nmet;
    } else if (use == kUseIndex) {
      if (++ig.nmmi > kMaxIndices) {
        log.empty();
        log.line(" maximum number of MMIs which can be used = 100");
        log.line(" Reduce number of MMIs used and re-run.");
        log.line("   ");
        fatal_stop();
      }
      s = kMaxMetrics + ig.nmmi;
    } else {
      continue;
    }
    read_slot(ctx, s, name, value_text);
    check_slot(ctx, s);
    // Only metrics are echoed here. Index rows are echoed once they sit behind the metrics.
    if (use == kUseMetric) echo_slot(ctx, s, s);
    set_direction(ctx.cbandlim, s);
  }
}

// Index m moves from kMaxMetrics+m down to nmet+m; with a limit of 200, 3 metrics and 2 indices,
// slots 201 and 202 become 4 and 5. Because nmet is at most kMaxMetrics, each target is at or
// below its own source and below every later source, so moving in order never overwrites an index
// not yet moved.
void place_indices(RunContext& ctx) {
  CIGBAND& ig = ctx.cigband;
  ig.nslot = static_cast<std::int16_t>(ig.nmet + ig.nmmi);
  if (ig.nmmi == 0) return;
  ctx.log.line("   ");
  for (int m = 1; m <= ig.nmmi; ++m) {
    move_slot(ctx, kMaxMetrics + m, ig.nmet + m);
    echo_slot(ctx, m, ig.nmet + m);
  }
}

// A file with index rows but no metric still stops here, after both counts are logged.
void write_counts(RunContext& ctx) {
  const CIGBAND& ig = ctx.cigband;
  TextOut& log = ctx.log;
  log.put({nl, lit(" Number of individual metrics to be used ="), I(5)}, {ig.nmet});
  if (ig.nmmi > 0)
    log.put({nl, lit(" Number of Multi-metric indices (MMI) to be used ="), I(5)}, {ig.nmmi});
  if (ig.nmet == 0) {
    log.empty();
    log.empty();
    log.line(" No metric selected for Uncertainty assessment");
    log.line(" Correct METRIC SPECIFICATION file and re-run.");
    log.empty();
    log.line("   ");
    fatal_stop();
  }
}

}  // namespace

void metspec_header_problem(TextOut& log) {
  log.empty();
  log.empty();
  log.line(" Problem reading header lines of METRIC SPEC file :");
  fatal_stop();
}

void load_metric_spec(RunContext& ctx) {
  ctx.metspec.restart();
  for (int k = 1; k <= 6; ++k) read_header_line(ctx);
  read_column_labels(ctx);
  write_rule_heading(ctx);
  for (int row = 0; row < kGroups; ++row) read_rule_row(ctx, row);
  ctx.log.empty();
  for (int k = 17; k <= 20; ++k) read_header_line(ctx);
  read_metric_rows(ctx);
  place_indices(ctx);
  write_counts(ctx);
}

}  // namespace mondrake
