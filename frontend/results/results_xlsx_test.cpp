/*
 * Checks the .xlsx results workbook end to end. writeResultsWorkbook turns a results CSV into a
 * workbook, or refuses and says why, and writeXlsx writes one from a ResultsTable with optional
 * sample pairs and run facts. Each test writes into a fresh temporary folder and reads the zip
 * members back with small XML readers: readStoredSheet gives cell values, types and style numbers,
 * and readStyles gives each style's fill and number format. Together they let the tests check
 * cells, colours, print setup, charts and sheet order. Sheets are addressed by their file number,
 * which the tests take to follow tab order, and tests that change the locale or LC_ALL set it back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "frontend/basics/csv_text.h"
#include "frontend/basics/files.h"
#include "frontend/results/results_change.h"
#include "frontend/results/results_file.h"
#include "frontend/results/results_workbook.h"
#include "frontend/results/results_xlsx.h"
#include "frontend/testing/test_support.h"
#include "frontend/workbooks/workbook_conversion.h"

namespace veltrasom {
namespace {

// Cell::fromField decides per field whether it is a number, a text or empty. In text, leading
// blanks are kept and trailing ones dropped ("  Site 1   " becomes "  Site 1"). Numbers are read
// with a point, an optional exponent or a bare leading point ("-.25"). "nan", "inf", a decimal
// comma and a second point stay text, and a field of blanks only is empty.
TEST(Cell, NumbersLabelsAndBlanks) {
  using K = Cell::Kind;
  // One field and what it must give; `number` is checked only for a Number and `text` only for a
  // Text, so the other member is left 0 or "".
  struct Case {
    const char* field;
    K kind;
    double number;
    const char* text;
  } cases[] = {
      {"   0.500", K::Number, 0.5, ""},
      {"  -9.000", K::Number, -9, ""},
      {" 100.0", K::Number, 100, ""},
      {"1e-3", K::Number, 0.001, ""},
      {"-.25", K::Number, -0.25, ""},
      {"good*", K::Text, 0, "good*"},
      {"none*", K::Text, 0, "none*"},
      {"good ", K::Text, 0, "good"},
      {"mod  ", K::Text, 0, "mod"},
      {"********", K::Text, 0, "********"},
      {"  Site 1   ", K::Text, 0, "  Site 1"},
      {"nan", K::Text, 0, "nan"},
      {"inf", K::Text, 0, "inf"},
      {"0,5", K::Text, 0, "0,5"},
      {"1.2.3", K::Text, 0, "1.2.3"},
      {"  ", K::Empty, 0, ""},
      {"", K::Empty, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Latin-1 is enough here because every case is plain ASCII.
    const Cell cell = Cell::fromField(QString::fromLatin1(c.field));
    EXPECT_EQ(cell.kind, c.kind);
    if (c.kind == K::Number) {
      // EXPECT_DOUBLE_EQ allows a few units in the last place, so "1e-3" need only come within
      // rounding of 0.001.
      EXPECT_DOUBLE_EQ(cell.number, c.number);
    }
    if (c.kind == K::Text) {
      EXPECT_EQ(cell.text, QString::fromLatin1(c.text));
    }
  }
}

// A worksheet of an .xlsx workbook as stored, blank cells and styles
// included, with the fill colour and number format of every style.
struct StoredCell {
  // True when the cell's t attribute is absent or "n", the two ways a worksheet marks a number;
  // set only once a value has been read.
  bool number = false;
  // Stays true for a <c> element with neither <v> nor <is>, which is how a styled empty cell, such
  // as a grey missing value, is stored.
  bool blank = true;  // no value
  // The value as shown: a shared string is looked up, while a number keeps the digits stored, so
  // "100" rather than the field's " 100.0".
  QString value;
  // The cell's s attribute, an index into the cellXfs list that readStyles reads; 0 when the
  // attribute is absent, as QString::toInt gives 0 for an empty string.
  int style = 0;
};
// One worksheet: every stored cell keyed by its A1 reference, plus the raw XML for the substring
// checks on panes, page setup, merges and breaks.
struct StoredSheet {
  QMap<QString, StoredCell> cells;
  QByteArray xml;
};
// Both lists are indexed by cellXfs position, the number a cell's s attribute holds, so
// fillOf.value(cell.style) is that cell's fill.
struct Styles {
  QStringList fillOf;    // per style: "FF0070C0", or empty without a fill
  QStringList formatOf;  // per style: the number format code, or empty
};

// Collects the text of every <t> element of the shared-string table in document order, so position
// n holds the string that a cell of type "s" with value n refers to.
QStringList sharedStrings(const QString& workbook) {
  QStringList shared;
  QXmlStreamReader xml(test::zipMember(workbook, QStringLiteral("xl/sharedStrings.xml")));
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("t")) shared << xml.readElementText();
  }
  return shared;
}

// Reads xl/worksheets/sheet<number>.xml; the tests take these numbers to follow tab order (1
// Results, 2 Summary, 3 Chart, then Change, Overview and Run as present). Shared strings are read
// first so each text cell can be resolved when it is met.
StoredSheet readStoredSheet(const QString& workbook, int number) {
  const QStringList shared = sharedStrings(workbook);
  StoredSheet sheet;
  sheet.xml = test::zipMember(workbook, QStringLiteral("xl/worksheets/sheet%1.xml").arg(number));
  QXmlStreamReader xml(sheet.xml);
  // A <c> element's reference and type are kept here until its <v> or <is> child arrives, because
  // the value comes in a later event than the attributes.
  QString ref, type;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("c")) {
      ref = xml.attributes().value(QLatin1String("r")).toString();
      type = xml.attributes().value(QLatin1String("t")).toString();
      // Every <c> makes an entry, with or without a value, so a blank but coloured cell is still
      // found in `cells`, with blank true.
      sheet.cells[ref].style = xml.attributes().value(QLatin1String("s")).toInt();
    } else if (xml.name() == QLatin1String("v")) {
      StoredCell& cell = sheet.cells[ref];
      const QString v = xml.readElementText();
      cell.blank = false;
      // Only an untyped or "n" cell is a number; "s", "str" and any other named type count as
      // text.
      cell.number = type.isEmpty() || type == QLatin1String("n");
      // QStringList::value gives an empty string for an index outside the table instead of
      // failing.
      cell.value = type == QLatin1String("s") ? shared.value(v.toInt()) : v;
    } else if (xml.name() == QLatin1String("is")) {
      // A text written in its cell rather than in the shared table (as a
      // workbook written a row at a time holds its texts).
      StoredCell& cell = sheet.cells[ref];
      // Steps from <is> to its first child element, the <t> holding the text, so that
      // readElementText reads that text.
      xml.readNextStartElement();
      cell.blank = false;
      cell.number = false;
      cell.value = xml.readElementText();
    }
  }
  return sheet;
}

// Builds each style's fill and number format in one pass over xl/styles.xml. Formats declared
// under <numFmt> are remembered by id. Each <fill> adds an entry that its fgColor's rgb then
// overwrites. Each <xf> in cellXfs becomes one style, taking its fill and format by id. A built-in
// format id with no <numFmt>, or a fill with no fgColor, maps to an empty string.
Styles readStyles(const QString& workbook) {
  QXmlStreamReader xml(test::zipMember(workbook, QStringLiteral("xl/styles.xml")));
  QMap<int, QString> formats;
  QStringList fills;
  Styles styles;
  // The list being read, so that <xf> elements of cellStyleXfs are not counted as cell styles and
  // <fill> counts only within fills.
  QString section;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto a = xml.attributes();
    if (xml.name() == QLatin1String("fills") || xml.name() == QLatin1String("cellXfs") ||
        xml.name() == QLatin1String("cellStyleXfs"))
      section = xml.name().toString();
    if (xml.name() == QLatin1String("numFmt"))
      formats[a.value(QLatin1String("numFmtId")).toInt()] =
          a.value(QLatin1String("formatCode")).toString();
    if (section == QLatin1String("fills") && xml.name() == QLatin1String("fill"))
      fills << QString();
    // fgColor sits inside the latest <fill>, so it sets that fill's colour; a fill without a
    // foreground colour keeps its empty entry.
    if (section == QLatin1String("fills") && xml.name() == QLatin1String("fgColor"))
      fills.last() = a.value(QLatin1String("rgb")).toString();
    if (section == QLatin1String("cellXfs") && xml.name() == QLatin1String("xf")) {
      // Ids outside either table give an empty string through value(), so such a style reads as
      // unfilled and unformatted.
      styles.fillOf << fills.value(a.value(QLatin1String("fillId")).toInt());
      styles.formatOf << formats.value(a.value(QLatin1String("numFmtId")).toInt());
    }
  }
  return styles;
}

// Converts a 0-based row and column into an A1 reference with bijective base-26 letters. Column 0
// gives n = 1, so "A", and column 25 gives "Z". Column 26 gives n = 27: first 'A' from (27 - 1) %
// 26 = 0, then n = 26 / 26 = 1 and another 'A', so "AA". cellRef(11, 0) is "A12", the first sample
// row of the Results sheet.
QString cellRef(int row, int column) {  // both from 0
  QString ref;
  for (int n = column + 1; n > 0; n = (n - 1) / 26)
    ref.prepend(QLatin1Char(static_cast<char>('A' + (n - 1) % 26)));
  return ref + QString::number(row + 1);
}

// The fill colours as the ARGB hex strings readStyles returns: one per class, kNoClass for a
// "none*" status and kMissing for a cell whose value was -9.
const char kHigh[] = "FF0070C0", kGood[] = "FF00B050", kModerate[] = "FFFFFF00",
           kPoor[] = "FFFFA500", kBad[] = "FFFF0000", kNoClass[] = "FFBFBFBF",
           kMissing[] = "FFE7E6E6";

// The expected results of the engine's example run in the source tree; the Summary, Chart and page
// tests work against it, and checks below count its 24 samples and 21 levels.
const QString kExample =
    QStringLiteral(MONDRAKE_SOURCE_DIR "/engine/run/testdata/example/expected/VELTRASOM_OUT.csv");

// Each test gets its own temporary folder, removed with the fixture, and path() names a file in
// it.
class ResultsXlsx : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString path(const char* name) const {
    return QDir(tmp.path()).filePath(QString::fromLatin1(name));
  }
};

// The layout read here puts the file names in rows 1 to 8, the identifier heading in row 9, level
// names in row 10, column headings in row 11 and samples from row 12. The overall block takes
// columns A to H and each metric then 14 columns, so Metric 1 starts at I (column 9) and Metric 2
// at 9 + 14 = 23, W.
TEST_F(ResultsXlsx, EveryFieldInItsCellNumbersAsNumbers) {
  test::writeFile(path("VELTRASOM_OUT.csv"), test::engineResults(3, 2));
  ASSERT_TRUE(writeResultsWorkbook(path("VELTRASOM_OUT.csv"), path("out.xlsx"), Office{}).ok());
  const test::Sheet sheet = test::readXlsx(path("out.xlsx"));

  // A reference followed by a note in parentheses names a cell that must not be stored at all; the
  // note only labels the case.
  struct Expect {
    const char* ref;
    bool number;
    const char* value;
  } expected[] = {
      {"A1", false, "Metric Specification file :"},
      {"B1", false, "/data/run"},  // the name holds a comma: two fields
      {"C1", false, " one/workbook0.xlsx"},
      {"A9", false, "Site/Waterbody Identifier"},
      {"B10", false, "Overall"},
      {"I10", false, "Metric 1"},
      {"W10", false, "Metric 2"},
      {"I11", false, "Observed"},
      {"A12", false, "Site 1"},
      {"B12", false, "good"},
      {"C12", true, "0"},
      {"D12", true, "100"},
      {"I12", true, "0.5"},
      {"J12 (-9: empty)", false, ""},
      {"K12", true, "12.25"},
      {"L12", true, "0.5"},
      {"O12", true, "2"},
      {"P12", false, "mod"},
      {"Q12", true, "12.5"},
      {"R12 (-9: empty)", false, ""},
      {"V12 (two blanks)", false, ""},
      {"H12 (empty)", false, ""},
      {"A15 (no fourth sample)", false, ""},
      {"B13", false, "mod"},
      {"B14", false, "poor"},
      {"L14", true, "1.5"},
      {"AC14", true, "3"},
      {"AD14", false, "good*"},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.ref);
    const QString ref = QString::fromLatin1(e.ref);
    // For such an entry only the part before the first blank is the reference: a -9, a field of
    // blanks or a row past the last sample leaves no cell.
    if (ref.contains(QLatin1Char(' '))) {
      EXPECT_FALSE(sheet.cells.contains(ref.section(QLatin1Char(' '), 0, 0)));
      continue;
    }
    ASSERT_TRUE(sheet.cells.contains(ref));
    EXPECT_EQ(sheet.cells[ref].number, e.number);
    if (e.number) {
      // Compared as doubles because the stored digits need not match the field's text: " 100.0" is
      // stored as "100".
      EXPECT_DOUBLE_EQ(sheet.cells[ref].value.toDouble(), QString::fromLatin1(e.value).toDouble());
    } else {
      EXPECT_EQ(sheet.cells[ref].value, QString::fromLatin1(e.value));
    }
  }
  // Column 1 shows its longest entry, "Metric sampling Correlations file : ".
  EXPECT_GE(sheet.firstColumnWidth, 36.0);
  EXPECT_LE(sheet.firstColumnWidth, 40.0);
}

// Names that look like numbers are names: a sample "0012" must not become
// 12, a metric "1E5" not 100000.
TEST_F(ResultsXlsx, NamesThatLookLikeNumbersStayText) {
  QByteArray results = test::engineResults(3, 2);
  // Cell::fromField alone would read "0012" as 12 and "1E5" as 100000, so the workbook must keep
  // identifier and heading fields as text whatever they look like.
  results.replace("Site 1", "0012").replace("Metric 1", "1E5");
  test::writeFile(path("VELTRASOM_OUT.csv"), results);
  ASSERT_TRUE(writeResultsWorkbook(path("VELTRASOM_OUT.csv"), path("out.xlsx"), Office{}).ok());
  const test::Sheet sheet = test::readXlsx(path("out.xlsx"));
  for (const auto& [ref, text] : {std::pair{"A12", "0012"}, std::pair{"I10", "1E5"}}) {
    SCOPED_TRACE(ref);
    ASSERT_TRUE(sheet.cells.contains(QString::fromLatin1(ref)));
    EXPECT_FALSE(sheet.cells[QString::fromLatin1(ref)].number);
    EXPECT_EQ(sheet.cells[QString::fromLatin1(ref)].value, QString::fromLatin1(text));
  }
  // The values beside them are numbers still.
  EXPECT_TRUE(sheet.cells[QStringLiteral("I12")].number);
  // The summary sheet names the sample as written too.
  const StoredSheet summary = readStoredSheet(path("out.xlsx"), 2);
  EXPECT_FALSE(summary.cells.value(QStringLiteral("A3")).number);
  EXPECT_EQ(summary.cells.value(QStringLiteral("A3")).value, QStringLiteral("0012"));
  // A <v>12</v> anywhere in the sheet would mean the name was converted in some cell.
  EXPECT_FALSE(summary.xml.contains("<v>12</v>"));
}

// Numbers must be stored with a point even when the C library's numeric locale uses a comma, or
// the stored value would not read as a number.
TEST_F(ResultsXlsx, NumbersKeepTheirPointInADecimalCommaLocale) {
  const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
  // Copied into a std::string because the text that setlocale returns may be overwritten by the
  // next call.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  bool found = false;
  // Stops at the first locale this system accepts; setlocale returns null for one that is not
  // installed.
  for (const char* l : commaLocales) found = found || std::setlocale(LC_NUMERIC, l);
  if (!found) GTEST_SKIP() << "no decimal-comma locale is installed";
  // A single line of three fields: the identifier, 0.5 with its padding, and -9, which leaves no
  // cell.
  test::writeFile(path("VELTRASOM_OUT.csv"), "Site 1,   0.500,  -9.000\n");
  const bool ok = writeResultsWorkbook(path("VELTRASOM_OUT.csv"), path("out.xlsx"), Office{}).ok();
  // The locale is restored before any ASSERT can return early, so a failure does not leave later
  // tests in a comma locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(ok);
  const QByteArray xml =
      test::zipMember(path("out.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"));
  EXPECT_TRUE(xml.contains("<v>0.5</v>")) << xml.toStdString();
  EXPECT_FALSE(xml.contains("0,5"));
}

// The file in the way is not a zip at all; writing must replace it wholesale and leave the results
// CSV byte for byte as it was.
TEST_F(ResultsXlsx, ReplacesAnEarlierWorkbookAndKeepsTheResultsFile) {
  const QByteArray results = test::engineResults(1, 1);
  test::writeFile(path("VELTRASOM_OUT.csv"), results);
  test::writeFile(path("out.xlsx"), "an earlier workbook");
  ASSERT_TRUE(writeResultsWorkbook(path("VELTRASOM_OUT.csv"), path("out.xlsx"), Office{}).ok());
  EXPECT_TRUE(test::readXlsx(path("out.xlsx")).cells.contains(QStringLiteral("A12")));
  EXPECT_EQ(test::readFile(path("VELTRASOM_OUT.csv")), results);
}

TEST_F(ResultsXlsx, RefusalsLeaveTheResultsFileAndAnyEarlierWorkbook) {
  using F = ConversionResult::Failure;
  // Two samples and 21 metrics give 8 + 21 × 14 = 302 columns, more than an .xls sheet holds.
  const QByteArray results = test::engineResults(2, 21);  // 8 + 21 * 14 = 302 columns
  test::writeFile(path("VELTRASOM_OUT.csv"), results);
  const QString csv = path("VELTRASOM_OUT.csv");

  // More columns than an .xls holds: refused before the spreadsheet
  // program is asked.
  Office none;
  // A program path that does not exist, so a case that reached the spreadsheet program would fail
  // differently; the expected failures show each refusal comes first.
  none.program = QStringLiteral("/nonexistent/soffice");
  ConversionResult r = writeResultsWorkbook(csv, path("out.xls"), none);
  EXPECT_EQ(r.failure, F::TooManyColumns);
  EXPECT_TRUE(resultsFailureText(r).contains(QStringLiteral(".xlsx"))) << r.message.toStdString();
  EXPECT_FALSE(QFile::exists(path("out.xls")));

  // Open in the spreadsheet program (its lock file beside it).
  test::writeFile(path("held.xlsx"), "earlier");
  // The name the spreadsheet program gives its lock file beside an open document; the file's
  // presence makes the output count as held.
  test::writeFile(path(".~lock.held.xlsx#"), "user");
  r = writeResultsWorkbook(csv, path("held.xlsx"), none);
  EXPECT_EQ(r.failure, F::OutputHeld);
  EXPECT_EQ(resultsFailureText(r),
            QStringLiteral("Output File is already open in EXCEL.  Press OK.  Close the EXCEL file "
                           "and re-run VELTRASOM"));
  EXPECT_EQ(resultsFailureTitle(r), QStringLiteral("Problem with Output file"));
  // The refused target keeps its earlier bytes.
  EXPECT_EQ(test::readFile(path("held.xlsx")), "earlier");

  // No results file.
  r = writeResultsWorkbook(path("missing.csv"), path("new.xlsx"), none);
  EXPECT_EQ(r.failure, F::MissingInput);
  // Error number 53 is part of the text users see, so it is pinned here.
  EXPECT_TRUE(resultsFailureText(r).startsWith(
      QStringLiteral("The results workbook could not be written (error 53): ")));
  EXPECT_EQ(resultsFailureTitle(r), QStringLiteral("Problem with the Output file"));

  // Write-protected.
  test::writeFile(path("locked.xlsx"), "earlier");
  QFile::setPermissions(path("locked.xlsx"), QFileDevice::ReadOwner);
  // Checked only where the permission takes effect: the superuser can write a read-only file, so
  // the expectation would not hold for that user.
  if (!QFileInfo(path("locked.xlsx")).isWritable()) {  // not so for the superuser
    r = writeResultsWorkbook(csv, path("locked.xlsx"), none);
    EXPECT_EQ(r.failure, F::OutputHeld);
    EXPECT_EQ(r.message,
              QStringLiteral("The results workbook %1 is write-protected: Permission denied")
                  .arg(path("locked.xlsx")));
    EXPECT_EQ(test::readFile(path("locked.xlsx")), "earlier");
  }

  // The spreadsheet program fails to make the .ods: what it said, and where
  // the results still are.
  const QString failing = path("failing-office");
  // A script that prints a line and exits 3, so the failure text can be checked to carry the exit
  // status, the program's output and where the results CSV still is.
  test::writeFile(failing, "#!/bin/sh\necho 'General Error.'\nexit 3\n");
  QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  Office broken;
  broken.program = failing;
  r = writeResultsWorkbook(csv, path("out.ods"), broken);
  EXPECT_EQ(r.failure, F::Office);
  EXPECT_EQ(resultsFailureText(r),
            QStringLiteral("The results workbook could not be written (error 429): LibreOffice "
                           "failed (exit status 3): General Error.; the results are in %1")
                .arg(csv));
  // No partial .ods is left behind.
  EXPECT_FALSE(QFile::exists(path("out.ods")));

  // After every refusal above, the results CSV is unchanged.
  EXPECT_EQ(test::readFile(csv), results);
}

// A large results workbook gets the time its conversion needs.
TEST(ResultsWorkbookFailure, ConversionTimeGrowsWithTheWorkbook) {
  // A mebibyte as a 64-bit value, so 90 × kMiB and a size of 2^50 bytes stay in range.
  constexpr qint64 kMiB = 1 << 20;
  const struct {
    int baseMs;
    qint64 bytes;
    int expected;
  } cases[] = {
      {180000, 0, 180000},
      {180000, 1, 210000},
      {180000, kMiB, 210000},
      {180000, kMiB + 1, 240000},
      {180000, 90 * kMiB, 2880000},
      {1000, -5, 1000},
      {180000, qint64{1} << 50, std::numeric_limits<int>::max()},
      {std::numeric_limits<int>::max(), 1, std::numeric_limits<int>::max()},
  };
  // The cases fix 30000 ms more per started mebibyte. One byte and one MiB both give 210000, one
  // MiB plus a byte starts a second (240000), and 90 MiB gives 180000 + 90 × 30000 = 2880000. Zero
  // or negative sizes keep the base, and a result past the int range is held at its maximum.
  for (const auto& c : cases)
    EXPECT_EQ(resultsConversionTimeoutMs(c.baseMs, c.bytes), c.expected)
        << c.baseMs << " ms, " << c.bytes << " bytes";
}

// The failure of putting a finished workbook in place, for each thing the
// system may say: the message users know stays the window's, and what
// happened (the path and the system's reason) is the details.
TEST(ResultsWorkbookFailure, EachSaysThePathAndWhatTheSystemSaid) {
  using F = ConversionResult::Failure;
  // The text users already know for an output open elsewhere; EACCES and EROFS both lead to it.
  const QString held = QStringLiteral(
      "Output File is already open in EXCEL.  Press OK.  Close the EXCEL file and re-run "
      "VELTRASOM");
  const QString workbook = QStringLiteral("/data/river/out.xlsx");
  // folderError is the errno found for the workbook's folder, checked first; with 0 the folder
  // takes a new file, and fileError, the workbook's own reason, is the one reported without naming
  // the folder.
  struct Case {
    int folderError;
    const char* fileError;
    F failure;
    QString message;
  } cases[] = {
      {EACCES, "", F::OutputHeld,
       QStringLiteral("Cannot write the results workbook /data/river/out.xlsx into its folder "
                      "/data/river: Permission denied")},
      {EROFS, "", F::OutputHeld,
       QStringLiteral("Cannot write the results workbook /data/river/out.xlsx into its folder "
                      "/data/river: Read-only file system")},
      {ENOSPC, "", F::Write,
       QStringLiteral("Cannot write the results workbook /data/river/out.xlsx into its folder "
                      "/data/river: No space left on device")},
      {ENOTDIR, "", F::Write,
       QStringLiteral("Cannot write the results workbook /data/river/out.xlsx into its folder "
                      "/data/river: Not a directory")},
      // The folder takes a new file: the workbook's own reason.
      {0, "No space left on device", F::Write,
       QStringLiteral(
           "Cannot write the results workbook /data/river/out.xlsx: No space left on device")},
      {0, "File name too long", F::Write,
       QStringLiteral(
           "Cannot write the results workbook /data/river/out.xlsx: File name too long")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    const ConversionResult r =
        workbookWriteFailure(workbook, c.folderError, QString::fromUtf8(c.fileError));
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(r.message, c.message);
    // A held output shows the known window text and moves the path and the system's reason into
    // the details. A write failure (ENOSPC, ENOTDIR, or a reason of the file itself) puts the
    // message into the text after "error 75", so its details stay empty.
    if (c.failure == F::OutputHeld) {
      EXPECT_EQ(resultsFailureTitle(r), QStringLiteral("Problem with Output file"));
      EXPECT_EQ(resultsFailureText(r), held);
      EXPECT_EQ(resultsFailureDetails(r), c.message);
    } else {
      EXPECT_EQ(resultsFailureTitle(r), QStringLiteral("Problem with the Output file"));
      EXPECT_EQ(resultsFailureText(r),
                QStringLiteral("The results workbook could not be written (error 75): %1")
                    .arg(c.message));
      EXPECT_EQ(resultsFailureDetails(r), QString());  // the message already says it
    }
  }
}

// The same through writeResultsWorkbook, with what this machine's system
// says.  Tests run as the superuser, for whom a folder without write
// permission is still writable: /sys is a folder that takes no new file
// from anyone.
TEST_F(ResultsXlsx, AWorkbookThatCannotBeWrittenIsNamedWithTheReason) {
  using F = ConversionResult::Failure;
  test::writeFile(path("VELTRASOM_OUT.csv"), test::engineResults(1, 1));
  const QString csv = path("VELTRASOM_OUT.csv");
  test::writeFile(path("plain"), "a file where a folder is expected");
  // 300 letters plus ".xlsx" exceed the file-name limit of common file systems, so the system
  // refuses the name itself while the folder takes new files.
  const QString longName = path((std::string(300, 'n') + ".xlsx").c_str());
  // The lock file written below holds comma-separated fields; the held message quotes its user
  // name, host and time and names the lock file.
  struct Case {
    const char* what;
    QString workbook;
    F failure;
    QString message;
  } cases[] = {
      {"a lock file of the spreadsheet program", path("held.xlsx"), F::OutputHeld,
       QStringLiteral(
           "The results workbook %1 is open by Ann Smith on far-away-host since 01.02.2024 10:11 "
           "(lock file %2): close it and run again")
           .arg(path("held.xlsx"), path(".~lock.held.xlsx#"))},
      {"a file in place of the folder", path("plain/out.xlsx"), F::Write,
       QStringLiteral("Cannot write the results workbook %1 into its folder %2: Not a directory")
           .arg(path("plain/out.xlsx"), path("plain"))},
      {"a name longer than the system takes", longName, F::Write,
       QStringLiteral("Cannot write the results workbook %1: File name too long").arg(longName)},
      {"a folder that takes no file", QStringLiteral("/sys/out.xlsx"), F::OutputHeld,
       QStringLiteral("Cannot write the results workbook /sys/out.xlsx into its folder /sys: %1")
           .arg(systemErrorText(folderWriteError(QStringLiteral("/sys"))))},
  };
  // Another user opens the workbook while the analysis runs.
  test::writeFile(path(".~lock.held.xlsx#"),
                  "Ann Smith,ann,far-away-host,01.02.2024 10:11,file:///home/ann/.config;");
  // The /sys case needs a folder that refuses new files even to the superuser, so the test stops
  // here if this machine's /sys does not. Its expected reason comes from folderWriteError itself,
  // so the text follows whatever this system says.
  ASSERT_NE(folderWriteError(QStringLiteral("/sys")), 0) << "/sys takes new files here";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ConversionResult r = writeResultsWorkbook(csv, c.workbook, Office{});
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(r.message, c.message);
    // No case leaves a file at the target.
    EXPECT_FALSE(QFileInfo::exists(c.workbook));
  }
}

TEST_F(ResultsXlsx, StatusColoursMissingValuesFormatsAndFrozenHeadings) {
  // Samples 1 ... 7 are good, mod, poor, bad, good*, none*, high.
  test::writeFile(path("VELTRASOM_OUT.csv"), test::engineResults(7, 1));
  // The seven samples fill rows 12 to 18; column B is the overall status and P the first metric's
  // status.
  ASSERT_TRUE(writeResultsWorkbook(path("VELTRASOM_OUT.csv"), path("out.xlsx"), Office{}).ok());
  const StoredSheet sheet = readStoredSheet(path("out.xlsx"), 1);
  const Styles styles = readStyles(path("out.xlsx"));
  // Fill and format are compared through the style lookup, so a cell with no fill and the General
  // format must resolve to "" for both.
  struct Expect {
    const char* ref;
    const char* value;  // "" for an empty cell
    const char* fill;   // "" for none
    const char* format;
  } expected[] = {
      {"B12", "good", kGood, ""},
      {"B13", "mod", kModerate, ""},
      {"B14", "poor", kPoor, ""},
      {"B15", "bad", kBad, ""},
      {"B16", "good*", kGood, ""},
      {"B17", "none*", kNoClass, ""},
      {"B18", "high", kHigh, ""},
      {"P12", "mod", kModerate, ""},
      {"C12", "0", "", "0.0"},
      {"D12", "100", "", "0.0"},
      {"Q12", "12.5", "", "0.0"},
      {"I12", "0.5", "", "0.000"},
      {"K12", "12.25", "", "0.000"},
      // -9 is no value: an empty grey cell, nothing a sum could add.
      {"J12", "", kMissing, ""},
      {"R12", "", kMissing, ""},
      // Headings and the file names keep their plain look.
      {"B11", "Status", "", ""},
      {"A1", "Metric Specification file :", "", ""},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.ref);
    ASSERT_TRUE(sheet.cells.contains(QString::fromLatin1(e.ref)));
    const StoredCell& c = sheet.cells[QString::fromLatin1(e.ref)];
    EXPECT_EQ(c.blank, *e.value == 0);
    if (!c.blank) {
      // Every expected number here is non-negative, so a stored number always begins with a digit
      // and the first character tells number from text.
      EXPECT_EQ(c.number, c.value.front().isDigit());
      EXPECT_EQ(c.value, QString::fromLatin1(e.value));
    }
    EXPECT_EQ(styles.fillOf.value(c.style), QString::fromLatin1(e.fill));
    EXPECT_EQ(styles.formatOf.value(c.style), QString::fromLatin1(e.format));
  }
  // The three heading rows above the samples and the identifiers stay in view.
  EXPECT_TRUE(sheet.xml.contains(R"(<pane xSplit="1" ySplit="11" topLeftCell="B12")"))
      << sheet.xml.left(800).toStdString();
}

// The summary of the example run, read back from the workbook, against the
// figures of its results file.
TEST_F(ResultsXlsx, SummaryOfTheExampleRunAgreesWithItsResults) {
  ASSERT_TRUE(writeResultsWorkbook(kExample, path("out.xlsx"), Office{}).ok());
  const QByteArray book = test::zipMember(path("out.xlsx"), QStringLiteral("xl/workbook.xml"));
  // A sheet's position in workbook.xml gives its tab order: Results before Summary before Chart.
  const qsizetype results = book.indexOf(R"(name="Results")"),
                  summary = book.indexOf(R"(name="Summary")"),
                  chart = book.indexOf(R"(name="Chart")");
  EXPECT_TRUE(results > 0 && results < summary && summary < chart) << book.toStdString();
  const StoredSheet sheet = readStoredSheet(path("out.xlsx"), 2);
  const Styles styles = readStyles(path("out.xlsx"));
  // A missing reference yields a default StoredCell, blank with an empty value.
  auto cell = [&](const char* ref) { return sheet.cells.value(QString::fromLatin1(ref)); };

  // Worked by hand from the results file and the 10000 simulations of its
  // log.  Blocks: overall B-G, Composition T-Y, ASPT Z-AE; row 3 is the
  // first sample.
  struct Expect {
    // The column-A reference and the sample's name, separated by the first blank and split apart
    // in the loop.
    const char* sample;  // in column A
    const char* observedRef;
    const char* observed;
    const char* observedFill;
    const char* mostProbable;
    const char* mostProbableFill;
    // The figures as the Summary stores them after rounding: percentages to one decimal, the
    // standard error to two.
    double goodOrBetter, standardError, moderateOrWorse, risk;
  } expected[] = {
      {"A3 Tarrow Headwaters", "B3", "high", kHigh, "high", kHigh, 99.9, 0.03, 0.1, 14.6},
      {"A3 Tarrow Headwaters", "T3", "high", kHigh, "high", kHigh, 100.0, 0.0, 0.0, 5.1},
      {"A3 Tarrow Headwaters", "Z3", "high", kHigh, "high", kHigh, 100.0, 0.0, 0.0, 0.9},
      {"A13 Aldwater Town", "B13", "poor*", kPoor, "poor", kPoor, 0.0, 0.0, 99.9, 9.9},
      // sqrt(0.255 * 0.745 / 10000) = 0.4359 points
      {"A13 Aldwater Town", "T13", "mod*", kModerate, "moderate", kModerate, 25.5, 0.44, 74.5,
       28.6},
      {"A13 Aldwater Town", "Z13", "poor", kPoor, "poor", kPoor, 0.0, 0.0, 100.0, 4.5},
      {"A20 Marl Brook Outfall", "B20", "bad", kBad, "bad", kBad, 0.0, 0.0, 100.0, 12.3},
      {"A20 Marl Brook Outfall", "T20", "poor", kPoor, "poor", kPoor, 0.1, 0.03, 99.9, 37.2},
      // 97.1 + 3.0 in the results: held at 100.
      {"A22 Fennick Upper", "Z22", "high", kHigh, "high", kHigh, 100.0, 0.0, 0.0, 2.9},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.observedRef);
    const QString sample = QString::fromLatin1(e.sample);
    EXPECT_EQ(cell(sample.section(QLatin1Char(' '), 0, 0).toLatin1()).value,
              sample.section(QLatin1Char(' '), 1));
    const QString ref = QString::fromLatin1(e.observedRef);
    // Parses the single-letter references used here: "T13" gives row 12 and column 19, and cellRef
    // must turn them back into "T13".
    const int row = ref.mid(1).toInt() - 1;
    const int column = ref.front().unicode() - 'A';
    ASSERT_EQ(cellRef(row, column), ref);
    const StoredCell observed = sheet.cells.value(cellRef(row, column));
    // A block's cells sit in order: observed class, most probable class, then the four figures at
    // column + 2 to column + 5.
    const StoredCell probable = sheet.cells.value(cellRef(row, column + 1));
    EXPECT_EQ(observed.value, QString::fromLatin1(e.observed));
    EXPECT_EQ(styles.fillOf.value(observed.style), QString::fromLatin1(e.observedFill));
    EXPECT_EQ(probable.value, QString::fromLatin1(e.mostProbable));
    EXPECT_EQ(styles.fillOf.value(probable.style), QString::fromLatin1(e.mostProbableFill));
    const double figures[] = {e.goodOrBetter, e.standardError, e.moderateOrWorse, e.risk};
    for (int k = 0; k < 4; ++k) {
      const StoredCell c = sheet.cells.value(cellRef(row, column + 2 + k));
      EXPECT_TRUE(c.number);
      EXPECT_DOUBLE_EQ(c.value.toDouble(), figures[k]) << k;
      // The standard error (k = 1) is shown to two decimals because it is often below 0.1; the
      // other figures to one.
      EXPECT_EQ(styles.formatOf.value(c.style),
                k == 1 ? QStringLiteral("0.00") : QStringLiteral("0.0"));
    }
  }

  // Every sample and level: the figures follow from the results' cells.
  ResultsTable table;
  ASSERT_TRUE(readResultsTable(kExample, &table, nullptr));
  const QStringList names{QStringLiteral("high"), QStringLiteral("good"),
                          QStringLiteral("moderate"), QStringLiteral("poor"),
                          QStringLiteral("bad")};
  // Row 11 of the results, whose "Status" headings mark each level's block; the five percentages
  // (%high to %bad) follow each status column.
  const QList<Cell>& headings = table[10];
  int blocks = 0, missing = 0;
  for (int c = 0; c < headings.size(); ++c) {
    if (headings[c].text != QLatin1String("Status")) continue;
    // Summary blocks are six columns wide from column B: block 0 starts at column 1 (B), block 3
    // at 19 (T), block 4 at 25 (Z).
    const int first = 1 + 6 * blocks++;
    EXPECT_FALSE(sheet.cells.value(cellRef(0, first)).value.isEmpty()) << c;  // the level's name
    for (int s = 0; s < 24; ++s) {
      const QList<Cell>& row = table[11 + s];
      SCOPED_TRACE(cellRef(2 + s, first).toStdString());
      double p[5];
      int best = 0;
      // The most probable class is the first largest percentage; the strict comparison keeps the
      // earlier, better class on a tie.
      for (int k = 0; k < 5; ++k) {
        p[k] = row[c + 1 + k].number;
        if (p[k] > p[best]) best = k;
      }
      int observed = -1;
      // The observed class is matched by its first three letters, so "mod*" counts as moderate and
      // "good*" as good.
      for (int k = 0; k < 5; ++k)
        if (row[c].text.startsWith(names[k].left(3))) observed = k;
      EXPECT_EQ(sheet.cells.value(cellRef(2 + s, first)).value, row[c].text);
      // A level that was not calculated has -9 in place of its percentages and the status "none*";
      // its five figure cells are stored empty.
      if (p[0] == -9) {  // not calculated: nothing to summarise
        EXPECT_EQ(row[c].text, QStringLiteral("none*"));
        for (int k = 1; k <= 5; ++k)
          EXPECT_TRUE(sheet.cells.value(cellRef(2 + s, first + k)).blank);
        ++missing;
        continue;
      }
      EXPECT_EQ(sheet.cells.value(cellRef(2 + s, first + 1)).value, names[best]);
      // Capped at 100 because rounded percentages can add up to more: 97.1 + 3.0 = 100.1 is shown
      // as 100.
      EXPECT_NEAR(sheet.cells.value(cellRef(2 + s, first + 2)).value.toDouble(),
                  std::min(100.0, p[0] + p[1]), 1e-9);
      const double good = std::min(100.0, p[0] + p[1]) / 100;
      // The binomial standard error sqrt(p(1 - p)/N) with N = 10000, in points; the tolerance
      // allows for rounding to two decimals.
      EXPECT_NEAR(sheet.cells.value(cellRef(2 + s, first + 3)).value.toDouble(),
                  std::sqrt(good * (1 - good) / 10000) * 100, 0.005 + 1e-9);
      EXPECT_NEAR(sheet.cells.value(cellRef(2 + s, first + 4)).value.toDouble(),
                  std::min(100.0, p[2] + p[3] + p[4]), 1e-9);
      ASSERT_GE(observed, 0);
      // The risk of misclassification is the percentage left outside the observed class.
      EXPECT_NEAR(sheet.cells.value(cellRef(2 + s, first + 5)).value.toDouble(),
                  100.0 - p[observed], 1e-9);
    }
  }
  // The example has 21 levels, and at least one of them was not calculated, so the empty-cell
  // branch above is exercised.
  EXPECT_EQ(blocks, 21);
  EXPECT_GT(missing, 0);  // the example has levels that were not calculated
  // Notes under the table say what the columns mean.
  EXPECT_EQ(cell("A28").value, QStringLiteral("Notes"));
  EXPECT_EQ(cell("A32").value,
            QStringLiteral(
                "P(good or better) %: %high + %good, the confidence that the sample is of good "
                "status or better. SE of P(good or better), points: the standard error of P(good "
                "or better) that "
                "comes from running a limited number N of simulations, sqrt(p(1 - p)/N) for the "
                "probability p, in percentage points, with N = 10000 simulations per sample. "
                "P(good or better) is within about two of these of what endless simulations "
                "would give; four times the simulations halve it. It is 0 where no simulation, "
                "or every one, was good or better."));
  EXPECT_TRUE(cell("A34").value.startsWith(QStringLiteral("Risk of misclassification %: 100 - ")))
      << cell("A34").value.toStdString();
  // No longer than the Results sheet (24 samples in rows 12 to 35).
  EXPECT_EQ(
      cell("A35").value,
      QStringLiteral("Empty grey cells: no value (not calculated, or missing in the results)."));
  // The last note sits in row 35, the Results sheet's last sample row, so no row 36 exists.
  EXPECT_FALSE(sheet.xml.contains(R"(<row r="36")"));
  // The headings of a block.
  const char* blockColumns[] = {"Observed class",         "Most probable class",
                                "P(good or better) %",    "SE of P(good or better), points",
                                "P(moderate or worse) %", "Risk of misclassification %"};
  // Row 2 holds each block's column headings; H to M (columns 7 to 12) is the block after the
  // overall one, whose level name, "Tolerance", is in H1.
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(sheet.cells.value(cellRef(1, 7 + k)).value, QString::fromLatin1(blockColumns[k]));
  EXPECT_EQ(cell("H1").value, QStringLiteral("Tolerance"));
}

// A level without a class ("none*") still has its most probable class, but
// no risk of misclassification: an empty grey cell.
TEST_F(ResultsXlsx, SummaryWithoutAnObservedClassHasNoRisk) {
  test::writeFile(path("VELTRASOM_OUT.csv"),
                  test::engineResults(6, 1));  // sample 6 is none*, good 100 %
  ASSERT_TRUE(writeResultsWorkbook(path("VELTRASOM_OUT.csv"), path("out.xlsx"), Office{}).ok());
  const StoredSheet sheet = readStoredSheet(path("out.xlsx"), 2);
  const Styles styles = readStyles(path("out.xlsx"));
  auto cell = [&](const char* ref) { return sheet.cells.value(QString::fromLatin1(ref)); };
  // Sample 6 sits in Summary row 3 + 5 = 8.
  EXPECT_EQ(cell("A8").value, QStringLiteral("Site 6"));
  EXPECT_EQ(cell("B8").value, QStringLiteral("none*"));
  EXPECT_EQ(styles.fillOf.value(cell("B8").style), QString::fromLatin1(kNoClass));
  // Its most probable class and P(good or better) still follow from its percentages, all in good.
  EXPECT_EQ(cell("C8").value, QStringLiteral("good"));
  EXPECT_EQ(cell("D8").value, QStringLiteral("100"));
  // G is the risk column of the overall block; with no observed class there is no risk, so the
  // cell is empty and grey.
  EXPECT_TRUE(cell("G8").blank);
  EXPECT_EQ(styles.fillOf.value(cell("G8").style), QString::fromLatin1(kMissing));
  // Sample 5, "good*", has all its probability in good, so its risk is 100 - 100 = 0.
  EXPECT_EQ(cell("G7").value, QStringLiteral("0"));  // good*, all in good
}

// One chart of at most 50 bars for up to 50 samples, then charts of even
// size, together covering every sample once, in the results' order.
TEST_F(ResultsXlsx, ChartsOfOverallClassPercentages) {
  struct Case {
    int samples, charts;
  } cases[] = {{1, 1}, {50, 1}, {51, 2}, {120, 3}, {300, 6}};
  // Captures the column and first row, then the column and last row, of each Results range a chart
  // refers to.
  const QRegularExpression range(
      QStringLiteral("<c:f>Results!\\$([A-Z]+)\\$(\\d+):\\$([A-Z]+)\\$(\\d+)</c:f>"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    QTemporaryDir dir;
    const QString csv = QDir(dir.path()).filePath(QStringLiteral("VELTRASOM_OUT.csv"));
    const QString xlsx = QDir(dir.path()).filePath(QStringLiteral("out.xlsx"));
    test::writeFile(csv, test::engineResults(c.samples, 1));
    ASSERT_TRUE(writeResultsWorkbook(csv, xlsx, Office{}).ok());
    // Results row 12 holds the first sample, so the first chart's ranges start there.
    int nextRow = 12;  // the first sample
    // One chart more than expected is read, to show that it does not exist.
    for (int n = 1; n <= c.charts + 1; ++n) {
      const QByteArray chart =
          test::zipMember(xlsx, QStringLiteral("xl/charts/chart%1.xml").arg(n));
      if (n > c.charts) {
        EXPECT_TRUE(chart.isEmpty()) << n;
        break;
      }
      ASSERT_FALSE(chart.isEmpty()) << n;
      EXPECT_TRUE(chart.contains(R"(<c:barDir val="bar"/>)"));
      EXPECT_TRUE(chart.contains(R"(<c:grouping val="percentStacked"/>)"));
      // Reversed category order puts the first sample at the top of a horizontal bar chart.
      EXPECT_TRUE(chart.contains(R"(<c:orientation val="maxMin"/>)"));  // first sample on top
      // Categories then values for each of the five series: the sample
      // names, then the overall %high ... %bad.
      QStringList columns;
      int first = 0, last = 0;
      for (auto it = range.globalMatch(QString::fromUtf8(chart)); it.hasNext();) {
        const auto m = it.next();
        columns << m.captured(1);
        EXPECT_EQ(m.captured(1), m.captured(3));
        first = m.captured(2).toInt();
        last = m.captured(4).toInt();
        // Each chart's ranges begin where the previous chart's ended, so together the charts cover
        // each sample once, in order.
        EXPECT_EQ(first, nextRow);
      }
      // Each series pairs the names in column A with values in one of C to G, the overall
      // percentages from high to bad.
      EXPECT_EQ(columns.join(QLatin1Char(' ')), QStringLiteral("A C A D A E A F A G"));
      EXPECT_LE(last - first + 1, 50);
      // A chart holds at least samples / charts bars: with 120 samples and 3 charts, 40.
      EXPECT_GE(last - first + 1, c.samples / c.charts);
      nextRow = last + 1;
      qsizetype at = 0;
      // Each colour is searched for from where the previous one was found, so finding all five
      // shows the series run from high to bad.
      for (const char* colour : {"0070C0", "00B050", "FFFF00", "FFA500", "FF0000"}) {
        at = chart.indexOf(QByteArray(R"(<a:srgbClr val=")") + colour, at);
        EXPECT_GE(at, 0) << colour;  // in the order high ... bad
      }
    }
    EXPECT_EQ(nextRow, 12 + c.samples);
  }
}

// Every sheet prints landscape with its footer; the wide ones repeat
// their headings and identifiers on every page, the narrow ones are
// fitted to the page width.
TEST_F(ResultsXlsx, EverySheetIsSetUpForPrinting) {
  ResultsTable table;
  ASSERT_TRUE(readResultsTable(kExample, &table, nullptr));
  // One pair, the example's first and fourth samples, so that the Change sheet is written too.
  QList<SamplePair> pairs(1);
  pairs[0].earlier = QStringLiteral("Tarrow Headwaters");
  pairs[0].later = QStringLiteral("Tarrow Lowfield");
  pairs[0].earlierSample = 0;
  pairs[0].laterSample = 3;
  QString error;
  ASSERT_TRUE(writeXlsx(table, path("out.xlsx"), &error, &pairs)) << error.toStdString();
  struct Expect {
    int sheet;
    const char* name;
    bool fitted;         // to the page width, else printed at 60 %
    const char* titles;  // the rows and columns on every page, or ""
  } expected[] = {
      {1, "Results", false, "Results!$A:$A,Results!$9:$11"},
      {2, "Summary", false, "Summary!$A:$A,Summary!$1:$2"},
      {3, "Chart", true, ""},
      {4, "Change", true, "Change!$A:$B,Change!$1:$1"},
  };
  const QByteArray book = test::zipMember(path("out.xlsx"), QStringLiteral("xl/workbook.xml"));
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name);
    const QByteArray xml =
        test::zipMember(path("out.xlsx"), QStringLiteral("xl/worksheets/sheet%1.xml").arg(e.sheet));
    EXPECT_TRUE(xml.contains(R"(orientation="landscape")")) << xml.right(900).toStdString();
    EXPECT_TRUE(
        xml.contains("<oddFooter>&amp;L&amp;F&amp;C&amp;A&amp;RPage &amp;P of &amp;N</oddFooter>"));
    // Chart and Change are fitted one page wide with fitToHeight 0, as many pages down as needed;
    // Results and Summary are too wide for that and print at 60 %.
    EXPECT_EQ(xml.contains(R"(<pageSetUpPr fitToPage="1"/>)"), e.fitted);
    if (e.fitted) {
      EXPECT_TRUE(xml.contains(R"(fitToHeight="0")"));
    } else {
      EXPECT_TRUE(xml.contains(R"(scale="60")"));
    }
    const QByteArray titles =
        QByteArray(R"(<definedName name="_xlnm.Print_Titles" localSheetId=")") +
        QByteArray::number(e.sheet - 1) + "\">" + e.titles + "</definedName>";
    EXPECT_EQ(book.contains(titles), *e.titles != 0) << book.toStdString();
  }
}

// The columns where a sheet's pages break (its <colBreaks>).
QList<int> pageBreaks(const QByteArray& sheetXml) {
  QList<int> breaks;
  const QRegularExpression brk(QStringLiteral(R"re(<brk id="(\d+)" max="1048575" man="1"/>)re"));
  const qsizetype from = sheetXml.indexOf("<colBreaks");
  if (from < 0) return breaks;
  const QString part =
      QString::fromUtf8(sheetXml.mid(from, sheetXml.indexOf("</colBreaks>") - from));
  for (auto it = brk.globalMatch(part); it.hasNext();) breaks << it.next().captured(1).toInt();
  return breaks;
}

// Printed on the paper of the user's locale, each level's block whole on a
// page: the Results and Summary pages break between blocks, the heading
// rows and the identifiers on every page, the file names in the page
// header instead of their labels' rows; the notes wrapped within the
// first page; the workbook opens on the Summary.
TEST_F(ResultsXlsx, PagesBreakBetweenBlocksOnThePaperOfTheLocale) {
  // LC_ALL is saved and restored after the cases, since the paper size follows it.
  const QByteArray saved = qgetenv("LC_ALL");
  // Results: the overall status and the groups two to a page, then a
  // metric or an index a page; Summary: two levels a page.
  const QList<int> kResultsBreaks = {15,  29,  43,  57,  71,  85,  99,  113, 127,
                                     141, 155, 169, 183, 197, 211, 225, 239, 253};
  const QList<int> kSummaryBreaks = {13, 25, 37, 49, 61, 73, 85, 97, 109, 121};
  struct Case {
    const char* locale;
    const char* paper;
    QList<int> resultsBreaks, summaryBreaks;
  } cases[] = {
      {"de_DE.UTF-8", "9", kResultsBreaks, kSummaryBreaks},
      {"en_US.UTF-8", "1", kResultsBreaks, kSummaryBreaks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    qputenv("LC_ALL", c.locale);
    ASSERT_TRUE(writeResultsWorkbook(kExample, path("out.xlsx"), Office{}).ok());
    const StoredSheet results = readStoredSheet(path("out.xlsx"), 1);
    const StoredSheet summary = readStoredSheet(path("out.xlsx"), 2);
    for (const StoredSheet* sheet : {&results, &summary})
      EXPECT_TRUE(sheet->xml.contains(QByteArray("paperSize=\"") + c.paper + "\""));
    const QList<int> resultsBreaks = pageBreaks(results.xml);
    EXPECT_EQ(resultsBreaks, c.resultsBreaks);
    // Each at the first column of a block: a metric's Observed, or the
    // status of a named group.
    for (int b : resultsBreaks) {
      SCOPED_TRACE(b);
      // Each id is read as a 0-based column on row 11 (index 10), the first column of a new page.
      const QString column = results.cells.value(cellRef(10, b)).value;
      EXPECT_TRUE(column == QLatin1String("Observed") ||
                  (column == QLatin1String("Status") && !results.cells.value(cellRef(9, b)).blank))
          << column.toStdString();
    }
    const QList<int> summaryBreaks = pageBreaks(summary.xml);
    EXPECT_EQ(summaryBreaks, c.summaryBreaks);
    // (b - 1) % 6 == 0 puts each Summary break at the first column of a six-column block: 13 = 1 +
    // 6 × 2.
    for (int b : summaryBreaks) EXPECT_EQ((b - 1) % 6, 0) << b;
  }
  qputenv("LC_ALL", saved);

  const QByteArray book = test::zipMember(path("out.xlsx"), QStringLiteral("xl/workbook.xml"));
  // The print area starts at row 9, because the file names of rows 1 to 8 go into the page header,
  // and ends at row 35, the last sample.
  EXPECT_TRUE(book.contains(
      R"(<definedName name="_xlnm.Print_Area" localSheetId="0">Results!$A$9:$JF$35</definedName>)"))
      << book.toStdString();
  EXPECT_TRUE(book.contains(
      R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">Results!$A:$A,Results!$9:$11</definedName>)"));
  // activeTab counts from 0, so 1 opens the workbook on the Summary.
  EXPECT_TRUE(book.contains(R"(activeTab="1")")) << book.toStdString();
  const StoredSheet results = readStoredSheet(path("out.xlsx"), 1);
  // &L&8 sets the header on the left in 8-point type; only the base names of the files are shown.
  EXPECT_TRUE(results.xml.contains(
      "<oddHeader>&amp;L&amp;8Metric specification: river-metspec.xlsx    Observed: "
      "river-observed.ods    E0: river-e0.xlsx    E1: river-e1.ods    Correlations: "
      "river-correlations.xlsx    Results: river-results.xlsx    Log: river.log</oddHeader>"))
      << results.xml.right(1500).toStdString();
  const StoredSheet summary = readStoredSheet(path("out.xlsx"), 2);
  EXPECT_TRUE(summary.xml.contains(R"(<sheetView tabSelected="1")"))
      << summary.xml.left(600).toStdString();
  // The notes across the first page's columns, rows high enough for their lines.
  EXPECT_TRUE(summary.xml.contains(R"(<mergeCell ref="A29:M29"/>)"))
      << summary.xml.right(1500).toStdString();
  // A custom height of 60 points gives a wrapped note room for its lines.
  EXPECT_TRUE(summary.xml.contains(R"(<row r="32" ht="60" customHeight="1")"))
      << summary.xml.right(4000).toStdString();
}

// Names too long for a page header: the results' and the log's are left
// out, then the folders; a "&" is doubled (a single one starts a header
// code).
TEST_F(ResultsXlsx, FileNamesInThePageHeaderAsTheyFit) {
  QByteArray csv = test::engineResults(2, 1);
  // The first file name becomes one holding "&", padded with blanks that the header drops.
  csv.replace("/data/run, one/workbook0.xlsx", "R&D metrics.xlsx              ");
  test::writeFile(path("VELTRASOM_OUT.csv"), csv);
  ASSERT_TRUE(writeResultsWorkbook(path("VELTRASOM_OUT.csv"), path("out.xlsx"), Office{}).ok());
  QByteArray xml = test::zipMember(path("out.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"));
  // A single "&" would start a header code, so it is written "&&", which the XML then escapes to
  // &amp;&amp;. With these short folders the header keeps five full paths and leaves out the
  // results and the log.
  EXPECT_TRUE(xml.contains(
      "<oddHeader>&amp;L&amp;8Metric specification: R&amp;&amp;D metrics.xlsx    Observed: "
      "/data/run, one/workbook1.xlsx    E0: /data/run, one/workbook2.xlsx    E1: /data/run, "
      "one/workbook3.xlsx    Correlations: /data/run, one/workbook4.xlsx</oddHeader>"))
      << xml.right(1500).toStdString();

  // Longer folders make even five full paths too long, so every folder is dropped, and then all
  // seven base names fit.
  csv.replace("/data/run, one/",
              "/home/assessor/surveys/2024/the river survey of the spring, one/");
  test::writeFile(path("VELTRASOM_OUT.csv"), csv);
  ASSERT_TRUE(writeResultsWorkbook(path("VELTRASOM_OUT.csv"), path("out.xlsx"), Office{}).ok());
  xml = test::zipMember(path("out.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"));
  EXPECT_TRUE(
      xml.contains("<oddHeader>&amp;L&amp;8Metric specification: R&amp;&amp;D metrics.xlsx    "
                   "Observed: workbook1.xlsx    E0: workbook2.xlsx    E1: workbook3.xlsx    "
                   "Correlations: workbook4.xlsx    Results: workbook5.xlsx    Log: "
                   "workbook6.xlsx</oddHeader>"))
      << xml.right(1500).toStdString();
}

// The chart names every sample, and its legend the classes from the
// Results sheet's headings.
TEST_F(ResultsXlsx, ChartNamesEverySampleAndClass) {
  ASSERT_TRUE(writeResultsWorkbook(kExample, path("out.xlsx"), Office{}).ok());
  const QByteArray chart =
      test::zipMember(path("out.xlsx"), QStringLiteral("xl/charts/chart1.xml"));
  // tickLblSkip 1 labels every bar instead of letting the chart skip names; sz="800" is 8-point
  // text, since sizes are in hundredths of a point.
  EXPECT_TRUE(chart.contains(R"(<c:tickLblSkip val="1"/>)")) << chart.toStdString();
  EXPECT_TRUE(chart.contains(R"(<a:defRPr sz="800" )"));
  qsizetype at = 0;
  for (const char* ref : {"C", "D", "E", "F", "G"}) {
    // Each series takes its name from the Results heading row 11, columns C to G, searched in
    // order.
    at = chart.indexOf(QByteArray("<c:tx><c:strRef><c:f>Results!$") + ref + "$11</c:f>", at);
    EXPECT_GE(at, 0) << ref;
  }
}

// The Change sheet of hand-worked pairs: the two observed classes, the
// probabilities, the most probable pair, coloured like the other sheets.
TEST_F(ResultsXlsx, ChangeSheetOfHandWorkedPairs) {
  // Overall percentages (high ... bad): Site 1 good 0 100 0 0 0 (every
  // sample of engineResults); the metric's are 12.5 and -9 (missing).
  // A results file of two samples whose percentages multiply exactly.
  QByteArray results = test::engineResults(2, 1);
  results.replace("  0.0,  100.0,   0.0,   0.0,   0.0,", "  0.0, 100.0,   0.0,   0.0,   0.0,");
  // lines[11] and lines[12] are the first and second samples, Results rows 12 and 13.
  QList<QByteArray> lines = results.split('\n');
  // Rebuilds a sample line: its identifier up to the first comma, then the new status and five
  // overall percentages, then everything from the first empty field (",,") on, which keeps the
  // metric columns.
  auto overall = [](QByteArray line, const char* label, const char* percentages) {
    const int comma = line.indexOf(',');
    const int rest = line.indexOf(",,", comma);
    return line.left(comma + 1) + label + "," + percentages + line.mid(rest + 1);
  };
  // Site 1 becomes high with 50 % high and 50 % good; Site 2 becomes mod* with 20 % good and 80 %
  // moderate.
  lines[11] = overall(lines[11], "high ", "  50.0,  50.0,   0.0,   0.0,   0.0");
  lines[12] = overall(lines[12], "mod* ", "   0.0,  20.0,  80.0,   0.0,   0.0");
  test::writeFile(path("VELTRASOM_OUT.csv"), lines.join('\n'));
  ResultsTable table;
  ASSERT_TRUE(readResultsTable(path("VELTRASOM_OUT.csv"), &table, nullptr));
  QList<SamplePair> pairs(2);
  pairs[0].earlierSample = 0;
  pairs[0].laterSample = 1;
  pairs[0].label = QStringLiteral("2019 to 2024");
  // The second pair runs the other way and has no label.
  pairs[1].earlierSample = 1;
  pairs[1].laterSample = 0;
  QString error;
  ASSERT_TRUE(writeXlsx(table, path("out.xlsx"), &error, &pairs)) << error.toStdString();
  const QByteArray book = test::zipMember(path("out.xlsx"), QStringLiteral("xl/workbook.xml"));
  EXPECT_TRUE(book.indexOf(R"(name="Chart")") < book.indexOf(R"(name="Change")"))
      << book.toStdString();
  const StoredSheet sheet = readStoredSheet(path("out.xlsx"), 4);
  const Styles styles = readStyles(path("out.xlsx"));
  // The figures treat the two samples as independent. P(later worse) = 0.5 × (0.2 + 0.8) + 0.5 ×
  // 0.8 = 0.9, so 90; the same class, 0.5 × 0.2 = 0.1, so 10; later better, 0. The most probable
  // pair is high then moderate at 0.5 × 0.8 = 0.4; good then moderate ties at 0.4 and the expected
  // cell takes high. Reversed, the 90 and the 0 swap.
  struct Expect {
    const char* ref;
    const char* value;  // "" for an empty cell
    const char* fill;
  } expected[] = {
      {"A1", "Earlier sample", ""},
      {"H1", "P(later worse) %", ""},
      {"M1", "P(most probable pair) %", ""},
      // Site 1 (high: 50 50 0 0 0) to Site 2 (mod*: 0 20 80 0 0).
      {"A2", "Site 1", ""},
      {"B2", "Site 2", ""},
      {"C2", "2019 to 2024", ""},
      {"D2", "overall", ""},
      {"E2", "Overall", ""},
      {"F2", "high", kHigh},
      {"G2", "mod*", kModerate},
      {"H2", "90", ""},
      {"I2", "10", ""},
      {"J2", "0", ""},
      {"K2", "high", kHigh},
      {"L2", "moderate", kModerate},
      {"M2", "40", ""},
      // The metric: Site 1's percentages are missing.
      {"D3", "metric", ""},
      {"E3", "Metric 1", ""},
      {"H3", "", kMissing},
      {"K3", "", kMissing},
      // The other way round.
      {"A4", "Site 2", ""},
      {"H4", "0", ""},
      {"I4", "10", ""},
      {"J4", "90", ""},
      {"K4", "moderate", kModerate},
      {"L4", "high", kHigh},
      {"A7", "Notes", ""},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.ref);
    ASSERT_TRUE(sheet.cells.contains(QString::fromLatin1(e.ref)));
    const StoredCell& c = sheet.cells[QString::fromLatin1(e.ref)];
    // An empty expected value must be a blank cell, not a cell holding an empty string.
    EXPECT_EQ(c.blank, *e.value == 0);
    if (!c.blank) {
      EXPECT_EQ(c.value, QString::fromLatin1(e.value));
    }
    EXPECT_EQ(styles.fillOf.value(c.style), QString::fromLatin1(e.fill));
  }
  // The notes come after the two pairs' rows (an overall and a metric row each, rows 2 to 5) and
  // an empty row 6.
  EXPECT_TRUE(sheet.cells.value(QStringLiteral("A8"))
                  .value.startsWith(QStringLiteral(
                      "The engine draws each sample's sampling errors independently")));
}

// The facts of a run as a test gives them: a fixed time, five workbooks.
RunFacts fixedFacts() {
  RunFacts run;
  // A fixed offset of 3600 s, so the run time's text reads +01:00 whatever the machine's zone.
  run.ended = QDateTime(QDate(2026, 12, 13), QTime(16, 50, 7), QTimeZone(3600));
  run.version = QStringLiteral("1.1.0");
  run.seed = 4711;
  run.seedAsked = 4711;
  run.simulations = 10000;
  run.samplesInRows = false;
  run.engine = QStringLiteral("/opt/veltrasom/bin/mondrake");
  run.pieces = 2;
  run.jobs = 2;
  run.workingDirectory = QStringLiteral("/data/river");
  run.logFile = QStringLiteral("/data/river/river.log");
  // Role, path and a short pattern per input workbook; the pattern repeated 32 times makes the
  // digest text.
  const char* const names[][3] = {
      {"metric specification workbook", "/data/river/river-metspec.xlsx", "aa"},
      {"observed metric values workbook", "/data/river/river-observed.ods", "bb"},
      {"E0 (EZERO) workbook", "/data/river/river-e0.xlsx", "cc"},
      {"E1 (EONE) workbook", "/data/shared/river-e1.ods", ""},
      {"sampling correlation workbook", "/data/river/river-correlations.xlsx", "ee"}};
  // The E1 entry's empty pattern stays empty when repeated, so its digest cell is left empty.
  for (const auto& n : names)
    run.inputs << InputFile{QString::fromLatin1(n[0]), QString::fromLatin1(n[1]),
                            QString::fromLatin1(n[2]).repeated(32)};
  return run;
}

// The sheets' names in the workbook's order.
QStringList sheetNames(const QString& workbook) {
  // Each <sheet> element's name, in the order workbook.xml lists them, which is the tab order.
  QStringList names;
  QXmlStreamReader xml(test::zipMember(workbook, QStringLiteral("xl/workbook.xml")));
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("sheet"))
      names << xml.attributes().value(QLatin1String("name")).toString();
  }
  return names;
}

// The Overview and Run sheets follow the detail sheets, which stay as
// they were; without the run's facts there are none.
TEST_F(ResultsXlsx, OverviewAndRunFollowTheDetailSheets) {
  ResultsTable table;
  ASSERT_TRUE(readResultsTable(kExample, &table, nullptr));
  QList<SamplePair> pairs(1);
  pairs[0].earlierSample = 0;
  pairs[0].laterSample = 3;
  const RunFacts run = fixedFacts();
  struct Case {
    const char* name;
    const QList<SamplePair>* pairs;
    const RunFacts* run;
    const char* sheets;
  } cases[] = {
      {"facts", nullptr, &run, "Results Summary Chart Overview Run"},
      {"facts and pairs", &pairs, &run, "Results Summary Chart Change Overview Run"},
      {"no facts", nullptr, nullptr, "Results Summary Chart"},
      {"pairs, no facts", &pairs, nullptr, "Results Summary Chart Change"},
  };
  // Each detail sheet's text, its cells' styles given by their fill and
  // number format (the workbook numbers its styles in the order it first
  // writes them).
  QStringList firstDetails;
  // The same table is written four times, with and without pairs and facts; the sheet names must
  // come out in the order the case gives.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    ASSERT_TRUE(writeXlsx(table, path("out.xlsx"), &error, c.pairs, 10000, c.run))
        << error.toStdString();
    EXPECT_EQ(sheetNames(path("out.xlsx")).join(QLatin1Char(' ')), QString::fromLatin1(c.sheets));
    // The workbook opens on the Summary still.
    EXPECT_TRUE(test::zipMember(path("out.xlsx"), QStringLiteral("xl/workbook.xml"))
                    .contains(R"(activeTab="1")"));
    const Styles styles = readStyles(path("out.xlsx"));
    QStringList details;
    // Only sheets 1 to 3 are compared, since sheet 4 is Change, Overview or absent depending on
    // the case.
    for (int n = 1; n <= 3; ++n) {
      const StoredSheet sheet = readStoredSheet(path("out.xlsx"), n);
      // The s attributes are removed because style numbers follow the order in which styles are
      // first written, which extra sheets may change; each cell's resolved fill and format is
      // compared instead.
      details << QString::fromUtf8(sheet.xml).remove(
          QRegularExpression(QStringLiteral(R"( s="\d+")")));
      for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it)
        details << it.key() + QLatin1Char(' ') + styles.fillOf.value(it->style) + QLatin1Char(' ') +
                       styles.formatOf.value(it->style);
    }
    // The first case sets the reference that every later case must match exactly.
    if (firstDetails.isEmpty()) firstDetails = details;
    EXPECT_EQ(details, firstDetails);
  }
}

// One fact a row under Name and Value, numbers as numbers, a fact not known
// an empty cell; the input workbooks under Role, File and SHA-256.
TEST_F(ResultsXlsx, RunSheetOneFactARow) {
  ResultsTable table;
  ASSERT_TRUE(readResultsTable(kExample, &table, nullptr));
  RunFacts known = fixedFacts();
  // Only the version is set; the expectations treat everything else of this RunFacts as not known.
  RunFacts unknown;
  unknown.version = QStringLiteral("1.1.0");
  // Facts fill rows 2 to 13, row 14 stays empty, row 15 heads the inputs and rows 16 to 20 hold
  // the five workbooks. "=" under `unknown` means the same as known; the sample count, 24, comes
  // from the table, so it appears either way.
  struct Expect {
    const char* ref;
    const char* known;    // "" for an empty cell
    const char* unknown;  // "" for an empty cell; "=" as known
    bool number;
  } expected[] = {
      {"A1", "Name", "=", false},
      {"B1", "Value", "=", false},
      {"A2", "Run ended", "=", false},
      {"B2", "2026-12-13 16:50:07 +01:00", "", false},
      {"A3", "Program version", "=", false},
      {"B3", "1.1.0", "=", false},
      {"A4", "Seed", "=", false},
      {"B4", "4711", "", true},
      {"A5", "Seed in the metric specification", "=", false},
      {"B5", "4711", "", true},
      {"A6", "Simulations per sample", "=", false},
      {"B6", "10000", "", true},
      {"A7", "Samples", "=", false},
      {"B7", "24", "=", true},
      {"A8", "Samples in rows", "=", false},
      {"B8", "no", "", false},
      {"A9", "Engine", "=", false},
      {"B9", "/opt/veltrasom/bin/mondrake", "", false},
      {"A10", "Pieces", "=", false},
      {"B10", "2", "", true},
      {"A11", "Jobs", "=", false},
      {"B11", "2", "", true},
      {"A12", "Working directory", "=", false},
      {"B12", "/data/river", "", false},
      {"A13", "Log file", "=", false},
      {"B13", "/data/river/river.log", "", false},
      {"A14", "", "", false},
      {"A15", "Role", "=", false},
      {"B15", "File", "=", false},
      {"C15", "SHA-256", "=", false},
      {"A16", "metric specification workbook", "", false},
      {"B16", "/data/river/river-metspec.xlsx", "", false},
      {"C16", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "", false},
      {"A19", "E1 (EONE) workbook", "", false},
      {"B19", "/data/shared/river-e1.ods", "", false},
      {"C19", "", "", false},
      {"A20", "sampling correlation workbook", "", false},
      {"C20", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee", "", false},
      {"A21", "", "", false},
  };
  for (const RunFacts* run : {&known, &unknown}) {
    SCOPED_TRACE(run == &known ? "known" : "not known");
    QString error;
    ASSERT_TRUE(writeXlsx(table, path("out.xlsx"), &error, nullptr, 0, run)) << error.toStdString();
    const StoredSheet sheet = readStoredSheet(path("out.xlsx"), 5);
    for (const Expect& e : expected) {
      SCOPED_TRACE(e.ref);
      // The value expected for this run: the known one, or the known one again where `unknown`
      // says "=".
      const char* value = run == &known || *e.unknown == '=' ? e.known : e.unknown;
      const StoredCell c = sheet.cells.value(QString::fromLatin1(e.ref));
      // An empty expected value must be a blank cell, not an empty string.
      EXPECT_EQ(c.blank, *value == 0);
      EXPECT_EQ(c.value, QString::fromLatin1(value));
      // The kind is checked only where a value is expected.
      if (*value) {
        EXPECT_EQ(c.number, e.number);
      }
    }
    EXPECT_TRUE(sheet.xml.contains(R"(orientation="landscape")"));
    // The Run sheet is fitted to the page like the other narrow sheets.
    EXPECT_TRUE(sheet.xml.contains(R"(<pageSetUpPr fitToPage="1"/>)"));
  }
}

// The overall level of each sample with the figures of the Summary, the
// run's lines above, on one upright page on the paper of the locale.
TEST_F(ResultsXlsx, OverviewOfTheOverallLevelOnOnePage) {
  // LC_ALL is saved and restored, since the paper size follows it.
  const QByteArray saved = qgetenv("LC_ALL");
  ResultsTable table;
  ASSERT_TRUE(readResultsTable(kExample, &table, nullptr));
  const RunFacts run = fixedFacts();
  for (const auto& [locale, paper] :
       {std::pair("de_DE.UTF-8", "9"), std::pair("en_US.UTF-8", "1")}) {
    SCOPED_TRACE(locale);
    qputenv("LC_ALL", locale);
    QString error;
    ASSERT_TRUE(writeXlsx(table, path("out.xlsx"), &error, nullptr, 10000, &run))
        << error.toStdString();
    // Without pairs the Overview is sheet 4 and the Run sheet 5.
    const StoredSheet sheet = readStoredSheet(path("out.xlsx"), 4);
    EXPECT_TRUE(sheet.xml.contains(QByteArray(R"(<pageSetup paperSize=")") + paper +
                                   R"(" orientation="portrait"/>)"))
        << sheet.xml.right(600).toStdString();
  }
  qputenv("LC_ALL", saved);
  const StoredSheet sheet = readStoredSheet(path("out.xlsx"), 4);
  const Styles styles = readStyles(path("out.xlsx"));
  // Rows: the title, the run line, the inputs line, an empty row, headings in row 5 and samples
  // from row 6; the 24 samples end at row 29, so row 30 is empty.
  struct Expect {
    const char* ref;
    const char* value;
    const char* fill;
  } expected[] = {
      {"A1", "Overall status of each sample", ""},
      {"A2",
       "Run ended 2026-12-13 16:50:07 +01:00; seed 4711; 10000 simulations per sample; veltrasom "
       "1.1.0",
       ""},
      {"A3",
       "Input workbooks: river-metspec.xlsx, river-observed.ods, river-e0.xlsx, river-e1.ods, "
       "river-correlations.xlsx (their folders and SHA-256 in the Run sheet)",
       ""},
      {"A4", "", ""},
      {"A5", "Site/Waterbody Identifier", ""},
      {"B5", "Observed class", ""},
      {"C5", "Most probable class", ""},
      {"D5", "P(good or better) %", ""},
      {"E5", "Risk of misclassification %", ""},
      {"F5", "", ""},
      // The figures of the Summary's overall block (B-G, from row 3).
      {"A6", "Tarrow Headwaters", ""},
      {"B6", "high", kHigh},
      {"C6", "high", kHigh},
      {"D6", "99.9", ""},
      {"E6", "14.6", ""},
      {"A29", "Oakbourne Mill", ""},
      {"B29", "good*", kGood},
      {"C29", "moderate", kModerate},
      {"D29", "33.1", ""},
      {"E29", "66.9", ""},
      {"A30", "", ""},
  };
  const StoredSheet summary = readStoredSheet(path("out.xlsx"), 2);
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.ref);
    const StoredCell c = sheet.cells.value(QString::fromLatin1(e.ref));
    EXPECT_EQ(c.blank, *e.value == 0);
    if (c.number) {
      EXPECT_NEAR(c.value.toDouble(), QString::fromLatin1(e.value).toDouble(), 1e-9);
    } else {
      EXPECT_EQ(c.value, QString::fromLatin1(e.value));
    }
    EXPECT_EQ(styles.fillOf.value(c.style), QString::fromLatin1(e.fill));
  }
  // Every sample's row as the Summary's.
  for (int s = 0; s < 24; ++s) {
    SCOPED_TRACE(s);
    for (const auto& [overview, summaryColumn] :
         {std::pair(0, 0), std::pair(1, 1), std::pair(2, 2), std::pair(3, 3), std::pair(4, 6)}) {
      const StoredCell o = sheet.cells.value(cellRef(5 + s, overview));
      const StoredCell m = summary.cells.value(cellRef(2 + s, summaryColumn));
      EXPECT_EQ(o.value, m.value);
      EXPECT_EQ(styles.fillOf.value(o.style), styles.fillOf.value(m.style));
    }
  }
  EXPECT_EQ(styles.formatOf.value(sheet.cells.value(QStringLiteral("D6")).style),
            QStringLiteral("0.0"));
  // The notes after an empty row, across the table.
  EXPECT_TRUE(sheet.cells.value(QStringLiteral("A31"))
                  .value.startsWith(QStringLiteral(
                      "The overall status of each sample, as in the Summary sheet")));
  // The run line and the notes are merged across the table's five columns.
  EXPECT_TRUE(sheet.xml.contains(R"(<mergeCell ref="A2:E2"/>)"));
  EXPECT_TRUE(sheet.xml.contains(R"(<mergeCell ref="A31:E31"/>)"));
  // One page: fitted one page wide and one high, no rows repeated.
  EXPECT_TRUE(sheet.xml.contains(R"(<pageSetUpPr fitToPage="1"/>)"));
  // With fitToPage set and neither count written, the defaults of one page wide and one high
  // apply.
  EXPECT_FALSE(sheet.xml.contains("fitToHeight")) << sheet.xml.right(600).toStdString();
  EXPECT_FALSE(sheet.xml.contains("fitToWidth"));
  EXPECT_TRUE(sheet.xml.contains(
      "<oddFooter>&amp;L&amp;F&amp;C&amp;A&amp;RPage &amp;P of &amp;N</oddFooter>"));
  // A one-page Overview repeats no rows, so no print range of it is named.
  EXPECT_FALSE(
      test::zipMember(path("out.xlsx"), QStringLiteral("xl/workbook.xml")).contains("Overview!$"));
}

// The run's lines as the facts say them; more samples than a page holds
// in type of 9 points or more print upright, one page wide, the headings
// on every page.
TEST_F(ResultsXlsx, OverviewLinesAndPages) {
  RunFacts clock = fixedFacts();
  // A seed that was not asked for (-1) came from the clock, which the run line marks "(clock)"
  // beside the seed used.
  clock.seedAsked = -1;
  clock.seed = 1050;
  RunFacts unknown;
  unknown.version = QStringLiteral("1.1.0");
  struct Case {
    const char* name;
    int samples;
    const RunFacts* run;
    const char* runLine;
    const char* inputsLine;
    bool onePage;
    const char* orientation = "portrait";
    // Replaces "Site " in every name, so that long names make the table too wide for upright type
    // of 9 points.
    const char* site = "Site ";  // the samples' names before their numbers
  } cases[] = {
      {"the clock's seed", 40, &clock,
       "Run ended 2026-12-13 16:50:07 +01:00; seed 1050 (clock); 10000 simulations per sample; "
       "veltrasom 1.1.0",
       "Input workbooks: river-metspec.xlsx, river-observed.ods, river-e0.xlsx, river-e1.ods, "
       "river-correlations.xlsx (their folders and SHA-256 in the Run sheet)",
       true},
      {"nothing known", 3, &unknown,
       "Run end not known; seed not known; simulations not known; veltrasom 1.1.0",
       "Input workbooks: not known (their folders and SHA-256 in the Run sheet)", true},
      {"too many samples for one page", 80, &unknown,
       "Run end not known; seed not known; simulations not known; veltrasom 1.1.0",
       "Input workbooks: not known (their folders and SHA-256 in the Run sheet)", false},
      // Too wide for an upright page in type of 9 points: across.
      {"long names", 10, &unknown,
       "Run end not known; seed not known; simulations not known; veltrasom 1.1.0",
       "Input workbooks: not known (their folders and SHA-256 in the Run sheet)", true, "landscape",
       "Upper reach below the weir at the old mill site "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFile(path("VELTRASOM_OUT.csv"),
                    test::engineResults(c.samples, 1).replace("Site ", c.site));
    ResultsTable table;
    ASSERT_TRUE(readResultsTable(path("VELTRASOM_OUT.csv"), &table, nullptr));
    QString error;
    ASSERT_TRUE(writeXlsx(table, path("out.xlsx"), &error, nullptr, 0, c.run))
        << error.toStdString();
    const StoredSheet sheet = readStoredSheet(path("out.xlsx"), 4);
    EXPECT_EQ(sheet.cells.value(QStringLiteral("A2")).value, QString::fromLatin1(c.runLine));
    EXPECT_EQ(sheet.cells.value(QStringLiteral("A3")).value, QString::fromLatin1(c.inputsLine));
    // The last sample's row is 5 + samples, counted from 1, so row 45 for 40 samples; its name
    // ends in the sample count.
    EXPECT_EQ(sheet.cells.value(cellRef(4 + c.samples, 0)).value.toStdString(),
              c.site + std::to_string(c.samples));
    EXPECT_TRUE(sheet.xml.contains(QByteArray("orientation=\"") + c.orientation + "\""));
    EXPECT_TRUE(sheet.xml.contains(R"(<pageSetUpPr fitToPage="1"/>)"));
    // fitToHeight 0 lets a long Overview run down over pages while staying one page wide; it
    // appears only when the samples do not fit one page.
    EXPECT_EQ(sheet.xml.contains(R"(fitToHeight="0")"), !c.onePage)
        << sheet.xml.right(600).toStdString();
    // localSheetId 3 is the Overview as fourth sheet; row 5, its headings, repeats on every page
    // only when there is more than one page.
    EXPECT_EQ(
        test::zipMember(path("out.xlsx"), QStringLiteral("xl/workbook.xml"))
            .contains(
                R"(<definedName name="_xlnm.Print_Titles" localSheetId="3">Overview!$5:$5</definedName>)"),
        !c.onePage);
  }
}

// A results file without samples: the Overview says so under its lines.
TEST_F(ResultsXlsx, OverviewOfNoSamples) {
  // A single file-name line and no sample rows.
  test::writeFile(path("VELTRASOM_OUT.csv"), "Metric Specification file : ,m.xlsx\n");
  ResultsTable table;
  ASSERT_TRUE(readResultsTable(path("VELTRASOM_OUT.csv"), &table, nullptr));
  const RunFacts run = fixedFacts();
  QString error;
  ASSERT_TRUE(writeXlsx(table, path("out.xlsx"), &error, nullptr, 0, &run)) << error.toStdString();
  const StoredSheet sheet = readStoredSheet(path("out.xlsx"), 4);
  EXPECT_EQ(sheet.cells.value(QStringLiteral("A5")).value,
            QStringLiteral("Site/Waterbody Identifier"));
  EXPECT_EQ(sheet.cells.value(QStringLiteral("A6")).value,
            QStringLiteral("The results hold no samples."));
  // The Run sheet's sample count reads 0.
  EXPECT_EQ(readStoredSheet(path("out.xlsx"), 5).cells.value(QStringLiteral("B7")).value,
            QStringLiteral("0"));
}

// Through writeResultsWorkbook without facts: the log's and those of the
// control file beside the results.
TEST_F(ResultsXlsx, RunSheetFromTheLogAndTheControlFile) {
  const QDir dir(tmp.path());
  // The results and the log are copied beside each other so that the log's facts are found next to
  // the results.
  test::writeFile(path("VELTRASOM_OUT.csv"), test::readFile(kExample));
  test::writeFile(path("river.log"),
                  test::readFile(QFileInfo(kExample).dir().filePath(QStringLiteral("river.log"))));
  // The control file: the folder "." and then seven file names in the roles the Run sheet lists;
  // of the inputs, only the metric specification is created.
  test::writeFile(path("VELTRASOM.INP"),
                  ".\nriver-metspec.xlsx\nriver-observed.ods\nriver-e0.xlsx\nriver-e1.ods\n"
                  "river-correlations.xlsx\nriver-results.xlsx\nriver.log\n");
  // The three bytes "abc" give the digest checked in C16.
  test::writeFile(path("river-metspec.xlsx"), "abc");
  ASSERT_TRUE(writeResultsWorkbook(path("VELTRASOM_OUT.csv"), path("out.xlsx"), Office{}).ok());
  const StoredSheet sheet = readStoredSheet(path("out.xlsx"), 5);
  auto value = [&](const char* ref) { return sheet.cells.value(QString::fromLatin1(ref)).value; };
  EXPECT_EQ(value("B3"), QStringLiteral(VELTRASOM_VERSION));
  EXPECT_EQ(value("B4"), QStringLiteral("4711"));
  EXPECT_EQ(value("B6"), QStringLiteral("10000"));
  EXPECT_EQ(value("B7"), QStringLiteral("24"));
  EXPECT_EQ(value("B8"), QString());  // not in the control file
  // The folder "." is resolved against the results' folder and cleaned before it is shown.
  EXPECT_EQ(value("B12"), QDir::toNativeSeparators(QDir::cleanPath(tmp.path())));
  EXPECT_EQ(value("B13"), QDir::toNativeSeparators(path("river.log")));
  EXPECT_EQ(value("B16"), QDir::toNativeSeparators(path("river-metspec.xlsx")));
  EXPECT_EQ(value("C16"),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_EQ(value("B17"), QDir::toNativeSeparators(path("river-observed.ods")));
  // The observed workbook does not exist, so its digest cell is empty.
  EXPECT_EQ(value("C17"), QString());  // not there
}

}  // namespace
}  // namespace veltrasom
