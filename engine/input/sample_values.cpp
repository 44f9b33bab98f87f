// The observed values file and the E0 and E1 files.  Their reading is
// interleaved: the three header lines, the set-up of the value tables, then
// the metric rows of each file in turn.
#include <string>

#include "engine/input/readers.h"
#include "engine/input/record.h"

namespace mondrake {

using namespace layout;

namespace {

// What differs between the E0 and the E1 file.
struct EFile {
  // Pointers to members let one set of functions read either E file out of the shared RunContext;
  // kEzero and kEone pick the file, layout code, table, message names and control line.
  InputFile RunContext::*file;
  int RunContext::*layout;  // from cell A1
  SampleTable RunContext::*table;
  const char* short_name;  // "EZERO"
  const char* symbol;      // "E0"
  const char* long_name;   // " E0 (EZERO) values file"
  int control;             // control line shown in the Cell A1 report
};

const EFile kEzero{.file = &RunContext::ezero,
                   .layout = &RunContext::e0_layout,
                   .table = &RunContext::E0,
                   .short_name = "EZERO",
                   .symbol = "E0",
                   .long_name = " E0 (EZERO) values file",
                   .control = kControlEzeroLine};
const EFile kEone{.file = &RunContext::eone,
                  .layout = &RunContext::e1_layout,
                  .table = &RunContext::E1,
                  .short_name = "EONE",
                  .symbol = "E1",
                  .long_name = " E1 (EONE) values file",
                  .control = kControlEoneLine};

[[noreturn]] void obs_header_problem(TextOut& log, std::string_view record) {
  // The record is cut or blank-filled to kNameLength so A(100) shows it at a fixed width; an
  // unreadable header passes an empty record, shown as blanks.
  std::string shown(record.substr(0, std::min<std::size_t>(record.size(), kNameLength)));
  shown.resize(kNameLength, ' ');
  log.put({nl, nl, lit(" Problem reading header line of METRIC"), lit(" Observed values file :"),
           nl, X(1), A(100), nl, nl, lit(" Check file and re-run"), nl, lit("   ")},
          {std::string_view(shown)});
  fatal_stop();
}

// Spreadsheet column letters of a column number from 1: A … Z, AA …
std::string column_letters(int column) {
  // Bijective base 26: for column 28, (27 % 26) is 1, giving 'B', then column becomes 27 / 26 = 1,
  // giving 'A', so "AB"; column 26 gives 'Z' and then 0 ends the loop.
  std::string letters;
  for (; column > 0; column = (column - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  return letters;
}

// A spreadsheet saves a sample name holding a comma in double quotes; the
// header is split at every comma, so such a name arrives as two samples and
// every later sample would take its neighbour's values.  A name that opens
// a quote and does not close it stops the run instead.
void check_quoted_name(TextOut& log, int sample, const Name& name) {
  // Trailing blanks are dropped first so the message shows the name as entered.
  std::string_view text = name.view();
  text = text.substr(0, static_cast<std::size_t>(trimmed_length(text)));
  // Only a name starting with a quote and holding no second quote stops the run; an empty name or
  // one with both quotes returns.
  if (text.empty() || text.front() != '"' || text.find('"', 1) != std::string_view::npos) return;
  log.empty();
  log.empty();
  log.line(" Problem reading header line of METRIC Observed values file :");
  // Column A holds the metric names, so sample k sits in column k+1.
  log.line(" Sample name in column " + column_letters(sample + 1) + " (sample " +
           std::to_string(sample) + ") begins with a double quote and has no closing quote :");
  log.line(" " + std::string(text));
  log.line(" A sample name must not hold a comma : remove the comma from the name");
  log.line(" (in the Observed values file and in the E0 and E1 files) and re-run.");
  log.line("   ");
  fatal_stop();
}

void read_obs_header(RunContext& ctx) {
  std::string& record = ctx.record;
  // An empty observed file is reported with an empty record.
  if (!ctx.obs.read(record)) obs_header_problem(ctx.log, "");
  std::vector<Name> names;
  if (!HEADNAMES(record, names)) obs_header_problem(ctx.log, record);
  // The sample count is the number of header names, and the name list ends at the first empty
  // field.
  ctx.nsamp = static_cast<int>(names.size());
  ctx.log.put({nl, lit(" Number of samples ="), I(5), nl, lit("   ")}, {ctx.nsamp});
  if (ctx.nsamp > kMaxSamples) {
    ctx.log.empty();
    ctx.log.put({lit(" maximum number of samples which can be used ="), I(4)}, {kMaxSamples});
    ctx.log.line(" Reduce number of samples and re-run.");
    ctx.log.line("   ");
    fatal_stop();
  }
  for (int k = 1; k <= ctx.nsamp; ++k) {
    // sampname is indexed from 1, as the table columns are, and each name is checked as it is
    // stored.
    ctx.sampname[k] = names[static_cast<std::size_t>(k - 1)];
    check_quoted_name(ctx.log, k, ctx.sampname[k]);
  }
}

[[noreturn]] void cell_a1_problem(RunContext& ctx, const EFile& e) {
  std::string sym = e.symbol, name = e.short_name;
  ctx.log.put({nl, nl, lit(" Problem : Cell A1 of the " + name + " file does not begin"),
               lit(" with a 1, 2 or 3"), nl, lit(" to denote whether the " + sym + " values are"),
               nl, lit(" zero, constant across samples,"),
               lit(" or variable between samples repsectively"), nl, lit(" " + name + " file is :"),
               nl, X(1), A(), nl, nl, lit(" Correct file and re-run"), nl, lit("   ")},
              {std::string_view(ctx.control_line(e.control))});
  fatal_stop();
}

[[noreturn]] void e_header_problem(RunContext& ctx, const EFile& e, const Name& observed,
                                   const Name& here) {
  std::string sym = e.symbol, name = e.short_name;
  ctx.log.put({nl, nl, lit(" Problem reading header line of file holding"),
               lit(" the " + sym + " (" + name + ") values for each Sample :"), nl,
               lit(" Check Sample names are the same as in the Observed values file"), nl, nl,
               lit(" Sample name in Observed file : "), A(50), nl,
               lit(" Sample name in " + name + " file : "), A(50), nl,
               lit(" Check file and re-run"), nl, lit("   ")},
              {observed.view(), here.view()});
  fatal_stop();
}

void read_e_header(RunContext& ctx, const EFile& e) {
  InputFile& file = ctx.*e.file;
  int& code = ctx.*e.layout;
  const Name blank;
  if (!file.read(ctx.record)) e_header_problem(ctx, e, blank, blank);
  std::int32_t value = 0;
  // The lenient read takes the first cell as the layout code and leaves 0 for a word, a real or an
  // empty cell, which the range check then rejects.
  READVALS(ctx.record, {ReadTarget::integer(&value)}, ReadMode::lenient);
  code = value;
  if (code < 1 || code > 3) cell_a1_problem(ctx, e);
  // Only layout 1 carries a name per sample to check.
  if (code != 1) return;
  std::vector<Name> names;
  if (!HEADNAMES(ctx.record, names)) e_header_problem(ctx, e, blank, blank);
  const int n = static_cast<int>(names.size());
  // Names must match the observed header in order, ignoring case and trailing blanks; a name
  // beyond the observed count is shown against a blank.
  for (int k = 1; k <= n; ++k) {
    const Name& here = names[static_cast<std::size_t>(k - 1)];
    if (k > ctx.nsamp) e_header_problem(ctx, e, blank, here);
    if (!ISTRSAME(ctx.sampname[k], here)) e_header_problem(ctx, e, ctx.sampname[k], here);
  }
  // With too few names, the first observed name lacking a counterpart is shown against the last
  // name read.
  if (n < ctx.nsamp) e_header_problem(ctx, e, ctx.sampname[n + 1], names.back());
}

void set_up_tables(RunContext& ctx) {
  const int nslot = ctx.cigband.nslot;
  // Every slot starts with missing cells; for a metric-use slot, layout 3 fixes E0 at 0 and E1 at
  // 1, and layout 3 for E1 also zeroes the slot's e1_sd, values read_e_rows then leaves alone.
  for (int s = 1; s <= nslot; ++s) {
    if (ctx.e1_layout == 3) ctx.slots.e1_sd[s] = 0;
    const bool metric = ctx.cbandlim.use[s] == kUseMetric;
    for (int k = 1; k <= ctx.nsamp; ++k) {
      ctx.OBS.v[s][k] = kMissing;
      ctx.E0.v[s][k] = metric && ctx.e0_layout == 3 ? 0.0f : kMissing;
      ctx.E1.v[s][k] = metric && ctx.e1_layout == 3 ? 1.0f : kMissing;
    }
  }
}

[[noreturn]] void missing_names(TextOut& log, std::initializer_list<Item> file_part,
                                const char* advice) {
  std::vector<Item> items{nl, nl, lit(" Some of the Selected Metric names are not in the")};
  // The caller's words naming the file go between the fixed opening and the advice.
  items.insert(items.end(), file_part);
  items.insert(items.end(), {nl, nl, lit(advice), nl, lit("  "), nl});
  log.put(items, {});
  fatal_stop();
}

void read_obs_rows(RunContext& ctx) {
  std::string value_text;
  for (int s = 1; s <= ctx.cigband.nmet; ++s) {
    // Any selected metric absent from the file stops the run.
    if (!FINDROW(ctx.obs, ctx.slots.name[s], value_text, ctx.log)) {
      missing_names(ctx.log, {nl, lit(" OBSERVED Metric values file")},
                    " Check both files for EXACT agreement (including case and spaces),"
                    " then correct and re-run");
    }
    // Sample k of metric s lands in OBS.v[s][k]; the strict read raises a failure on a bad value
    // or on too few values for nsamp.
    READVALS(value_text, {ReadTarget::real(&ctx.OBS.v[s][1], ctx.nsamp)}, ReadMode::strict);
    // Restarting makes the next metric's search begin at the top, so the file may list rows in any
    // order.
    ctx.obs.restart();
  }
}

void read_e_rows(RunContext& ctx, const EFile& e) {
  const int code = ctx.*e.layout;
  if (code == 3) return;
  InputFile& file = ctx.*e.file;
  SampleTable& table = ctx.*e.table;
  std::string value_text;
  for (int s = 1; s <= ctx.cigband.nmet; ++s) {
    if (!FINDROW(file, ctx.slots.name[s], value_text, ctx.log)) {
      missing_names(ctx.log, {lit(e.long_name)},
                    " Check both files for agreement, then correct and re-run");
    }
    float* cells = &table.v[s][1];
    // Layout 1 holds one value per sample; layout 2 holds one value, read into cells[0] (sample 1)
    // and copied to samples 2 to nsamp.
    if (code == 1) {
      READVALS(value_text, {ReadTarget::real(cells, ctx.nsamp)}, ReadMode::strict);
    } else {
      READVALS(value_text, {ReadTarget::real(cells)}, ReadMode::strict);
      for (int k = 1; k < ctx.nsamp; ++k) cells[k] = cells[0];
    }
    file.restart();
  }
}

// The EQR of a metric given as a raw value is not defined where E0 equals
// E1 (the same workbook given for both, an E1 that underflowed to zero):
// the run goes on, but the log says where.
void report_equal_e0_e1(RunContext& ctx) {
  for (int s = 1; s <= ctx.cigband.nmet; ++s) {
    // Metrics flagged as given as an EQR are skipped; for the rest, samples with an observed value
    // and E0 equal to E1 are counted.
    if (ctx.slots.given_as_eqr[s] == 1) continue;
    int equal = 0;
    for (int k = 1; k <= ctx.nsamp; ++k)
      if (!is_missing(ctx.OBS.v[s][k]) && ctx.E0.v[s][k] == ctx.E1.v[s][k]) ++equal;
    if (equal == 0) continue;
    std::string_view name = ctx.slots.name[s].view();
    name = name.substr(0, static_cast<std::size_t>(trimmed_length(name)));
    ctx.log.line(" E0 equals E1 for metric " + std::string(name) + " in " + std::to_string(equal) +
                 " of " + std::to_string(ctx.nsamp) + " samples: its EQR is not defined there");
  }
}

}  // namespace

void read_sample_values(RunContext& ctx) {
  // The order matters: the observed header sets nsamp and the names the E headers are checked
  // against, the E headers set the layout codes set_up_tables uses, and the tables are filled with
  // missing values before the rows overwrite them.
  read_obs_header(ctx);
  read_e_header(ctx, kEzero);
  read_e_header(ctx, kEone);
  set_up_tables(ctx);
  read_obs_rows(ctx);
  read_e_rows(ctx, kEzero);
  read_e_rows(ctx, kEone);
  report_equal_e0_e1(ctx);
}

void read_input_data(RunContext& ctx) {
  read_sample_values(ctx);
  // Correlations are read only after all sample values.
  read_correlations(ctx);
}

}  // namespace mondrake
