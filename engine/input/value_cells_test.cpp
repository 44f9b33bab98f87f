// The engine's reader held to the table of value cells that the front end's
// cell check is held to as well (engine/rules/testdata/value_cells.txt): a
// metric row holding the cell and then a second cell of 7 is searched for
// and read as the observed values are read, and what lands in the two
// samples must be what the table says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/stop.h"
#include "engine/input/record.h"
#include "engine/rules/input_rules.h"

namespace mondrake {
namespace {

struct CellCase {
  std::string verdict;  // value=N, empty, not_a_number, …
  std::string cell;
};

std::vector<CellCase> value_cells() {
  const char* root = std::getenv("MONDRAKE_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : MONDRAKE_SOURCE_DIR) +
                   "/engine/rules/testdata/value_cells.txt");
  std::vector<CellCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t bar = line.find('|');
    CellCase c{line.substr(0, bar), line.substr(bar + 1)};
    for (std::size_t p; (p = c.cell.find("\\t")) != std::string::npos;) c.cell.replace(p, 2, "\t");
    cases.push_back(c);
  }
  return cases;
}

// The cell as a converted file writes it: in double quotes (a quote inside
// doubled) when it holds a comma, a quote or a line break.
std::string as_written(const std::string& cell) {
  if (cell.find_first_of(",\"\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// What the engine makes of a row "M,<cell>,7": the two samples' values and
// the report of a failure ("" when it reads the row).
struct Reading {
  float first = kMissing, second = kMissing;
  std::string failure;
};

Reading read_row(const std::string& cell) {
  ReadPosition where;
  InputFile file;
  file.open_text("VELTRASOM_OBS.csv", "M," + as_written(cell) + ",7\n", &where);
  TextOut log;
  Name metric;
  metric.assign("M");
  std::string values;
  Reading r;
  if (!FINDROW(file, metric, values, log)) {
    r.failure = "<no row>";
    return r;
  }
  float v[2] = {kMissing, kMissing};
  try {
    READVALS(values, {ReadTarget::real(v, 2)}, ReadMode::strict);
  } catch (const RunFailure& f) {
    r.failure = f.report;
  }
  r.first = v[0];
  r.second = v[1];
  return r;
}

TEST(ValueCells, TheEngineReadsEachCellAsTheTableSays) {
  const std::vector<CellCase> cases = value_cells();
  ASSERT_GT(cases.size(), 30u) << "the table of value cells was not found";
  for (const CellCase& c : cases) {
    SCOPED_TRACE("cell '" + c.cell + "' (" + c.verdict + ")");
    const Reading r = read_row(c.cell);
    // The rules' own verdict is the table's, too.
    const CellVerdict rules = read_value_cell(c.cell);
    if (c.verdict.starts_with("value=")) {
      const float expected = std::strtof(c.verdict.c_str() + 6, nullptr);
      EXPECT_EQ(r.failure, "");
      EXPECT_EQ(r.first, expected);
      EXPECT_EQ(r.second, 7.0f);
      EXPECT_EQ(rules.read, CellRead::value);
      EXPECT_EQ(rules.value, expected);
    } else if (c.verdict == "empty") {
      EXPECT_EQ(r.failure, "");
      EXPECT_EQ(r.first, kMissing);
      EXPECT_EQ(r.second, 7.0f);
      EXPECT_EQ(rules.read, CellRead::empty);
    } else if (c.verdict == "not_a_number") {
      EXPECT_TRUE(r.failure.ends_with(" is not a number")) << r.failure;
      EXPECT_EQ(rules.read, CellRead::not_a_number);
    } else if (c.verdict == "out_of_range") {
      EXPECT_TRUE(r.failure.ends_with(" is out of range")) << r.failure;
      EXPECT_EQ(rules.read, CellRead::out_of_range);
    } else if (c.verdict == "more_values") {
      // The second value of the cell lands in the second sample.
      EXPECT_EQ(r.failure, "");
      EXPECT_NE(r.second, 7.0f);
      EXPECT_EQ(rules.read, CellRead::more_values);
    } else if (c.verdict == "ends_row") {
      // The slash ends the row: the second sample keeps its missing value.
      EXPECT_EQ(r.failure, "");
      EXPECT_EQ(r.second, kMissing);
      EXPECT_EQ(rules.read, CellRead::ends_row);
    } else {
      ADD_FAILURE() << "no such verdict";
    }
  }
}

// Names as the converted files hold them: the metric's name in the metric
// specification and a row's name in the observed values file.
TEST(ValueCells, TheRowSearchComparesNamesByTheRules) {
  struct Case {
    std::string metric, row;
    bool found;
  } cases[] = {
      {"ASPT", "aspt", true},
      {"ASPT", "ASPT   ", true},
      {"ASPT", " ASPT", false},
      {"\"M, 3\"", "\"m, 3\"", true},
      {"\"M, 3\"", "\"M,3\"", false},
      {"N taxa", "N  taxa", false},
      {std::string(100, 'a') + "1", std::string(100, 'A') + "2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metric + " | " + c.row);
    ReadPosition where;
    InputFile file;
    file.open_text("VELTRASOM_OBS.csv", c.row + ",1\n", &where);
    TextOut log;
    Name metric;
    metric.assign(c.metric);
    std::string values;
    EXPECT_EQ(FINDROW(file, metric, values, log), c.found);
    EXPECT_EQ(same_name(c.metric, c.row), c.found);
  }
}

}  // namespace
}  // namespace mondrake
