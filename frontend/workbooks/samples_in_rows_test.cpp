// Workbooks with one row per sample: turned into the engine's one column
// per sample before the checks, and every message naming the user's own
// cell.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include "frontend/testing/test_support.h"
#include "frontend/workbooks/converted_inputs.h"
#include "frontend/workbooks/flat_workbook.h"
#include "frontend/workbooks/input_checks.h"
#include "frontend/workbooks/workbook_conversion.h"

namespace veltrasom {
namespace {

// A sheet turned as the conversion turns it.
QByteArray transposed(const QByteArray& sheet) {
  // Turns an in-memory sheet with writeTransposedCsv, writing into a second buffer, and fails the
  // test if the turn reports failure.
  QBuffer from;
  from.setData(sheet);
  from.open(QIODevice::ReadOnly);
  QBuffer to;
  to.open(QIODevice::WriteOnly);
  EXPECT_TRUE(writeTransposedCsv(&from, &to));
  return to.data();
}

TEST(SamplesInRows, TurnedIntoColumnsQuotedFieldsAndShortRowsKept) {
  const QByteArray sheet = "Sample,ASPT,EPT taxa\nTarrow Weir,5.1,12\n\"Brenn, Upper\",4.9\n";
  // A quoted field holding a comma stays one field and keeps its quotes. The short row "Brenn,
  // Upper",4.9 leaves an empty cell at the end of the EPT taxa row. Turning twice gives the sheet
  // back, except that the short row now ends with an empty field.
  EXPECT_EQ(transposed(sheet),
            QByteArray("Sample,Tarrow Weir,\"Brenn, Upper\"\nASPT,5.1,4.9\nEPT taxa,12,\n"));
  EXPECT_EQ(transposed(transposed(sheet)),
            QByteArray("Sample,ASPT,EPT taxa\nTarrow Weir,5.1,12\n\"Brenn, Upper\",4.9,\n"));
}

// Only when samplesInRows is set does anything turn. The observed values always turn; an E
// workbook turns when its corner cell reads as code 1, so " 1 " and "+01" count but "1.0", "E1", 2
// and 3 do not. The metric specification and the correlations never turn, even with a corner of 1.
TEST(SamplesInRows, OnlyTheObservedValuesAndEWorkbooksOfCodeOneTurn) {
  struct Case {
    bool samplesInRows;
    Role input;
    const char* corner;
    bool turned;
  } cases[] = {
      {true, Role::Obs, "Sample", true},   {true, Role::EZero, "1", true},
      {true, Role::EOne, " 1 ", true},     {true, Role::EOne, "+01", true},
      {true, Role::EZero, "2", false},     {true, Role::EOne, "3", false},
      {true, Role::EOne, "1.0", false},    {true, Role::EOne, "E1", false},
      {true, Role::Metspec, "1", false},   {true, Role::Corr, "1", false},
      {false, Role::Obs, "Sample", false}, {false, Role::EOne, "1", false},
  };
  for (const Case& c : cases) {
    RunNames names;
    names.samplesInRows = c.samplesInRows;
    EXPECT_EQ(laidOutInRows(names, c.input, QString::fromLatin1(c.corner)), c.turned)
        << roleNoun(c.input).toStdString() << " " << c.corner;
  }
}

// The analysis of input_checks_test.cpp, with the samples in rows.
class SamplesInRowsChecks : public ::testing::Test {
 protected:
  RunNames names;
  ConvertedInputs in;

  void SetUp() override {
    names.dir = QStringLiteral("/w");
    names.metspec = QStringLiteral("/d/metrics.xlsx");
    names.obs = QStringLiteral("/d/gb-observed.ods");
    names.ezero = QStringLiteral("/d/e0.xlsx");
    names.eone = QStringLiteral("/d/e1.ods");
    names.corr = QStringLiteral("/d/corr.xlsx");
    names.samplesInRows = true;
    QByteArray metspec;
    // Twenty note rows come first, so ASPT stands in row 21, Unused in row 22 and NTAXA in row 23;
    // the missing-column message below names cell A23.
    for (int r = 1; r < 21; ++r) metspec += "note\n";
    metspec += "ASPT,1,2,0\nUnused,0,2\nNTAXA,1,2\nMMI,6,1\n";
    set(Role::Metspec, metspec);
    set(Role::Obs, "Sample,ASPT,NTAXA,Unused\nS1,5.1,10,x\nS2,5.2,,y\nS3,5.3,Not Calculated,z\n");
    set(Role::EZero, "2,E0\nASPT,2\nNTAXA,0\n");
    set(Role::EOne, "1,NTAXA,ASPT\nS1,20,6\nS2,21,6.1\nS3,22,6.2\n");
  }
  // The user's sheet as the conversion leaves it for the engine.
  void set(Role r, const QByteArray& userSheet) {
    // Mirrors the conversion: the first field of the first row decides whether the sheet turns.
    // in.rows holds the layout the engine reads, and in.transposed records the choice so that
    // messages can name the user's own cells.
    const int i = static_cast<int>(r);
    const QList<SheetRow> rows = readSheetRows(userSheet);
    in.transposed[i] = laidOutInRows(names, r, rows.value(0).fields.value(0));
    in.rows[i] = in.transposed[i] ? readSheetRows(transposed(userSheet)) : rows;
  }
};

// The turned sheet has the samples across row 1 and the metrics down column A, which gives three
// samples.
TEST_F(SamplesInRowsChecks, TheEngineReadsTodaysLayout) {
  EXPECT_EQ(
      sheetCsv({{"Sample", "S1", "S2", "S3"},
                {"ASPT", "5.1", "5.2", "5.3"},
                {"NTAXA", "10", "", "Not Calculated"},
                {"Unused", "x", "y", "z"}}),
      transposed("Sample,ASPT,NTAXA,Unused\nS1,5.1,10,x\nS2,5.2,,y\nS3,5.3,Not Calculated,z\n"));
  const InputCheck c = checkConvertedInputs(names, in);
  EXPECT_EQ(c.problem, QString());
  EXPECT_EQ(c.samples, 3);
}

// Each message names the cell as the user laid it out. For example, "3.63G" is in the user's B3
// (row S2, column ASPT), while in the turned sheet the engine reads it at C2. The E0 workbook, of
// code 2, is not turned, so its B2 is the same in both layouts.
TEST_F(SamplesInRowsChecks, EveryFaultNamesTheUsersOwnCell) {
  struct Case {
    Role role;
    const char* sheet;  // as the user laid it out
    const char* problem;
  } cases[] = {
      {Role::Obs, "Sample,ASPT,NTAXA\nS1,5.1,1\nS2,3.63G,2\nS3,5.3,3\n",
       "/d/gb-observed.ods, cell B3 (metric ASPT, sample S2): '3.63G' is not a number"},
      {Role::Obs, "Sample,ASPT\nS1,5\nS2,5\nS3,5\n",
       "The metric \"NTAXA\" (/d/metrics.xlsx, cell A23) has no column in the observed metric "
       "values workbook /d/gb-observed.ods: its name must stand in row 1 there (letter case and "
       "trailing blanks aside)"},
      {Role::Obs, "Sample,ASPT,NTAXA\nS1,1,1\nS2,2,2\nS3,3,3\n,4,\n",
       "/d/gb-observed.ods, cell A5: the sample in row 5 has no name"},
      {Role::EOne, "1,NTAXA,ASPT\nS1,20,6\nS3,21,6.1\nS2,22,6.2\n",
       "/d/e1.ods, cell A3: row 3 is S3 in the E1 workbook but S2 in the observed values workbook "
       "/d/gb-observed.ods"},
      {Role::EOne, "1,NTAXA,ASPT\nS1,20,6\nS2,21,6.1\nS3,22,6.2\nS4,23,6.3\n",
       "/d/e1.ods, cell A5: row 5 is S4 in the E1 workbook, but the observed values workbook has "
       "only 3 samples"},
      {Role::EOne, "1,NTAXA,ASPT\nS1,20,6\nS2,21,x\nS3,22,6.2\n",
       "/d/e1.ods, cell C3 (metric ASPT, sample S2): 'x' is not a number"},
      // One value per metric: the layout of every analysis.
      {Role::EZero, "2,E0\nASPT,\nNTAXA,0\n",
       "/d/e0.xlsx, cell B2 (metric ASPT): the E0 value is missing; the engine would use -9 in its "
       "place"},
  };
  // Each case starts again from the good inputs and replaces only its own role's sheet.
  const ConvertedInputs good = in;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    in = good;
    set(c.role, c.sheet);
    EXPECT_EQ(checkConvertedInputs(names, in).problem, QString::fromUtf8(c.problem));
  }
}

TEST_F(SamplesInRowsChecks, TheEnginesReportNamesTheUsersOwnCell) {
  set(Role::Obs, "Sample,ASPT,NTAXA\nS1,5.1,1\nS2,4.1G,2\nS3,5.3,3\n");
  EXPECT_EQ(explainEngineReport(names, in,
                                QStringLiteral("mondrake: VELTRASOM_OBS.csv line 2: '4.1G' is not "
                                               "a number")),
            QStringLiteral(
                "/d/gb-observed.ods, cell B3 (metric ASPT, sample S2): '4.1G' is not a number"));
  // A line whose cell is not known: the user's column.
  EXPECT_EQ(explainEngineReport(
                names, in, QStringLiteral("mondrake: VELTRASOM_OBS.csv line 3: too few values")),
            QStringLiteral("/d/gb-observed.ods, column C (metric NTAXA): too few values"));
}

}  // namespace
}  // namespace veltrasom

namespace veltrasom {
namespace {

// The conversion leaves the engine its one layout: the observed values and
// an E workbook of code 1 turned, the rest as they are.
TEST(SamplesInRowsConversion, OnlyTheWorkbooksOfOneRowPerSampleAreTurned) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  dir.mkpath(QStringLiteral("work"));
  RunNames names = RunNames::defaults(dir.filePath(QStringLiteral("work")));
  names.samplesInRows = true;
  // The inputs are indexed by role number, in the order of kInputs.
  const QByteArray given[] = {
      "note\n",                                   // metric specification
      "Sample,ASPT,NTAXA\nS1,5.1,10\nS2,5.2,\n",  // observed values
      "2,E0\nASPT,2\nNTAXA,0\n",                  // E0, one value per metric
      "1,ASPT,NTAXA\nS1,6,20\nS2,6.1,21\n",       // E1, a value per sample
      "Metric 1,Metric 2,Correlation\nASPT,NTAXA,0.3\n",
  };
  // Only the observed values and the E1 workbook come out turned; the specification, E0 and
  // correlations are written byte for byte as given.
  const QByteArray converted[] = {
      given[0], "Sample,S1,S2\nASPT,5.1,5.2\nNTAXA,10,\n",
      given[2], "1,S1,S2\nASPT,6,6.1\nNTAXA,20,21\n",
      given[4],
  };
  for (Role in : kInputs) {
    // Each input is written as in<role number>.csv in the temporary folder, so no workbook needs
    // the spreadsheet program.
    names.input(in) = dir.filePath(QStringLiteral("in%1.csv").arg(static_cast<int>(in)));
    test::writeFile(names.input(in), given[static_cast<int>(in)]);
  }
  // Never started: every input is a .csv.
  const ConversionResult r =
      convertInputWorkbooks(names, Office{QStringLiteral("/nonexistent/soffice"), 1000});
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  for (Role in : kInputs)
    EXPECT_EQ(test::readFile(names.convertedFile(in)), converted[static_cast<int>(in)])
        << roleNoun(in).toStdString();
  // Read back from the work folder, the converted inputs report as turned the observed values and
  // E1, and none of the others.
  const ConvertedInputs read = readConvertedInputs(names);
  for (Role in : kInputs)
    EXPECT_EQ(read.isTransposed(in), in == Role::Obs || in == Role::EOne)
        << roleNoun(in).toStdString();
}

}  // namespace
}  // namespace veltrasom
