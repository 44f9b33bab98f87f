#include "frontend/workbooks/metspec_checks.h"

#include <gtest/gtest.h>

#include <QFile>

#include "frontend/workbooks/input_checks.h"

namespace veltrasom {
namespace {

TEST(NumberCells, JudgedByTheValueRulesAndTheCellsKind) {
  struct Case {
    const char* text;
    CellNumber kind;
    const char* problem;  // empty: the engine reads it as meant
  } cases[] = {
      {"0.25", CellNumber::Real, ""},
      {" 1E-2 ", CellNumber::Real, ""},
      {"", CellNumber::Short, ""},
      {"  ", CellNumber::Whole, ""},
      {"6", CellNumber::Short, ""},
      {"-1", CellNumber::Whole, ""},
      {"2147483646", CellNumber::Whole, ""},
      {"1/2", CellNumber::Real, "'1/2' is a fraction: write it as a decimal number"},
      {"1/2", CellNumber::Short, "'1/2' is a fraction: write it as a decimal number"},
      {"0.25 x", CellNumber::Real, "'0.25 x' is not a number"},
      {"two", CellNumber::Short, "'two' is not a number"},
      {"Not Calculated", CellNumber::Real, "'Not Calculated' is not a number"},
      {"50%", CellNumber::Real, "'50%' is a percentage: give the cell a plain number format"},
      {"1.0", CellNumber::Short, "'1.0' is not a whole number"},
      {"2.5", CellNumber::Whole, "'2.5' is not a whole number"},
      {"40000", CellNumber::Short,
       "'40000' is beyond the whole numbers the cell holds (-32768 to 32767)"},
      {"2147483648", CellNumber::Whole,
       "'2147483648' is beyond the whole numbers the cell holds (-2147483648 to 2147483647)"},
      {"1e39", CellNumber::Real,
       "1e39 is beyond the range of numbers the engine holds (about 3.4E38)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(numberCellProblem(QString::fromLatin1(c.text), c.kind),
              QString::fromLatin1(c.problem))
        << c.text;
}

// A thousands separator, a spreadsheet error, a date: every cell of the
// metric specification and the correlations gets the values' own words.
TEST(NumberCells, TheValuesOwnWordsForWhatTheyShare) {
  for (const char* text : {"1,196", "5,65", "#DIV/0!", "NA", "12.5%", "2020-01-02", "3.63G"})
    for (CellNumber kind : {CellNumber::Real, CellNumber::Short, CellNumber::Whole})
      EXPECT_EQ(numberCellProblem(QString::fromLatin1(text), kind),
                valueProblem(QString::fromLatin1(text)))
          << text;
}

// A metric specification of two groups: group 1 is an index group
// (rule 6 at row 9, column F), group 1 row-level uses worst case; one
// metric of the index group without limits, the index, one metric with
// limits in group (1,2) and a row switched off.
struct SpecCell {
  int row, column;
  const char* text;
};

class SpecificationTest : public ::testing::Test {
 protected:
  RunNames names;
  ConvertedInputs in;

  void SetUp() override {
    names.dir = QStringLiteral("/w");
    names.metspec = QStringLiteral("/d/metrics.xlsx");
    names.obs = QStringLiteral("/d/obs.ods");
    names.corr = QStringLiteral("/d/corr.xlsx");
    spec.clear();
    for (int r = 1; r <= 20; ++r) spec << QStringList{QString(), QString(), QString(), QString()};
    spec[6] = QStringList{{}, {}, {}, QStringLiteral("Group"), QStringLiteral("Top")};
    spec[7] = QStringList{{}, {}, {}, QStringLiteral("Overall"), QStringLiteral("1")};
    spec[8] = QStringLiteral(",,,Tolerance,1,6,2,,,,,,,2").split(QLatin1Char(','));
    spec[14] = QStringList{QStringLiteral("Number of simulations required"), QStringLiteral("200")};
    spec[15] = QStringList{QStringLiteral("Integer random number seed"), QStringLiteral("4711")};
    for (const char* row : {"ASPT,1,2,0,,,,,0.25,0,,,0.2,1,1,1,1",
                            "Tolerance MMI,6,1,0,0.85,0.70,0.50,0.25,,,,,,1,1,1,1",
                            "NTAXA,1,2,0,0.9,0.7,0.5,0.3,0.45,1,,,,1,1,2,1", "Off,0,x,y"})
      spec << QString::fromLatin1(row).split(QLatin1Char(','));
    setCorrelations("Metric 1,Metric 2,Correlation\nASPT,NTAXA,0.55\n");
  }
  void setCell(const SpecCell& c) {
    QStringList& f = spec[c.row - 1];
    while (f.size() < c.column) f << QString();
    f[c.column - 1] = QString::fromUtf8(c.text);
  }
  void setCorrelations(const QByteArray& csv) {
    in.rows[static_cast<int>(Role::Corr)] = readSheetRows(csv);
  }
  SpecificationCheck check() {
    QList<SheetRow>& rows = in.rows[static_cast<int>(Role::Metspec)];
    rows.clear();
    for (int r = 0; r < spec.size(); ++r) rows << SheetRow{r + 1, spec[r]};
    return checkSpecification(names, in);
  }
  QList<QStringList> spec;
};

TEST_F(SpecificationTest, TheFixtureRunsWithoutAWord) {
  const SpecificationCheck c = check();
  EXPECT_EQ(c.problem, QString());
  EXPECT_EQ(c.warnings, QStringList());
  EXPECT_EQ(indexCount(in.of(Role::Metspec)), 1);
}

// Every cell the engine reads as a number, named at its cell; the cells it
// does not read pass whatever they hold.
TEST_F(SpecificationTest, EveryNumericCellNamedAtItsCell) {
  struct Case {
    SpecCell cell;
    const char* problem;  // empty: passes
  } cases[] = {
      {{21, 6, "1/2"},
       "/d/metrics.xlsx, cell F21: '1/2' is a fraction: write it as a decimal number"},
      {{21, 2, "1/2"},
       "/d/metrics.xlsx, cell B21: '1/2' is a fraction: write it as a decimal number"},
      {{23, 14, "1/2"},
       "/d/metrics.xlsx, cell N23: '1/2' is a fraction: write it as a decimal number"},
      {{22, 3, "EQR"}, "/d/metrics.xlsx, cell C22: 'EQR' is not a number"},
      {{21, 4, "1.0"}, "/d/metrics.xlsx, cell D21: '1.0' is not a whole number"},
      {{21, 10, "log"}, "/d/metrics.xlsx, cell J21: 'log' is not a number"},
      {{21, 11, "0.1 0.2"}, "/d/metrics.xlsx, cell K21: '0.1 0.2' is not a number"},
      {{16, 2, "clock"}, "/d/metrics.xlsx, cell B16: 'clock' is not a number"},
      {{16, 2, "99999999999"},
       "/d/metrics.xlsx, cell B16: '99999999999' is beyond the whole numbers the cell holds "
       "(-2147483648 to 2147483647)"},
      {{8, 5, "worst"}, "/d/metrics.xlsx, cell E8: 'worst' is not a number"},
      {{9, 13, "6?"}, "/d/metrics.xlsx, cell M9: '6?' is not a number"},
      {{9, 14, "2 x"}, "/d/metrics.xlsx, cell N9: '2 x' is not a number"},
      {{12, 6, "70000"},
       "/d/metrics.xlsx, cell F12: '70000' is beyond the whole numbers the cell holds (-32768 to "
       "32767)"},
      // Every row's use flag is read, the rest only of used rows.
      {{24, 2, "off"}, "/d/metrics.xlsx, cell B24: 'off' is not a number"},
      {{24, 5, "n/a"}, ""},
      {{21, 18, "note"}, ""},
      {{9, 15, "note"}, ""},
      {{15, 3, "per sample"}, ""},
      {{7, 6, "Sub1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    SetUp();
    setCell(c.cell);
    EXPECT_EQ(check().problem, QString::fromLatin1(c.problem));
  }
}

// What the engine would stop on or cut, refused at the cell: its
// capacities, the seeds it refuses, the labels it holds in 25 bytes, and
// the line breaks and commas that would make it read cells in the wrong
// place.  Each limit is met and passed.
TEST_F(SpecificationTest, TheEnginesLimitsAtTheirCell) {
  const QByteArray e = "\xC3\xA9";  // é, two bytes
  // Named, so that the cases' pointers into them live as long as the cases.
  const std::string e12 = e.repeated(12).toStdString(), e13 = e.repeated(13).toStdString();
  const std::string e12x = e12 + "x";
  struct Case {
    SpecCell cell;
    const char* problem;  // empty: passes
  } cases[] = {
      {{15, 2, "100000"}, ""},
      {{15, 2, "100001"},
       "/d/metrics.xlsx, cell B15: the engine makes at most 100000 simulations per sample, not "
       "100001"},
      {{15, 2, "2000000000"},
       "/d/metrics.xlsx, cell B15: the engine makes at most 100000 simulations per sample, not "
       "2000000000"},
      {{16, 2, "2147483646"}, ""},
      {{16, 2, "-2147483648"}, ""},
      {{16, 2, "-1"}, ""},
      {{16, 2, "2147483647"},
       "/d/metrics.xlsx, cell B16: the seed 2147483647 would hold the engine's random numbers at "
       "one value: choose another seed, -2147483648 to 2147483646, except -2147483647"},
      {{16, 2, "-2147483647"},
       "/d/metrics.xlsx, cell B16: the seed -2147483647 would hold the engine's random numbers at "
       "one value: choose another seed, -2147483648 to 2147483646, except -2147483647"},
      // Row labels: as they stand between the commas, trailing blanks aside.
      {{9, 4, "Tolerance of pollution 25"}, ""},
      {{9, 4, "Tolerance of pollution 25   "}, ""},
      {{9, 4, "Tolerance of pollution 26c"},
       "/d/metrics.xlsx, cell D9: the label Tolerance of pollution 26c is 26 characters long, 26 "
       "bytes as the engine holds it (UTF-8), but the engine holds at most 25 bytes of a label: "
       "shorten the label"},
      {{8, 4, "Overall status of the river water body"},
       "/d/metrics.xlsx, cell D8: the label Overall status of the river water body is 38 "
       "characters long, 38 bytes as the engine holds it (UTF-8), but the engine holds at most 25 "
       "bytes of a label: shorten the label"},
      {{16, 4, e12.c_str()}, ""},
      {{16, 4, e12x.c_str()}, ""},
      {{16, 4, e13.c_str()},
       "/d/metrics.xlsx, cell D16: the label "
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 is 13 characters long, 26 bytes as the engine "
       "holds it "
       "(UTF-8), but the engine holds at most 25 bytes of a label: shorten the label"},
      {{10, 4, "the \"fish\" group"},
       "/d/metrics.xlsx, cell D10: the label the \"fish\" group holds a double quote: remove the "
       "quote from the label"},
      // Column labels: read as words; quoted (a comma or a quote in them)
      // they are read whole.
      {{7, 6, "Pollution-tolerance-25chr"}, ""},
      {{7, 6, "  Sub1  "}, ""},
      {{7, 6, "Sub, one"}, ""},
      {{7, 13, "Pollution-tolerance-26chrs"},
       "/d/metrics.xlsx, cell M7: the label Pollution-tolerance-26chrs is 26 characters long, 26 "
       "bytes as the engine holds it (UTF-8), but the engine holds at most 25 bytes of a label: "
       "shorten the label"},
      {{7, 6, "Sub 1"},
       "/d/metrics.xlsx, cell F7: the engine reads the column label 'Sub 1' only up to its first "
       "blank or slash, and the rest as the next label: write it as one word"},
      {{7, 5, "Top/all"},
       "/d/metrics.xlsx, cell E7: the engine reads the column label 'Top/all' only up to its first "
       "blank or slash, and the rest as the next label: write it as one word"},
      // The first four cells of rows 7 to 16 end at a comma for the engine.
      {{9, 1, "Group 1, fish"},
       "/d/metrics.xlsx, cell A9: 'Group 1, fish' holds a comma, which the engine takes for the "
       "end of the cell in rows 7 to 16, so it would read the rest of the row one column off: "
       "remove the comma"},
      {{15, 3, "at most 100000, say"},
       "/d/metrics.xlsx, cell C15: 'at most 100000, say' holds a comma, which the engine takes for "
       "the end of the cell in rows 7 to 16, so it would read the rest of the row one column off: "
       "remove the comma"},
      {{11, 4, "Fish, large"},
       "/d/metrics.xlsx, cell D11: 'Fish, large' holds a comma, which the engine takes for the "
       "end of the cell in rows 7 to 16, so it would read the rest of the row one column off: "
       "remove the comma"},
      {{6, 1, "Notes, and more"}, ""},
      {{17, 3, "a, b"}, ""},
      // The engine counts the lines of the rows before the metric rows.
      {{2, 1, "Title\nsecond line"},
       "/d/metrics.xlsx, cell A2: the cell holds a line break, which the engine takes for the end "
       "of a row, so it would read the rows below one row off: put the text on one line"},
      {{20, 9, "Sampling\r\nSD"},
       "/d/metrics.xlsx, cell I20: the cell holds a line break, which the engine takes for the end "
       "of a row, so it would read the rows below one row off: put the text on one line"},
      {{21, 18, "a note\non two lines"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    SetUp();
    setCell(c.cell);
    EXPECT_EQ(check().problem, QString::fromUtf8(c.problem)) << c.cell.row << "," << c.cell.column;
  }
}

// As many metrics and indices as the engine takes, and one more of each,
// refused at the row that makes one too many; rows switched off do not
// count.
TEST_F(SpecificationTest, TheEnginesCapacitiesOfMetricsAndIndices) {
  // The fixture holds two metrics and an index.
  for (int m = 3; m <= 200; ++m) {
    spec << QString::fromLatin1("M%1,1,2,0,0.9,0.7,0.5,0.3,0.1").arg(m).split(QLatin1Char(','));
    spec << QStringList{QStringLiteral("Off %1").arg(m), QStringLiteral("0")};
  }
  for (int i = 2; i <= 100; ++i)
    spec << QString::fromLatin1("I%1,6,1,0,0.9,0.7,0.5,0.3").arg(i).split(QLatin1Char(','));
  EXPECT_EQ(check().problem, QString());
  const QList<QStringList> full = spec;
  spec << QStringList{QStringLiteral("I101"), QStringLiteral("6")};
  EXPECT_EQ(check().problem,
            QStringLiteral("/d/metrics.xlsx, cell B%1 (index I101): index number 101 (use flag 6), "
                           "but the engine takes at most 100 indices: switch those not needed off "
                           "with use flag 0")
                .arg(spec.size()));
  spec = full;
  spec << QStringList{QStringLiteral("M201"), QStringLiteral(" 1 ")};
  spec << QStringList{QStringLiteral("I101"), QStringLiteral("6")};
  // The engine stops at the first of them.
  EXPECT_EQ(check().problem,
            QStringLiteral("/d/metrics.xlsx, cell B%1 (metric M201): metric number 201 (use flag "
                           "1), but the engine takes at most 200 metrics: switch those not needed "
                           "off with use flag 0")
                .arg(spec.size() - 1));
}

TEST_F(SpecificationTest, CellsWithTheValuesWords) {
  setCell({15, 2, "1,000"});
  EXPECT_EQ(check().problem,
            QStringLiteral("/d/metrics.xlsx, cell B15: ") + valueProblem(QStringLiteral("1,000")));
  SetUp();
  setCell({23, 17, "1,5"});
  EXPECT_EQ(check().problem,
            QStringLiteral("/d/metrics.xlsx, cell Q23: ") + valueProblem(QStringLiteral("1,5")));
  setCell({23, 17, ""});
  setCorrelations("Metric 1,Metric 2,Correlation\nASPT,NTAXA,\"0,5\"\n");
  EXPECT_EQ(check().warnings, QStringList{QStringLiteral("/d/corr.xlsx, cell C2: ") +
                                          valueProblem(QStringLiteral("0,5")) +
                                          QStringLiteral(", so the engine skips the record")});
}

TEST_F(SpecificationTest, WarningsNameTheWorkbookAndCells) {
  struct Case {
    std::vector<SpecCell> cells;
    const char* warning;
  } cases[] = {
      {{{15, 2, "0"}},
       "/d/metrics.xlsx, cell B15: the number of simulations is 0, so no confidence of class can "
       "be computed"},
      {{{15, 2, ""}},
       "/d/metrics.xlsx, cell B15: the number of simulations is 0, so no confidence of class can "
       "be computed"},
      // Out of the index group, no limits.
      {{{21, 16, "2"}},
       "/d/metrics.xlsx, cells E21 to H21 (metric ASPT): the class limits are empty and the "
       "metric's group is no index group (rule 6), so the engine classes it by the limits -9"},
      {{{9, 6, ""}},
       "/d/metrics.xlsx, cells E21 to H21 (metric ASPT): the class limits are empty and the "
       "metric's group is no index group (rule 6), so the engine classes it by the limits -9"},
      {{{23, 14, "0"}},
       "/d/metrics.xlsx, cells N23 and P23 (metric NTAXA): the group codes 0 and 2 name no group "
       "of the rule table, so the metric is left out of the overall class"},
      {{{22, 16, "9"}},
       "/d/metrics.xlsx, cells N22 and P22 (metric Tolerance MMI): the group codes 1 and 9 name "
       "no group of the rule table, so the index is left out of the overall class"},
      {{{23, 14, "-1"}},
       "/d/metrics.xlsx, cells N23 and P23 (metric NTAXA): the group codes -1 and 2 name no group "
       "of the rule table, so the metric is left out of the overall class"},
      {{{23, 6, "0.95"}},
       "/d/metrics.xlsx, cells E23 to H23 (metric NTAXA): the class limits are neither falling "
       "nor rising"},
      {{{22, 8, "0.9"}},
       "/d/metrics.xlsx, cells E22 to H22 (index Tolerance MMI): the class limits are neither "
       "falling nor rising"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    SetUp();
    for (const SpecCell& cell : c.cells) setCell(cell);
    const SpecificationCheck got = check();
    EXPECT_EQ(got.problem, QString());
    EXPECT_EQ(got.warnings, QStringList{QString::fromLatin1(c.warning)});
  }
  // Rising limits, some of them empty, and equal ones are in order.
  for (const char* limits : {"0.3,0.5,0.7,0.9", "0.9,,0.5,", "0.5,0.5,0.3,0.3", ",,,0.2"}) {
    SetUp();
    const QStringList l = QString::fromLatin1(limits).split(QLatin1Char(','));
    for (int k = 0; k < 4; ++k) spec[22][4 + k] = l[k];
    EXPECT_EQ(check().warnings, QStringList()) << limits;
  }
}

// Every record the engine skips, or takes otherwise than written, is told
// with its row or cell; the heading and empty rows are not.
TEST_F(SpecificationTest, CorrelationRecordsTheEngineSkips) {
  struct Case {
    const char* file;
    const char* warning;
  } cases[] = {
      {"Metric 1,Metric 2,Correlation\nASPT,NTAXA\n",
       "/d/corr.xlsx, row 2: the record does not hold two metric names and a correlation in "
       "columns A to C, so the engine skips it"},
      {"Metric 1,Metric 2,Correlation\n,,\nASPT,,0.5\n",
       "/d/corr.xlsx, row 3: the record does not hold two metric names and a correlation in "
       "columns A to C, so the engine skips it"},
      {"Metric 1,Metric 2,Correlation\nASPT,NTAXA,,0.8\n",
       "/d/corr.xlsx, row 2: the record does not hold two metric names and a correlation in "
       "columns A to C, so the engine skips it"},
      {"Metric 1,Metric 2,Correlation\nASPT,NTAXA,high\n",
       "/d/corr.xlsx, cell C2: 'high' is not a number, so the engine skips the record"},
      {"Metric 1,Metric 2,Correlation\nASPT,NTAXA,1\n",
       "/d/corr.xlsx, cell C2: the correlation '1' is shorter than three characters at the end of "
       "its record, which the engine skips: write it with three or more (0.5 for .5, 0.0 for 0)"},
      {"Metric 1,Metric 2,Correlation\nASPT,NTAXA,1.0\n",
       "/d/corr.xlsx, cell C2: the correlation 1.0 is not between -1 and 1"},
      {"Metric 1,Metric 2,Correlation\nASPT,NTAXA,-1.25\n",
       "/d/corr.xlsx, cell C2: the correlation -1.25 is not between -1 and 1"},
      {"Metric 1,Metric 2,Correlation\nASPT,NTAXA,0.5\nNTAXA,ASPT,/0.4\n",
       "/d/corr.xlsx, cell C3: '/0.4' is not a number, so the engine takes the correlation of the "
       "record before"},
      {"Metric 1,Metric 2,Correlation\nASPT,NTAXA,1/2\n",
       "/d/corr.xlsx, cell C2: '1/2' is a fraction: write it as a decimal number, and the engine "
       "reads 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    setCorrelations(c.file);
    EXPECT_EQ(check().warnings, QStringList{QString::fromLatin1(c.warning)});
  }
  // A value with more columns after it is read, however short; blanks
  // around a value are written as they stand, and the engine skips them.
  for (const char* file :
       {"Metric 1,Metric 2,Correlation\nASPT,NTAXA,.5,,\n",
        "Metric 1,Metric 2,Correlation,Note\nASPT,NTAXA,0,from 2019\n", "\n\nASPT,NTAXA,-0.99\n",
        "Metric 1,Metric 2,Correlation\nASPT,NTAXA, 0.55 \n"}) {
    setCorrelations(file);
    EXPECT_EQ(check().warnings, QStringList()) << file;
  }
}

// Through the input checks: the cell stops the run before the engine
// starts, the warnings go with a run that starts.
TEST_F(SpecificationTest, PartOfTheInputChecks) {
  setCell({21, 6, "1/2"});
  check();
  EXPECT_EQ(checkConvertedInputs(names, in).problem,
            QStringLiteral(
                "/d/metrics.xlsx, cell F21: '1/2' is a fraction: write it as a decimal number"));
  SetUp();
  setCell({15, 2, "0"});
  check();
  const InputCheck c = checkConvertedInputs(names, in);
  EXPECT_EQ(c.problem, QString());
  EXPECT_EQ(c.warnings, QStringList{QStringLiteral(
                            "/d/metrics.xlsx, cell B15: the number of simulations is 0, so no "
                            "confidence of class can be computed")});
}

// The seeds the engine takes, stated alike by the check's message, the
// Guide sheet (frontend/results/template_test.cpp) and the description of
// the input workbooks.
TEST(SeedRange, StatedAlikeInTheDescriptionOfTheWorkbooks) {
  EXPECT_EQ(seedRange(), QStringLiteral("-2147483648 to 2147483646, except -2147483647"));
  QFile docs(QStringLiteral(MONDRAKE_SOURCE_DIR "/docs/input-workbooks.md"));
  ASSERT_TRUE(docs.open(QIODevice::ReadOnly));
  // The documentation writes a minus sign.
  EXPECT_TRUE(QString::fromUtf8(docs.readAll())
                  .contains(seedRange().replace(QLatin1Char('-'), QChar(0x2212))));
}

TEST(CorrelationsFormat, OnlyTheAcceptedExtensions) {
  for (const char* path : {"/d/corr.xlsx", "/d/corr.XLS", "/d/corr.ods", "/d/corr.csv"})
    EXPECT_EQ(correlationsFormatProblem(QString::fromLatin1(path)), QString()) << path;
  EXPECT_EQ(correlationsFormatProblem(QStringLiteral("/d/corr.tsv")),
            QStringLiteral("The sampling correlation workbook /d/corr.tsv is not read: only "
                           ".xlsx, .xls, .ods and .csv workbooks are"));
  EXPECT_EQ(correlationsFormatProblem(QStringLiteral("/d/corr")),
            QStringLiteral("The sampling correlation workbook /d/corr is not read: only .xlsx, "
                           ".xls, .ods and .csv workbooks are"));
}

// A metric specification without the heading rows is the engine's to
// refuse: no warning, of the correlations either.
TEST(SpecificationWithoutHeadings, SaysNothing) {
  ConvertedInputs in;
  in.rows[static_cast<int>(Role::Metspec)] = readSheetRows("x,1\n");
  in.rows[static_cast<int>(Role::Corr)] = readSheetRows("Metric,S1,S2\nm,1,2\n");
  const SpecificationCheck c = checkSpecification(RunNames{}, in);
  EXPECT_EQ(c.problem, QString());
  EXPECT_EQ(c.warnings, QStringList());
}

TEST(IndexCount, FromTheUseFlags) {
  QByteArray spec;
  for (int r = 1; r <= 20; ++r) spec += ",\n";
  EXPECT_EQ(indexCount(readSheetRows(spec)), -1);  // no metric rows
  spec += "A,1\nB,6\nC,0\nD,6\nE, 6 \n";
  EXPECT_EQ(indexCount(readSheetRows(spec)), 3);
}

}  // namespace
}  // namespace veltrasom
