/*
 * Tests the control file: a round trip with awkward names, the exact text written, CR LF input,
 * short and missing files, and refusal of a name that holds a line end. It also tests the default
 * names and the run files placed in the working directory.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "frontend/basics/run_names.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

using test::readFile;
using test::writeFile;

TEST(ControlFile, RoundTripKeepsEveryNameWhole) {
  QTemporaryDir tmp;
  struct Case {
    const char* what;
    QString name;
  } cases[] = {
      {"comma", QStringLiteral("/data/run, one/obs.xlsx")},
      {"blanks and quotes", QStringLiteral("  /data/\"my\" obs .xlsx  ")},
      {"over 200 characters", QStringLiteral("/data/") + QString(250, QLatin1Char('x'))},
      {"non-ASCII", QStringLiteral("/data/Flüsse/Ökologie.ods")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The names are placed in a fresh temporary directory, so controlFile() writes inside it.
    RunNames names = RunNames::defaults(tmp.path());
    names.obs = c.name;
    // A second field, the last line of the file, carries the same awkward name.
    names.log = c.name + QStringLiteral(".LOG");
    const QString path = names.controlFile();
    ASSERT_TRUE(writeControlFile(path, names));
    RunNames back;
    ASSERT_TRUE(readControlFile(path, &back));
    // The defaulted operator== compares every field, so a name altered in any way fails here.
    EXPECT_EQ(back, names);
  }
}

TEST(ControlFile, LayoutIsEightLinesInTheEngineOrder) {
  QTemporaryDir tmp;
  // Aggregate order is dir, metspec, obs, ezero, eone, corr, out, log, and samplesInRows keeps
  // false.
  RunNames n{QStringLiteral("/w"),          QStringLiteral("/w/m.xlsx"),
             QStringLiteral("/w/o.ods"),    QStringLiteral("/w/e0.xls"),
             QStringLiteral("/w/e1.csv"),   QStringLiteral("/w/c.xlsx"),
             QStringLiteral("/w/out.xlsx"), QStringLiteral("/w/run.LOG")};
  const QString path = QDir(tmp.path()).filePath(QStringLiteral("VELTRASOM.INP"));
  ASSERT_TRUE(writeControlFile(path, n));
  // Every line, the last included, ends in a single LF.
  EXPECT_EQ(readFile(path),
            "/w\n/w/m.xlsx\n/w/o.ods\n/w/e0.xls\n/w/e1.csv\n/w/c.xlsx\n/w/out.xlsx\n/w/run.LOG\n");
}

TEST(ControlFile, ReadsWindowsLineEndsAndRejectsShortOrMissingFiles) {
  QTemporaryDir tmp;
  const QString path = QDir(tmp.path()).filePath(QStringLiteral("VELTRASOM.INP"));
  // Eight lines end in CR LF, and both characters are stripped, so the directory reads back as
  // "C:\w".
  writeFile(path, "C:\\w\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n");
  RunNames n;
  ASSERT_TRUE(readControlFile(path, &n));
  EXPECT_EQ(n.dir, QStringLiteral("C:\\w"));
  EXPECT_EQ(n.log, QStringLiteral("g"));

  writeFile(path, "w\na\nb\nc\nd\ne\nf\n");  // seven lines
  QString error;
  EXPECT_FALSE(readControlFile(path, &n, &error));
  // The count in the message comes from the lines actually read, here 7.
  EXPECT_TRUE(error.contains(QStringLiteral("7 lines"))) << error.toStdString();
  // A missing file fails at open, before any line is counted.
  EXPECT_FALSE(readControlFile(QDir(tmp.path()).filePath(QStringLiteral("none")), &n));
}

TEST(ControlFile, RefusesANameWithALineEnd) {
  QTemporaryDir tmp;
  RunNames n = RunNames::defaults(tmp.path());
  n.corr = QStringLiteral("a\nb.xlsx");
  EXPECT_FALSE(writeControlFile(n.controlFile(), n));
  // The check for line ends runs before the file is opened, so no file appears at all.
  EXPECT_FALSE(QFile::exists(n.controlFile()));
}

TEST(RunNames, DefaultsAndRunFilesLieInTheWorkingDirectory) {
  // The trailing separator is dropped, and every default name lies under the cleaned directory.
  const RunNames n = RunNames::defaults(QStringLiteral("/data/run/"));
  EXPECT_EQ(n.dir, QStringLiteral("/data/run"));
  EXPECT_EQ(n.metspec, QStringLiteral("/data/run/VELTRASOM_TestMetricsSpec11.xls"));
  EXPECT_EQ(n.out, QStringLiteral("/data/run/VELTRASOM_TestOut11.xls"));
  EXPECT_EQ(n.log, QStringLiteral("/data/run/VELTRASOM.LOG"));
  EXPECT_EQ(n.convertedFile(Role::EZero), QStringLiteral("/data/run/VELTRASOM_EZERO.csv"));
  EXPECT_EQ(n.convertedFile(Role::Corr), QStringLiteral("/data/run/VELTRASOM_CORR.csv"));
  EXPECT_EQ(n.resultsFile(), QStringLiteral("/data/run/VELTRASOM_OUT.csv"));
  EXPECT_EQ(n.markerFile(), QStringLiteral("/data/run/VELTRASOM.ERR"));
}

}  // namespace
}  // namespace veltrasom
