/*
 * Builds the results file's three heading rows and each sample's data row, plus the sample's line
 * for the log and console, from the RunContext's slot, group and sample tables. Only reported
 * groups and reported slots get columns. heading_row and build_data_row both walk group rows 1 …
 * kGroups-1 and then slots 1 … nslot, so heading columns and data columns line up. ReportWriter
 * builds each line in a buffer it keeps from sample to sample. Heading rows are padded to
 * kRecordLength; data rows are written at whatever length they reach.
 */
#include "engine/report/results.h"

namespace mondrake {

using namespace layout;

namespace {

// The heading cells over one status block: the class label and its five percentages. The leading
// and trailing commas leave an empty cell between consecutive blocks, as the data rows do.
const char* const kStatusColumns = ",Status,%high,%good,%moderate,%poor,%bad,";

// Removes the row's trailing blanks in place.
void trim(std::string& row) {
  const std::size_t end = row.find_last_not_of(' ');
  // A row that is empty or all blanks becomes empty, because find_last_not_of then gives npos.
  row.resize(end == std::string::npos ? 0 : end + 1);
}

// Appends text after the row's trailing blanks have been removed.
void append(std::string& row, std::string_view text) {
  trim(row);
  row.append(text);
}

std::string_view trimmed(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return s.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

void append_percentages(std::string& out, const float* pct, const char* after) {
  for (int c = 0; c < kClasses; ++c) {
    // Each percentage goes in a six-wide field with one decimal, e.g. 12.5 as "  12.5". The tests
    // show that a value needing more width comes out as six asterisks.
    append_fixed(out, pct[c], 6, 1);
    out += after;
  }
}

// "," label "," and the five class percentages of a group cell.
void append_status(std::string& row, ClassCode code, const float* pct) {
  trim(row);
  row += ",";
  row += class_label(code);
  row += ",";
  append_percentages(row, pct, ",");
}

void append_slot(std::string& row, const RunContext& ctx, int i, int s) {
  const SampleTables& t = ctx.sample;
  trim(row);
  // The seven fields are observed, E0, E1, observed EQR, SD, lower limit and upper limit, each
  // eight wide with three decimals.
  for (float v : {ctx.OBS.v[i][s], ctx.E0.v[i][s], ctx.E1.v[i][s], t.obs_eqr[i], t.sd[i],
                  t.lower[i], t.upper[i]}) {
    append_fixed(row, v, 8, 3);
    row += ",";
  }
  row += class_label(t.obs_class[i]);
  row += ",";
  // Slot percentages are followed by ",  " rather than ",", and the block ends with one more
  // comma. This gives the ",     0.0,  ," tail the tests expect.
  append_percentages(row, t.pct[i], ",  ");
  row += ",";
}

// The row of sample s, built in `row`: a buffer kept from sample to sample,
// so that once it has grown to the row's length no sample allocates.
void build_data_row(const RunContext& ctx, int s, std::string& row) {
  const SampleTables& t = ctx.sample;
  row.clear();
  // The identifier is cut to 50 characters and, as the tests show, padded to 50, keeping any
  // leading blanks.
  append_text(row, ctx.sampname[s].view().substr(0, 50), 50);
  row += ",";
  // Row 0, column 0 of the group tables is the overall status. It is written whether or not any
  // group is reported.
  row += class_label(t.obs_group[0][0]);
  row += ",";
  append_percentages(row, t.group_pct[0][0], ",");
  for (int g = 1; g < kGroups; ++g) {
    // Only column 0 of each group row decides and supplies a group block; other columns of
    // obs_group never become columns here.
    if (is_reported_group(ctx, g)) append_status(row, t.obs_group[g][0], t.group_pct[g][0]);
  }
  // One comma separates the group blocks from the first slot block. This matches the empty cell
  // between status blocks in heading row 3.
  append(row, ",");
  for (int i = 1; i <= ctx.cigband.nslot; ++i) {
    if (is_reported_slot(ctx, i)) append_slot(row, ctx, i, s);
  }
  trim(row);
}

// Heading rows shorter than a record are padded to a record's length.
void write_heading(RunContext& ctx, std::string row) {
  // A row longer than a record is left as it is, not cut.
  if (row.size() < kRecordLength) row.resize(kRecordLength, ' ');
  ctx.results.line(row);
}

}  // namespace

bool is_reported_slot(const RunContext& ctx, int slot) {
  const std::int16_t status = ctx.cbandlim.status[slot];
  return status == kUseMetric || status == kStatusConsumed || status == kStatusIndexValue;
}

bool is_reported_group(const RunContext& ctx, int row) {
  return ctx.sample.obs_group[row][0] != kNoMembers;
}

std::string heading_row(const RunContext& ctx, int row) {
  std::string text;
  const int nslot = ctx.cigband.nslot;
  if (row == 1) {
    text = "Site/Waterbody Identifier";
    append(text, ",Multi-metric status (First Overall;");
    append(text, "then for each top level metric group (MG))");
  } else if (row == 2) {
    text = ",Overall,,,,,,,";
    for (int g = 1; g < kGroups; ++g) {
      if (!is_reported_group(ctx, g)) continue;
      // Each group label is cut or padded to exactly 25 characters and followed by seven commas
      // that span its status block. Its padding blanks survive because commas follow them.
      std::string label = ctx.row_label[static_cast<std::size_t>(g)];
      label.resize(25, ' ');
      append(text, label + ",,,,,,,");
    }
    for (int i = 1; i <= nslot; ++i) {
      if (!is_reported_slot(ctx, i)) continue;
      // Slot names lose their trailing blanks, so "Taxa   " heads its fourteen columns as "Taxa".
      append(text, trimmed(ctx.slots.name[i].view()));
      append(text, ",,,,,,,,,,,,,,");
    }
  } else {
    text = kStatusColumns;
    for (int g = 1; g < kGroups; ++g)
      if (is_reported_group(ctx, g)) append(text, kStatusColumns);
    for (int i = 1; i <= nslot; ++i) {
      if (!is_reported_slot(ctx, i)) continue;
      append(text, ",Observed,E0,E1,EQR,St Dev,Lower 2.5%,Upper 2.5%");
      append(text, kStatusColumns);
    }
  }
  return text;
}

std::string data_row(const RunContext& ctx, int s) {
  std::string row;
  build_data_row(ctx, s, row);
  return row;
}

void ReportWriter::write_sample_log(RunContext& ctx, int s) {
  std::string& line = log_line_;
  line.assign(" Sample");
  append_integer(line, s, 5);
  line += " : ";
  append_text(line, ctx.sampname[s].view().substr(0, 40), 40);
  line += " : Overall class : ";
  line += class_label(ctx.sample.obs_group[0][0]);
  // The log gets the empty line and the sample line first, then the console.
  for (TextOut* out : {&ctx.log, &ctx.console}) {
    out->empty();
    out->line(line);
  }
  std::fflush(stdout);
}

void ReportWriter::write_results_headings(RunContext& ctx) {
  for (int row = 1; row <= 3; ++row) write_heading(ctx, heading_row(ctx, row));
}

void ReportWriter::write_results_row(RunContext& ctx, int s) {
  // row_ keeps its capacity between samples, and the row is written without padding.
  build_data_row(ctx, s, row_);
  ctx.results.line(row_);
}

}  // namespace mondrake
