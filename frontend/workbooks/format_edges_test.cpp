/*
 * Tests the format edge checks against exact messages. Input cases build a converted sheet of a
 * given size under a workbook name and a layout, and expect inputEdgeProblem to refuse one that
 * reaches its format's last column or row. resultsShape is checked on small metric specifications
 * built line by line, and on the example's specification against the rows and used columns of the
 * engine's own results. resultsEdgeProblem is checked on row and column counts either side of the
 * .xls, .xlsx and .ods limits.
 */
#include "frontend/workbooks/format_edges.h"

#include <gtest/gtest.h>

#include <QFile>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// A converted sheet of `rows` rows, each of `columns` fields (one row
// shared, so a million rows stay small).
QList<SheetRow> sheet(qsizetype rows, qsizetype columns) {
  SheetRow row;
  // Every field holds "1", so no cell of the sheet is empty and its used area is the whole rows by
  // columns.
  row.fields.fill(QStringLiteral("1"), columns);
  return QList<SheetRow>(rows, row);
}

// A sheet cut at the last column or row of its format is refused, naming
// the workbook, the limit and the way out (the other layout where the
// samples run along the edge: the observed values, an E workbook of code
// 1); one short of it, or a .csv of any size, passes.
TEST(InputEdges, ASheetThatReachesItsFormatsLastColumnOrRowIsRefused) {
  struct Case {
    const char* what;
    Role input;
    // Case ".xlsx samples up to its last column" (Obs, code 1) offers a one-row-per-sample layout
    // as a way out. Case "an E workbook of one value per metric" (EZero, code 2) offers only .csv,
    // even at 16384 by 16384.
    const char* corner;  // cell A1: an E workbook's code
    const char* workbook;
    qsizetype rows, columns;  // of the converted file
    bool samplesInRows;
    const char* message;  // empty: accepted
  } cases[] = {
      {".xlsx samples up to its last column", Role::Obs, "1", "/d/obs.xlsx", 3, 16384, false,
       "The observed metric values workbook /d/obs.xlsx reaches column XFD, the last of the 16384 "
       "columns of an .xlsx sheet: whatever lies beyond it is lost to the analysis. Save it as "
       ".csv, or lay it out with one row per sample and one column per metric (samples in rows)"},
      {".xlsx one column short", Role::Obs, "1", "/d/obs.xlsx", 3, 16383, false, ""},
      {".ods as LibreOffice reads it", Role::EOne, "1", "/d/e1.ods", 3, 16384, false,
       "The E1 (EONE) workbook /d/e1.ods reaches column XFD, the last of the 16384 columns of a "
       "sheet "
       "that LibreOffice reads: whatever lies beyond it is lost to the analysis. Save it as .csv, "
       "or lay it out with one row per sample and one column per metric (samples in rows)"},
      {".xls samples up to its last column", Role::Obs, "1", "/d/obs.xls", 3, 256, false,
       "The observed metric values workbook /d/obs.xls reaches column IV, the last of the 256 "
       "columns of "
       "an .xls sheet: whatever lies beyond it is lost to the analysis. Save it as .xlsx, .ods or "
       ".csv, or lay it out with one row per sample and one column per metric (samples in rows)"},
      {"an E workbook of one value per metric", Role::EZero, "2", "/d/e0.xlsx", 16384, 16384, false,
       "The E0 (EZERO) workbook /d/e0.xlsx reaches column XFD, the last of the 16384 columns of an "
       ".xlsx sheet: whatever lies beyond it is lost to the analysis. Save it as .csv"},
      {".xls one column short", Role::Obs, "1", "/d/obs.xls", 3, 255, false, ""},
      {".xls samples in rows down to its last row", Role::Obs, "1", "/d/obs.xls", 3, 65536, true,
       "The observed metric values workbook /d/obs.xls reaches row 65536, the last of the 65536 "
       "rows of "
       "an .xls sheet: whatever lies beyond it is lost to the analysis. Save it as .xlsx, .ods or "
       ".csv"},
      {".xls samples in rows one row short", Role::Obs, "1", "/d/obs.xls", 3, 65535, true, ""},
      {".xls correlations down to its last row", Role::Corr, "1", "/d/corr.xls", 65536, 3, false,
       "The sampling correlation workbook /d/corr.xls reaches row 65536, the last of the 65536 "
       "rows of an "
       ".xls sheet: whatever lies beyond it is lost to the analysis. Save it as .xlsx, .ods or "
       ".csv"},
      {".xlsx down to its last row", Role::Corr, "1", "/d/corr.xlsx", 1048576, 3, false,
       "The sampling correlation workbook /d/corr.xlsx reaches row 1048576, the last of the "
       "1048576 rows "
       "of an .xlsx sheet: whatever lies beyond it is lost to the analysis. Save it as .csv"},
      {"a .csv has no edge", Role::Obs, "1", "/d/obs.csv", 3, 20001, false, ""},
  };
  for (const Case& c : cases) {
    // Names the failing case in the test output, since every case runs in one test.
    SCOPED_TRACE(c.what);
    RunNames names = RunNames::defaults(QStringLiteral("/d"));
    names.input(c.input) = QString::fromLatin1(c.workbook);
    // With samples in rows, the converted file's columns are the user's rows. So 3 by 65536
    // converted, in .xls, is reported as reaching row 65536 rather than column IV.
    names.samplesInRows = c.samplesInRows;
    ConvertedInputs inputs;
    // The converted rows are kept per input, indexed by the role's value, so this fills only the
    // workbook under test.
    QList<SheetRow>& rows = inputs.rows[static_cast<int>(c.input)];
    rows = sheet(c.rows, c.columns);
    // Written after sheet() so that only the first row gets the corner. The other rows still hold
    // "1" in column A.
    rows[0].fields[0] = QString::fromLatin1(c.corner);
    // The converted file is marked transposed exactly when the layout says samples run in rows, as
    // a real conversion would leave it.
    inputs.transposed[static_cast<int>(c.input)] = c.samplesInRows;
    EXPECT_EQ(inputEdgeProblem(names, inputs), QString::fromLatin1(c.message));
  }
}

// The lines of a metric specification: the rule table's rows 0 … 8 (rule
// types from field 5) and metric rows from line 21.
QList<SheetRow> metspec(const QMap<int, QString>& ruleRows, const QStringList& metricRows) {
  QList<SheetRow> rows(20);
  for (auto it = ruleRows.cbegin(); it != ruleRows.cend(); ++it)
    rows[8 + it.key() - 1].fields = (QStringLiteral(",,,G,") + it.value()).split(QLatin1Char(','));
  for (const QString& m : metricRows) rows.append(SheetRow{0, m.split(QLatin1Char(','))});
  return rows;
}

// name,use,,,,,,,,,,,,MGP1,,MGP2
QString metricRow(const char* name, int use, int top, int bottom) {
  // Fields 1 and 2 get the name and use; fields 14 and 16 get the top and bottom group numbers,
  // each followed by 1. For example metricRow("A", 1, 2, 0) gives "A,1,2,0,,,,,0.1,0,,,,2,1,0,1".
  return QStringLiteral("%1,%2,2,0,,,,,0.1,0,,,,%3,1,%4,1")
      .arg(QLatin1String(name))
      .arg(use)
      .arg(top)
      .arg(bottom);
}

TEST(ResultsShape, GroupsAndSlotsAsTheEngineReportsThem) {
  struct Case {
    const char* what;
    QMap<int, QString> rules;
    QStringList metrics;
    // Only top-level groups count. In "a metric in a group", A and B sit in group 2 and C in group
    // 5, so there are 2 groups; B's bottom group 3 adds none.
    int groups, metricsAndIndices;
  } cases[] = {
      {"metrics of the overall level only",
       {},
       {metricRow("A", 1, 0, 0), metricRow("B", 1, 0, 0)},
       0,
       2},
      {"rows switched off are no slots",
       {},
       {metricRow("A", 1, 0, 0), metricRow("B", 0, 1, 0)},
       0,
       1},
      {"a metric in a group reports the group",
       {},
       {metricRow("A", 1, 2, 0), metricRow("B", 1, 2, 3), metricRow("C", 1, 5, 0)},
       2,
       3},
      {"a group number beyond 8 takes part in nothing", {}, {metricRow("A", 1, 9, 0)}, 0, 1},
      {"an index row of a group of rule type 6 is reported, its metrics too",
       {{1, QStringLiteral("1,6")}},
       {metricRow("A", 1, 1, 1), metricRow("B", 1, 1, 1), metricRow("I", 6, 1, 1)},
       1,
       3},
      {"only the first index row of the group holds the index",
       {{1, QStringLiteral("1,6")}},
       {metricRow("A", 1, 1, 1), metricRow("I", 6, 1, 1), metricRow("J", 6, 1, 1)},
       1,
       2},
      {"an index row outside a group of rule type 6 gets no value",
       {{1, QStringLiteral("1,2")}},
       {metricRow("A", 1, 0, 0), metricRow("I", 6, 3, 1)},
       0,
       1},
      {"an index of the overall level",
       {{0, QStringLiteral("6")}},
       {metricRow("A", 1, 0, 0), metricRow("I", 6, 0, 0)},
       0,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Five samples in every case, so only the groups and slots vary the columns.
    const ResultsShape shape = resultsShape(5, metspec(c.rules, c.metrics));
    EXPECT_EQ(shape.reportedGroups, c.groups);
    EXPECT_EQ(shape.reportedSlots, c.metricsAndIndices);
    // Five sample rows plus the 11 rows of headings before them.
    EXPECT_EQ(shape.rows, 16);
    // For example, 2 groups and 3 slots give 7 + 14 + 42 = 63 columns.
    EXPECT_EQ(shape.columns, 7 + 7 * c.groups + 14 * c.metricsAndIndices);
  }
}

// The example's results as the engine wrote them: as many rows, and as
// many columns up to the last one that holds anything.
TEST(ResultsShape, ThatOfTheExamplesResults) {
  QFile spec(
      QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates/engine-inputs/VELTRASOM_METSPEC.csv"));
  ASSERT_TRUE(spec.open(QIODevice::ReadOnly));
  const QByteArray written = test::readFile(QStringLiteral(
      MONDRAKE_SOURCE_DIR "/engine/run/testdata/example/expected/VELTRASOM_OUT.csv"));
  const QList<QStringList> results = test::parseRfc4180(QString::fromUtf8(written));
  // The widest column that holds a non-blank cell in any row. Trailing empty cells the engine
  // wrote do not count.
  qsizetype used = 0;
  for (const QStringList& row : results)
    for (qsizetype c = row.size(); c > used; --c)
      if (!row[c - 1].trimmed().isEmpty()) {
        used = c;
        break;
      }
  // The example's results hold 24 samples.
  const ResultsShape shape = resultsShape(24, readSheetRows(spec.readAll()));
  EXPECT_EQ(shape.reportedGroups, 3);
  // Every row the engine wrote, empty ones included, is compared against the shape's row count.
  EXPECT_EQ(shape.rows, results.size());
  EXPECT_EQ(shape.columns, used);
}

// Results the workbook's format cannot hold are refused before the engine
// starts, naming the workbook, the limit and the way out.
TEST(ResultsEdges, ResultsBeyondTheWorkbooksFormatAreRefused) {
  // Metrics of the overall level only, so there are no groups. Eighteen need 7 + 14 × 18 = 259
  // columns, past the 256 of .xls; seventeen need 245 and fit.
  QStringList metrics;
  for (int k = 0; k < 18; ++k) metrics << metricRow(QByteArray::number(k).constData(), 1, 0, 0);
  const QList<SheetRow> eighteen = metspec({}, metrics);
  const QList<SheetRow> seventeen = metspec({}, metrics.mid(1));
  struct Case {
    const char* what;
    const char* workbook;
    int samples;
    // A reference to eighteen or seventeen above, which both outlive the cases array.
    const QList<SheetRow>& spec;
    const char* message;  // empty: accepted
  } cases[] = {
      {".xls rows", "out.xls", 65526, seventeen,
       "The results workbook /w/out.xls cannot hold the results of 65526 samples: they need 65537 "
       "rows (one per sample and 11 of headings), more than the 65536 rows of an .xls sheet. "
       "Choose an .xlsx or .ods results workbook"},
      {".xls rows just fitting", "out.xls", 65525, seventeen, ""},
      {".xls columns", "out.xls", 10, eighteen,
       "The results workbook /w/out.xls cannot hold the results: they need 259 columns (14 for "
       "each of 18 metrics and indices, 7 for each of 0 groups and 7 more), more than the 256 "
       "columns of an .xls sheet. Choose an .xlsx or .ods results workbook"},
      {".xls columns just fitting", "out.xls", 10, seventeen, ""},
      {".xlsx rows", "out.xlsx", 1048566, eighteen,
       "The results workbook /w/out.xlsx cannot hold the results of 1048566 samples: they need "
       "1048577 rows (one per sample and 11 of headings), more than the 1048576 rows of an .xlsx "
       "sheet. Run the samples as several analyses of at most 1048565 samples each"},
      {".xlsx rows just fitting", "out.xlsx", 1048565, eighteen, ""},
      {".ods rows", "out.ods", 1048566, eighteen,
       "The results workbook /w/out.ods cannot hold the results of 1048566 samples: they need "
       "1048577 rows (one per sample and 11 of headings), more than the 1048576 rows of a sheet "
       "that LibreOffice writes. Run the samples as several analyses of at most 1048565 samples "
       "each"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunNames names = RunNames::defaults(QStringLiteral("/w"));
    // A bare file name. The expected messages name it as /w/out.xls and the like, in the run's
    // directory.
    names.out = QString::fromLatin1(c.workbook);
    EXPECT_EQ(resultsEdgeProblem(names, c.samples, c.spec), QString::fromLatin1(c.message));
  }
}

}  // namespace
}  // namespace veltrasom
