// Conversions through LibreOffice: each call takes seconds, so the
// workbooks that the results conversion makes are the inputs of the input
// conversion.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include <QProcess>

#include <QCryptographicHash>
#include <QFileInfo>

#include "frontend/basics/csv_text.h"
#include "frontend/results/print_layout.h"
#include "frontend/results/results_change.h"
#include "frontend/results/results_file.h"
#include "frontend/results/results_workbook.h"
#include "frontend/results/results_xlsx.h"
#include "frontend/testing/test_support.h"
#include "frontend/workbooks/flat_workbook.h"
#include "frontend/workbooks/input_checks.h"
#include "frontend/workbooks/office.h"
#include "frontend/workbooks/workbook_conversion.h"

namespace veltrasom {
namespace {

// Input text for the results conversion: padded numbers, a quoted field holding a comma, a
// trailing-zero decimal and an exponent, so the round trip has something to normalise.
const QByteArray kTable =
    "Metric,Site A,Site B\n"
    "\"Taxa, richness\",   0.500,12.25\n"
    "ASPT,  -9.000,1e-3\n";
// What the conversion back to comma-separated text is expected to give: padding gone and numbers
// in their shortest form (0.500 to 0.5, -9.000 to -9, 1e-3 to 0.001), with the comma-holding field
// still quoted.
const QByteArray kTableConverted =
    "Metric,Site A,Site B\n"
    "\"Taxa, richness\",0.5,12.25\n"
    "ASPT,-9,0.001\n";

// An .xlsx whose numbers are partly formula results, with a second sheet
// that is the active one.
void makeFormulaWorkbook(const QString& path) {
  // The cached formula results given here equal what the formulas compute (0.25*2 = 0.5, 0.25+0.75
  // = 1), so the expected converted text holds whether the values are recalculated or read as
  // stored.
  lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
  lxw_worksheet* first = workbook_add_worksheet(wb, "Data");
  lxw_worksheet* second = workbook_add_worksheet(wb, "Notes");
  worksheet_write_string(first, 0, 0, "Metric", nullptr);
  worksheet_write_string(first, 0, 1, "Site A", nullptr);
  worksheet_write_string(first, 0, 2, "Site B", nullptr);
  worksheet_write_string(first, 1, 0, "Taxa, richness", nullptr);
  worksheet_write_number(first, 1, 1, 0.25, nullptr);
  worksheet_write_formula_num(first, 1, 2, "=B2*2", nullptr, 0.5);
  worksheet_write_string(first, 2, 0, "ASPT", nullptr);
  worksheet_write_formula_num(first, 2, 1, "=SUM(B2,0.75)", nullptr, 1);
  worksheet_write_number(first, 2, 2, -9, nullptr);
  worksheet_write_string(second, 0, 0, "not the data", nullptr);
  // Making Notes the active sheet checks that the conversion still reads the Data sheet; the
  // metric specification expected below comes from Data.
  worksheet_activate(second);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// Each test gets its own temporary folder, removed with the fixture, and runs with the
// decimal-comma locale object in place, while every expected text uses decimal points.
class OfficeTest : public ::testing::Test {
 protected:
  std::unique_ptr<QTemporaryDir> tmp = std::make_unique<QTemporaryDir>();
  QString file(const char* name) const {
    return QDir(tmp->path()).filePath(QString::fromLatin1(name));
  }
  test::DecimalCommaLocale decimalComma;
};

// The first half writes one results table as .ods and as .xls over existing files; the second half
// converts five inputs of mixed formats, including a same-named file in other letter case, through
// one call.
TEST_F(OfficeTest, WorkbooksOfEveryFormatBothWays) {
  test::writeFile(file("VELTRASOM_OUT.csv"), kTable);
  for (const char* target : {"table.ods", "table.xls"}) {
    SCOPED_TRACE(target);
    // A placeholder at the target means the conversion must replace an existing file for r.ok() to
    // hold.
    test::writeFile(file(target), "an earlier workbook");
    const ConversionResult r =
        writeResultsWorkbook(file("VELTRASOM_OUT.csv"), file(target), Office{});
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
  }
  // The .ods stores numbers as float cells in their shortest form and keeps the comma-holding text
  // as one cell.
  const QByteArray content = test::zipMember(file("table.ods"), QStringLiteral("content.xml"));
  EXPECT_TRUE(content.contains("office:value-type=\"float\" office:value=\"0.5\""))
      << content.toStdString();
  EXPECT_TRUE(content.contains("office:value-type=\"float\" office:value=\"-9\""));
  EXPECT_TRUE(content.contains("<text:p>Taxa, richness</text:p>"));
  // The source comma-separated file is left byte for byte as written.
  EXPECT_EQ(test::readFile(file("VELTRASOM_OUT.csv")), kTable);

  // The five inputs, converted by one call.
  QDir(tmp->path()).mkpath(QStringLiteral("work"));
  // Every input name starts from the defaults under work and is then pointed at a different
  // format: .xlsx with formulas, .ods, .xls, plain .csv and an upper-case .ODS copy.
  RunNames names = RunNames::defaults(file("work"));
  makeFormulaWorkbook(file("formulas.xlsx"));
  test::writeFile(file("table.csv"), "Metric,\"a,b\",  0.500\n");
  names.metspec = file("formulas.xlsx");
  names.obs = file("table.ods");
  names.ezero = file("table.xls");
  names.eone = file("table.csv");
  // table.ODS shares its base name with table.ods in another folder; the Obs and Corr conversions
  // must both give kTableConverted, so neither overwrites the other.
  QFile::copy(file("table.ods"), file("work/table.ODS"));  // same base name, other letter case
  names.corr = file("work/table.ODS");
  // A converted Corr file left by an earlier run must be replaced, not kept; the Corr expectation
  // below would fail on this text.
  test::writeFile(names.convertedFile(Role::Corr), "left by an earlier run");

  const ConversionResult r = convertInputWorkbooks(names, Office{});
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  auto converted = [&](Role in) {
    // Line ends are turned into LF so the expected texts need not state how records end in the
    // converted files.
    return test::readFile(names.convertedFile(in)).replace("\r\n", "\n");
  };
  EXPECT_EQ(converted(Role::Metspec),
            "Metric,Site A,Site B\n\"Taxa, richness\",0.25,0.5\nASPT,1,-9\n");
  EXPECT_EQ(converted(Role::Obs), kTableConverted);
  EXPECT_EQ(converted(Role::EZero), kTableConverted);
  // A .csv input is compared raw, with its padding and without line-end changes: comma-separated
  // inputs pass through unchanged.
  EXPECT_EQ(test::readFile(names.convertedFile(Role::EOne)), test::readFile(file("table.csv")));
  EXPECT_EQ(converted(Role::Corr), kTableConverted);
  // The spreadsheet program left nothing in the user's folders.
  EXPECT_EQ(QDir(tmp->path())
                .entryList(QDir::Hidden | QDir::Files, QDir::Name)
                .filter(QStringLiteral(".~lock")),
            QStringList());
}

// Two failing conversions: one with a spreadsheet program that cannot be started, one with a real
// program on a file that is no workbook. Both must name the faulty workbook and leave no converted
// file for any input.
TEST_F(OfficeTest, FailuresNameTheWorkbookAndLeaveNoConvertedFiles) {
  QDir(tmp->path()).mkpath(QStringLiteral("bad"));
  RunNames names = RunNames::defaults(file("bad"));
  test::writeFile(file("table.csv"), kTable);
  // Every input is the same plain table, so only eone needs the spreadsheet program and any
  // failure comes from it.
  for (Role in : kInputs) names.input(in) = file("table.csv");
  names.eone = file("bad/broken.xlsx");
  test::writeFile(names.eone, "this is no workbook");
  // This stale Metspec file belongs to an input that converts fine; its removal after the failure
  // shows converted files are cleared for all inputs, not only the failing one.
  test::writeFile(names.convertedFile(Role::Metspec), "left by an earlier run");

  Office none;
  // A program path that does not exist makes the failure Failure::Office rather than a conversion
  // error.
  none.program = QStringLiteral("/nonexistent/soffice");
  ConversionResult r = convertInputWorkbooks(names, none);
  EXPECT_EQ(r.failure, ConversionResult::Failure::Office);
  EXPECT_TRUE(r.message.contains(names.eone)) << r.message.toStdString();
  for (Role in : kInputs) EXPECT_FALSE(QFile::exists(names.convertedFile(in)));

  // With the real program the broken .xlsx fails to convert; only failure, the name in the message
  // and the absence of converted files are checked here, not the failure kind.
  r = convertInputWorkbooks(names, Office{});
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.message.contains(names.eone)) << r.message.toStdString();
  for (Role in : kInputs) EXPECT_FALSE(QFile::exists(names.convertedFile(in)));
}

// The example assessment from workbooks of four formats, through the batch
// mode and the engine, gives the engine's own results on the example's
// comma-separated files.
TEST_F(OfficeTest, ExampleFromWorkbooksThroughTheEngine) {
  // MONDRAKE_SOURCE_DIR comes from the build and points at the example inputs and the engine's
  // expected results.
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  const QString expected =
      QStringLiteral(MONDRAKE_SOURCE_DIR "/engine/run/testdata/example/expected/VELTRASOM_OUT.csv");
  ASSERT_TRUE(QFile::exists(expected));
  const QDir dir(tmp->path());
  dir.mkpath(QStringLiteral("example/work"));
  // The engine-input comma-separated file of the example for a role.
  auto csv = [&](Role in) { return example.filePath(QStringLiteral("engine-inputs/") + QString::fromLatin1(convertedName(in))); };
  // Rebuilds a role's example input as an .xlsx through the results writer and returns its path;
  // EXPECT rather than ASSERT is used because gtest's ASSERT macros only work in functions
  // returning void.
  auto asXlsx = [&](Role in, const char* name) {
    ResultsTable table;
    QString error;
    EXPECT_TRUE(readResultsTable(csv(in), &table, &error)) << error.toStdString();
    EXPECT_TRUE(writeXlsx(table, dir.filePath(QString::fromLatin1(name)), &error))
        << error.toStdString();
    return dir.filePath(QString::fromLatin1(name));
  };
  const QString ods = dir.filePath(QStringLiteral("example/observed.ods"));
  // The observed values go through the spreadsheet program to .ods, while E0 stays as the
  // example's .csv, so the batch run gets inputs of mixed formats.
  ASSERT_TRUE(writeResultsWorkbook(csv(Role::Obs), ods, Office{}).ok());

  const QStringList args{QStringLiteral("--batch"),
                         QStringLiteral("--dir"),
                         dir.filePath(QStringLiteral("example/work")),
                         QStringLiteral("--metspec"),
                         asXlsx(Role::Metspec, "example/metspec.xlsx"),
                         QStringLiteral("--obs"),
                         ods,
                         QStringLiteral("--ezero"),
                         csv(Role::EZero),
                         QStringLiteral("--eone"),
                         asXlsx(Role::EOne, "example/e1.xlsx"),
                         QStringLiteral("--corr"),
                         asXlsx(Role::Corr, "example/corr.xlsx"),
                         QStringLiteral("--out"),
                         dir.filePath(QStringLiteral("example/results.xlsx")),
                         QStringLiteral("--log"),
                         dir.filePath(QStringLiteral("example/river.log"))};
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child runs without DISPLAY, so the batch mode and its spreadsheet calls must work
  // headless.
  env.remove(QStringLiteral("DISPLAY"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(VELTRASOM_BINARY), args);
  // Four minutes, since each call of the spreadsheet program takes seconds and the run makes
  // several.
  ASSERT_TRUE(p.waitForFinished(240000));
  const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
  ASSERT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
  // The engine's progress output reaches standard output, and the results workbook's path is
  // printed at the end.
  EXPECT_TRUE(out.contains(QStringLiteral(" Sample   24 : Oakbourne Mill"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Results workbook: ") +
                           dir.filePath(QStringLiteral("example/results.xlsx"))));

  // Below the file names (which name this run's workbooks), every cell
  // holds what the engine writes for the example.
  ResultsTable want;
  ASSERT_TRUE(readResultsTable(expected, &want, nullptr));
  const test::Sheet got = test::readXlsx(dir.filePath(QStringLiteral("example/results.xlsx")));
  int compared = 0;
  // Index 8 is the ninth sheet row; rows above it hold this run's file names, which differ from
  // the engine's run.
  for (qsizetype r = 8; r < want.size(); ++r) {
    for (qsizetype c = 0; c < want[r].size(); ++c) {
      const Cell& cell = want[r][c];
      QString ref;
      // Column letters from the zero-based index, counted from 1 in base 26 without zero: c = 0
      // gives n = 1 and "A"; c = 27 gives n = 28, (28-1)%26 = 1 for "B", then n = 27/26 = 1 for a
      // leading "A", so "AB".
      for (qsizetype n = c + 1; n > 0; n = (n - 1) / 26)
        ref.prepend(QLatin1Char(static_cast<char>('A' + (n - 1) % 26)));
      // Row numbers in cell names count from 1, so index r = 8 names row 9.
      ref += QString::number(r + 1);
      SCOPED_TRACE(ref.toStdString());
      // A missing value (-9) in a data row is an empty grey cell.
      if (cell.kind == Cell::Kind::Empty ||
          (r >= 11 && cell.kind == Cell::Kind::Number && cell.number == -9)) {
        EXPECT_FALSE(got.cells.contains(ref));
        continue;
      }
      ASSERT_TRUE(got.cells.contains(ref));
      // The number flag must match the expected kind, so numbers stay numeric cells and text never
      // turns into numbers or back.
      EXPECT_EQ(got.cells[ref].number, cell.kind == Cell::Kind::Number);
      if (cell.kind == Cell::Kind::Number) {
        EXPECT_DOUBLE_EQ(got.cells[ref].value.toDouble(), cell.number);
      } else {
        EXPECT_EQ(got.cells[ref].value, cell.text);
      }
      ++compared;
    }
  }
  // At least 24 * 20 = 480 compared cells, so the loop cannot pass by skipping nearly everything.
  EXPECT_GT(compared, 24 * 20);
}

// .ods and .xls results are made from the complete .xlsx: read back (one
// batched call of the spreadsheet program turns both into .xlsx again),
// they carry the four sheets, the class fills, the chart and the print
// setup.
TEST_F(OfficeTest, OdsAndXlsResultsCarryEverySheetColourAndChart) {
  test::writeFile(file("VELTRASOM_OUT.csv"), test::engineResults(7, 2));
  // One pair, from sample index 0 to 6, gives the Change sheet a comparison to write.
  QList<SamplePair> pairs(1);
  pairs[0].earlierSample = 0;
  pairs[0].laterSample = 6;
  const QDir dir(tmp->path());
  dir.mkpath(QStringLiteral("back"));
  for (const char* name : {"fromods.ods", "fromxls.xls"}) {
    SCOPED_TRACE(name);
    const ConversionResult r =
        writeResultsWorkbook(file("VELTRASOM_OUT.csv"), file(name), Office{}, &pairs);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
  }
  // Both results workbooks go back to .xlsx in one call, into back/ under their base names.
  const OfficeResult back = convertWithOffice(Office{}, {file("fromods.ods"), file("fromxls.xls")},
                                              QStringLiteral("xlsx"), file("back"));
  ASSERT_TRUE(back.ok) << back.error.toStdString();
  for (const char* name : {"back/fromods.xlsx", "back/fromxls.xlsx"}) {
    SCOPED_TRACE(name);
    const QString xlsx = file(name);
    const QByteArray book = test::zipMember(xlsx, QStringLiteral("xl/workbook.xml"));
    // Each sheet name must be found after the previous one, so the sheets come in the order
    // Results, Summary, Chart, Change; std::max keeps the start from moving back when a name is
    // missing.
    qsizetype at = 0;
    for (const char* sheet : {"Results", "Summary", "Chart", "Change"}) {
      const qsizetype found = book.indexOf(QByteArray("name=\"") + sheet + "\"", at);
      EXPECT_GT(found, at) << sheet << " " << book.toStdString();
      at = std::max(at, found);
    }
    // The headings and identifiers on every page.
    EXPECT_TRUE(book.contains("_xlnm.Print_Titles")) << book.toStdString();
    const QByteArray styles = test::zipMember(xlsx, QStringLiteral("xl/styles.xml"));
    // The five class fills are looked for anywhere in the styles; which cell carries which fill is
    // not checked here.
    for (const char* fill : {"FF0070C0", "FF00B050", "FFFFFF00", "FFFFA500", "FFFF0000"})
      EXPECT_TRUE(styles.contains(fill)) << fill;
    const QByteArray results = test::zipMember(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(results.contains("orientation=\"landscape\"")) << results.right(1500).toStdString();
    // On the paper the workbook was written for, its pages broken between
    // blocks; the .xls opens on the Summary.
    const char* paper =
        paperOfLocale(paperLocaleName()) == Paper::Letter ? "paperSize=\"1\"" : "paperSize=\"9\"";
    EXPECT_TRUE(results.contains(paper)) << results.right(1500).toStdString();
    EXPECT_TRUE(results.contains("<colBreaks")) << results.right(1500).toStdString();
    // (LibreOffice's conversion to .ods keeps no view settings: the .ods
    // opens on its first sheet.)
    if (QByteArray(name).contains("fromxls")) {
      // activeTab counts from 0, so 1 is the second sheet, the Summary.
      EXPECT_TRUE(book.contains("activeTab=\"1\"")) << book.toStdString();
    }
    // The legend names the classes from the Results sheet's headings,
    // not "Column C" ... "Column G".
    const QByteArray rels =
        test::zipMember(xlsx, QStringLiteral("xl/drawings/_rels/drawing1.xml.rels"));
    // The chart part's name is cut from the drawing relationships, from "charts/chart" to the
    // closing quote, and read back as a member under xl/.
    const qsizetype named = rels.indexOf("charts/chart");
    const QByteArray chartName = rels.mid(named, rels.indexOf('"', named) - named);
    const QByteArray chart =
        test::zipMember(xlsx, QStringLiteral("xl/") + QString::fromLatin1(chartName));
    ASSERT_FALSE(chart.isEmpty()) << rels.toStdString();
    qsizetype legend = 0;
    // The five series names must reference Results row 11, columns C to G, found in that order in
    // the chart.
    for (const char* cls : {"C$11</c:f>", "D$11</c:f>", "E$11</c:f>", "F$11</c:f>", "G$11</c:f>"}) {
      legend = chart.indexOf(QByteArray("<c:tx><c:strRef><c:f>Results!$") + cls, legend);
      EXPECT_GE(legend, 0) << cls << " " << chart.toStdString();
    }
    // The chart also stores the heading texts as cached values, so a reader that does not follow
    // the references still shows the class names.
    for (const char* name : {"%high", "%good", "%moderate", "%poor", "%bad"})
      EXPECT_TRUE(chart.contains(QByteArray("<c:v>") + name + "</c:v>")) << name;
    EXPECT_FALSE(chart.contains("Column C"));
    // The chart's number counts on through the call's workbooks.
    EXPECT_TRUE(test::zipMember(xlsx, QStringLiteral("xl/drawings/_rels/drawing1.xml.rels"))
                    .contains("charts/chart"));
    const test::Sheet sheet = test::readXlsx(xlsx);
    // The first data row, 12, holds the first site and its class.
    EXPECT_EQ(sheet.cells.value(QStringLiteral("A12")).value, QStringLiteral("Site 1"));
    EXPECT_EQ(sheet.cells.value(QStringLiteral("B12")).value, QStringLiteral("good"));
  }
}

// A pairs workbook is converted like the input workbooks; an unknown
// sample is named by the workbook's cell before the analysis runs.
TEST_F(OfficeTest, PairsWorkbookWithAnUnknownSample) {
  const QString pairsBook = file("pairs.xlsx");
  lxw_workbook* wb = workbook_new(QFile::encodeName(pairsBook).constData());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Pairs");
  // Empty strings are skipped below, so the second pair has no label cell; the third pair's later
  // sample is not in the example, at sheet cell B4.
  const char* cells[][3] = {{"earlier", "later", "label"},
                            {"Tarrow Headwaters", "Tarrow Lowfield", "down the Tarrow"},
                            {"Brenn Upper", "Brenn Lower", ""},
                            {"Tarrow Weir", "Tarrow Lower", "a typing error"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      if (*cells[r][c]) worksheet_write_string(ws, r, c, cells[r][c], nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  QDir(tmp->path()).mkpath(QStringLiteral("work"));
  QStringList args{QStringLiteral("--batch"), QStringLiteral("--dir"), file("work"),
                   QStringLiteral("--compare"), pairsBook,
                   // The default .xls cannot hold the example's 266 columns.
                   QStringLiteral("--out"), file("work/results.xlsx")};
  const std::pair<const char*, Role> inputs[] = {{"--metspec", Role::Metspec},
                                                 {"--obs", Role::Obs},
                                                 {"--ezero", Role::EZero},
                                                 {"--eone", Role::EOne},
                                                 {"--corr", Role::Corr}};
  for (const auto& [option, in] : inputs)
    args << QString::fromLatin1(option) << example.filePath(QStringLiteral("engine-inputs/") + QString::fromLatin1(convertedName(in)));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(VELTRASOM_BINARY), args);
  ASSERT_TRUE(p.waitForFinished(240000));
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());
  // Exit status 1 with a message naming the pairs workbook's cell B4 and the observed values
  // workbook.
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(err.contains(QStringLiteral(
      "pairs.xlsx, cell B4: no sample named 'Tarrow Lower' in the observed values workbook")))
      << err.toStdString();
  // The refusal comes before VELTRASOM.INP is written to the work folder.
  EXPECT_FALSE(QFile::exists(file("work/VELTRASOM.INP")));
}

}  // namespace
}  // namespace veltrasom

namespace veltrasom {
namespace {

// Observed values of the example as an .xlsx workbook, with `fault`
// written over one cell: its text, or a number when it reads as one.
void makeObservedWorkbook(const QString& path, int row, int column, const char* fault) {
  // Each cell of the example's observed values is copied with its kind; empty cells stay
  // unwritten, and the fault, at a position counted from 1, is always written as a string cell.
  ResultsTable table;
  ASSERT_TRUE(readResultsTable(
      QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates/engine-inputs/VELTRASOM_OBS.csv"), &table,
      nullptr));
  lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Observed");
  for (int r = 0; r < table.size(); ++r)
    for (int c = 0; c < table[r].size(); ++c) {
      const Cell& cell = table[r][c];
      if (r == row - 1 && c == column - 1) {
        worksheet_write_string(ws, r, c, fault, nullptr);
      } else if (cell.kind == Cell::Kind::Number) {
        worksheet_write_number(ws, r, c, cell.number, nullptr);
      } else if (cell.kind == Cell::Kind::Text) {
        worksheet_write_string(ws, r, c, cell.text.toUtf8().constData(), nullptr);
      }
    }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// SHA-256 of a file's contents, or an empty array when it cannot be opened, so a file missing both
// before and after still compares equal.
QByteArray checksum(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly)
             ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
             : QByteArray();
}

// Faults of value cells in workbooks, converted in one call, are told by
// the cell before the engine runs.
TEST_F(OfficeTest, FaultyCellsOfWorkbooksAreNamedBeforeTheEngineRuns) {
  // Rows and columns count from 1, as the cell names in the messages do: column 20 is T, so row 3
  // column 20 is T3.
  struct Case {
    const char* name;
    int row, column;
    const char* fault;
    const char* problem;
  } cases[] = {
      {"text.xlsx", 3, 20, "3.63G",
       "text.xlsx, cell T3 (metric Saprobic index, sample Marl Brook Mouth): '3.63G' is not a "
       "number"},
      {"comma.xlsx", 2, 2, "5,65",
       "comma.xlsx, cell B2 (metric ASPT, sample Tarrow Headwaters): '5,65' is written with a "
       "decimal comma: write 5.65"},
      {"na.xlsx", 4, 3, "NA",
       "na.xlsx, cell C4 (metric Number of scoring families, sample Tarrow Hallow Bridge): 'NA' is "
       "not a number: an empty cell or \"Not Calculated\" marks a missing value"},
  };
  const QDir dir(tmp->path());
  QStringList workbooks;
  for (const Case& c : cases) {
    workbooks << dir.filePath(QString::fromLatin1(c.name));
    makeObservedWorkbook(workbooks.last(), c.row, c.column, c.fault);
  }
  // As the conversion of the inputs does it: flat OpenDocument, whose
  // cells the front end writes as the engine's comma-separated text.
  dir.mkpath(QStringLiteral("flat"));
  // All three workbooks go through one call of the spreadsheet program into flat/, as the input
  // conversion does.
  ASSERT_TRUE(convertWithOffice(Office{}, workbooks, flatExportFilter(),
                                dir.filePath(QStringLiteral("flat")))
                  .ok);

  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every input comes from the example's comma-separated files; only the observed values are
    // then replaced by this case's converted workbook, under the workbook's own name so the
    // message names it.
    RunNames names;
    names.dir = dir.path();
    ConvertedInputs in;
    for (Role r : kInputs) {
      names.input(r) = example.filePath(QStringLiteral("engine-inputs/") + QString::fromLatin1(convertedName(r)));
      in.rows[static_cast<int>(r)] = readSheetRows(test::readFile(names.input(r)));
    }
    names.obs = dir.filePath(QString::fromLatin1(c.name));
    // completeBaseName drops only the last suffix: text.xlsx gives flat/text.fods.
    const QString made =
        dir.filePath(QStringLiteral("flat/") + QFileInfo(names.obs).completeBaseName() +
                     QStringLiteral(".fods"));
    FlatWorkbook wb;
    QString error;
    ASSERT_TRUE(readFlatWorkbook(test::readFile(made), &wb, &error)) << error.toStdString();
    in.rows[static_cast<int>(Role::Obs)] = readSheetRows(sheetCsv(wb.rows));
    // dir.filePath joins the folder and the whole message, so the expected problem starts with the
    // workbook's full path and then names the cell.
    EXPECT_EQ(checkConvertedInputs(names, in).problem,
              dir.filePath(QString::fromLatin1(c.problem)));
  }
}

// The whole batch run on a faulty workbook: the message names its cell and
// every user file stays as it was.
TEST_F(OfficeTest, BatchRefusesAFaultyWorkbookAndLeavesEveryFileAsItWas) {
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  const QDir dir(tmp->path());
  dir.mkpath(QStringLiteral("work"));
  // The faulty observed workbook and copies of the other inputs all sit in the temporary folder so
  // their checksums can be taken before and after.
  const QString observed = dir.filePath(QStringLiteral("gb-observed.xlsx"));
  makeObservedWorkbook(observed, 3, 20, "3.63G");
  QStringList args{QStringLiteral("--batch"), QStringLiteral("--dir"),
                   dir.filePath(QStringLiteral("work"))};
  QStringList userFiles{observed};
  for (Role r : kInputs) {
    if (r == Role::Obs) continue;
    const QString copy = dir.filePath(QStringLiteral("in-%1.csv").arg(fileRole(r).id));
    ASSERT_TRUE(QFile::copy(example.filePath(QStringLiteral("engine-inputs/") + QString::fromLatin1(convertedName(r))), copy));
    args << QStringLiteral("--%1").arg(fileRole(r).id) << copy;
    userFiles << copy;
  }
  args << QStringLiteral("--obs") << observed;
  // An earlier results workbook and log, which a failed run must keep.
  const QString results = dir.filePath(QStringLiteral("results.xlsx"));
  const QString log = dir.filePath(QStringLiteral("notes.log"));
  test::writeFile(results, "earlier results");
  // Earlier files at the results and log paths must survive a run that is refused.
  test::writeFile(log, "\r\n\r\n Program VELTRASOM :\r\n earlier log\r\n");
  userFiles << results << log;
  args << QStringLiteral("--out") << results << QStringLiteral("--log") << log;
  QList<QByteArray> before;
  // Checksums taken before the run, in the order of userFiles, compared one by one after it.
  for (const QString& f : userFiles) before << checksum(f);

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(VELTRASOM_BINARY), args);
  ASSERT_TRUE(p.waitForFinished(240000));
  EXPECT_EQ(p.exitCode(), 1);
  // The whole standard error is compared: a single line naming the observed workbook by its full
  // path and the faulty cell T3.
  EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()),
            QStringLiteral("veltrasom: the analysis could not be started: %1, cell T3 (metric "
                           "Saprobic index, sample "
                           "Marl Brook Mouth): '3.63G' is not a number\n")
                .arg(observed));
  for (int i = 0; i < userFiles.size(); ++i)
    EXPECT_EQ(checksum(userFiles[i]), before[i]) << userFiles[i].toStdString();
  // The work folder ends with no files, so nothing staged for the run is left behind.
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("work"))).entryList(QDir::Files), QStringList());
}

}  // namespace
}  // namespace veltrasom

namespace veltrasom {
namespace {

// Observed values as the user sees them: the first sheet hidden, the
// second holding sample names that look like numbers, a percentage, a
// date, error values and a number beyond the engine's range.
void makeSeenWorkbook(const QString& path) {
  // Three sheets: the first hidden, the second active and holding the data, a third left empty;
  // the conversion is expected to read the first visible sheet.
  lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
  lxw_worksheet* old = workbook_add_worksheet(wb, "Old");
  lxw_worksheet* ws = workbook_add_worksheet(wb, "2024");
  workbook_add_worksheet(wb, "Notes");
  lxw_format* percent = workbook_add_format(wb);
  format_set_num_format(percent, "0%");
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy-mm-dd");
  worksheet_write_string(old, 0, 0, "last year's, hidden", nullptr);
  worksheet_hide(old);
  worksheet_activate(ws);
  // Sample names written as strings that look like numbers, which must come through as written.
  const char* header[] = {"Metric", "0012", "1E5", "Site C", "Site D"};
  for (int c = 0; c < 5; ++c) worksheet_write_string(ws, 0, c, header[c], nullptr);
  worksheet_write_string(ws, 1, 0, "ASPT", nullptr);
  // A percentage and a date format over plain numbers; the converted text must hold the stored
  // values, not what the formats show.
  worksheet_write_number(ws, 1, 1, 0.1234567890123, percent);
  worksheet_write_number(ws, 1, 2, 45306.5, date);
  worksheet_write_number(ws, 1, 3, 5.5, nullptr);
  worksheet_write_string(ws, 1, 4, "0012", nullptr);
  worksheet_write_string(ws, 2, 0, "Taxa", nullptr);
  // Formulas with error results, stored as their error text, for the value checks below.
  worksheet_write_formula_str(ws, 2, 1, "=1/0", nullptr, "#DIV/0!");
  worksheet_write_formula_str(ws, 2, 2, "=NA()", nullptr, "#N/A");
  worksheet_write_formula_str(ws, 2, 3, "=#REF!", nullptr, "#REF!");
  // A number far beyond the engine's range, for the range message below.
  worksheet_write_number(ws, 2, 4, 1e300, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// A workbook whose only sheet holds a chart.
void makeChartWorkbook(const QString& path) {
  lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Chart");
  lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
  chart_add_series(chart, nullptr, "={1,2,3}");
  worksheet_insert_chart(ws, 1, 1, chart);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

TEST_F(OfficeTest, WorkbooksAreReadAsTheUserSeesThem) {
  const QDir dir(tmp->path());
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  dir.mkpath(QStringLiteral("work"));
  RunNames names = RunNames::defaults(dir.filePath(QStringLiteral("work")));
  for (Role r : kInputs) names.input(r) = example.filePath(QStringLiteral("engine-inputs/") + QString::fromLatin1(convertedName(r)));
  names.obs = dir.filePath(QStringLiteral("river-observed.xlsx"));
  makeSeenWorkbook(names.obs);
  const ConversionResult r = convertInputWorkbooks(names, Office{});
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  // The note names the sheet read and counts all three sheets, the hidden one included.
  EXPECT_EQ(r.notes,
            QStringList{QStringLiteral("river-observed.xlsx: read sheet \"2024\" (of 3)")});
  const QList<SheetRow> rows = readSheetRows(test::readFile(names.convertedFile(Role::Obs)));
  ASSERT_EQ(rows.size(), 3);
  // The values the cells hold, whatever their display; names as written.
  EXPECT_EQ(rows[0].fields, QStringList({"Metric", "0012", "1E5", "Site C", "Site D"}));
  EXPECT_EQ(rows[1].fields, QStringList({"ASPT", "0.1234567890123", "45306.5", "5.5", "0012"}));
  // 1e300 comes through as "1E+300".
  EXPECT_EQ(rows[2].fields, QStringList({"Taxa", "#DIV/0!", "#N/A", "#REF!", "1E+300"}));
  // Each faulty value cell told by its cell in the user's workbook.
  const QString problems[] = {
      "the cell holds the spreadsheet error value #DIV/0!: correct the formula",
      "the cell holds the spreadsheet error value #N/A: correct the formula",
      "the cell holds the spreadsheet error value #REF! (a broken reference or link): correct the "
      "formula",
      "1E+300 is beyond the range of numbers the engine holds (about 3.4E38)",
  };
  // c is the sheet column counted from 1, fields[c - 1] its field and problems[c - 2] its message:
  // c = 2 is field 1, #DIV/0!, with the first message.
  for (int c = 2; c <= 5; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(valueProblem(rows[2].fields[c - 1]), problems[c - 2]);
  }
  // The percentage, date and plain number in the ASPT row raise no problem; the "0012" text in
  // column 5 is not checked here.
  for (int c = 2; c <= 4; ++c) EXPECT_EQ(valueProblem(rows[1].fields[c - 1]), QString());
  // The converted files of the first conversion are removed before the chart workbook is converted
  // with the same names.
  deleteConvertedFiles(names);

  // A first visible sheet with nothing but a chart is refused, saying so.
  names.obs = dir.filePath(QStringLiteral("chart.xlsx"));
  makeChartWorkbook(names.obs);
  const ConversionResult chart = convertInputWorkbooks(names, Office{});
  // The chart-only sheet is an Unreadable failure, and no input keeps a converted file afterwards.
  EXPECT_EQ(chart.failure, ConversionResult::Failure::Unreadable);
  EXPECT_EQ(chart.message,
            QStringLiteral(
                "The observed metric values workbook %1: the first visible sheet \"Chart\" holds "
                "only a chart or drawing: put the data on the first visible sheet (or hide "
                "the sheets before it)")
                .arg(QDir::toNativeSeparators(names.obs)));
  for (Role in : kInputs) EXPECT_FALSE(QFile::exists(names.convertedFile(in)));
}

}  // namespace
}  // namespace veltrasom
