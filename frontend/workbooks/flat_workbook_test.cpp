/*
 * Tests for readFlatWorkbook and sheetCsv, built on hand-written flat OpenDocument XML rather than
 * files on disk. `flat` wraps table elements in a document that declares every namespace the
 * reader matches and two sheet styles, and `read` parses it and fails the test on an XML error.
 * The cases cover which sheet is read, chart-only and empty sheets, how each cell type becomes a
 * value, dates and durations under different null dates, repeated and empty rows and cells, broken
 * XML, and the quoting and padding of the CSV.
 */
#include "frontend/workbooks/flat_workbook.h"

#include <gtest/gtest.h>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// A flat OpenDocument spreadsheet around `tables`, with the sheet style
// "hid" that hides a sheet.
QByteArray flat(const QByteArray& tables) {
  // The reader matches elements by namespace URI, not by prefix, so these URIs must stay equal to
  // the constants in flat_workbook.cpp; "shown" has table:display="true" and so, unlike "hid",
  // never enters the set of hiding styles.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
         "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
         "<office:automatic-styles>"
         "<style:style style:name=\"hid\" style:family=\"table\"><style:table-properties "
         "table:display=\"false\"/></style:style>"
         "<style:style style:name=\"shown\" style:family=\"table\"><style:table-properties "
         "table:display=\"true\"/></style:style>"
         "</office:automatic-styles><office:body><office:spreadsheet>" +
         tables + "</office:spreadsheet></office:body></office:document>";
}

// EXPECT rather than ASSERT: the workbook comes back even when parsing fails, so the caller's
// checks still run and report what was read.
FlatWorkbook read(const QByteArray& xml) {
  FlatWorkbook wb;
  QString error;
  EXPECT_TRUE(readFlatWorkbook(xml, &wb, &error)) << error.toStdString();
  return wb;
}

// "Old" is hidden by its style, "2024" is the first visible sheet and is read (index 1), and
// "Notes" is visible too but is skipped because a sheet has already been read; every name is
// listed regardless.
TEST(FlatWorkbook, TheFirstVisibleSheetIsRead) {
  const FlatWorkbook wb = read(flat(
      "<table:table table:name=\"Old\" table:style-name=\"hid\"><table:table-row><table:table-cell "
      "office:value-type=\"string\"><text:p>hidden</text:p></table:table-cell></table:table-row></"
      "table:table>"
      "<table:table table:name=\"2024\" "
      "table:style-name=\"shown\"><table:table-row><table:table-cell "
      "office:value-type=\"string\"><text:p>seen</text:p></table:table-cell></table:table-row></"
      "table:table>"
      "<table:table table:name=\"Notes\"><table:table-row><table:table-cell "
      "office:value-type=\"string\">"
      "<text:p>later</text:p></table:table-cell></table:table-row></table:table>"));
  EXPECT_EQ(wb.sheets, QStringList({"Old", "2024", "Notes"}));
  EXPECT_EQ(wb.read, 1);
  EXPECT_EQ(wb.rows, QList<QStringList>{{"seen"}});
}

TEST(FlatWorkbook, NoVisibleSheetAndDrawingsOnly) {
  // With every sheet hidden nothing is read, so `read` keeps its -1.
  const FlatWorkbook hidden =
      read(flat("<table:table table:name=\"A\" table:style-name=\"hid\"/>"));
  EXPECT_EQ(hidden.read, -1);
  // The cell holding only a draw:frame yields empty text but sets the drawings flag; its row is
  // empty, and the 1048575 repeated empty rows are only counted as pending and never added, so no
  // row survives and the sheet counts as drawings only.
  const FlatWorkbook chart = read(flat(
      "<table:table table:name=\"Chart\"><table:table-row><table:table-cell/><table:table-cell>"
      "<draw:frame><draw:object/></draw:frame></table:table-cell></table:table-row>"
      "<table:table-row "
      "table:number-rows-repeated=\"1048575\"><table:table-cell/></table:table-row></"
      "table:table>"));
  EXPECT_EQ(chart.read, 0);
  EXPECT_TRUE(chart.rows.isEmpty());
  EXPECT_TRUE(chart.drawingsOnly);
  // A sheet filled to its full size with empty cells also gives no rows, but without a drawing it
  // is not drawings only: this is what tells an empty sheet from a chart sheet.
  const FlatWorkbook empty =
      read(flat("<table:table table:name=\"Empty\"><table:table-row "
                "table:number-rows-repeated=\"1048576\"><table:table-cell "
                "table:number-columns-repeated=\"16384\"/></table:table-row></table:table>"));
  EXPECT_TRUE(empty.rows.isEmpty());
  EXPECT_FALSE(empty.drawingsOnly);
}

// Each cell as the engine must get it, whatever its display.
TEST(FlatWorkbook, CellsGiveTheValueTheyHold) {
  // `cell` completes the table:table-cell start tag and gives its content. Numbers give
  // office:value, not the display ("1E+300" stays as written); "2024-01-15T12:00:00" is 45306 days
  // after 1899-12-30 plus half a day; "1900-01-01" is 2 days after it; PT18H is 64800 / 86400 =
  // 0.75. Text keeps leading zeros, text:c="2" adds two spaces after "A ", spans give their text,
  // paragraphs join with a line feed, and an annotation is dropped. A calcext error gives its
  // display whatever office:value-type says.
  struct Case {
    const char* cell;
    const char* value;
  } cases[] = {
      {"office:value-type=\"float\" office:value=\"1.23456789\"><text:p>1.23</text:p>",
       "1.23456789"},
      {"office:value-type=\"percentage\" office:value=\"0.1234567890123\"><text:p>12%</text:p>",
       "0.1234567890123"},
      {"office:value-type=\"currency\" office:value=\"-2.5\"><text:p>-£2.50</text:p>", "-2.5"},
      {"office:value-type=\"date\" "
       "office:date-value=\"2024-01-15T12:00:00\"><text:p>15/01/24</text:p>",
       "45306.5"},
      {"office:value-type=\"date\" office:date-value=\"1900-01-01\"><text:p>1900</text:p>", "2"},
      {"office:value-type=\"time\" office:time-value=\"PT18H00M00S\"><text:p>18:00</text:p>",
       "0.75"},
      {"office:value-type=\"float\" office:value=\"1E+300\"><text:p>1E+300</text:p>", "1E+300"},
      {"office:value-type=\"string\"><text:p>0012</text:p>", "0012"},
      {"office:value-type=\"string\"><text:p>1E5</text:p>", "1E5"},
      {"office:value-type=\"string\"><text:p>A <text:s "
       "text:c=\"2\"/>b<text:span>c</text:span></text:p>",
       "A   bc"},
      {"office:value-type=\"string\"><text:p>x</text:p><text:p>y</text:p>", "x\ny"},
      {"office:value-type=\"string\"><office:annotation><text:p>a "
       "comment</text:p></office:annotation>"
       "<text:p>Taxa</text:p>",
       "Taxa"},
      {"office:value-type=\"float\" office:value=\"0\" "
       "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p>",
       "#DIV/0!"},
      {"table:formula=\"of:=NA()\" office:value-type=\"string\" office:string-value=\"\" "
       "calcext:value-type=\"error\"><text:p>#N/A</text:p>",
       "#N/A"},
  };
  // Each case becomes a one-sheet, one-row, one-cell workbook.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    const FlatWorkbook wb =
        read(flat(QByteArray("<table:table table:name=\"S\"><table:table-row><table:table-cell ") +
                  c.cell + "</table:table-cell></table:table-row></table:table>"));
    ASSERT_EQ(wb.rows.size(), 1);
    EXPECT_EQ(wb.rows[0], QStringList{QString::fromUtf8(c.value)});
  }
}

// A date or time cell gives the day number the workbook holds, the number
// the user typed, counted from the workbook's own null date (1904 in a
// workbook of the 1904 date system), to every place the text keeps: seven
// places of a second on day 0, fewer as the day number grows; a duration
// to the nanosecond.
TEST(FlatWorkbook, DatesAndTimesGiveTheTypedNumberInTheWorkbooksDateSystem) {
  // A null nullDate leaves out calculation-settings, so the default 1899-12-30 applies. From
  // 1899-12-30, 1900-01-05T18:00 is 6 days + 0.75 = 6.75, and 1904-01-07T18:00 gives the same from
  // 1904-01-01; 1903-12-30T12:00 is -2 + 0.5 = -1.5. For "…T12:00:00.3" on day 0, places = 7, so
  // the half width is 0.5e-7 / 86400 ≈ 5.8e-13 and 0.500003472222 is the shortest within it. For
  // "2024-01-15T12:00:00,5" the five-digit day leaves places = 2 (comma accepted). A duration
  // keeps at least 9 places, PT0.5S giving 0.00000578703704, and "-PT00H00M00S" gives "0", not
  // "-0".
  struct Case {
    const char* nullDate;  // null: the workbook names none
    const char* type;
    const char* value;
    const char* number;
  } cases[] = {
      {nullptr, "date", "1900-01-05T18:00:00", "6.75"},
      {"1899-12-30", "date", "1900-01-05T18:00:00", "6.75"},
      {"1904-01-01", "date", "1904-01-07T18:00:00", "6.75"},
      {"1904-01-01", "date", "1904-01-01", "0"},
      {"1904-01-01", "date", "2028-01-16T12:00:00", "45306.5"},
      {"1904-01-01", "date", "1903-12-30T12:00:00", "-1.5"},
      {nullptr, "date", "1899-12-28T12:00:00", "-1.5"},
      {"1900-01-01", "date", "1900-01-07T18:00:00", "6.75"},
      // Fractions of a second.
      {nullptr, "date", "1899-12-30T02:57:46.6665696", "0.123456789"},
      {"1904-01-01", "date", "1904-01-01T02:57:46.6665696", "0.123456789"},
      {nullptr, "date", "1899-12-30T21:36:00.0000864", "0.900000001"},
      {nullptr, "date", "1899-12-30T12:00:00.3", "0.500003472222"},
      {nullptr, "date", "1900-01-11T23:42:13.33333", "12.987654321"},
      {nullptr, "date", "2024-01-15T23:42:13.33", "45306.9876543"},
      {nullptr, "date", "2024-01-15T12:00:00,5", "45306.5000058"},
      // Durations.
      {nullptr, "time", "PT18H00M00S", "0.75"},
      {"1904-01-01", "time", "PT18H00M00S", "0.75"},
      {nullptr, "time", "-PT07H12M00S", "-0.3"},
      {nullptr, "time", "PT29H37M46.665706666S", "1.23456789012345"},
      {nullptr, "time", "PT1087367H42M13.333333768S", "45306.987654321"},
      {nullptr, "time", "P1DT12H", "1.5"},
      {nullptr, "time", "PT00H00M00S", "0"},
      {nullptr, "time", "-PT00H00M00S", "0"},
      {nullptr, "time", "PT0.5S", "0.00000578703704"},
      // What is no date or duration stays as it was written.
      {nullptr, "date", "15/01/2024", "15/01/2024"},
      {nullptr, "time", "18:00", "18:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nullDate ? c.nullDate : "no null date") + " " + c.value);
    // The null-date element sits in the settings before the table, which is where the reader must
    // meet it before the sheet's cells are read.
    const QByteArray settings = c.nullDate ? QByteArray(
                                                 "<table:calculation-settings><table:null-date "
                                                 "table:date-value=\"") +
                                                 c.nullDate + "\"/></table:calculation-settings>"
                                           : QByteArray();
    const FlatWorkbook wb =
        read(flat(settings +
                  "<table:table table:name=\"S\"><table:table-row><table:table-cell "
                  "office:value-type=\"" +
                  c.type + "\" office:" + c.type + "-value=\"" + c.value +
                  "\"><text:p>shown</text:p></table:table-cell></table:table-row></table:table>"));
    ASSERT_EQ(wb.rows.size(), 1);
    EXPECT_EQ(wb.rows[0], QStringList{QString::fromUtf8(c.number)});
  }
}

// Rows inside table:header-rows are read, not skipped. Row 1: "Metric", two empty cells kept
// because "4" follows, and 16380 trailing empty cells dropped. The two repeated empty rows come
// out as two empty rows because a value row follows; that row, repeated twice, holds "7" twice
// plus an empty covered cell that is dropped; the 1048570 trailing empty rows are dropped.
TEST(FlatWorkbook, RepeatsAndGapsKeepTheirPlaces) {
  const FlatWorkbook wb = read(flat(
      "<table:table table:name=\"S\"><table:table-header-rows><table:table-row><table:table-cell "
      "office:value-type=\"string\"><text:p>Metric</text:p></table:table-cell><table:table-cell "
      "table:number-columns-repeated=\"2\"/><table:table-cell office:value-type=\"float\" "
      "office:value=\"4\"/>"
      "<table:table-cell "
      "table:number-columns-repeated=\"16380\"/></table:table-row></table:table-header-rows>"
      "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
      "table:number-columns-repeated=\"2\" "
      "office:value-type=\"float\" "
      "office:value=\"7\"/><table:covered-table-cell/></table:table-row>"
      "<table:table-row "
      "table:number-rows-repeated=\"1048570\"><table:table-cell/></table:table-row>"
      "</table:table>"));
  EXPECT_EQ(wb.rows, (QList<QStringList>{{"Metric", "", "", "4"}, {}, {}, {"7", "7"}, {"7", "7"}}));
}

// The unclosed elements and undeclared prefixes leave the stream reader in error, so false comes
// back with a message.
TEST(FlatWorkbook, BrokenXmlIsAnError) {
  FlatWorkbook wb;
  QString error;
  EXPECT_FALSE(readFlatWorkbook("<office:document><table:table>", &wb, &error));
  EXPECT_FALSE(error.isEmpty());
}

// The widest row has four fields, so every row is padded to four: the empty row becomes ",,,".
// Commas, quotes and line feeds are quoted, an inner quote is doubled, and "0012" and "1E5" stay
// unquoted as they need no quotes.
TEST(FlatWorkbook, CsvQuotesOnlyWhatNeedsItAndFillsTheUsedArea) {
  EXPECT_EQ(
      sheetCsv({{"Metric", "0012", "1E5"}, {"Taxa, richness", "say \"x\"", "a\nb", ""}, {}, {"x"}}),
      QByteArray("Metric,0012,1E5,\n\"Taxa, richness\",\"say \"\"x\"\"\",\"a\nb\",\n,,,\nx,,,\n"));
}

}  // namespace
}  // namespace veltrasom
