/*
 * Writes five example input workbooks in .xlsx format with libxlsxwriter, one per role, each
 * holding a data sheet and a Guide sheet. templateCells turns rows of texts into typed cells.
 * writeTemplate writes those cells with shading chosen by row and column, then fills the Guide
 * from the role's table of where, what and form, followed by fixed notes. writeInputTemplates
 * makes the target folder, refuses when any of the five names is taken, builds each workbook in a
 * temporary folder and moves it into place, and on a failure removes those it has already placed.
 * The engine's limits reach the guide texts from the rules header.
 */
#include "frontend/workbooks/input_templates.h"

#include <xlsxwriter.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "engine/rules/input_rules.h"
#include "frontend/basics/c_numeric_locale.h"
#include "frontend/basics/files.h"
#include "frontend/workbooks/metspec_checks.h"

namespace veltrasom {

// The order here is the order of writing, so a failure on one entry removes the entries before it.
const InputTemplate kInputTemplates[5] = {
    {Role::Metspec, "metric-specification.xlsx"},
    {Role::Obs, "observed-values.xlsx"},
    {Role::EZero, "e0-values.xlsx"},
    {Role::EOne, "e1-values.xlsx"},
    {Role::Corr, "correlations.xlsx"},
};

namespace {

// A row of a sheet as texts: a field that reads as a number is written as
// a number, an empty one is left out.
struct Row {
  // cellsOf subtracts 1, since libxlsxwriter counts rows from 0.
  int row;  // from 1, as the sheet shows it
  QStringList fields;
};

QList<TemplateCell> cellsOf(const QList<Row>& rows, int firstColumn = 0) {
  QList<TemplateCell> cells;
  for (const Row& r : rows) {
    for (int c = 0; c < r.fields.size(); ++c) {
      const QString& f = r.fields[c];
      if (f.isEmpty()) continue;
      TemplateCell cell;
      cell.row = r.row - 1;
      cell.column = firstColumn + c;
      bool ok = false;
      const double v = f.toDouble(&ok);
      if (ok) {
        cell.number = true;
        cell.value = v;
      } else {
        cell.text = f;
      }
      cells << cell;
    }
  }
  return cells;
}

// Each text is taken as UTF-8.
QStringList fields(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* t : texts) list << QString::fromUtf8(t);
  return list;
}

// The guide of each template: where, what, form.  The engine's limits
// are written in from its rules, as the checks take them.
struct GuideRow {
  // The three texts fill columns A-C of one Guide row; an empty form leaves column C blank.
  QString where;
  QString what;
  QString form;
};

// Built during static initialization and used by the guide tables below, which requires it to stay
// defined above them in this file.
const QString kLabelForm = QStringLiteral("at most %1 characters (fewer with accented letters)")
                               .arg(mondrake::kLabelLength);

// Each entry becomes one Guide row, in this order, under the heading row.
const GuideRow kMetspecGuide[] = {
    {"Rows 1-6", "Free text: title and notes. Not read.", "Anything."},
    {"Row 7, columns A-C", "Free text. Not read.",
     "No commas in rows 7-16, columns A-D, and no line breaks in rows 1-20."},
    {"Row 7, column D", "Heading of the group labels. Not read.", "Text."},
    {"Row 7, columns E-M",
     "Nine column labels of the rule table: the top-level rule and the eight bottom-level groups "
     "(Sub1-Sub8). Only their first four characters are shown in the log.",
     QStringLiteral("One word each (a label ends at a blank or a slash), %1.").arg(kLabelForm)},
    {"Row 8, column D", "Label of the overall level.",
     QStringLiteral("Text of %1, without double quotes.").arg(kLabelForm)},
    {"Row 8, column E",
     "Rule type of the overall level: how the top-level groups (and metrics assigned to no group) "
     "are combined into the overall class.",
     "Rule type code (below)."},
    {"Rows 9-16, column D",
     "Labels of the top-level groups 1-8 (row 9 is group 1, row 16 group 8). The results show "
     "them above each group's columns. An empty label is shown as MG 1, MG 2 ...",
     QStringLiteral("Text of %1, without double quotes. A group without members is not "
                    "reported.")
         .arg(kLabelForm)},
    {"Rows 9-16, column E",
     "Rule type of the top-level group: how its bottom-level groups and its own metrics are "
     "combined.",
     "Rule type code; empty = 1."},
    {"Rows 9-16, columns F-M",
     "Rule types of the bottom-level groups Sub1-Sub8 of the top-level group.",
     "Rule type code; empty = 1. 6 makes the group a multi-metric index."},
    {"Rows 9-16, column N",
     "Weight of the top-level group in the overall level (weighted-mean rules).",
     "Number; empty = 1."},
    {"Row 15, column A",
     "Must contain the words Number of simulations required (this letter case).", "Text."},
    {"Row 15, column B", "Number of simulations per sample.",
     QStringLiteral("Whole number, 1 to %1.").arg(mondrake::kMaxSimulations)},
    {"Row 16, column A", "Must contain the words Integer random number seed (this letter case).",
     "Text."},
    {"Row 16, column B",
     "Random number seed: the same seed gives the same results. -1 takes the seed from the clock.",
     QStringLiteral("Whole number, %1.").arg(seedRange())},
    {"Rows 15-16, columns D-N", "Also top-level groups 7 and 8 of the rule table.",
     "As rows 9-14."},
    {"Rows 17-20", "Free text: row 20 holds the column headings of the metric rows. Not read.",
     "Anything."},
    {"Row 21 down",
     "One row per metric or multi-metric index, in the order of the results. Empty rows and rows "
     "whose use flag is neither 1 nor 6 are skipped.",
     QStringLiteral("At most %1 metrics and %2 indices (%3 slots).")
         .arg(mondrake::kMaxMetrics)
         .arg(mondrake::kMaxIndices)
         .arg(mondrake::kMaxMetrics + mondrake::kMaxIndices)},
    {"Column A",
     "Metric or index name. The observed values, E0, E1 and correlation workbooks find the metric "
     "by "
     "this name.",
     "Text, up to 100 characters; letter case A-Z and trailing blanks do not count (in the "
     "correlation workbook "
     "letter case counts)."},
    {"Column B (Use)",
     "1 = a metric; 6 = a multi-metric index (its value is formed from the metrics of its group); "
     "any other value or empty = the row is switched off.",
     "Whole number."},
    {"Column C (O/EQR)",
     "1 = the observed values are already EQRs (E0 and E1 not used); 2 (or anything else) = raw "
     "values, standardised as EQR = (O - E0) / (E1 - E0). An index row takes 1.",
     "Whole number."},
    {"Column D (INT)",
     "1 = a simulated value of a metric given as EQR is rounded to a whole number; 0 otherwise.",
     "Whole number; empty = 0."},
    {"Columns E-H (Limit H/G, G/M, M/P, P/B)",
     "The four class boundaries on the EQR scale: high/good, good/moderate, "
     "moderate/poor, poor/bad. A value on a boundary gets the better class. "
     "Metrics of an index group take their index's limits (leave empty).",
     "Numbers, falling (0.80, 0.60, 0.40, 0.20) or rising; empty = -9 (every value high)."},
    {"Column I (Sampling SD)",
     "Standard deviation of the sampling error, on the scale of the transformation.",
     "Number; empty = 0."},
    {"Column J (Transf.)",
     "Scale of the sampling error: 0 the value itself; 1 square root; 2 fourth root; 3 arcsine of "
     "the square root (proportions 0-1); 4 arcsine of the square root of value/100 (percentages).",
     "Whole number 0-4; empty = 0."},
    {"Column K (Bias)",
     "A constant added to every simulated value (for instance -2 for families missed in sorting).",
     "Number; empty = 0."},
    {"Column L (Bias SD)",
     "Standard deviation of a normal error added to every simulated value (identification error).",
     "Number; empty = 0."},
    {"Column M (E1 SD)", "Standard deviation of the error of the reference value E1.",
     "Number; empty = 0."},
    {"Column N (MGP1)",
     "Top-level group: 1-8 = group of rule table row 9-16; 0 = none (the metric belongs to the "
     "overall level directly).",
     "Whole number 0-8; empty = 0."},
    {"Column O (Wt1)",
     "Weight within the top-level group (and of its bottom-level group, which takes the largest "
     "Wt1 "
     "of its members).",
     "Number; empty = 1."},
    {"Column P (MGP2)",
     "Bottom-level group Sub1-Sub8 within the top-level group; 0 = the metric belongs to the "
     "top-level group directly. An index row carries the MGP1 and MGP2 of the group it is formed "
     "from.",
     "Whole number 0-8; empty = 0."},
    {"Column Q (Wt2)", "Weight within the bottom-level group (and within an index).",
     "Number; empty = 1."},
    {"Rule type codes",
     "0 or 1 worst case (one out, all out); 2 weighted mean, half-way to the better class; 3 "
     "weighted mean, half-way to the worse class; 4 and 5 median; 6 multi-metric index (the "
     "group's metrics form the index of the index row with the same MGP1 and MGP2).",
     "Whole numbers."},
    {"Missing values", "In this workbook an empty cell takes the default of its column.", ""},
};

// Covers both layouts of the observed values: samples in columns and samples in rows.
const GuideRow kObsGuide[] = {
    {"Row 1, column A", "Free text (a heading such as Metric). Not read.",
     "Must not be a metric's name."},
    {"Row 1, columns B onwards",
     "Sample names, one per column, in the order of the results. The list ends at the "
     "first empty cell (which itself counts as a sample with a blank name when followed "
     "by more cells, so leave no gaps).",
     "Text, up to 100 characters; no commas. At most 300 samples per engine run."},
    {"Column A, row 2 down",
     "Metric names, as in column A of the metric specification. Rows in any order; rows of "
     "other metrics (switched off ones) are ignored; the first of two rows with one name "
     "counts.",
     "Text; letter case A-Z and trailing blanks do not count, a leading blank does."},
    {"Columns B onwards, row 2 down",
     "The observed value of the row's metric for the column's sample (by position).",
     "Number. Missing: an empty cell, -9 (or anything of -8.9 or less) or the text Not Calculated "
     "(this spelling)."},
    {"Metrics given as EQR", "Metrics with O/EQR flag 1 give their EQR here.", "Number."},
    {"Or: one row per sample",
     "The same table turned, as a database export gives it: metric names along row 1 from column "
     "B, sample names down column A from row 2, each sample's values in its row. Choose it for "
     "the analysis (samples in rows in the window, --samples-in-rows in batch); it is never "
     "guessed. A sheet holds more rows than columns (.xlsx 16384 columns, .xls 256).",
     "The same cells as above; cell A1 free text. The E0 and E1 workbooks of code 1 are then "
     "turned too."},
};

// The E0 and E1 tables differ only in what code 3 sets and in what their last row explains.
const GuideRow kE0Guide[] = {
    {"Cell A1",
     "The code: 1 = a value for each metric and sample (the sample names follow in row 1); 2 = one "
     "value "
     "per metric for every sample; 3 = E0 = 0 for every metric (nothing else is read).",
     "Whole number 1, 2 or 3 (not 1.0)."},
    {"Row 1, columns B onwards",
     "Code 1: the sample names, exactly as in the observed values workbook, same number "
     "and order. Codes 2 and 3: not read.",
     "Text; letter case A-Z and trailing blanks do not count."},
    {"Column A, row 2 down",
     "Metric names, as in the metric specification: every metric switched on needs a row "
     "(also metrics given as EQR). Rows in any order.",
     "Text."},
    {"Columns B onwards",
     "Code 1: E0 of the row's metric for each sample. Code 2: one E0 in column B, used for every "
     "sample.",
     "Number. An empty cell, -9 or Not Calculated leave -9, which is used as it is: give every "
     "value."},
    {"Or: one row per sample",
     "Code 1 with samples in rows (as the observed values workbook): cell A1 still holds the "
     "code, the metric names stand along row 1 from column B and the sample names down column A "
     "from row 2, in the order of the observed values. Codes 2 and 3 keep the layout above.",
     ""},
    {"E0",
     "The value of the metric at which the EQR is 0 (total loss of quality). It may lie above E1 "
     "for a metric "
     "that falls with quality.",
     ""},
};

const GuideRow kE1Guide[] = {
    {"Cell A1",
     "The code: 1 = a value for each metric and sample (the sample names follow in row 1); 2 = one "
     "value "
     "per metric for every sample; 3 = E1 = 1 for every metric and every E1 SD 0 (nothing else is "
     "read).",
     "Whole number 1, 2 or 3 (not 1.0)."},
    {"Row 1, columns B onwards",
     "Code 1: the sample names, exactly as in the observed values workbook, same number "
     "and order. Codes 2 and 3: not read.",
     "Text; letter case A-Z and trailing blanks do not count."},
    {"Column A, row 2 down",
     "Metric names, as in the metric specification: every metric switched on needs a row "
     "(also metrics given as EQR). Rows in any order.",
     "Text."},
    {"Columns B onwards",
     "Code 1: E1 of the row's metric for each sample. Code 2: one E1 in column B, used for every "
     "sample.",
     "Number. An empty cell, -9 or Not Calculated leave -9, which is used as it is: give every "
     "value."},
    {"Or: one row per sample",
     "Code 1 with samples in rows (as the observed values workbook): cell A1 still holds the "
     "code, the metric names stand along row 1 from column B and the sample names down column A "
     "from row 2, in the order of the observed values. Codes 2 and 3 keep the layout above.",
     ""},
    {"E1",
     "The expected (reference) value of the metric, at which the EQR is 1; often predicted per "
     "site.",
     ""},
};

const GuideRow kCorrGuide[] = {
    {"Every row",
     "One pair of metrics and the correlation of their sampling errors. Rows whose third cell is "
     "not a "
     "number (such as the heading in row 1) are skipped; pairs not given have correlation 0.",
     "No header needed."},
    {"Column A, column B",
     "The two metric names, in either order, exactly as in the metric specification: here "
     "letter case counts (trailing blanks do not). Pairs naming a metric that is switched off "
     "are ignored.",
     "Text."},
    {"Column C",
     "The sampling correlation, on the transformed scales of the two metrics. A later row for the "
     "same "
     "pair replaces an earlier one. The correlations together must form a valid (positive "
     "definite) "
     "matrix.",
     "Number between -1 and 1, written with at least three characters: 0.5, -0.25; the whole "
     "numbers 1, -1 and 0 "
     "are skipped."},
};

// A view of one guide array: its first row and its number of rows.
struct Guide {
  const GuideRow* rows;
  int count;
};

// Any role not named here, Corr included, gets the correlation guide.
Guide guideOf(Role role) {
  switch (role) {
    case Role::Metspec:
      return {kMetspecGuide, static_cast<int>(std::size(kMetspecGuide))};
    case Role::Obs:
      return {kObsGuide, static_cast<int>(std::size(kObsGuide))};
    case Role::EZero:
      return {kE0Guide, static_cast<int>(std::size(kE0Guide))};
    case Role::EOne:
      return {kE1Guide, static_cast<int>(std::size(kE1Guide))};
    default:
      return {kCorrGuide, static_cast<int>(std::size(kCorrGuide))};
  }
}

// writeTemplate indexes this by the role's integer value, so the titles follow the order of those
// values.
const char* kSheetTitle[] = {"Metric specification", "Observed values", "E0 values", "E1 values",
                             "Correlations"};

}  // namespace

// Counted from 0: the example data begin at sheet row 21 in the specification and at row 2
// elsewhere; writeTemplate shades every row from there down.
int templateFirstDataRow(Role role) { return role == Role::Metspec ? 20 : 1; }

// The specification's cells keep the places the checks and the engine read: the rule table in rows
// 7-16, the simulations in B15, the seed in B16 and metric rows from row 21. Rows 21-23 form a
// working example. Both metrics carry MGP1 1 and MGP2 1, and Sub1 of top-level group 1 has rule
// type 6 in F9. The index row, with use 6 and the same MGP1 and MGP2, gives the limits that the
// metric rows leave empty.
QList<TemplateCell> templateCells(Role role) {
  switch (role) {
    case Role::Metspec:
      return cellsOf({
          {1, fields({"Metric specification - name of the assessment (rows 1-6 are free text; see "
                      "the Guide sheet)"})},
          {2, fields({"Keep the rows where they are: the rule table in rows 7-16, the number of "
                      "simulations in row 15, "
                      "the seed in row 16, metric rows from row 21."})},
          {3, fields({"Transformation codes: 0 none; 1 square root; 2 fourth root; 3 arcsine "
                      "square root; 4 arcsine "
                      "square root of value/100"})},
          {4, fields({"Rule types: 0 or 1 worst case; 2 weighted mean ties to better; 3 weighted "
                      "mean ties to worse; "
                      "4 and 5 median; 6 multi-metric index"})},
          {5, fields({"Use flag: 1 metric; 6 multi-metric index; anything else switches the row "
                      "off. O/EQR flag: 1 "
                      "values are EQRs; 2 raw values"})},
          {7, fields({"Rule table", "", "", "Group", "Top", "Sub1", "Sub2", "Sub3", "Sub4", "Sub5",
                      "Sub6", "Sub7", "Sub8", "Weight"})},
          {8, fields({"Overall level", "", "", "Overall", "1"})},
          {9, fields({"Top-level group 1", "", "", "Example group", "1", "6", "", "", "", "", "",
                      "", "", "1"})},
          {10, fields({"Top-level group 2"})},
          {11, fields({"Top-level group 3"})},
          {12, fields({"Top-level group 4"})},
          {13, fields({"Top-level group 5"})},
          {14, fields({"Top-level group 6"})},
          {15,
           fields({"Number of simulations required", "1000", "at most 100000; group 7 in D-N"})},
          {16, fields({"Integer random number seed", "4711", "-1 from the clock; group 8 in D-N"})},
          {18, fields({"Metric rows from row 21 down: one row per metric (use 1) or multi-metric "
                       "index (use 6)"})},
          {20, fields({"Metric name", "Use", "O/EQR", "INT", "Limit H/G", "Limit G/M", "Limit M/P",
                       "Limit P/B", "Sampling SD", "Transf.", "Bias", "Bias SD", "E1 SD", "MGP1",
                       "Wt1", "MGP2", "Wt2"})},
          {21, fields({"Example metric 1", "1", "2", "0", "", "", "", "", "0.35", "1", "", "",
                       "1.5", "1", "1", "1", "1"})},
          {22, fields({"Example metric 2", "1", "2", "0", "", "", "", "", "0.05", "4", "", "", "",
                       "1", "1", "1", "1"})},
          {23, fields({"Example index", "6", "1", "0", "0.80", "0.60", "0.40", "0.20", "", "", "",
                       "", "", "1", "1", "1", "1"})},
      });
    // Not Calculated marks a missing value, which the guide allows.
    case Role::Obs:
      return cellsOf({
          {1, fields({"Metric", "Sample 1", "Sample 2", "Sample 3"})},
          {2, fields({"Example metric 1", "25", "18", "30"})},
          {3, fields({"Example metric 2", "40", "22.5", "Not Calculated"})},
      });
    // Code 2 reads one value per metric from column B; under this code, the text in B1 is not
    // read.
    case Role::EZero:
      return cellsOf({
          {1, fields({"2", "E0 (code 2: one value per metric)"})},
          {2, fields({"Example metric 1", "0"})},
          {3, fields({"Example metric 2", "0"})},
      });
    // Code 1: the sample names match row 1 of the observed values in number and order.
    case Role::EOne:
      return cellsOf({
          {1, fields({"1", "Sample 1", "Sample 2", "Sample 3"})},
          {2, fields({"Example metric 1", "27", "26", "28"})},
          {3, fields({"Example metric 2", "55", "50", "52"})},
      });
    // The heading row is skipped because its third cell is not a number.
    case Role::Corr:
    default:
      return cellsOf({
          {1, fields({"Metric 1", "Metric 2", "Correlation"})},
          {2, fields({"Example metric 1", "Example metric 2", "0.30"})},
      });
  }
}

namespace {

// Writes one template to path. On a failure it removes the file at path and, when error is given,
// sets the reason.
bool writeTemplate(Role role, const QString& path, QString* error) {
  // Lives to the end of the function, so it is still in place while workbook_close writes the
  // file.
  CNumericLocale cLocale;
  // The file is written only at workbook_close; a null workbook here returns at once with nothing
  // to remove.
  lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
  if (!wb) {
    if (error) *error = QStringLiteral("Cannot create the workbook %1").arg(path);
    return false;
  }
  // The data sheet is added first so that it becomes the first sheet, the one the note below says
  // the front end saves for the engine.
  const int index = static_cast<int>(role);
  // The role's integer value picks its title from kSheetTitle.
  lxw_worksheet* data = workbook_add_worksheet(wb, kSheetTitle[index]);
  lxw_worksheet* guide = workbook_add_worksheet(wb, "Guide");
  // label: grey italic for free text; heading: bold on light blue; example: pale yellow for the
  // cells the user replaces; wrapped and wrappedBold: top-aligned Guide texts.
  lxw_format* label = workbook_add_format(wb);
  format_set_italic(label);
  format_set_font_color(label, 0x595959);
  lxw_format* heading = workbook_add_format(wb);
  format_set_bold(heading);
  format_set_bg_color(heading, 0xDDEBF7);
  lxw_format* example = workbook_add_format(wb);
  format_set_bg_color(example, 0xFFF2CC);
  lxw_format* wrapped = workbook_add_format(wb);
  format_set_text_wrap(wrapped);
  format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);
  lxw_format* wrappedBold = workbook_add_format(wb);
  format_set_text_wrap(wrappedBold);
  format_set_bold(wrappedBold);
  format_set_align(wrappedBold, LXW_ALIGN_VERTICAL_TOP);

  // Rows from here down get the example shading.
  const int firstData = templateFirstDataRow(role);
  lxw_error failed = LXW_NO_ERROR;
  // templateCells holds no cell for an empty field, so empty cells are never written.
  for (const TemplateCell& c : templateCells(role)) {
    lxw_format* f = nullptr;
    // Rows 6 and 19, counted from 0, are the specification's heading rows 7 and 20; in the other
    // workbooks only row 1 is a heading.
    const bool headingRow = (role == Role::Metspec && (c.row == 6 || c.row == 19)) ||
                            (role != Role::Metspec && c.row == 0);
    // Traced for the specification: D9 (row 8, column 3) is neither a heading nor data, and lies
    // outside columns A-C, rows 1-6 and rows 17-20, so it falls to the last branch and gets the
    // example shading. B15 (row 14, column 1) lies in columns A-C and gets the label format.
    // Outside the specification, every row after the first is data and gets the example shading.
    if (headingRow)
      f = heading;
    else if (c.row >= firstData)
      f = example;
    else if (role == Role::Metspec && (c.column < 3 || c.row < 6 || c.row >= 16))
      f = label;
    // The labels of the rule table's rows in column D, and its rule types.
    else if (role == Role::Metspec)
      f = example;
    const auto r = static_cast<lxw_row_t>(c.row);
    const auto col = static_cast<lxw_col_t>(c.column);
    // A number cell is written as its parsed value, not as the text it came from.
    if (c.number) {
      failed = worksheet_write_number(data, r, col, c.value, f);
    } else {
      const QByteArray text = c.text.toUtf8();
      failed = worksheet_write_string(data, r, col, text.constData(), f);
    }
    // Stops at the first error. Every later step runs only while failed is clear, so the first
    // error code is the one reported.
    if (failed) break;
  }
  // Column A is widened for names and columns B-U (1-20) for values; in the specification, column
  // D is given width 16 for the group labels.
  if (!failed) failed = worksheet_set_column(data, 0, 0, role == Role::Metspec ? 30 : 24, nullptr);
  if (!failed) failed = worksheet_set_column(data, 1, 20, role == Role::Metspec ? 10 : 14, nullptr);
  if (!failed && role == Role::Metspec) failed = worksheet_set_column(data, 3, 3, 16, nullptr);

  // The guide.
  const Guide g = guideOf(role);
  const char* guideHeadings[] = {"Where", "What it holds", "Form"};
  for (int c = 0; c < 3 && !failed; ++c)
    failed = worksheet_write_string(guide, 0, c, guideHeadings[c], heading);
  // Guide rows start at row 1 (counted from 0), under the headings.
  for (int r = 0; r < g.count && !failed; ++r) {
    const GuideRow& row = g.rows[r];
    failed = worksheet_write_string(guide, r + 1, 0, row.where.toUtf8().constData(), wrappedBold);
    if (!failed)
      failed = worksheet_write_string(guide, r + 1, 1, row.what.toUtf8().constData(), wrapped);
    if (!failed && !row.form.isEmpty())
      failed = worksheet_write_string(guide, r + 1, 2, row.form.toUtf8().constData(), wrapped);
  }
  // Leaves one blank row after the last guide row. The observed values guide has 6 rows, in rows
  // 1-6, so row 7 stays blank and the notes take rows 8-11.
  const int notes = g.count + 2;
  // kNotes holds a pointer into this array, so the array must stay alive until the notes are
  // written.
  const QByteArray guideNote =
      QByteArray("The user guide, ") + kInstalledUserGuide +
      ", tells how to lay out your own data and where the sampling SDs, E1 SD and bias come from; "
      "input-workbooks.html beside it tells every row and column at length.";
  const char* const kNotes[] = {
      "The front end saves the first sheet of this workbook as comma-separated text for the "
      "engine: keep the data "
      "on the first sheet. Formulas are fine (their values are used).",
      "Names must match across the workbooks: metric names with the metric specification, sample "
      "names with the "
      "observed values workbook. Letter case of A-Z and trailing blanks do not count, except in "
      "the correlation "
      "workbook, where letter case counts.",
      "The shaded cells hold a small example (two metrics forming one index, three samples) that "
      "runs as it is: "
      "replace it with your own.",
      guideNote.constData(),
  };
  // Each note is merged across columns A-C so that its wrapped text spans the three columns.
  for (int n = 0; n < static_cast<int>(std::size(kNotes)) && !failed; ++n)
    failed = worksheet_merge_range(guide, notes + n, 0, notes + n, 2, kNotes[n], wrapped);
  // A height of 45 points gives each wrapped note room for several lines.
  for (int n = 0; n < static_cast<int>(std::size(kNotes)) && !failed; ++n)
    failed = worksheet_set_row(guide, notes + n, 45, nullptr);
  if (!failed) failed = worksheet_set_column(guide, 0, 0, 24, nullptr);
  if (!failed) failed = worksheet_set_column(guide, 1, 1, 80, nullptr);
  if (!failed) failed = worksheet_set_column(guide, 2, 2, 40, nullptr);
  worksheet_set_landscape(guide);
  // One page wide, and as many pages tall as the guide needs.
  worksheet_fit_to_pages(guide, 1, 0);
  // The workbook opens on the data sheet rather than the Guide.
  worksheet_activate(data);

  // Called after a failure too, so the workbook is always freed. A write error takes precedence
  // over a close error in the message.
  const lxw_error closed = workbook_close(wb);
  if (failed || closed) {
    if (error)
      *error = QStringLiteral("Cannot write the workbook %1: %2")
                   .arg(path, QString::fromUtf8(lxw_strerror(failed ? failed : closed)));
    // Removes any partly written file at path.
    QFile::remove(path);
    return false;
  }
  return true;
}

// Why the folder `path` cannot be made: a file stands in its place or on
// its way, or the nearest folder that exists takes no new entry.
QString folderProblem(const QString& path) {
  // The reason given when the walk finds no existing folder or file on the way up.
  QString reason = QStringLiteral("its parent folder cannot be found");
  // Walks from path up through its parents to the first one that exists. If that is a file, it
  // blocks the path. If it is a folder, it is the one that refused the new entry: folderWriteError
  // gives its error number, and zero is told as a plain refusal. Example: for
  // /home/u/notes.txt/templates with notes.txt a file, the walk passes templates, finds notes.txt
  // and reports it. isRoot ends the walk, since the parent of the root is the root itself.
  for (QFileInfo at(path); !at.filePath().isEmpty(); at = QFileInfo(at.absolutePath())) {
    if (at.exists() && !at.isDir()) {
      reason = QStringLiteral("%1 is a file, not a folder")
                   .arg(QDir::toNativeSeparators(at.absoluteFilePath()));
      break;
    }
    if (at.isDir()) {
      const int e = folderWriteError(at.absoluteFilePath());
      reason = e ? systemErrorText(e) : QStringLiteral("the system refused");
      break;
    }
    if (at.isRoot()) break;
  }
  return QStringLiteral("Cannot make the folder %1: %2")
      .arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace

// Writes the five templates into dir. written lists the paths placed so far, and on a failure
// those files are removed and the list is emptied; error, when given, names the folder or workbook
// at fault.
bool writeInputTemplates(const QString& dir, QStringList* written, QString* error) {
  written->clear();
  const QDir target(dir);
  // mkpath also makes every missing parent, and it succeeds when the folder already exists.
  if (!QDir().mkpath(target.absolutePath())) {
    if (error) *error = folderProblem(target.absolutePath());
    return false;
  }
  // All five names are checked before any is written, so an existing file is never replaced and no
  // partial set is begun.
  for (const InputTemplate& t : kInputTemplates) {
    const QString path = target.absoluteFilePath(QString::fromLatin1(t.fileName));
    // exists reports a symbolic link that points nowhere as absent, so isSymLink is checked as
    // well.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
      if (error)
        *error =
            QStringLiteral(
                "%1 exists already; the templates are written only where none of their five names "
                "is taken")
                .arg(path);
      return false;
    }
  }
  // Each is made aside and renamed into place whole.
  const QTemporaryDir work;
  for (const InputTemplate& t : kInputTemplates) {
    const QString path = target.absoluteFilePath(QString::fromLatin1(t.fileName));
    // The made file keeps the template's own name inside the temporary folder.
    const QString made = QDir(work.path()).filePath(QString::fromLatin1(t.fileName));
    QString copyError;
    // replaceWith runs only after writeTemplate succeeds. When writeTemplate fails, copyError
    // stays empty, and writeTemplate's message, which names the file in the temporary folder, gets
    // the user's path in its place.
    if (!writeTemplate(t.role, made, error) || !replaceWith(made, path, &copyError)) {
      // The user's name, not the one aside.
      if (error)
        *error = copyError.isEmpty()
                     ? error->replace(made, path)
                     : QStringLiteral("Cannot write the workbook %1: %2").arg(path, copyError);
      // Removes the templates this call has already put in place, so that none of them stays
      // behind on its own.
      for (const QString& w : *written) QFile::remove(w);
      written->clear();
      return false;
    }
    *written << path;
  }
  // Reached only when all five templates are in place.
  return true;
}

}  // namespace veltrasom
