// Tests of the run-settings reader and the four input readers.
//
// Two kinds of test:
// - reader runs in memory, on a run context whose files are given as text,
//   for the values the readers leave in the tables;
// - runs of the engine binary on a copy of the small normal run with one
//   edit each, for the exact log lines of every stop, the exit status, the
//   run marker and the report of a run-time failure; and a few full golden
//   runs of realistic metric specification files.
#include <gtest/gtest.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/readers.h"
#include "engine/input/record.h"
#include "engine/testing/golden.h"

namespace fs = std::filesystem;

namespace mondrake {
namespace {

using testing::check_golden;
using testing::read_file;
using testing::run_in_copy;
using testing::source_path;

// The normal run's input directory. Every in-memory read and every engine run starts from these
// files and changes only what a test edits.
const fs::path kNormal = source_path("engine/run/testdata/normal-end");

// Splits at each LF and drops a CR just before it, so files with CR LF or LF give the same lines.
// A final line break adds no empty line, and empty text gives none: "a\r\n\r\nb\r\n" gives "a",
// "", "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t stop = end == std::string::npos ? text.size() : end;
    std::size_t len = stop - start;
    if (len > 0 && text[start + len - 1] == '\r') --len;
    lines.push_back(text.substr(start, len));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The inverse of split_lines for the engine's line ends: each line is followed by CR LF.
// crlf({""}) is one empty line, and a list of log lines becomes one block that can be searched
// for.
std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Pads with blanks or cuts to exactly n characters, the form of the fixed-width names and labels
// the readers keep.
std::string padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// A metric row of 17 fields, as a spreadsheet saves it.
std::string metric_row(const std::string& name, const std::string& values) {
  // metric_row("Off", "0,1") has two commas and gets fourteen more, giving 17 fields of which the
  // last 14 are empty.
  std::string row = name + "," + values;
  int commas = 0;
  for (char c : row) commas += c == ',';
  // Names with quoted commas are rare here; count only what is needed.
  while (commas < 16) row += ',', ++commas;
  return row;
}

// The input files of a run, line by line, keyed by file name.
struct Inputs {
  // A file missing from the map is not written by run_engine, so the control file it copies from
  // the normal run stays unless a test adds one here.
  std::map<std::string, std::vector<std::string>> files;

  // Only the five data files are loaded; run_engine copies the control file on its own.
  static Inputs normal() {
    Inputs in;
    for (const char* f : {kMetspecFile, kObsFile, kEzeroFile, kEoneFile, kCorrFile}) {
      in.files[f] = split_lines(read_file(kNormal / "input" / f));
    }
    return in;
  }
  // Like std::map::operator[], this adds a file name not yet present as an empty file, so
  // assigning a whole vector to it also adds the file.
  std::vector<std::string>& operator[](const char* f) { return files[f]; }
  // Sets line n (from 1) of file f.
  Inputs& set(const char* f, int n, std::string text) {
    // at() throws std::out_of_range past the last line, so set only replaces lines that exist;
    // tests add lines with push_back or insert.
    files[f].at(static_cast<std::size_t>(n - 1)) = std::move(text);
    return *this;
  }
};

// ---- Reading in memory ----------------------------------------------------

enum class Outcome { complete, fatal_stop, run_failure };

struct Read {
  // The files are given &ctx.where. Holding the context on the heap keeps that address the same
  // when a Read is returned by value.
  std::unique_ptr<RunContext> ctx = std::make_unique<RunContext>();
  Outcome outcome = Outcome::complete;
  std::string failure;
  std::string log() const { return ctx->log.text(); }
};

// How far read_inputs reads: the metric specification only, then also the observed, E0 and E1
// values, then also the correlations.
enum Stages { kMetspec = 1, kSamples = 2, kAll = 3 };

// Control lines get known 200-character texts ("control 1", "control 2", ...), so any report that
// quotes one has known content. The file texts live in `texts` and are read only inside this call.
// A fatal stop or a run failure ends the reading and is recorded as the outcome, with the log as
// it stands by then; any other exception leaves the test.
Read read_inputs(Inputs in, int stages = kAll) {
  Read r;
  RunContext& ctx = *r.ctx;
  for (int k = 1; k <= kControlLines; ++k)
    ctx.control[static_cast<std::size_t>(k)] = padded("control " + std::to_string(k), 200);
  std::string texts[5];
  const char* names[5] = {kMetspecFile, kObsFile, kEzeroFile, kEoneFile, kCorrFile};
  InputFile* files[5] = {&ctx.metspec, &ctx.obs, &ctx.ezero, &ctx.eone, &ctx.corr};
  for (int k = 0; k < 5; ++k) {
    texts[k] = crlf(in[names[k]]);
    files[k]->open_text(names[k], texts[k], &ctx.where);
  }
  try {
    load_metric_spec(ctx);
    if (stages >= kSamples) read_sample_values(ctx);
    if (stages >= kAll) read_correlations(ctx);
  } catch (const FatalStop&) {
    r.outcome = Outcome::fatal_stop;
  } catch (const RunFailure& f) {
    r.outcome = Outcome::run_failure;
    r.failure = f.report;
  }
  return r;
}

// Header lines 1-20 of the normal run's metric specification file, then
// these rows.
Inputs with_metric_rows(const std::vector<std::string>& rows) {
  Inputs in = Inputs::normal();
  auto& lines = in[kMetspecFile];
  // Lines past 20 are dropped, so the metric rows are exactly the given ones, while the settings
  // and the rule table stay those of the normal run.
  lines.resize(20);
  lines.insert(lines.end(), rows.begin(), rows.end());
  return in;
}

// Names are compared without their trailing blanks, as the readers compare them.
std::string name_text(const Name& n) {
  std::string_view v = n.view();
  return std::string(v.substr(0, static_cast<std::size_t>(trimmed_length(v))));
}

TEST(MetricSpecification, SlotsTakeDefaultsAndIndicesFollowTheMetrics) {
  // "Bare", the quoted name and "  Lead" have use 1 and become metrics 1-3 in file order. The two
  // "MMI" rows have use 6 and become indices. Blank lines, use 0, an empty use and the flags 2, 7
  // and -1 are skipped, so the two indices end up in slots 4 and 5.
  Inputs in = with_metric_rows({
      metric_row("MMI one", "6,1,0,0.8,0.6,0.4,0.2,,,,,,1,2.5,1,0.5"),
      "Bare,1",
      "",
      "   ",
      metric_row("Off", "0,1"),
      metric_row("Blank use", ",1"),
      metric_row("Two", "2,1"),
      metric_row("Seven", "7,1"),
      metric_row("Minus", "-1,1"),
      metric_row("\"Taxa, families\"", "1,2,1,10,20,30,40,0.35,4,0.5,0.25,0.1,3,2,4,0.75"),
      metric_row("MMI two", "6,1,0,1,2,3,4,,9,,,0.3,2,1,0,1"),
      metric_row("  Lead", "1,0,0,0.8,0.6,0.4,0.2,1.5e-1,2,,,,0,0,0,0"),
  });
  Read r = read_inputs(in, kMetspec);
  ASSERT_EQ(r.outcome, Outcome::complete) << r.log();
  const RunContext& c = *r.ctx;
  EXPECT_EQ(c.cigband.nmet, 3);
  EXPECT_EQ(c.cigband.nmmi, 2);
  EXPECT_EQ(c.cigband.nslot, 5);

  // Only a name and use flag 1: limits -9, SD 0, overall level, weights 1.
  EXPECT_EQ(name_text(c.slots.name[1]), "Bare");
  EXPECT_EQ(c.cbandlim.use[1], 1);
  for (float l : c.cbandlim.lim[1]) EXPECT_EQ(l, -9.0f);
  EXPECT_EQ(c.slots.sampling_sd[1], 0.0f);
  EXPECT_EQ(c.slots.given_as_eqr[1], 0);
  EXPECT_EQ(c.slots.transformation[1], 0);
  EXPECT_EQ(c.cigband.mgp[1][0], 0);
  EXPECT_EQ(c.cigband.mgp[1][1], 0);
  EXPECT_EQ(c.cigband.wt[1][0], 1.0f);
  EXPECT_EQ(c.cigband.wt[1][1], 1.0f);
  // All four limits are -9, and equal limits give direction -1.
  EXPECT_EQ(c.cbandlim.dir[1], -1);

  // A quoted name keeps its quotes; the comma inside does not split it.
  EXPECT_EQ(name_text(c.slots.name[2]), "\"Taxa, families\"");
  EXPECT_EQ(c.slots.given_as_eqr[2], 2);
  EXPECT_EQ(c.slots.whole_numbers[2], 1);
  EXPECT_EQ(c.cbandlim.lim[2][0], 10.0f);
  EXPECT_EQ(c.cbandlim.lim[2][3], 40.0f);
  // The fourth limit, 40, is above the first, 10, so the direction is 1.
  EXPECT_EQ(c.cbandlim.dir[2], 1);
  EXPECT_EQ(c.slots.sampling_sd[2], 0.35f);
  EXPECT_EQ(c.slots.transformation[2], 4);
  EXPECT_EQ(c.slots.bias[2], 0.5f);
  EXPECT_EQ(c.slots.bias_sd[2], 0.25f);
  EXPECT_EQ(c.slots.e1_sd[2], 0.1f);
  EXPECT_EQ(c.cigband.mgp[2][0], 3);
  EXPECT_EQ(c.cigband.wt[2][0], 2.0f);
  EXPECT_EQ(c.cigband.mgp[2][1], 4);
  EXPECT_EQ(c.cigband.wt[2][1], 0.75f);

  // Leading blanks are part of the name; zero weights are allowed.
  EXPECT_EQ(name_text(c.slots.name[3]), "  Lead");
  // 1.5e-1 reads as 0.15, so exponent forms are accepted in real fields.
  EXPECT_EQ(c.slots.sampling_sd[3], 0.15f);
  EXPECT_EQ(c.cbandlim.dir[3], -1);
  EXPECT_EQ(c.cigband.wt[3][0], 0.0f);

  // The index rows, in file order, behind the metrics, with all fields.
  EXPECT_EQ(name_text(c.slots.name[4]), "MMI one");
  EXPECT_EQ(c.cbandlim.use[4], 6);
  EXPECT_EQ(c.cbandlim.lim[4][0], 0.8f);
  // For "MMI one" the fourth limit 0.2 is below the first 0.8, so the direction is -1; "MMI two"
  // runs from 1 to 4 and gets 1.
  EXPECT_EQ(c.cbandlim.dir[4], -1);
  EXPECT_EQ(c.cigband.mgp[4][0], 1);
  EXPECT_EQ(c.cigband.wt[4][0], 2.5f);
  EXPECT_EQ(c.cigband.wt[4][1], 0.5f);
  EXPECT_EQ(name_text(c.slots.name[5]), "MMI two");
  EXPECT_EQ(c.cbandlim.dir[5], 1);
  EXPECT_EQ(c.slots.transformation[5], 9);  // codes are only checked on metrics
  EXPECT_EQ(c.slots.e1_sd[5], 0.3f);
  EXPECT_EQ(c.cigband.mgp[5][0], 2);
  EXPECT_EQ(c.cigband.mgp[5][1], 0);
}

TEST(MetricSpecification, RuleTableLabelsAndWeights) {
  Inputs in = Inputs::normal();
  in.set(kMetspecFile, 7,
         "a,b,c,d,Overall,\"Fish, all\",G2 G3,,x,ThisLabelIsLongerThan25Chars,,,,");
  in.set(kMetspecFile, 8, ",,,Overall status,3,,,,,,,,,,,,");
  in.set(kMetspecFile, 9, ",,,Invertebrate fauna and more,1,6,2,,,,,,8,1.5,,,");
  in.set(kMetspecFile, 10, ",,,   ,2,,,,,,,,,0,,,");
  in.set(kMetspecFile, 12, "x,y,z,,,,,,,,,,,,,,");
  Read r = read_inputs(in, kMetspec);
  ASSERT_EQ(r.outcome, Outcome::complete) << r.log();
  const RunContext& c = *r.ctx;
  EXPECT_EQ(c.col_label[0], padded("Overall", 25));
  EXPECT_EQ(c.col_label[1], padded("Fish, all", 25));
  EXPECT_EQ(c.col_label[2], padded("G2", 25));
  EXPECT_EQ(c.col_label[3], padded("G3", 25));
  EXPECT_EQ(c.col_label[4], blanks(25));
  EXPECT_EQ(c.col_label[5], padded("x", 25));
  EXPECT_EQ(c.col_label[6], "ThisLabelIsLongerThan25Ch");
  EXPECT_EQ(c.cigband.rule[0][0], 3);
  EXPECT_EQ(c.row_label[0], padded("Overall status", 25));
  EXPECT_EQ(c.row_label[1], "Invertebrate fauna and mo");
  EXPECT_EQ(c.cigband.rule[1][0], 1);
  EXPECT_EQ(c.cigband.rule[1][1], 6);
  EXPECT_EQ(c.cigband.rule[1][2], 2);
  EXPECT_EQ(c.cigband.rule[1][3], 0);
  EXPECT_EQ(c.cigband.rule[1][8], 8);
  EXPECT_EQ(c.cigband.rowwt[1], 1.5f);
  EXPECT_EQ(c.row_label[2], padded("MG 2", 25));  // blanks only: no label
  // A rule row's weight of 0 is kept; only a negative weight stops the run.
  EXPECT_EQ(c.cigband.rowwt[2], 0.0f);
  EXPECT_EQ(c.row_label[4], padded("MG 4", 25));
  // Row 4's line has three leading fields and an empty label, so it gets "MG 4" and keeps the
  // weight 1 and the rules 0.
  EXPECT_EQ(c.cigband.rowwt[4], 1.0f);
  for (std::int16_t rule : c.cigband.rule[4]) EXPECT_EQ(rule, 0);
  for (int j = 1; j < kGroups; ++j) EXPECT_EQ(c.cigband.rule[0][j], 0);
  const std::string log = r.log();
  // Each label shows its first four characters after a blank, so the padded "x" gives "x   " and
  // the blank label four blanks.
  EXPECT_NE(log.find("\r\n" + blanks(23) + " Over Fish G2   G3        x    This" + blanks(10) +
                     "  Weight\r\n"),
            std::string::npos)
      << log;
  // The row 0 echo: the label in 20 places, then its one rule in 5.
  EXPECT_NE(log.find("\r\nOverall status          3\r\n"), std::string::npos);
  // Row 1's 25-character label is cut to 20 in the echo. Its nine rules follow in 5 places each,
  // and then the weight 1.5 as F(7,3).
  EXPECT_NE(
      log.find("\r\nInvertebrate fauna a    1    6    2    0    0    0    0    0    8  1.500\r\n"),
      std::string::npos);
  EXPECT_NE(
      log.find("\r\nMG 2                    2    0    0    0    0    0    0    0    0  0.000\r\n"),
      std::string::npos);
}

// ---- Observed values, E0 and E1 ------------------------------------------

Inputs three_samples() {
  // After reading, M1 is slot 1, m2 slot 2, "M, 3" slot 3 and the index slot 4 behind them. E0 and
  // E1 are both code 3 and there are no correlations, so a test edits only what it checks. The E1
  // SDs given are 0.7 for m2, 0.2 for "M, 3" and 0.4 for the index.
  Inputs in = with_metric_rows({
      metric_row("M1", "1,0,0,0.8,0.6,0.4,0.2,0.1"),
      metric_row("Index", "6,1,0,0.8,0.6,0.4,0.2,,,,,0.4"),
      metric_row("m2", "1,1,0,0.8,0.6,0.4,0.2,0.1,,,,0.7"),
      metric_row("\"M, 3\"", "1,0,0,0.8,0.6,0.4,0.2,0.1,,,,0.2"),
  });
  in[kObsFile] = {"Metric,A,B,C"};
  in[kEzeroFile] = {"3"};
  in[kEoneFile] = {"3"};
  in[kCorrFile] = {};
  return in;
}

// Slot s and sample k, both counted from 1.
float obs(const Read& r, int s, int k) { return r.ctx->OBS.v[s][k]; }

TEST(ObservedValues, RowsAreFoundByNameAndReadByPosition) {
  Inputs in = three_samples();
  in[kObsFile] = {
      "Metric,A,B,C",     ",9,9,9", "No comma here",
      " M1,8,8,8",         // a leading blank makes another name
      "\"Unclosed,1,2,3",  // would stop the run if a search reached it
  };
  in[kObsFile].insert(in[kObsFile].begin() + 1,
                      {
                          "M2   ,1,2,3,4,5",  // case and trailing blanks do not count
                          "M1,0.5,,Not Calculated",
                          "\"M, 3\",7,Not Calculated",  // only the quoted name matches
                          "M1,6,6,6",                   // the first of two rows wins
                      });
  Read r = read_inputs(in, kSamples);
  ASSERT_EQ(r.outcome, Outcome::complete) << r.log() << r.failure;
  EXPECT_EQ(r.ctx->nsamp, 3);
  EXPECT_EQ(name_text(r.ctx->sampname[2]), "B");
  // M1 comes from its first row: 0.5, then -9 for both the empty field and "Not Calculated".
  EXPECT_EQ(obs(r, 1, 1), 0.5f);
  EXPECT_EQ(obs(r, 1, 2), -9.0f);
  EXPECT_EQ(obs(r, 1, 3), -9.0f);
  // The "M2   " row matches m2 and gives 1, 2, 3 for the three samples; its fourth and fifth
  // values are not stored.
  EXPECT_EQ(obs(r, 2, 1), 1.0f);
  EXPECT_EQ(obs(r, 2, 3), 3.0f);
  EXPECT_EQ(obs(r, 2, 4), 0.0f);  // beyond the samples: never written
  EXPECT_EQ(obs(r, 3, 1), 7.0f);
  EXPECT_EQ(obs(r, 3, 2), -9.0f);
  EXPECT_EQ(obs(r, 4, 1), -9.0f);  // the index slot stays missing
}

TEST(ObservedValues, HeaderEdgeCases) {
  struct Case {
    std::string header;
    std::vector<std::string> names;
  };
  // A header ending with a comma gives an empty last name. An empty first name gives a single
  // sample with that empty name. Quotes in sample names are kept. The corner cell's text is not
  // checked, and sample names may repeat.
  const Case cases[] = {
      {"Metric,A,B,C", {"A", "B", "C"}},
      {"Metric,A,B,", {"A", "B", ""}},
      {"Metric,,B,C", {""}},
      {"Metric,\"A\",B,C", {"\"A\"", "B", "C"}},
      {"\"M1\",A,A", {"A", "A"}},
  };
  for (const Case& k : cases) {
    Inputs in = three_samples();
    // Each selected metric has a row with one value, so the header alone decides the outcome.
    in[kObsFile] = {k.header, "M1,1", "m2,1", "\"M, 3\",1"};
    Read r = read_inputs(in, kSamples);
    ASSERT_EQ(r.outcome, Outcome::complete) << k.header << r.log() << r.failure;
    ASSERT_EQ(r.ctx->nsamp, static_cast<int>(k.names.size())) << k.header;
    for (std::size_t i = 0; i < k.names.size(); ++i) {
      EXPECT_EQ(name_text(r.ctx->sampname[i + 1]), k.names[i]) << k.header;
    }
    // The count is logged in 5 places after an empty line and is followed by a three-blank line,
    // whatever the header holds.
    EXPECT_NE(
        r.log().find(
            crlf({"", " Number of samples =" + blanks(4) + std::to_string(k.names.size()), "   "})),
        std::string::npos);
  }
}

TEST(SampleValues, E0EqualToE1IsLoggedPerMetric) {
  struct Case {
    std::string what;
    std::vector<std::string> ezero, eone;
    std::vector<std::string> lines;
  };
  const std::string undefined = " samples: its EQR is not defined there";
  // M1's observed row is 1, 2, Not Calculated. In case 1, E0 is 5 at every sample and E1 is 5 at A
  // and C, but C has no observed value, so the count is 1 of 3. In case 2, M1 is equal at all
  // three samples and observed at two; "M, 3" is equal and observed at all three. m2, the one
  // metric whose given-as-EQR field is 1, gets no line though its values are equal too. In case 3,
  // E0 0 and E1 1 never meet.
  const Case cases[] = {
      {"a constant E0 met by one site's E1",
       {"2", "M1,5", "m2,1", "\"M, 3\",0"},
       {"1,A,B,C", "M1,5,6,5", "m2,1,1,1", "\"M, 3\",1,1,1"},
       {" E0 equals E1 for metric M1 in 1 of 3" + undefined}},
      {"the same values in both files",
       {"1,A,B,C", "M1,2,2,2", "m2,1,1,1", "\"M, 3\",0,4,0"},
       {"1,A,B,C", "M1,2,2,2", "m2,1,1,1", "\"M, 3\",0,4,0"},
       {" E0 equals E1 for metric M1 in 2 of 3" + undefined,
        " E0 equals E1 for metric \"M, 3\" in 3 of 3" + undefined}},
      {"codes 3: E0 is 0 and E1 is 1", {"3"}, {"3"}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Inputs in = three_samples();
    in[kObsFile] = {"Metric,A,B,C", "M1,1,2,Not Calculated", "m2,1,1,1", "\"M, 3\",1,1,1"};
    in[kEzeroFile] = k.ezero;
    in[kEoneFile] = k.eone;
    Read r = read_inputs(in, kSamples);
    ASSERT_EQ(r.outcome, Outcome::complete) << r.log() << r.failure;
    std::string expected;
    for (const std::string& line : k.lines) expected += line + "\r\n";
    const std::string log = r.log();
    // The expected lines must run from the first such line to the end of the log. So at this stage
    // nothing follows them, and when none are expected none may appear.
    const std::size_t first = log.find(" E0 equals E1");
    EXPECT_EQ(first == std::string::npos ? "" : log.substr(first), expected);
  }
}

// Each row holds 300 values; substr(3) drops "M1,", so every metric row gets the values 1 to 300.
// The index slot stays -9 at the last sample too.
TEST(ObservedValues, ThreeHundredSamplesAreAccepted) {
  Inputs in = three_samples();
  std::string header = "Metric", row = "M1";
  for (int k = 1; k <= 300; ++k) header += ",S" + std::to_string(k), row += "," + std::to_string(k);
  in[kObsFile] = {header, row, "m2," + row.substr(3), "\"M, 3\"," + row.substr(3)};
  Read r = read_inputs(in, kSamples);
  ASSERT_EQ(r.outcome, Outcome::complete) << r.failure;
  EXPECT_EQ(r.ctx->nsamp, 300);
  EXPECT_EQ(obs(r, 1, 300), 300.0f);
  EXPECT_EQ(obs(r, 2, 300), 300.0f);
  EXPECT_EQ(obs(r, 4, 300), -9.0f);
}

// The specification names the metric with 100 L's followed by "cut off". The slot keeps only the
// first 100 characters, and the observed row named by 100 L's followed by "ignored" still matches.
// substr(108) drops that name and its comma. 0.125 is exact in binary, so equality holds, and the
// final ",2" is a 301st value that is not stored.
TEST(ObservedValues, LongRecordsAndNamesAreReadWhole) {
  // 300 samples of 22-character values: a row of more than 6600 characters.
  Inputs in = three_samples();
  const std::string value = "0.12500000000000000000";
  const std::string long_name = std::string(100, 'L');
  in[kMetspecFile][20] = metric_row(long_name + "cut off", "1,0,0,0.8,0.6,0.4,0.2,0.1");
  std::string header = "Metric", row = long_name + "ignored";
  for (int k = 1; k <= 300; ++k) header += ",S" + std::to_string(k), row += "," + value;
  row += ",2";
  in[kObsFile] = {header, row, "m2," + row.substr(108), "\"M, 3\"," + row.substr(108)};
  Read r = read_inputs(in, kSamples);
  ASSERT_EQ(r.outcome, Outcome::complete) << r.failure;
  EXPECT_EQ(r.ctx->slots.name[1].view(), long_name);
  for (int k : {1, 226, 227, 300}) {
    EXPECT_EQ(obs(r, 1, k), 0.125f) << k;
    EXPECT_EQ(obs(r, 2, k), 0.125f) << k;
  }
}

TEST(StandardisationValues, CodesFillTheTables) {
  struct Case {
    const char* what;
    std::vector<std::string> ezero, eone;
    float e0[3][3];  // metrics 1-3, samples A-C
    float e1[3][3];
    bool e1sd_zero;
  };
  // In case 1, both codes 3 give E0 0 and E1 1 everywhere and zero every E1 SD; text after the
  // code is ignored. In case 2, each row's first value serves every sample, and Not Calculated or
  // an empty field gives -9; the code may have blanks, and "1e1" and "1.5D1" read as 10 and 15. In
  // case 3, names match but for case and trailing blanks, short rows leave -9 and extra values are
  // dropped. In case 4, E0 code 3 leaves the E1 SDs.
  const Case cases[] = {
      {"code 3 in both",
       {"3"},
       {"3,anything,else"},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
       true},
      {"code 2: the first value for every sample",
       {"2,E0", "m2,5,6,7", "M1,Not Calculated,3", "\"M, 3\",,4"},
       {"  2 ", "M1,10", "m2,1e1", "\"M, 3\",1.5D1"},
       {{-9, -9, -9}, {5, 5, 5}, {-9, -9, -9}},
       {{10, 10, 10}, {10, 10, 10}, {15, 15, 15}},
       false},
      {"code 1: names as in the observed file but for case and blanks",
       {"1,a,B  ,c", "M1,1,2,3", "m2,4,,6", "\"M, 3\",7,8,9,10"},
       {"1,A,B,C", "M1,1,1,1", "m2,2,2", "\"M, 3\",3"},
       {{1, 2, 3}, {4, -9, 6}, {7, 8, 9}},
       {{1, 1, 1}, {2, 2, -9}, {3, -9, -9}},
       false},
      {"E0 code 3, E1 code 1",
       {"3,1"},
       {"1,A,B,C", "M1,1,2,3", "m2,4,5,6", "\"M, 3\",7,8,9"},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Inputs in = three_samples();
    in[kObsFile] = {"Metric,A,B,C", "M1,1", "m2,1", "\"M, 3\",1"};
    in[kEzeroFile] = k.ezero;
    in[kEoneFile] = k.eone;
    Read r = read_inputs(in, kSamples);
    ASSERT_EQ(r.outcome, Outcome::complete) << r.log() << r.failure;
    const RunContext& c = *r.ctx;
    for (int s = 1; s <= 3; ++s) {
      for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(c.E0.v[s][j], k.e0[s - 1][j - 1]) << s << "," << j;
        EXPECT_EQ(c.E1.v[s][j], k.e1[s - 1][j - 1]) << s << "," << j;
      }
      // Unless E1 is code 3, the SDs stay those of three_samples: none given for M1, 0.7 for m2
      // and 0.2 for "M, 3".
      EXPECT_EQ(c.slots.e1_sd[s], k.e1sd_zero ? 0.0f : (s == 1 ? 0.0f : s == 2 ? 0.7f : 0.2f));
    }
    // The index slot keeps -9 in all three tables; its E1 SD goes with code 3.
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(c.OBS.v[4][j], -9.0f);
      EXPECT_EQ(c.E0.v[4][j], -9.0f);
      EXPECT_EQ(c.E1.v[4][j], -9.0f);
    }
    EXPECT_EQ(c.slots.e1_sd[4], k.e1sd_zero ? 0.0f : 0.4f);
  }
}

// ---- Correlations ---------------------------------------------------------

Inputs corr_run(const std::vector<std::string>& records) {
  // A has sampling SD 0.2, B has 0.5 and C has 3. C's name is longer than the 34 places of the
  // echo's name column.
  Inputs in = with_metric_rows({
      metric_row("A", "1,0,0,0.8,0.6,0.4,0.2,0.2"),
      metric_row("B", "1,0,0,0.8,0.6,0.4,0.2,0.5"),
      metric_row("C has a name longer than thirty-four characters", "1,0,0,0.8,0.6,0.4,0.2,3"),
  });
  in[kObsFile] = {"Metric,S", "A,1", "B,1", "C has a name longer than thirty-four characters,1"};
  in[kEzeroFile] = {"3"};
  in[kEoneFile] = {"3"};
  in[kCorrFile] = records;
  return in;
}

// A covariance as the reader forms it: in double, from single precision.
float cov(float r, float a, float b) {
  // Each factor is widened to double before the product and only the result is rounded to float,
  // so the expected values round as the reader's do.
  return static_cast<float>(static_cast<double>(r) * static_cast<double>(a) *
                            static_cast<double>(b));
}

TEST(Correlations, RecordsThatCountAndRecordsThatAreSkipped) {
  struct Case {
    std::vector<std::string> records;
    float corr_ab, cov_ab, corr_aa, cov_aa;
  };
  // The diagonal holds the variance, correlation 1 times 0.2 times 0.2.
  const float cov_aa = cov(1, 0.2f, 0.2f);
  // After each comma, more than two characters must follow up to the last non-blank. In "A,B,1"
  // only one follows the second comma, so the record is skipped, and likewise "-1"; "1.0" counts.
  // Names count case and leading blanks but not trailing ones. A later record for the same pair,
  // in either order, overwrites the earlier one, and "A,A" replaces the diagonal. A value that
  // fails to read skips its record and keeps the earlier value; fields after the value are
  // ignored.
  const Case cases[] = {
      {{"A,B,0.5"}, 0.5f, cov(0.5, 0.2f, 0.5f), 1, cov_aa},
      {{"A,B,0.5", "B,A,0.30"}, 0.3f, cov(0.3f, 0.2f, 0.5f), 1, cov_aa},
      {{"A,B,1"}, 0, 0, 1, cov_aa},
      {{"A,B,-1"}, 0, 0, 1, cov_aa},
      {{"A,B,1.0"}, 1, cov(1, 0.2f, 0.5f), 1, cov_aa},
      {{"a,B,0.5"}, 0, 0, 1, cov_aa},
      {{"A,B,0.5,extra,fields"}, 0.5f, cov(0.5, 0.2f, 0.5f), 1, cov_aa},
      {{"Metric 1,Metric 2,Correlation"}, 0, 0, 1, cov_aa},
      {{"A,A,0.5"}, 0, 0, 0.5f, cov(0.5, 0.2f, 0.2f)},
      {{",B,0.5"}, 0, 0, 1, cov_aa},
      {{"A,,0.5"}, 0, 0, 1, cov_aa},
      {{"A,B"}, 0, 0, 1, cov_aa},
      {{"A"}, 0, 0, 1, cov_aa},
      {{""}, 0, 0, 1, cov_aa},
      {{"A,B,0.5  ", "A  ,B,0.25"}, 0.25f, cov(0.25, 0.2f, 0.5f), 1, cov_aa},
      {{" A,B,0.25"}, 0, 0, 1, cov_aa},
      {{"A,B,abc"}, 0, 0, 1, cov_aa},
      {{"A,B,0.5", "A,B,0.7x"}, 0.5f, cov(0.5, 0.2f, 0.5f), 1, cov_aa},
      // An empty third field holds no correlation, whatever follows it.
      {{"A,A,0.5", "A,B,,0.9"}, 0, 0, 0.5f, cov(0.5, 0.2f, 0.2f)},
      {{"A,A,0.5", "A,B,   ,0.9"}, 0, 0, 0.5f, cov(0.5, 0.2f, 0.2f)},
      {{"A,B,  0.5"}, 0.5f, cov(0.5, 0.2f, 0.5f), 1, cov_aa},
      {{"A,B,.5e0"}, 0.5f, cov(0.5, 0.2f, 0.5f), 1, cov_aa},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.records.front());
    Read r = read_inputs(corr_run(k.records));
    ASSERT_EQ(r.outcome, Outcome::complete) << r.log() << r.failure;
    const RunContext& c = *r.ctx;
    EXPECT_EQ(c.CORR[packed(2, 1)], k.corr_ab);
    EXPECT_EQ(c.COV[packed(2, 1)], k.cov_ab);
    EXPECT_EQ(c.CORR[packed(1, 1)], k.corr_aa);
    EXPECT_EQ(c.COV[packed(1, 1)], k.cov_aa);
    // C's variance, 3 squared, shows that every metric's diagonal is set up. The pair A and C is
    // in no record, so it stays 0.
    EXPECT_EQ(c.COV[packed(3, 3)], 9.0f);
    EXPECT_EQ(c.CORR[packed(3, 1)], 0.0f);
  }
}

TEST(Correlations, NamesOfNoMetricAreLoggedWhereTheyAreRead) {
  struct Case {
    std::vector<std::string> records;
    std::string line;  // the log line, or empty for none
  };
  const std::string ignored = "; record ignored";
  // Only the first unknown name of a record is logged. Records that fail the split or the value
  // read are skipped before the name check and log nothing. "Off" is a row of the specification,
  // so its name is never reported though it has no slot. Records are numbered from 1.
  const Case cases[] = {
      {{"A,B,0.5"}, ""},
      {{"a,B,0.5"}, " Correlation file line 1: no metric named a" + ignored},
      {{"A,b,0.5"}, " Correlation file line 1: no metric named b" + ignored},
      {{"A,B,0.5", "A,Bee   ,0.2"}, " Correlation file line 2: no metric named Bee" + ignored},
      {{"Ay,Bee,0.2"}, " Correlation file line 1: no metric named Ay" + ignored},
      {{" A,B,0.25"}, " Correlation file line 1: no metric named  A" + ignored},
      // Header lines fail the value read; switched-off metrics are rows too.
      {{"Metric 1,Metric 2,Correlation"}, ""},
      {{"A,B,abc"}, ""},
      {{"Off,A,0.5", "B,Off,0.5"}, ""},
      {{"A,B"}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.records.back());
    Inputs in = corr_run(k.records);
    // Appended after the three metrics with use 0, this is a row name that gets no slot.
    in[kMetspecFile].push_back(metric_row("Off", "0,0,0,0.8,0.6,0.4,0.2,0.2"));
    Read r = read_inputs(in);
    ASSERT_EQ(r.outcome, Outcome::complete) << r.log() << r.failure;
    const std::string log = r.log();
    if (k.line.empty()) {
      EXPECT_EQ(log.find(" Correlation file line"), std::string::npos) << log;
    } else {
      // Where the record is read: before the echo of the correlations.
      const std::size_t at = log.find("\r\n" + k.line + "\r\n");
      EXPECT_NE(at, std::string::npos) << log;
      EXPECT_LT(at, log.find("Sampling Correlations"));
      // Exactly one report appears: none follows the one found.
      EXPECT_EQ(log.find(" Correlation file line", at + 2 + k.line.size()), std::string::npos);
    }
  }
}

TEST(Correlations, CovarianceIsFormedInDoubleFromSinglePrecisionValues) {
  Read r = read_inputs(corr_run({"C has a name longer than thirty-four characters,B,0.123456789"}));
  ASSERT_EQ(r.outcome, Outcome::complete) << r.failure;
  const float corr = 0.123456789f;
  EXPECT_EQ(r.ctx->CORR[packed(3, 2)], corr);
  EXPECT_EQ(r.ctx->COV[packed(3, 2)],
            static_cast<float>(static_cast<double>(corr) * static_cast<double>(0.5f) * 3.0));
}

TEST(Correlations, EchoIsALowerTriangleWithColumnNumbers) {
  // Row i holds the correlations with metrics 1 to i-1. "B,A" lands in row 2, column 1. "B,C"
  // lands in row 3, column 2, because the pair is stored under the larger number. 0.125 prints as
  // 0.13, an exact half rounded away from zero. Row 1 has no correlation, so its two-blank skip
  // adds nothing and the line ends after the SD. The footer numbers columns 1 to n-1 after 46
  // blanks.
  Read r =
      read_inputs(corr_run({"B,A,-0.25", "C has a name longer than thirty-four characters,A,0.125",
                            "B,C has a name longer than thirty-four characters,1.0"}));
  ASSERT_EQ(r.outcome, Outcome::complete) << r.failure;
  const std::string tail = crlf({
      "",
      "     Metric" + blanks(32) + "SD     Sampling Correlations",
      "   1 A" + blanks(33) + "  0.200",
      "   2 B" + blanks(33) + "  0.500   -0.25",
      "   3 C has a name longer than thirty-fo  3.000    0.13  1.00",
      blanks(46) + "     1     2",
  });
  const std::string log = r.log();
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
}

TEST(Correlations, OneMetricEchoesAnEmptyFooter) {
  // resize(21) keeps only metric A. With one metric the footer has no column numbers, so its skip
  // writes nothing and the log ends with an empty line.
  Inputs in = corr_run({"A,A,2.0"});
  in[kMetspecFile].resize(21);
  Read r = read_inputs(in);
  ASSERT_EQ(r.outcome, Outcome::complete) << r.failure;
  const std::string tail = crlf({"     Metric" + blanks(32) + "SD     Sampling Correlations",
                                 "   1 A" + blanks(33) + "  0.200", ""});
  const std::string log = r.log();
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
  // A correlation of 2 on the diagonal is kept as read.
  EXPECT_EQ(r.ctx->CORR[1], 2.0f);
}

// ---- Runs of the engine ---------------------------------------------------

struct EngineRun {
  // status is the engine's exit status and marker the text of its marker file. inputs_kept says
  // whether the metric specification and correlation files are still in the run directory
  // afterwards.
  int status = -1;
  std::string log, err, marker;
  bool inputs_kept = false;
};

// The control file is copied from the normal run before the files in Inputs are written, so a test
// that puts a control file into Inputs overwrites it. run_in_copy reports its own run directory in
// r.dir; the outputs are read from there, and both directories are removed.
EngineRun run_engine(const Inputs& in) {
  // mkdtemp replaces the XXXXXX in this array in place, so the array must be writable.
  char tmpl[] = "/tmp/mondrake-readers-XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  fs::copy(kNormal / "input" / kControlFile, dir / kControlFile);
  for (const auto& [name, lines] : in.files)
    std::ofstream(dir / name, std::ios::binary) << crlf(lines);
  testing::RunOutcome r = run_in_copy(dir);
  fs::remove_all(dir);
  EngineRun e;
  e.status = r.status;
  e.err = r.err;
  e.log = read_file(r.dir / "run.log");
  e.marker = read_file(r.dir / kMarkerFile);
  e.inputs_kept = fs::exists(r.dir / kMetspecFile) && fs::exists(r.dir / kCorrFile);
  fs::remove_all(r.dir);
  return e;
}

// The log ends with these lines.
::testing::AssertionResult log_ends_with(const std::string& log,
                                         const std::vector<std::string>& lines) {
  // On failure this shows the expected tail and up to 400 characters of the log before a
  // tail-sized end, enough to see where the two part.
  const std::string tail = crlf(lines);
  if (log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0) {
    return ::testing::AssertionSuccess();
  }
  std::string shown =
      log.substr(log.size() > tail.size() + 400 ? log.size() - tail.size() - 400 : 0);
  return ::testing::AssertionFailure() << "log ends with:\n" << shown << "\nexpected:\n" << tail;
}

struct StopCase {
  const char* name;
  std::function<void(Inputs&)> edit;
  std::vector<std::string> tail;  // the log's last lines
};

// A fatal stop means exit status 1, a marker holding 1, nothing on standard error, the input files
// still in the run directory and the log ending with the given lines.
void expect_fatal_stops(const std::vector<StopCase>& cases) {
  for (const StopCase& k : cases) {
    SCOPED_TRACE(k.name);
    Inputs in = Inputs::normal();
    k.edit(in);
    EngineRun r = run_engine(in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.marker, "1\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.inputs_kept);
    EXPECT_TRUE(log_ends_with(r.log, k.tail));
  }
}

// The echo of the normal run's settings: 100 simulations and seed 4321.
const std::string kSettingsEcho[] = {" Number of simulations required =   100", "",
                                     " Integer random number seed =    4321"};
// The last line logged before the settings. A header problem met before any setting is echoed
// follows it directly after two empty lines.
const std::string kFileNamesEnd = blanks(35) + "T1 : file names to VELTRASOM-OUT.CSV";
const std::string kProblemHeader = " Problem reading header lines of METRIC SPEC file :";
const std::string kMetricHeading[] = {
    "Metric name" + blanks(35) + "USE   O/EQR  INT  MGP1  Wt1   MGP2  Wt2", blanks(51) + " 1/2"};
const std::string kTaxaEcho = "  1 Taxa" + blanks(40) + "1    0      0     0  1.000    0  1.000";
const std::string kAsptEcho = "  2 ASPT" + blanks(40) + "1    0      0     0  1.000    0  1.000";
// The echo of rule row i with a blank label: "MG i" in 20 places, nine rules of 0 and the weight
// 1.000. The fixed 20 blanks fit a one-digit i only.
std::string mg_row(int i) {
  return "MG " + std::to_string(i) + blanks(20) +
         "0    0    0    0    0    0    0    0    0  1.000";
}

void set_line15(Inputs& in, const std::string& value) {
  in.set(kMetspecFile, 15, "Number of simulations required," + value + ",,,,,,,,,,,,,,,");
}
void set_line16(Inputs& in, const std::string& value) {
  in.set(kMetspecFile, 16, "Integer random number seed," + value + ",,,,,,,,,,,,,,,");
}

TEST(RunSettingsRun, FatalStops) {
  expect_fatal_stops({
      {"100001 simulations",
       [](Inputs& in) { set_line15(in, "100001"); },
       {" Number of simulations required =100001", "", " Integer random number seed =    4321", "",
        " The requested number of simulations is 100001",
        " The maximum allowed (due to memory limitations) is 100000",
        " Reset to a valid number of simulations.", "   "}},
      {"the simulation check comes before the seed check",
       [](Inputs& in) {
         // This seed is echoed but never reported, because the run stops at the simulation count.
         set_line15(in, "2000000");
         set_line16(in, "2147483647");
       },
       {" Integer random number seed =********", "",
        " The requested number of simulations is2000000",
        " The maximum allowed (due to memory limitations) is 100000",
        " Reset to a valid number of simulations.", "   "}},
      {"seed 2147483647",
       [](Inputs& in) { set_line16(in, "2147483647"); },
       {kSettingsEcho[0], "", " Integer random number seed =********", "",
        " Integer random number seed cannot be  2147483647", " Choose another seed and re-run.",
        "   "}},
      {"seed -2147483647",
       [](Inputs& in) { set_line16(in, "-2147483647"); },
       {" Integer random number seed =********", "",
        " Integer random number seed cannot be -2147483647", " Choose another seed and re-run.",
        "   "}},
      {"line 15 lacks its key text",
       [](Inputs& in) { in.set(kMetspecFile, 15, "Number of sims,100"); },
       {kFileNamesEnd, "", "", kProblemHeader}},
      {"the key text is case sensitive",
       [](Inputs& in) { in.set(kMetspecFile, 15, "number of simulations required,100"); },
       {kFileNamesEnd, "", "", kProblemHeader}},
      {"line 16 lacks its key text",
       [](Inputs& in) {
         set_line16(in, "4321");
         in.set(kMetspecFile, 16, "Seed,4321");
       },
       {kSettingsEcho[0], "", "", kProblemHeader}},
      {"the file ends at line 15",
       [](Inputs& in) { in[kMetspecFile].resize(15); },
       {kSettingsEcho[0], "", "", kProblemHeader}},
      {"the file ends at line 10",
       [](Inputs& in) { in[kMetspecFile].resize(10); },
       {kFileNamesEnd, "", "", kProblemHeader}},
      {"an empty file",
       [](Inputs& in) { in[kMetspecFile].clear(); },
       {kFileNamesEnd, "", "", kProblemHeader}},
  });
}

struct FailureCase {
  const char* name;
  std::function<void(Inputs&)> edit;
  std::string report;  // after "mondrake: "
};

// A run failure means exit status 2, a marker holding 1, the report on standard error after
// "mondrake: " with CR LF, and the same report as the last log line after an empty line.
void expect_run_failures(const std::vector<FailureCase>& cases) {
  for (const FailureCase& k : cases) {
    SCOPED_TRACE(k.name);
    Inputs in = Inputs::normal();
    k.edit(in);
    EngineRun r = run_engine(in);
    const std::string report = "mondrake: " + k.report;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.marker, "1\r\n");
    EXPECT_EQ(r.err, report + "\r\n");
    EXPECT_TRUE(r.inputs_kept);
    EXPECT_TRUE(log_ends_with(r.log, {"", report}));
  }
}

TEST(RunSettingsRun, ValuesThatCannotBeReadEndTheRun) {
  const std::string at = std::string(kMetspecFile) + " line ";
  // Settings must be whole numbers in range. Without a comma the value is read from the line's
  // first word. 2147483648 fails as out of range, while 2147483647 reads and is refused later.
  expect_run_failures({
      {"a word", [](Inputs& in) { set_line15(in, "abc"); }, at + "15: 'abc' is not a number"},
      {"a decimal point", [](Inputs& in) { set_line15(in, "100.0"); },
       at + "15: '100.0' is not a whole number"},
      {"an exponent", [](Inputs& in) { set_line15(in, "1E3"); },
       at + "15: '1E3' is not a whole number"},
      {"no comma",
       [](Inputs& in) { in.set(kMetspecFile, 15, "Number of simulations required 100"); },
       at + "15: 'Number' is not a number"},
      {"nothing after the comma",
       [](Inputs& in) { in.set(kMetspecFile, 15, "Number of simulations required,   "); },
       at + "15: the line ends before the value was read"},
      {"a seed beyond 32 bits", [](Inputs& in) { set_line16(in, "2147483648"); },
       at + "16: '2147483648' is out of range"},
      {"a seed that is a word", [](Inputs& in) { set_line16(in, "clock"); },
       at + "16: 'clock' is not a number"},
  });
}

TEST(RunSettingsRun, AcceptedSettings) {
  struct Case {
    const char* name;
    std::function<void(Inputs&)> edit;
    std::vector<std::string> lines;  // consecutive lines the log holds
  };
  // An empty second field reads as 0, and the next field's 5 is not taken. The key text may stand
  // anywhere in the first field, and a leading plus sign is accepted. Seed 0 and seeds beyond 16
  // bits are used as given, the latter echoed as asterisks, and no clock line appears in any case.
  const Case cases[] = {
      {"1000 simulations",
       [](Inputs& in) { set_line15(in, "1000"); },
       {"", " Number of simulations required =  1000", "", " Integer random number seed =    4321",
        ""}},
      {"an empty value field leaves 0",
       [](Inputs& in) { set_line15(in, ",5"); },
       {" Number of simulations required =     0"}},
      {"a negative number",
       [](Inputs& in) { set_line15(in, "-5"); },
       {" Number of simulations required =    -5"}},
      {"other text before the key",
       [](Inputs& in) {
         in.set(kMetspecFile, 15,
                "Setting: Number of simulations required (runs), 200 ,x,,,,,,,,,,,,,,");
       },
       {" Number of simulations required =   200"}},
      {"seed 0 is used as it stands",
       [](Inputs& in) { set_line16(in, "0"); },
       {" Integer random number seed =       0", "",
        " Multi-metric rule types for top level (rows)"}},
      {"a seed beyond 16 bits",
       [](Inputs& in) { set_line16(in, "-2147483646"); },
       {" Integer random number seed =********", "",
        " Multi-metric rule types for top level (rows)"}},
      {"seed 40000",
       [](Inputs& in) { set_line16(in, "+40000"); },
       {" Integer random number seed =   40000", ""}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Inputs in = Inputs::normal();
    k.edit(in);
    EngineRun r = run_engine(in);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.marker, "0\r\n");
    EXPECT_NE(r.log.find(crlf(k.lines)), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Clock-based"), std::string::npos);
  }
}

// A seed of -1 logs a clock-based seed in 8 places inside parentheses, then a three-blank line
// before the rule table.
TEST(RunSettingsRun, SeedMinusOneTakesTheClock) {
  Inputs in = Inputs::normal();
  set_line16(in, "-1");
  EngineRun r = run_engine(in);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string before =
      "\r\n Integer random number seed =      -1\r\n (Clock-based random number seed =";
  const std::string after = " )\r\n   \r\n\r\n Multi-metric rule types";
  std::size_t at = r.log.find(before);
  ASSERT_NE(at, std::string::npos) << r.log;
  const std::string field = r.log.substr(at + before.size(), 8);
  EXPECT_EQ(r.log.substr(at + before.size() + 8, after.size()), after) << r.log;
  ASSERT_GE(field.find_first_not_of(' '), 4u) << field;  // 0 ... 2949 in 8 characters
  ASSERT_EQ(field.find_first_not_of(" 0123456789"), std::string::npos) << field;
  int seed = std::stoi(field);
  EXPECT_GE(seed, 0);
  EXPECT_LE(seed, 2949);
}

// 100000 simulations are accepted. With the metric rows cut off, the run still stops, but only at
// the metric count.
TEST(RunSettingsRun, HundredThousandSimulationsAreAccepted) {
  // The run stops at the metric rows, before any simulation.
  Inputs in = Inputs::normal();
  set_line15(in, "100000");
  // Cutting the file to 20 lines removes every metric row.
  in[kMetspecFile].resize(20);
  EngineRun r = run_engine(in);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.log.find("\r\n Number of simulations required =100000\r\n"), std::string::npos);
  EXPECT_TRUE(log_ends_with(r.log, {" No metric selected for Uncertainty assessment",
                                    " Correct METRIC SPECIFICATION file and re-run.", "", "   "}));
}

// n rows named prefix1 to prefixn, all with the same values.
std::vector<std::string> rows_of(const std::string& prefix, int n, const std::string& values) {
  std::vector<std::string> rows;
  for (int k = 1; k <= n; ++k) rows.push_back(metric_row(prefix + std::to_string(k), values));
  return rows;
}

// The echo line of a metric whose fields after the limits are left empty: number in 3 places, name
// in 40, use in 5, then the defaults. std::to_string fits the use field only for a one-digit flag.
std::string metric_echo(int n, const std::string& name, int use = 1) {
  std::string s;
  append_integer(s, n, 3);
  return s + " " + padded(name, 40) + "    " + std::to_string(use) +
         "    0      0     0  1.000    0  1.000";
}

// The end of the log when no metric is selected.
const std::vector<std::string> kNoMetric = {"",
                                            "",
                                            " No metric selected for Uncertainty assessment",
                                            " Correct METRIC SPECIFICATION file and re-run.",
                                            "",
                                            "   "};

// Joins two lists of lines, so a stop's tail can be built from shared parts.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(MetricSpecificationRun, FatalStops) {
  // A header line short of fields stops the run just after the last echo line written, so the rule
  // rows echoed so far show where it stopped. Index rows do not prevent the no-metric stop, and
  // their echo comes before the counts. The 201st metric stops after 200 are echoed. 101 indices
  // stop before any index is echoed. A row without its second quote stops the run even when
  // switched off, and is shown padded with commas and blanks.
  expect_fatal_stops({
      {"line 7 has three commas",
       [](Inputs& in) { in.set(kMetspecFile, 7, "a,b,c"); },
       {kSettingsEcho[2], "", "", kProblemHeader}},
      {"the fourth comma of line 7 ends it",
       [](Inputs& in) { in.set(kMetspecFile, 7, "a,b,c,d,   "); },
       {kSettingsEcho[2], "", "", kProblemHeader}},
      {"row 4 has three commas",
       [](Inputs& in) { in.set(kMetspecFile, 12, ",,,"); },
       {mg_row(2), mg_row(3), "", "", kProblemHeader}},
      {"the fourth comma of row 0 ends it",
       [](Inputs& in) { in.set(kMetspecFile, 8, ",,,All metrics,"); },
       {blanks(23) + " Over Grp1 Grp2 Grp3 Grp4 Grp5 Grp6 Grp7 Grp8  Weight", "", "",
        kProblemHeader}},
      {"the file ends at line 19",
       [](Inputs& in) { in[kMetspecFile].resize(19); },
       {mg_row(8), "", "", "", kProblemHeader}},
      {"no metric rows", [](Inputs& in) { in[kMetspecFile].resize(20); },
       std::vector<std::string>{kMetricHeading[0], kMetricHeading[1], "",
                                " Number of individual metrics to be used =    0"} +
           kNoMetric},
      {"only index rows",
       [](Inputs& in) {
         // The normal run's two metric rows become index rows, and a switched-off row follows
         // them.
         in.set(kMetspecFile, 21, metric_row("Taxa", "6,0,0,0.8,0.6,0.4,0.2"));
         in.set(kMetspecFile, 22, metric_row("ASPT", "6"));
         in[kMetspecFile].push_back(metric_row("Off", "0"));
       },
       std::vector<std::string>{kMetricHeading[1], "   ", metric_echo(1, "Taxa", 6),
                                metric_echo(2, "ASPT", 6), "",
                                " Number of individual metrics to be used =    0", "",
                                " Number of Multi-metric indices (MMI) to be used =    2"} +
           kNoMetric},
      {"the 201st metric, on the last line",
       [](Inputs& in) {
         in[kMetspecFile].resize(20);
         // 201 metric rows with use 1 replace the normal run's, and the last one is on the file's
         // last line.
         for (const std::string& row : rows_of("M", 201, "1")) in[kMetspecFile].push_back(row);
       },
       {metric_echo(199, "M199"), metric_echo(200, "M200"), "",
        " maximum number of metrics which can be used = 200",
        " Reduce number of metrics and re-run.", "   "}},
      {"the 101st index",
       [](Inputs& in) {
         // The 101 index rows follow the normal run's two metrics. The metric behind them is never
         // reached.
         for (const std::string& row : rows_of("X", 101, "6")) in[kMetspecFile].push_back(row);
         in[kMetspecFile].push_back(metric_row("Late", "1"));
       },
       {kTaxaEcho, kAsptEcho, "", " maximum number of MMIs which can be used = 100",
        " Reduce number of MMIs used and re-run.", "   "}},
      {"a metric row without its second quote, switched off",
       [](Inputs& in) { in[kMetspecFile].push_back("\"Note,0"); },
       {kAsptEcho, " \"Note,0" + std::string(28, ',') + blanks(40),
        " No second quote in metric name"}},
      {"a long metric row without its second quote",
       [](Inputs& in) { in.set(kMetspecFile, 21, "\"" + std::string(90, 'n') + ",1,0"); },
       {kMetricHeading[0], kMetricHeading[1], " \"" + std::string(74, 'n'),
        " No second quote in metric name"}},
  });
}

TEST(MetricSpecificationRun, RowsRefusedWhenRead) {
  // check_slot runs before the echo, so a refused row is not echoed: the log shows the row before
  // it, an empty line and the report. A rule row's negative weight stops the run the same way,
  // naming the row a metric group.
  expect_fatal_stops({
      {"transformation code 5 on a metric",
       [](Inputs& in) {
         // The transformation is the ninth value, after the sampling SD.
         in.set(kMetspecFile, 22, metric_row("ASPT", "1,0,0,0.9,0.7,0.5,0.3,0.3,5"));
       },
       {kTaxaEcho, "", " Transformation code of metric :", " ASPT",
        " is     5; the codes allowed are 0, 1, 2, 3 and 4.",
        " Correct METRIC SPECIFICATION file and re-run.", "   "}},
      {"transformation code -1 on a metric",
       [](Inputs& in) {
         in.set(kMetspecFile, 21, metric_row("\"Taxa, all\"", "1,0,0,0.9,0.7,0.5,0.3,0.3,-1"));
       },
       {kMetricHeading[1], "", " Transformation code of metric :", " \"Taxa, all\"",
        " is    -1; the codes allowed are 0, 1, 2, 3 and 4.",
        " Correct METRIC SPECIFICATION file and re-run.", "   "}},
      {"negative Wt1 on a metric",
       [](Inputs& in) {
         // Wt1, the fourteenth value, is -1 and is shown as F(10,3): "    -1.000".
         in.set(kMetspecFile, 22,
                metric_row("ASPT", "1,0,0,0.9,0.7,0.5,0.3,0.3,0,0,0,0.1,0,-1,0,1"));
       },
       {kTaxaEcho, "", " Negative weight in the row of metric :", " ASPT", " Wt1 =    -1.000",
        " Weights must be zero or positive.", " Correct METRIC SPECIFICATION file and re-run.",
        "   "}},
      {"negative Wt2 on an index row",
       [](Inputs& in) {
         // Wt2, the sixteenth value of this index row, is -0.25.
         in[kMetspecFile].push_back(
             metric_row("An index", "6,1,0,0.9,0.7,0.5,0.3,,,,,,1,1,1,-0.25"));
       },
       {kAsptEcho, "", " Negative weight in the row of MMI :", " An index", " Wt2 =    -0.250",
        " Weights must be zero or positive.", " Correct METRIC SPECIFICATION file and re-run.",
        "   "}},
      {"negative row weight",
       [](Inputs& in) { in.set(kMetspecFile, 10, ",,,Plants,1,,,,,,,,,-2,,,"); },
       {mg_row(1), "", " Negative weight in the row of metric group :", " Plants",
        " Weight =    -2.000", " Weights must be zero or positive.",
        " Correct METRIC SPECIFICATION file and re-run.", "   "}},
  });
}

TEST(MetricSpecificationRun, ValuesThatCannotBeReadEndTheRun) {
  const std::string at = std::string(kMetspecFile) + " line ";
  expect_run_failures({
      {"too few column labels", [](Inputs& in) { in.set(kMetspecFile, 7, "a,b,c,d,L1, L2"); },
       at + "7: the line ends before all 9 values were read"},
      {"a rule type that is a word",
       [](Inputs& in) { in.set(kMetspecFile, 10, ",,,G,1,x,,,,,,,,,,,"); },
       at + "10: 'x' is not a number"},
      {"a rule type with a point", [](Inputs& in) { in.set(kMetspecFile, 8, ",,,All,1.0"); },
       at + "8: '1.0' is not a whole number"},
      {"a rule row without its weight field",
       [](Inputs& in) { in.set(kMetspecFile, 13, ",,,G,1,2,3,4,5,6,7,8,9"); },
       at + "13: the line ends before all 10 values were read"},
      {"a rule type beyond 16 bits",
       [](Inputs& in) { in.set(kMetspecFile, 9, ",,,G,40000,,,,,,,,,,"); },
       at + "9: '40000' is out of range"},
      {"a heading line among the metric rows",
       [](Inputs& in) { in[kMetspecFile].push_back(in[kMetspecFile][19]); },
       at + "23: 'Use' is not a number"},
      {"a use flag with a point", [](Inputs& in) { in.set(kMetspecFile, 21, "Taxa,1.0"); },
       at + "21: '1.0' is not a whole number"},
      {"a sampling SD that is a word",
       [](Inputs& in) {
         in.set(kMetspecFile, 22, metric_row("ASPT", "1,0,0,0.9,0.7,0.5,0.3,high"));
       },
       at + "22: 'high' is not a number"},
      {"an MGP1 with a point",
       [](Inputs& in) {
         in.set(kMetspecFile, 22, metric_row("ASPT", "1,0,0,0.9,0.7,0.5,0.3,0.3,0,0,0,0,1.5"));
       },
       at + "22: '1.5' is not a whole number"},
  });
}

TEST(MetricSpecificationRun, EchoOfRowsAndCounts) {
  Inputs in = Inputs::normal();
  // Rule row 4 gets a 30-character label, echoed cut to 20. The metric rows are an index, an empty
  // line, Taxa, a row with use 2 and a quoted name longer than 40. The two metrics are echoed 1
  // and 2 in file order, the quoted name cut to 40 with its opening quote kept. The index follows
  // after a three-blank line, numbered 1, and then come the counts and the sample count.
  in.set(kMetspecFile, 12, ",,,A row label of thirty chars,,,,,,,,,,,,,");
  in[kMetspecFile].resize(20);
  for (std::string row :
       {metric_row("Idx", "6,1,0,0.9,0.7,0.5,0.3,,,,,,2,0.5,1,2"), std::string(""),
        metric_row("Taxa", "1,0,0,0.8,0.6,0.4,0.2,2,0,0,0,0,0,1,0,1"), metric_row("Skipped", "2"),
        metric_row("\"ASPT, a name with a comma and forty-one chars\"",
                   "1,1,1,0.9,0.7,0.5,0.3,0.3,3,0,0,0.1,12,1.25,123,0.5")}) {
    in[kMetspecFile].push_back(row);
  }
  in[kObsFile] = {"Metric,Site A,Site B", "Taxa,20,12",
                  "\"ASPT, a name with a comma and forty-one chars\",0.5,0.4"};
  in[kEzeroFile] = {"3"};
  in[kEoneFile] = {"3"};
  in[kCorrFile] = {};
  EngineRun r = run_engine(in);
  const std::string expected = crlf(
      {"MG 3                    0    0    0    0    0    0    0    0    0  1.000",
       "A row label of thirt    0    0    0    0    0    0    0    0    0  1.000",
       mg_row(5),
       mg_row(6),
       mg_row(7),
       mg_row(8),
       "",
       "",
       kMetricHeading[0],
       kMetricHeading[1],
       "  1 Taxa" + blanks(40) + "1    0      0     0  1.000    0  1.000",
       "  2 \"ASPT, a name with a comma and forty-one    1    1      1    12  1.250  123  0.500",
       "   ",
       "  1 Idx" + blanks(41) + "6    1      0     2  0.500    1  2.000",
       "",
       " Number of individual metrics to be used =    2",
       "",
       " Number of Multi-metric indices (MMI) to be used =    1",
       "",
       " Number of samples =    2",
       "   ",
       ""});
  EXPECT_NE(r.log.find(expected), std::string::npos) << r.log;
}

// ---- Observed values, E0 and E1 in runs ----------------------------------

const std::vector<std::string> kSampleCount = {"", " Number of samples =    2", "   "};

// The header text is padded to 100 places, and the long-header case shows only its first 100
// characters.
std::vector<std::string> obs_header_report(const std::string& field) {
  return {"",
          "",
          " Problem reading header line of METRIC Observed values file :",
          " " + padded(field, 100),
          "",
          " Check file and re-run",
          "   "};
}

// The control file's name for the workbook is padded to 200 places but never cut.
std::vector<std::string> cell_a1_report(const char* name, const char* symbol,
                                        const std::string& control) {
  return {
      "",
      "",
      std::string(" Problem : Cell A1 of the ") + name + " file does not begin with a 1, 2 or 3",
      std::string(" to denote whether the ") + symbol + " values are",
      " zero, constant across samples, or variable between samples repsectively",
      std::string(" ") + name + " file is :",
      " " + padded(control, std::max<std::size_t>(control.size(), 200)),
      "",
      " Correct file and re-run",
      "   "};
}

// Both sample names are shown padded to 50 places.
std::vector<std::string> e_header_report(const char* name, const char* symbol,
                                         const std::string& observed, const std::string& here) {
  return {"",
          "",
          std::string(" Problem reading header line of file holding the ") + symbol + " (" + name +
              ") values for each Sample :",
          " Check Sample names are the same as in the Observed values file",
          "",
          " Sample name in Observed file : " + padded(observed, 50),
          std::string(" Sample name in ") + name + " file : " + padded(here, 50),
          " Check file and re-run",
          "   "};
}

TEST(SampleValuesRun, FatalStops) {
  std::string long_header = "Metric " + std::string(120, 'h');
  std::string many = "Metric";
  for (int k = 1; k <= 301; ++k) many += ",S" + std::to_string(k);
  // The observed header needs a comma and at most 300 names, and a quoted name holding a comma is
  // split and reported by its column. A leading blank on an observed row name makes it another
  // name. Cell A1 of E0 and E1 must be a whole 1, 2 or 3 in the first field. E0 and E1 headers
  // must give as many names as the observed file, matching but for case and trailing blanks. A row
  // missing its second quote stops the run even if no metric selects it.
  expect_fatal_stops({
      {"an empty observed values file", [](Inputs& in) { in[kObsFile].clear(); },
       std::vector<std::string>{" Number of individual metrics to be used =    2"} +
           obs_header_report("")},
      {"an observed header without a comma",
       [](Inputs& in) { in.set(kObsFile, 1, "Metric Site A"); },
       std::vector<std::string>{" Number of individual metrics to be used =    2"} +
           obs_header_report("Metric Site A")},
      {"a long observed header without a comma",
       [&](Inputs& in) { in.set(kObsFile, 1, long_header); },
       obs_header_report(long_header.substr(0, 100))},
      {"301 samples",
       [&](Inputs& in) { in.set(kObsFile, 1, many); },
       {" Number of individual metrics to be used =    2", "", " Number of samples =  301", "   ",
        "", " maximum number of samples which can be used = 300",
        " Reduce number of samples and re-run.", "   "}},
      {"a sample name with a comma, split in two",
       [](Inputs& in) { in.set(kObsFile, 1, "Metric,\"Site, A\",Site B"); },
       {" Number of samples =    3", "   ", "", "",
        " Problem reading header line of METRIC Observed values file :",
        " Sample name in column B (sample 1) begins with a double quote and has no closing quote :",
        " \"Site", " A sample name must not hold a comma : remove the comma from the name",
        " (in the Observed values file and in the E0 and E1 files) and re-run.", "   "}},
      {"a later sample name with a comma",
       [](Inputs& in) { in.set(kObsFile, 1, "Metric,Site A,\"Aire, Kirkstall Bridge\""); },
       {" Sample name in column C (sample 2) begins with a double quote and has no closing quote :",
        " \"Aire", " A sample name must not hold a comma : remove the comma from the name",
        " (in the Observed values file and in the E0 and E1 files) and re-run.", "   "}},
      {"a metric without an observed row",
       [](Inputs& in) { in[kObsFile].pop_back(); },
       {"   ", "", "", " Some of the Selected Metric names are not in the",
        " OBSERVED Metric values file", "",
        " Check both files for EXACT agreement (including case and spaces), then correct and "
        "re-run",
        "  ", ""}},
      {"an observed row with a leading blank",
       [](Inputs& in) { in.set(kObsFile, 3, " ASPT,5.5,4.1"); },
       {" OBSERVED Metric values file", "",
        " Check both files for EXACT agreement (including case and spaces), then correct and "
        "re-run",
        "  ", ""}},
      {"an unselected observed row without its second quote",
       [](Inputs& in) {
         // Inserted before the metric rows, so the search meets it first.
         in[kObsFile].insert(in[kObsFile].begin() + 1, "\"Other,Not Calculated,1");
       },
       {"   ", " \"Other,-9,1" + std::string(28, ',') + blanks(36),
        " No second quote in metric name"}},
      {"E0 code 4", [](Inputs& in) { in.set(kEzeroFile, 1, "4"); },
       kSampleCount + cell_a1_report("EZERO", "E0", "/data/run/ezero.xlsx")},
      {"E0 code written 2.0", [](Inputs& in) { in.set(kEzeroFile, 1, "2.0"); },
       cell_a1_report("EZERO", "E0", "/data/run/ezero.xlsx")},
      {"E0 code a word", [](Inputs& in) { in.set(kEzeroFile, 1, "two,Site A"); },
       cell_a1_report("EZERO", "E0", "/data/run/ezero.xlsx")},
      {"E0 code in an empty first field", [](Inputs& in) { in.set(kEzeroFile, 1, ",2"); },
       cell_a1_report("EZERO", "E0", "/data/run/ezero.xlsx")},
      {"E1 code 0", [](Inputs& in) { in.set(kEoneFile, 1, "0,Site A,Site B"); },
       kSampleCount + cell_a1_report("EONE", "E1", "/data/run/eone.xlsx")},
      {"an empty E0 file", [](Inputs& in) { in[kEzeroFile].clear(); },
       kSampleCount + e_header_report("EZERO", "E0", "", "")},
      {"an E1 header without a comma", [](Inputs& in) { in.set(kEoneFile, 1, "1"); },
       kSampleCount + e_header_report("EONE", "E1", "", "")},
      {"an E1 sample name that differs",
       [](Inputs& in) { in.set(kEoneFile, 1, "1,Site A,Site  B"); },
       e_header_report("EONE", "E1", "Site B", "Site  B")},
      {"an E1 name with a leading blank",
       [](Inputs& in) { in.set(kEoneFile, 1, "1, Site A,Site B"); },
       e_header_report("EONE", "E1", "Site A", " Site A")},
      {"an extra E1 sample", [](Inputs& in) { in.set(kEoneFile, 1, "1,Site A,Site B,Site C"); },
       e_header_report("EONE", "E1", "", "Site C")},
      {"an E1 header ending with a comma",
       [](Inputs& in) { in.set(kEoneFile, 1, "1,Site A,Site B,"); },
       e_header_report("EONE", "E1", "", "")},
      {"too few E1 samples", [](Inputs& in) { in.set(kEoneFile, 1, "1,Site A"); },
       e_header_report("EONE", "E1", "Site B", "Site A")},
      {"a long E1 name", [](Inputs& in) { in.set(kEoneFile, 1, "1," + std::string(60, 'a')); },
       e_header_report("EONE", "E1", "Site A", std::string(50, 'a'))},
      {"a metric without an E0 row",
       [](Inputs& in) { in.set(kEzeroFile, 2, "Taxon,0"); },
       {"   ", "", "", " Some of the Selected Metric names are not in the E0 (EZERO) values file",
        "", " Check both files for agreement, then correct and re-run", "  ", ""}},
      {"a metric without an E1 row",
       [](Inputs& in) { in[kEoneFile].pop_back(); },
       {"   ", "", "", " Some of the Selected Metric names are not in the E1 (EONE) values file",
        "", " Check both files for agreement, then correct and re-run", "  ", ""}},
      {"an E0 row without its second quote",
       [](Inputs& in) { in.set(kEzeroFile, 2, "\"Taxa,0"); },
       {"   ", " \"Taxa,0" + std::string(28, ',') + blanks(40), " No second quote in metric name"}},
  });
}

// A workbook name longer than 200 characters is shown whole, never cut.
TEST(SampleValuesRun, CellA1ReportShowsTheWholeControlName) {
  const std::string workbook = "/data/" + std::string(240, 'w') + ".xlsx";
  expect_fatal_stops({
      {"E1 code 4 with a long workbook name",
       [&](Inputs& in) {
         in[kControlFile] = split_lines(read_file(kNormal / "input" / kControlFile));
         in.set(kControlFile, 5, workbook);
         in.set(kEoneFile, 1, "4,Site A,Site B");
       },
       cell_a1_report("EONE", "E1", workbook)},
  });
}

TEST(SampleValuesRun, ValuesThatCannotBeReadEndTheRun) {
  const std::string obs = std::string(kObsFile) + " line ";
  // Only "Not Calculated" as written marks a missing value; lower case is read as a number and
  // fails. A corner cell holding a selected metric's name makes the header that metric's row. With
  // 40 samples a row of 12 values fails, while 13 are enough (next test).
  expect_run_failures({
      {"an observed word", [](Inputs& in) { in.set(kObsFile, 3, "ASPT,5.5,high"); },
       obs + "3: 'high' is not a number"},
      {"not calculated in lower case",
       [](Inputs& in) { in.set(kObsFile, 2, "Taxa,not calculated,1"); },
       obs + "2: 'not' is not a number"},
      {"the corner cell names the second metric",
       [](Inputs& in) { in.set(kObsFile, 1, "ASPT,Site A,Site B"); },
       obs + "1: 'Site' is not a number"},
      {"a row of 12 values for 40 samples",
       [](Inputs& in) {
         // The header names 40 samples while Taxa's row holds 12 values.
         std::string header = "Metric", row = "Taxa";
         for (int k = 1; k <= 40; ++k) header += ",S" + std::to_string(k);
         for (int k = 1; k <= 12; ++k) row += ",1";
         in[kObsFile] = {header, row, "ASPT,1"};
         in[kEzeroFile] = {"3"};
         in[kEoneFile] = {"3"};
       },
       obs + "2: the line ends before all 40 values were read"},
      {"an E0 word with code 2", [](Inputs& in) { in.set(kEzeroFile, 3, "ASPT,two"); },
       std::string(kEzeroFile) + " line 3: 'two' is not a number"},
      {"an E1 word with code 1", [](Inputs& in) { in.set(kEoneFile, 2, "Taxa,25,x24"); },
       std::string(kEoneFile) + " line 2: 'x24' is not a number"},
  });
}

TEST(SampleValuesRun, A40SampleRowOf13ValuesIsEnough) {
  Inputs in = Inputs::normal();
  std::string header = "Metric", row = "Taxa";
  for (int k = 1; k <= 40; ++k) header += ",S" + std::to_string(k);
  for (int k = 1; k <= 13; ++k) row += ",1";
  in[kObsFile] = {header, row, "ASPT" + row.substr(4)};
  in[kEzeroFile] = {"3"};
  in[kEoneFile] = {"3"};
  // No simulations are asked for, so the status shows only whether the 13 values were read.
  set_line15(in, "0");
  EngineRun r = run_engine(in);
  EXPECT_EQ(r.status, 0) << r.err;
}

// ---- Full golden runs -----------------------------------------------------

TEST(ReaderGolden, GroupsIndicesAndQuotedNames) {
  check_golden(source_path("engine/input/testdata/groups-and-indices"));
}

TEST(ReaderGolden, CorrelationTableOfManyMetrics) {
  check_golden(source_path("engine/input/testdata/correlation-table"));
}

// A value the engine cannot read: its report on the console and in the log
// (the front end's tests read this run's texts as the engine's own).
TEST(ReaderGolden, UnreadableObservedValue) {
  check_golden(source_path("engine/input/testdata/unreadable-value"));
}

}  // namespace
}  // namespace mondrake
