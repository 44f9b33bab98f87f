#include "frontend/workbooks/flat_workbook.h"

#include <gtest/gtest.h>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// A flat OpenDocument spreadsheet around `tables`, with the sheet style
// "hid" that hides a sheet.
QByteArray flat(const QByteArray& tables) {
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

FlatWorkbook read(const QByteArray& xml) {
  FlatWorkbook wb;
  QString error;
  EXPECT_TRUE(readFlatWorkbook(xml, &wb, &error)) << error.toStdString();
  return wb;
}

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
  const FlatWorkbook hidden =
      read(flat("<table:table table:name=\"A\" table:style-name=\"hid\"/>"));
  EXPECT_EQ(hidden.read, -1);
  const FlatWorkbook chart = read(flat(
      "<table:table table:name=\"Chart\"><table:table-row><table:table-cell/><table:table-cell>"
      "<draw:frame><draw:object/></draw:frame></table:table-cell></table:table-row>"
      "<table:table-row "
      "table:number-rows-repeated=\"1048575\"><table:table-cell/></table:table-row></"
      "table:table>"));
  EXPECT_EQ(chart.read, 0);
  EXPECT_TRUE(chart.rows.isEmpty());
  EXPECT_TRUE(chart.drawingsOnly);
  const FlatWorkbook empty =
      read(flat("<table:table table:name=\"Empty\"><table:table-row "
                "table:number-rows-repeated=\"1048576\"><table:table-cell "
                "table:number-columns-repeated=\"16384\"/></table:table-row></table:table>"));
  EXPECT_TRUE(empty.rows.isEmpty());
  EXPECT_FALSE(empty.drawingsOnly);
}

// Each cell as the engine must get it, whatever its display.
TEST(FlatWorkbook, CellsGiveTheValueTheyHold) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    const FlatWorkbook wb =
        read(flat(QByteArray("<table:table table:name=\"S\"><table:table-row><table:table-cell ") +
                  c.cell + "</table:table-cell></table:table-row></table:table>"));
    ASSERT_EQ(wb.rows.size(), 1);
    EXPECT_EQ(wb.rows[0], QStringList{QString::fromUtf8(c.value)});
  }
}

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

TEST(FlatWorkbook, BrokenXmlIsAnError) {
  FlatWorkbook wb;
  QString error;
  EXPECT_FALSE(readFlatWorkbook("<office:document><table:table>", &wb, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(FlatWorkbook, CsvQuotesOnlyWhatNeedsItAndFillsTheUsedArea) {
  EXPECT_EQ(
      sheetCsv({{"Metric", "0012", "1E5"}, {"Taxa, richness", "say \"x\"", "a\nb", ""}, {}, {"x"}}),
      QByteArray("Metric,0012,1E5,\n\"Taxa, richness\",\"say \"\"x\"\"\",\"a\nb\",\n,,,\nx,,,\n"));
}

}  // namespace
}  // namespace veltrasom
