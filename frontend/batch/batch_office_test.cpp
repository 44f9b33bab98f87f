// The batch mode through the spreadsheet program and the engine.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "frontend/basics/run_names.h"
#include "frontend/results/results_file.h"
#include "frontend/results/results_tidy.h"
#include "frontend/testing/test_support.h"
#include "frontend/workbooks/office.h"

namespace veltrasom {
namespace {

// A flat workbook of the example's comma-separated `csv` counting its days
// from `nullDate`, every number shown in turn as a date-time, a date, a
// time and a duration.
QByteArray datesWorkbook(const QString& csv, const char* nullDate) {
  // The example's engine input is read as RFC 4180 records, and each record becomes one table row
  // of the flat workbook.
  const QList<QStringList> rows = test::parseRfc4180(QString::fromUtf8(test::readFile(csv)));
  QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" office:version=\"1.2\" "
      "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
      "<office:automatic-styles>"
      "<number:date-style style:name=\"dt\"><number:year/><number:text>-</number:text>"
      "<number:month/><number:text>-</number:text><number:day/><number:text> </number:text>"
      "<number:hours/><number:text>:</number:text><number:minutes/></number:date-style>"
      "<number:date-style style:name=\"d\"><number:day/><number:text>/</number:text>"
      "<number:month/><number:text>/</number:text><number:year/></number:date-style>"
      "<number:time-style style:name=\"t\"><number:hours/><number:text>:</number:text>"
      "<number:minutes/></number:time-style>"
      "<number:time-style style:name=\"h\" number:truncate-on-overflow=\"false\"><number:hours/>"
      "<number:text>:</number:text><number:minutes/><number:text>:</number:text>"
      "<number:seconds number:decimal-places=\"2\"/></number:time-style>"
      "<style:style style:name=\"S0\" style:family=\"table-cell\" style:data-style-name=\"dt\"/>"
      "<style:style style:name=\"S1\" style:family=\"table-cell\" style:data-style-name=\"d\"/>"
      "<style:style style:name=\"S2\" style:family=\"table-cell\" style:data-style-name=\"t\"/>"
      "<style:style style:name=\"S3\" style:family=\"table-cell\" style:data-style-name=\"h\"/>"
      "</office:automatic-styles><office:body><office:spreadsheet>"
      "<table:calculation-settings><table:null-date table:date-value=\"" +
      QByteArray(nullDate) + "\"/></table:calculation-settings><table:table table:name=\"Values\">";
  // `n` counts numeric cells across the whole sheet, not per row, so the styles cycle S0 to S3.
  // The first number is shown as a date-time, the second as a date, the third as a time, the
  // fourth as a duration, and the fifth as a date-time again; `office:value` keeps the plain
  // number each time.
  int n = 0;
  for (const QStringList& row : rows) {
    xml += "<table:table-row>";
    for (const QString& field : row) {
      bool number = false;
      // Only the flag is used; the converted value is dropped, and the trimmed text itself is
      // written as the cell's value.
      field.toDouble(&number);
      // The blank test comes first, so an empty or whitespace-only field gives an empty cell
      // rather than a number or a string.
      if (field.trimmed().isEmpty()) {
        xml += "<table:table-cell/>";
      } else if (number) {
        xml += "<table:table-cell table:style-name=\"S" + QByteArray::number(n++ % 4) +
               "\" office:value-type=\"float\" office:value=\"" + field.trimmed().toUtf8() + "\"/>";
      } else {
        // Text is HTML-escaped, so a name holding &, < or > still gives well-formed XML.
        xml += "<table:table-cell office:value-type=\"string\"><text:p>" +
               field.toHtmlEscaped().toUtf8() + "</text:p></table:table-cell>";
      }
    }
    xml += "</table:table-row>";
  }
  return xml + "</table:table></office:spreadsheet></office:body></office:document>";
}

// The example's observed values in an .xlsx and its E1 values in an .ods,
// every number shown as a date or time, in a workbook of the 1904 date
// system and in one of the 1900 system: both runs give the example's
// results.
TEST(BatchWithOffice, WorkbooksOfThe1904DateSystemGiveTheExamplesResults) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  auto csv = [&](Role in) { return example.filePath(QStringLiteral("engine-inputs/") + QString::fromLatin1(convertedName(in))); };
  dir.mkpath(QStringLiteral("flat"));
  dir.mkpath(QStringLiteral("books"));
  QStringList flats;
  for (const char* system : {"1900", "1904"}) {
    // The null date is day zero of the sheet's numbers. A value of 1 is 1899-12-31 under
    // "1899-12-30" and 1904-01-02 under "1904-01-01", so the same numbers show as different dates
    // in the two systems.
    const char* nullDate = QByteArray(system) == "1904" ? "1904-01-01" : "1899-12-30";
    // Two inputs for each of two systems give four flat files, obs-1900, eone-1900, obs-1904 and
    // eone-1904.
    for (const auto& [name, in] : {std::pair{"obs", Role::Obs}, std::pair{"eone", Role::EOne}}) {
      flats << dir.filePath(
          QStringLiteral("flat/%1-%2.fods").arg(QLatin1String(name), QLatin1String(system)));
      test::writeFile(flats.last(), datesWorkbook(csv(in), nullDate));
    }
  }
  // Every flat file is converted once to .xlsx and once to .ods into `books`; the runs then read
  // obs as .xlsx and eone as .ods.
  for (const char* format : {"xlsx", "ods"})
    ASSERT_TRUE(convertWithOffice(Office{}, flats, QString::fromLatin1(format),
                                  dir.filePath(QStringLiteral("books")))
                    .ok);

  // The expected results come from the engine's golden output, turned into a tidy table so that it
  // can be compared byte for byte with what each run writes.
  ResultsTable golden;
  ASSERT_TRUE(readResultsTable(
      QStringLiteral(MONDRAKE_SOURCE_DIR "/engine/run/testdata/example/expected/VELTRASOM_OUT.csv"),
      &golden, nullptr));
  // With the standard errors for the simulations that the golden run's log gives.
  const int simulations = simulationsInLog(
      QStringLiteral(MONDRAKE_SOURCE_DIR "/engine/run/testdata/example/expected/river.log"));
  // The golden log must name the same simulation count the runs use, or the tidy table's standard
  // errors would differ.
  ASSERT_EQ(simulations, 10000);
  ASSERT_TRUE(writeTidyResults(golden, dir.filePath(QStringLiteral("expected.csv")), nullptr, -1,
                               simulations));

  for (const char* system : {"1900", "1904"}) {
    SCOPED_TRACE(system);
    // Each date system gets its own working directory, so the two runs' engine files and outputs
    // never meet.
    const QString work = dir.filePath(QStringLiteral("work") + QLatin1String(system));
    dir.mkpath(work);
    const QString tidy = QDir(work).filePath(QStringLiteral("tidy.csv"));
    const QStringList args{
        QStringLiteral("--batch"),
        QStringLiteral("--dir"),
        work,
        QStringLiteral("--metspec"),
        csv(Role::Metspec),
        QStringLiteral("--obs"),
        dir.filePath(QStringLiteral("books/obs-%1.xlsx").arg(QLatin1String(system))),
        QStringLiteral("--ezero"),
        csv(Role::EZero),
        QStringLiteral("--eone"),
        dir.filePath(QStringLiteral("books/eone-%1.ods").arg(QLatin1String(system))),
        QStringLiteral("--corr"),
        csv(Role::Corr),
        QStringLiteral("--out"),
        QDir(work).filePath(QStringLiteral("results.xlsx")),
        QStringLiteral("--tidy"),
        tidy};
    const test::ProgramRun r =
        test::runWithoutDisplay(QStringLiteral(VELTRASOM_BINARY), args, tmp.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    // Equal bytes show that neither the date display nor the date system changed any value the
    // program read.
    EXPECT_EQ(test::readFile(tidy), test::readFile(dir.filePath(QStringLiteral("expected.csv"))));
  }
  // The workbooks are of the date system they claim.
  EXPECT_TRUE(test::zipMember(dir.filePath(QStringLiteral("books/obs-1904.xlsx")),
                              QStringLiteral("xl/workbook.xml"))
                  .contains("date1904=\"true\""));
  // Both converted 1904 workbooks are checked for their date system, so the 1904 run really read
  // workbooks of that system.
  EXPECT_TRUE(test::zipMember(dir.filePath(QStringLiteral("books/eone-1904.ods")),
                              QStringLiteral("content.xml"))
                  .contains("<table:null-date table:date-value=\"1904-01-01\"/>"));
}

}  // namespace
}  // namespace veltrasom
