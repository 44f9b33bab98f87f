// Workbooks of both date systems in every format, read through the
// spreadsheet program: each cell shown as a date, date-time, time or
// duration gives the number the user typed (testdata/make_dates.sh makes
// the workbooks from the flat files beside them).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "frontend/testing/test_support.h"
#include "frontend/workbooks/flat_workbook.h"
#include "frontend/workbooks/office.h"

namespace veltrasom {
namespace {

const QByteArray kTyped =
    "Metric,Site A,Site B\n"
    "ASPT,6.75,5.09\n"
    "Acidity index EQR,0.123456789,0.91\n"
    "Hours,1.23456789012345,-0.3\n"
    "Day,45306.5,45306.25\n";

QString fixture(const QString& name) {
  return QStringLiteral(MONDRAKE_SOURCE_DIR "/frontend/workbooks/testdata/") + name;
}

TEST(DateWorkbooks, EverySystemAndFormatGivesTheTypedNumbers) {
  // The workbooks are what they claim to be.
  EXPECT_TRUE(
      test::zipMember(fixture(QStringLiteral("dates-1904.xlsx")), QStringLiteral("xl/workbook.xml"))
          .contains("date1904=\"true\""));
  EXPECT_FALSE(
      test::zipMember(fixture(QStringLiteral("dates-1900.xlsx")), QStringLiteral("xl/workbook.xml"))
          .contains("date1904=\"true\""));
  EXPECT_TRUE(
      test::zipMember(fixture(QStringLiteral("dates-1904.ods")), QStringLiteral("content.xml"))
          .contains("<table:null-date table:date-value=\"1904-01-01\"/>"));

  QTemporaryDir tmp;
  QStringList workbooks;
  for (const char* system : {"1900", "1904"})
    for (const char* format : {"xlsx", "ods", "xls"}) {
      const QString name =
          QStringLiteral("dates-%1.%2").arg(QLatin1String(system), QLatin1String(format));
      // Under names of their own: the program names its files by base name.
      const QString copy =
          QDir(tmp.path())
              .filePath(
                  QStringLiteral("%1-%2.%2").arg(QLatin1String(system), QLatin1String(format)));
      ASSERT_TRUE(QFile::copy(fixture(name), copy)) << name.toStdString();
      workbooks << copy;
    }
  const QString flatDir = QDir(tmp.path()).filePath(QStringLiteral("flat"));
  QDir().mkpath(flatDir);
  const OfficeResult r = convertWithOffice(Office{}, workbooks, flatExportFilter(), flatDir);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  for (const QString& workbook : workbooks) {
    const QString name = QFileInfo(workbook).fileName();
    SCOPED_TRACE(name.toStdString());
    const QByteArray flat = test::readFile(
        QDir(flatDir).filePath(QFileInfo(workbook).completeBaseName() + QStringLiteral(".fods")));
    // The cells are dates and times in the flat file, not plain numbers.
    EXPECT_TRUE(flat.contains("office:value-type=\"date\""));
    EXPECT_TRUE(flat.contains("office:value-type=\"time\""));
    EXPECT_EQ(flat.contains("table:date-value=\"1904-01-01\""), name.startsWith(u"1904"));
    FlatWorkbook wb;
    QString error;
    ASSERT_TRUE(readFlatWorkbook(flat, &wb, &error)) << error.toStdString();
    EXPECT_EQ(sheetCsv(wb.rows), kTyped);
  }
}

}  // namespace
}  // namespace veltrasom
