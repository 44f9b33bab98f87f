/*
 * Tests the front end's checks on converted input files and its retelling of engine reports: cell
 * names in A1 notation, the reading of comma-separated rows, the verdict on single value cells
 * (also against a table shared with the engine's reader), and whole analyses built in a fixture.
 * The fixture holds one passing analysis. Each case copies it back, replaces the rows of one or
 * more roles with new file bytes, and compares the first problem reported, or the text
 * explainEngineReport gives for an engine line, with the exact message the user would see.
 */
#include "frontend/workbooks/input_checks.h"

#include <gtest/gtest.h>

#include <QFile>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// cellName takes the row first and the column second, both counted from 1: row 3, column 20 gives
// T3.
TEST(CellNames, InA1Notation) {
  EXPECT_EQ(cellName(3, 20), QStringLiteral("T3"));
  EXPECT_EQ(cellName(1, 1), QStringLiteral("A1"));
  // Column 27 is the first past Z, so it takes two letters: 27 = 26 + 1 gives AA.
  EXPECT_EQ(cellName(12, 27), QStringLiteral("AA12"));
  // Letters count in base 26 without a zero: A-Z are 26 columns and AA-ZZ are 676 more, so 702 is
  // ZZ and 703 is the first column with three letters.
  EXPECT_EQ(columnLetters(702), QStringLiteral("ZZ"));
  EXPECT_EQ(columnLetters(703), QStringLiteral("AAA"));
}

TEST(SheetRows, QuotedLineBreaksAndByteOrderMark) {
  const QList<SheetRow> rows = readSheetRows("\xEF\xBB\xBFMetric,\"Site\nA\",B\r\nASPT,1,2\n");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].line, 1);
  EXPECT_EQ(rows[0].fields, (QStringList{QStringLiteral("Metric"), QStringLiteral("Site\nA"),
                                         QStringLiteral("B")}));
  EXPECT_EQ(rows[1].line, 3);
  EXPECT_EQ(rows[1].fields.value(0), QStringLiteral("ASPT"));
}

// An empty problem means the engine reads the text as one number or as no value: surrounding
// blanks, an empty cell, Not Calculated and 1d2 all pass. A single comma with exactly three digits
// after it is told as ambiguous (1,196, -125,000). A lone 0 before it, two or four digits after
// it, a second comma or a point (0,196, 5,65, 1,1960, 12,345,678, 1,234.5) are each told as one
// reading.
TEST(ValueProblems, EachKindNamedAsSuch) {
  struct Case {
    const char* text;
    const char* problem;  // empty: the engine reads it as meant
  } cases[] = {
      {"5.65", ""},
      {" -1.5E3 ", ""},
      {"", ""},
      {"Not Calculated", ""},
      {"1d2", ""},
      {"3.63G", "'3.63G' is not a number"},
      {"5,65", "'5,65' is written with a decimal comma: write 5.65"},
      {"6,75", "'6,75' is written with a decimal comma: write 6.75"},
      {"0,196", "'0,196' is written with a decimal comma: write 0.196"},
      {"1,1960", "'1,1960' is written with a decimal comma: write 1.1960"},
      {"1,196",
       "'1,196' reads as 1.196 with a decimal comma or 1196 with a thousands separator: write the "
       "number without either, as 1.196 or 1196"},
      {"-125,000",
       "'-125,000' reads as -125.000 with a decimal comma or -125000 with a thousands separator: "
       "write the number without either, as -125.000 or -125000"},
      {"12,345,678", "'12,345,678' is written with thousands separators: write 12345678"},
      {"1,234.5", "'1,234.5' is written with thousands separators: write 1234.5"},
      {"#DIV/0!", "the cell holds the spreadsheet error value #DIV/0!: correct the formula"},
      {"#N/A", "the cell holds the spreadsheet error value #N/A: correct the formula"},
      {"#REF!",
       "the cell holds the spreadsheet error value #REF! (a broken reference or link): correct the "
       "formula"},
      {"Err:502", "the cell holds the spreadsheet error value Err:502: correct the formula"},
      {"NA", "'NA' is not a number: an empty cell or \"Not Calculated\" marks a missing value"},
      {"1e39", "1e39 is beyond the range of numbers the engine holds (about 3.4E38)"},
      {"12.5%", "'12.5%' is a percentage: give the cell a plain number format"},
      {"2020-01-02", "'2020-01-02' is a date or time: give the cell a plain number format"},
      {"1 2", "'1 2' is not a number"},
  };
  // The streamed text names the case when a comparison fails.
  for (const Case& c : cases)
    EXPECT_EQ(valueProblem(QString::fromLatin1(c.text)), QString::fromLatin1(c.problem)) << c.text;
}

// The table of value cells the engine's reader is held to as well
// (engine/input/value_cells_test.cpp): the check passes exactly the cells
// the engine reads as one number or as no value, and names a problem for
// every other, so the two programs never disagree on a cell.
TEST(ValueProblems, AgreeWithTheEngineOnEveryCellOfTheSharedTable) {
  // The table's path is the MONDRAKE_SOURCE_DIR macro joined to the literal at compile time.
  QFile table(QStringLiteral(MONDRAKE_SOURCE_DIR "/engine/rules/testdata/value_cells.txt"));
  ASSERT_TRUE(table.open(QIODevice::ReadOnly)) << "the table of value cells was not found";
  int cases = 0;
  // Apart from blank lines and # comments, each line is verdict|cell; a tab in a cell is written
  // as the two characters \t and is turned back into a tab below.
  for (const QByteArray& raw : table.readAll().split('\n')) {
    if (raw.isEmpty() || raw.startsWith('#')) continue;
    // Only the first bar splits the line, so a cell may itself hold a bar.
    const qsizetype bar = raw.indexOf('|');
    const QString verdict = QString::fromUtf8(raw.left(bar));
    const QString cell =
        QString::fromUtf8(raw.mid(bar + 1)).replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    // The verdicts value=... and empty mark cells the engine reads; every other verdict marks a
    // cell the engine refuses, for which valueProblem must name a problem.
    const bool engineReadsIt =
        verdict.startsWith(QLatin1String("value=")) || verdict == QLatin1String("empty");
    EXPECT_EQ(valueProblem(cell).isEmpty(), engineReadsIt)
        << "cell '" << cell.toStdString() << "' (" << verdict.toStdString()
        << "): " << valueProblem(cell).toStdString();
    ++cases;
  }
  // Fails when the table yields too few cases, for instance when it is read but split wrongly, so
  // that the loop cannot pass having checked almost nothing.
  EXPECT_GT(cases, 30);
}

// A small analysis: two metrics selected, one index, three samples.
class InputChecksTest : public ::testing::Test {
 protected:
  // The names handed to the check; of these, only the paths of the workbooks show in the expected
  // messages.
  RunNames names;
  // The converted rows of each role, filled by set; the cases restore them from a saved good copy.
  ConvertedInputs in;

  // Metric rows start at row 21: ASPT in row 21, the switched-off Unused in row 22, NTAXA in row
  // 23 and the index MMI in row 24. The observed values give NTAXA one empty value and one Not
  // Calculated value, and give Unused texts that are never checked. E0 uses code 2 (one value per
  // metric), and E1 uses code 1 with its metric rows in another order than the specification.
  void SetUp() override {
    names.dir = QStringLiteral("/w");
    names.metspec = QStringLiteral("/d/metrics.xlsx");
    names.obs = QStringLiteral("/d/gb-observed.ods");
    names.ezero = QStringLiteral("/d/e0.xlsx");
    names.eone = QStringLiteral("/d/e1.ods");
    names.corr = QStringLiteral("/d/corr.xlsx");
    QByteArray metspec;
    // Twenty lines of notes fill rows 1-20, so the next line is row 21.
    for (int r = 1; r < 21; ++r) metspec += "note\n";
    metspec += "ASPT,1,2,0\nUnused,0,2\nNTAXA,1,2\nMMI,6,1\n";
    set(Role::Metspec, metspec);
    set(Role::Obs, "Metric,S1,S2,S3\nASPT,5.1,5.2,5.3\nNTAXA,10,,Not Calculated\nUnused,x,y,z\n");
    set(Role::EZero, "2,E0\nASPT,2\nNTAXA,0\n");
    set(Role::EOne, "1,S1,S2,S3\nNTAXA,20,21,22\nASPT,6,6.1,6.2\n");
  }
  // Parses the bytes as the converted file of role r and stores the rows at the role's integer
  // index, replacing what was there.
  void set(Role r, const QByteArray& bytes) { in.rows[static_cast<int>(r)] = readSheetRows(bytes); }
  // Only the first fault comes back, so each case below must hold just one.
  QString problem() { return checkConvertedInputs(names, in).problem; }
};

// The three samples are S1-S3 in row 1 of the observed values; the index MMI needs no observed row
// and still passes.
TEST_F(InputChecksTest, AGoodAnalysisPassesAndCountsItsSamples) {
  const InputCheck c = checkConvertedInputs(names, in);
  EXPECT_EQ(c.problem, QString());
  EXPECT_EQ(c.samples, 3);
}

// Each case swaps one role's file into the good analysis. Cells are given in the workbook's A1
// notation, and a metric that lacks a row is pointed to by its own cell in the specification
// (NTAXA at A23, since Unused holds row 22).
TEST_F(InputChecksTest, EveryFaultNamesWorkbookCellMetricAndSample) {
  struct Case {
    Role role;
    const char* file;
    const char* problem;
  } cases[] = {
      {Role::Obs, "Metric,S1,S2,S3\nASPT,5.1,3.63G,5.3\nNTAXA,1,2,3\n",
       "/d/gb-observed.ods, cell C2 (metric ASPT, sample S2): '3.63G' is not a number"},
      {Role::Obs, "Metric,S1,S2,S3\nASPT,5.1,5.2,5.3\nNTAXA,1,\"2,5\",3\n",
       "/d/gb-observed.ods, cell C3 (metric NTAXA, sample S2): '2,5' is written with a decimal "
       "comma: write 2.5"},
      {Role::Obs, "Metric,S1,S2,S3\nASPT,NA,5.2,5.3\nNTAXA,1,2,3\n",
       "/d/gb-observed.ods, cell B2 (metric ASPT, sample S1): 'NA' is not a number: an empty cell "
       "or \"Not "
       "Calculated\" marks a missing value"},
      {Role::Obs, "Metric,S1,S2,S3\nASPT,5,5,#DIV/0!\nNTAXA,1,2,3\n",
       "/d/gb-observed.ods, cell D2 (metric ASPT, sample S3): the cell holds the spreadsheet error "
       "value #DIV/0!: "
       "correct the formula"},
      {Role::Obs, "Metric,S1,S2,S3\nASPT,5,5,5\n",
       "The metric \"NTAXA\" (/d/metrics.xlsx, cell A23) has no row in the observed metric values "
       "workbook "
       "/d/gb-observed.ods: its name must stand in column A there (letter case and trailing blanks "
       "aside)"},
      {Role::EOne, "1,S1,S3,S2\nNTAXA,20,21,22\nASPT,6,6.1,6.2\n",
       "/d/e1.ods, cell C1: column C is S3 in the E1 workbook but S2 in the observed values "
       "workbook "
       "/d/gb-observed.ods"},
      {Role::EOne, "1,S1,S2\nNTAXA,20,21,22\nASPT,6,6.1,6.2\n",
       "/d/e1.ods, cell D1: column D is empty in the E1 workbook but S3 in the observed values "
       "workbook "
       "/d/gb-observed.ods"},
      {Role::EZero, "2,E0\nASPT,2\n",
       "The metric \"NTAXA\" (/d/metrics.xlsx, cell A23) has no row in the E0 (EZERO) workbook "
       "/d/e0.xlsx: its name "
       "must stand in column A there (letter case and trailing blanks aside)"},
      {Role::EZero, "2,E0\nASPT,\nNTAXA,0\n",
       "/d/e0.xlsx, cell B2 (metric ASPT): the E0 value is missing; the engine would use -9 in its "
       "place"},
      {Role::EZero, "E0\nASPT,2\nNTAXA,0\n",
       "/d/e0.xlsx, cell A1: the cell must hold 1, 2 or 3 (values zero, one value for all samples, "
       "or one value per "
       "sample); it holds 'E0'"},
      {Role::Obs, "Metric,S1,\"Site, 2\",S3\nASPT,1,2,3\nNTAXA,1,2,3\n",
       "/d/gb-observed.ods, cell C1: the sample name Site, 2 holds a comma: remove the comma from "
       "the name (in the "
       "observed values workbook and in the E0 and E1 workbooks)"},
      {Role::Obs, "Metric,S1,\"Site\n2\",S3\nASPT,1,2,3\nNTAXA,1,2,3\n",
       "/d/gb-observed.ods, cell C1: the name \"Site 2\" holds a line break: put the name on one "
       "line"},
      {Role::Obs, "Metric,S1,S2,S3,\nASPT,1,2,3,4\nNTAXA,1,2,3\n",
       "/d/gb-observed.ods, cell E1: the sample in column E has no name"},
      // An empty cell ending row 1, with nothing below it: a sample to the
      // engine all the same.
      {Role::Obs, "Metric,S1,S2,S3,\nASPT,1,2,3,\nNTAXA,1,2,3,\n",
       "/d/gb-observed.ods, cell E1: the sample in column E has no name, and the engine would "
       "take it for a sample all the same: delete column E"},
  };
  // Saved so that every case starts again from the passing analysis, with only its own file
  // changed.
  const ConvertedInputs good = in;
  for (const Case& c : cases) {
    // Puts the case's file bytes into any failure message.
    SCOPED_TRACE(c.file);
    in = good;
    set(c.role, c.file);
    // Compared as UTF-8, the encoding the expected texts are written in.
    EXPECT_EQ(problem(), QString::fromUtf8(c.problem));
  }
}

// The two names are 100 characters each and differ only in letter case; with X between them in row
// 22, they are reported as cells A21 and A23.
TEST_F(InputChecksTest, MetricNamesTheEngineCannotTellApart) {
  QByteArray metspec;
  for (int r = 1; r < 21; ++r) metspec += "note\n";
  // As long as the engine holds a name: no longer one is taken.
  const QByteArray stem(100, 'm');
  metspec += stem + ",1,2\n" + "X,1,2\n" + stem.toUpper() + ",1,2\n";
  set(Role::Metspec, metspec);
  EXPECT_EQ(
      problem(),
      QStringLiteral("/d/metrics.xlsx, cells A21 and A23: the names \"%1\" and \"%2\" agree "
                     "in their first 100 characters (letter case aside), so the engine cannot tell "
                     "them apart: make them differ earlier")
          .arg(QString::fromLatin1(stem), QString::fromLatin1(stem.toUpper())));
}

// The name rules in every workbook that names a metric or a sample.  The
// converted files hold names composed (NFC), as the conversion writes them;
// the check takes a name in either encoding as one name.
TEST_F(InputChecksTest, NamesThatOnlyLookAlikeAreRefusedAtTheirCell) {
  // Twenty note rows, so a specification built on them has its metric rows from row 21.
  const QByteArray notes = QByteArray("note\n").repeated(20);
  // 50 copies make 100 bytes in 50 characters; with X before them they make 101 bytes.
  const QByteArray e = "\xC3\xA9";          // é, two bytes
  // 33 copies and one a make 99 + 1 = 100 bytes; 34 copies make 102 bytes.
  const QByteArray water = "\xE6\xB0\xB4";  // a three-byte letter
  // Composed and decomposed forms of a letter pass as one name. Invisible and look-alike
  // characters are named at their cell by code point. A name over 100 UTF-8 bytes is refused
  // whatever its count of characters. Names in rows that no selected metric uses, in the
  // specification or in the correlations, are not refused.
  struct Case {
    const char* what;
    QList<QPair<Role, QByteArray>> files;
    QString problem;  // empty: the analysis passes
  } cases[] = {
      {"one letter as one code point or as a letter and a combining mark",
       {{Role::Obs, "Metric,S1,Br\xC3\xB6nn Upper,S3\nASPT,1,2,3\nNTAXA,1,2,3\n"},
        {Role::EOne, "1,S1,Bro\xCC\x88nn Upper,S3\nNTAXA,20,21,22\nASPT,6,6.1,6.2\n"},
        {Role::EZero, "2,E0\nASPT,2\nNTAXA,0\n"}},
       {}},
      {"a metric name composed in one workbook and decomposed in another",
       {{Role::Metspec, notes + "Sa\xCC\x81probic,1,2\n"},
        {Role::Obs, "Metric,S1,S2,S3\nS\xC3\xA1probic,1,2,3\n"},
        {Role::EZero, "2,E0\nS\xC3\xA1probic,1\n"},
        {Role::EOne, "3\n"}},
       {}},
      {"a no-break space in a sample name of the E1 workbook",
       {{Role::Obs, "Metric,S1,Brenn Upper,S3\nASPT,1,2,3\nNTAXA,1,2,3\n"},
        {Role::EOne, "1,S1,Brenn\xC2\xA0Upper,S3\nNTAXA,20,21,22\nASPT,6,6.1,6.2\n"}},
       QStringLiteral("/d/e1.ods, cell C1: the name Brenn<U+00A0>Upper holds a no-break space "
                      "(U+00A0), which looks like a blank but is another character: type a plain "
                      "blank in its place")},
      {"a zero-width space in a sample name of the observed values",
       {{Role::Obs, "Metric,S1,S2\xE2\x80\x8B,S3\nASPT,1,2,3\nNTAXA,1,2,3\n"}},
       QStringLiteral("/d/gb-observed.ods, cell C1: the name S2<U+200B> holds a zero-width space "
                      "(U+200B), which cannot be seen: remove it from the name")},
      {"a soft hyphen in a metric's row of the observed values",
       {{Role::Obs, "Metric,S1,S2,S3\nAS\xC2\xADPT,1,2,3\nNTAXA,1,2,3\n"}},
       QStringLiteral("/d/gb-observed.ods, cell A2: the name AS<U+00AD>PT holds a soft hyphen "
                      "(U+00AD), which cannot be seen: remove it from the name")},
      {"a byte-order mark in a metric's row of the E0 workbook",
       {{Role::EZero, "2,E0\nASPT,2\n\xEF\xBB\xBFNTAXA,0\n"}},
       QStringLiteral("/d/e0.xlsx, cell A3: the name <U+FEFF>NTAXA holds a byte-order mark "
                      "(U+FEFF), which cannot be seen: remove it from the name")},
      {"a zero-width joiner in a selected metric's name",
       {{Role::Metspec, notes + "ASPT,1,2,0\nNTA\xE2\x80\x8DXA,1,2\n"}},
       QStringLiteral("/d/metrics.xlsx, cell A22: the name NTA<U+200D>XA holds a zero-width "
                      "joiner (U+200D), which cannot be seen: remove it from the name")},
      {"a zero-width space in a correlation's metric name",
       {{Role::Corr, "Metric 1,Metric 2,Correlation\nASPT,N\xE2\x80\x8BTAXA,0.5\n"}},
       QStringLiteral("/d/corr.xlsx, cell B2: the name N<U+200B>TAXA holds a zero-width space "
                      "(U+200B), which cannot be seen: remove it from the name")},
      {"a no-break space in a correlation that names no selected metric",
       {{Role::Corr, "Metric 1,Metric 2,Correlation\nASPT,Un\xC2\xA0used,0.5\n"}},
       {}},
      {"a comma in a selected metric's name",
       {{Role::Metspec, notes + "ASPT,1,2,0\n\"Taxa, all\",1,2\n"}},
       QStringLiteral("/d/metrics.xlsx, cell A22: the name Taxa, all holds a comma: remove the "
                      "comma from the name")},
      {"a comma in the name of a metric that is not used",
       {{Role::Metspec, notes + "ASPT,1,2,0\n\"Taxa, all\",0,2\nNTAXA,1,2\n"}},
       {}},
      {"a metric name of 100 bytes in 50 letters",
       {{Role::Metspec, notes + e.repeated(50) + ",1,2,0\n"},
        {Role::Obs, "Metric,S1,S2,S3\n" + e.repeated(50) + ",1,2,3\n"},
        {Role::EZero, "2,E0\n" + e.repeated(50) + ",1\n"},
        {Role::EOne, "3\n"}},
       {}},
      {"a metric name of 101 bytes in 51 letters",
       {{Role::Metspec, notes + "ASPT,1,2,0\nX" + e.repeated(50) + ",1,2\n"}},
       QStringLiteral("/d/metrics.xlsx, cell A22: the name X%1 is 51 characters long, 101 bytes "
                      "as the engine holds it (UTF-8), but the engine holds at most 100 bytes of a "
                      "name: shorten the name")
           .arg(QString::fromUtf8(e.repeated(50)))},
      {"a sample name of 100 bytes in 34 letters",
       {{Role::Obs, "Metric,S1," + water.repeated(33) + "a,S3\nASPT,1,2,3\nNTAXA,1,2,3\n"},
        {Role::EOne, "1,S1," + water.repeated(33) + "a,S3\nNTAXA,20,21,22\nASPT,6,6.1,6.2\n"}},
       {}},
      {"a sample name of 102 bytes in 34 letters",
       {{Role::Obs, "Metric,S1," + water.repeated(34) + ",S3\nASPT,1,2,3\nNTAXA,1,2,3\n"}},
       QStringLiteral("/d/gb-observed.ods, cell C1: the name %1 is 34 characters long, 102 bytes "
                      "as the engine holds it (UTF-8), but the engine holds at most 100 bytes of a "
                      "name: shorten the name")
           .arg(QString::fromUtf8(water.repeated(34)))},
  };
  // Each case starts from the passing analysis and sets only its own files.
  const ConvertedInputs good = in;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    in = good;
    // A case gives several files where a name must agree across workbooks, such as a sample name
    // in both the observed values and E1, or a metric name in the specification, observed values
    // and E0.
    for (const auto& [role, file] : c.files) set(role, file);
    EXPECT_EQ(problem(), c.problem);
  }
}

TEST_F(InputChecksTest, EngineReportsToldInTheUsersTerms) {
  struct Case {
    const char* report;
    const char* told;  // empty: not a report of a line
  } cases[] = {
      {"mondrake: VELTRASOM_OBS.csv line 3: '4.1G' is not a number",
       "/d/gb-observed.ods, row 3 (metric NTAXA): '4.1G' is not a number"},
      {"mondrake: VELTRASOM_OBS.csv line 9: '4.1G' is not a number", ""},
      {"mondrake: VELTRASOM_OBS.csv line 4: 'x' is not a number",
       "/d/gb-observed.ods, cell B4 (metric Unused, sample S1): 'x' is not a number"},
      {"mondrake: VELTRASOM_EONE.csv line 3: 'q' is not a number",
       "/d/e1.ods, row 3 (metric ASPT): 'q' is not a number"},
      {"mondrake: VELTRASOM_METSPEC.csv line 22: 'x' is not a whole number",
       "/d/metrics.xlsx, row 22: 'x' is not a whole number"},
      {"mondrake: cannot write VELTRASOM_OUT.csv: No space left on device", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(explainEngineReport(names, in, QString::fromLatin1(c.report)),
              QString::fromLatin1(c.told))
        << c.report;
}

// Correlations that cannot hold together: the workbook and the metrics are
// named where the engine says only that the matrix is not positive-definite.
TEST_F(InputChecksTest, CorrelationsThatDoNotHoldTogetherAreNamed) {
  // Four metrics in rows 21-24 plus the index MMI, so the correlations can name any of the four.
  QByteArray metspec;
  for (int r = 1; r < 21; ++r) metspec += "note\n";
  set(Role::Metspec, metspec + "ASPT,1,2\nNTAXA,1,2\nEPT,1,2\nLIFE,1,2\nMMI,6,1\n");
  // The engine's message, leading blank included; only the correlations change from case to case.
  const QString report = QStringLiteral(" Sampling Variance-Covariance matrix is not positive-definite.");
  // In the first case, the matrix over ASPT, NTAXA and EPT has determinant 1 - 0.81 - 0.81 - 0.81
  // + 2(0.9)(0.9)(-0.9) = -2.888, while ASPT with NTAXA alone gives 1 - 0.81 = 0.19. EPT, the
  // third in specification order, is the metric named. In the second case 1 - 1.2² < 0 for LIFE
  // with ASPT, and no heading row is needed.
  struct Case {
    const char* what;
    const char* correlations;
    const char* told;
  } cases[] = {
      {"three that contradict each other",
       "Metric 1,Metric 2,Correlation\nASPT,NTAXA,0.9\nASPT,EPT,0.9\nEPT,NTAXA,-0.9\n",
       "/d/corr.xlsx: the sampling correlations of metric EPT with ASPT, NTAXA do not hold "
       "together with the other correlations (the matrix of correlations is not positive-definite, "
       "so no sampling errors can be drawn from it): revise them and run again"},
      {"a correlation beyond 1", "LIFE,ASPT,1.2\n",
       "/d/corr.xlsx: the sampling correlations of metric LIFE with ASPT do not hold together "
       "with the other correlations (the matrix of correlations is not positive-definite, so no "
       "sampling errors can be drawn from it): revise them and run again"},
      // The last record of a pair counts, and letter case makes another name.
      {"mended by a later record", "ASPT,NTAXA,1.5\nNTAXA,ASPT,0.5\naspt,LIFE,3\n", ""},
      {"a metric's own correlation below 0", "EPT,EPT,-0.5\n",
       "/d/corr.xlsx: the sampling correlations of metric EPT with itself do not hold together "
       "with the other correlations (the matrix of correlations is not positive-definite, so no "
       "sampling errors can be drawn from it): revise them and run again"},
  };
  // set replaces the correlation rows whole, so nothing carries over from one case to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(Role::Corr, c.correlations);
    EXPECT_EQ(explainEngineReport(names, in, report), QString::fromLatin1(c.told));
  }
}

}  // namespace
}  // namespace veltrasom
