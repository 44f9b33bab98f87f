// The front end's readers of the engine's output held to the engine's own
// texts: the logs, console output and failure reports of the engine's
// golden runs (each checked byte for byte by the engine's tests), not to
// texts typed again here.
#include "frontend/analysis/engine_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include "frontend/basics/engine_output.h"
#include "frontend/basics/files.h"
#include "frontend/workbooks/input_checks.h"

namespace veltrasom {
namespace {

QString golden(const char* relative) {
  return QStringLiteral(MONDRAKE_SOURCE_DIR "/") + QLatin1String(relative);
}

QByteArray goldenBytes(const char* relative) {
  QFile f(golden(relative));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative;
  return f.readAll();
}

// The run lock refused with its owner, or with the system's reason when it
// cannot be made.  (Tests run as the superuser, who writes into a folder
// without write permission; /sys takes no new file from anyone.)
TEST(RunLock, ARefusalNamesTheOwnerOrTheSystemsReason) {
  QTemporaryDir tmp;
  const QString dir = tmp.path();
  const QString missing = QDir(dir).filePath(QStringLiteral("gone"));
  QLockFile other(QDir(dir).filePath(QStringLiteral("VELTRASOM.LCK")));
  ASSERT_TRUE(other.tryLock(0));
  const int sysRefuses = folderWriteError(QStringLiteral("/sys"));
  ASSERT_NE(sysRefuses, 0) << "/sys takes new files here";
  struct Case {
    QString dir;
    QString error;
  } cases[] = {
      {dir,
       QStringLiteral("Another analysis runs in the working directory %1 (%2, process %3 on "
                      "%4): wait for its end")
           .arg(dir, QCoreApplication::applicationName(),
                QString::number(QCoreApplication::applicationPid()), QSysInfo::machineHostName())},
      {missing, QStringLiteral("Cannot make the lock file VELTRASOM.LCK in the working directory "
                               "%1: No such file or directory")
                    .arg(missing)},
      {QStringLiteral("/sys"),
       QStringLiteral("Cannot make the lock file VELTRASOM.LCK in the working directory /sys: %1")
           .arg(systemErrorText(sysRefuses))},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QLockFile> lock;
    QString error;
    EXPECT_FALSE(lockWorkingDirectory(c.dir, &lock, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(lock, nullptr);
  }
}

TEST(EngineOutput, WarningsAreFoundInTheGoldenLogs) {
  struct Case {
    const char* log;
    QStringList warnings;
  } cases[] = {
      {"engine/input/testdata/groups-and-indices/expected/run.log",
       {"Correlation file line 7: no metric named aspt; record ignored"}},
      {"engine/samples/testdata/no-simulations/expected/run.log",
       {"E0 equals E1 for metric Taxa in 1 of 2 samples: its EQR is not defined there"}},
      {"engine/samples/testdata/one-simulation/expected/run.log",
       {"E0 equals E1 for metric Taxa in 1 of 2 samples: its EQR is not defined there"}},
      {"engine/run/testdata/normal-end/expected/run.log", {}},
      {"engine/input/testdata/correlation-table/expected/run.log", {}},
      {"engine/input/testdata/unreadable-value/expected/run.log", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    ASSERT_TRUE(QFile::exists(golden(c.log)));
    EXPECT_EQ(logWarnings(golden(c.log)), c.warnings);
  }
}

// Every sample's progress line is read off the console, in order, and the
// count agrees with the sample rows of the run's results file.
TEST(EngineOutput, ProgressLinesAreReadOffTheGoldenConsoles) {
  const char* runs[] = {
      "engine/run/testdata/normal-end",           "engine/run/testdata/example",
      "engine/input/testdata/groups-and-indices", "engine/input/testdata/correlation-table",
      "engine/samples/testdata/one-simulation",
  };
  for (const char* run : runs) {
    SCOPED_TRACE(run);
    const QByteArray console = goldenBytes((QByteArray(run) + "/expected/.stdout").constData());
    // Read as it arrives: in two parts cut inside a line.
    QByteArray buffer = console.left(console.size() / 2 + 3);
    QStringList lines = takeLines(buffer);
    buffer += console.mid(console.size() / 2 + 3);
    lines += takeLines(buffer);
    EXPECT_TRUE(buffer.isEmpty()) << "the console ends inside a line";
    int samples = 0;
    for (const QString& line : lines) {
      const auto m = sampleLine().match(line);
      if (!m.hasMatch()) {
        EXPECT_TRUE(line.trimmed().isEmpty()) << line.toStdString();
        continue;
      }
      EXPECT_EQ(m.captured(1).trimmed().toInt(), ++samples) << line.toStdString();
      EXPECT_FALSE(line.endsWith(QLatin1Char('\r')));
    }
    EXPECT_GT(samples, 0);
    EXPECT_EQ(samples,
              resultsSampleCount(golden(run) + QStringLiteral("/expected/VELTRASOM_OUT.csv")));
  }
}

// The engine's report of a value it cannot read, from its golden run, told
// in the user's terms: the workbook's cell, metric and sample.
TEST(EngineOutput, TheGoldenFailureReportIsExplainedByCell) {
  const char* run = "engine/input/testdata/unreadable-value";
  QByteArray console = goldenBytes("engine/input/testdata/unreadable-value/expected/.stderr");
  const QStringList lines = takeLines(console);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(goldenBytes("engine/input/testdata/unreadable-value/expected/.status"), "2\n");

  RunNames names;
  names.dir = golden(run) + QStringLiteral("/input");
  names.metspec = QStringLiteral("/d/metrics.xlsx");
  names.obs = QStringLiteral("/d/observed.ods");
  names.ezero = QStringLiteral("/d/e0.xlsx");
  names.eone = QStringLiteral("/d/e1.xlsx");
  names.corr = QStringLiteral("/d/corr.xlsx");
  ConvertedInputs inputs;
  for (Role in : kInputs) {
    QFile f(names.dir + QLatin1Char('/') + QLatin1String(convertedName(in)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << convertedName(in);
    inputs.rows[static_cast<int>(in)] = readSheetRows(f.readAll());
  }
  EXPECT_EQ(explainEngineReport(names, inputs, lines[0]),
            QStringLiteral(
                "/d/observed.ods, cell C3 (metric ASPT, sample Site B): '4.1G' is not a number"));
  // The log ends with the same report after an empty line.
  const QByteArray log = goldenBytes("engine/input/testdata/unreadable-value/expected/run.log");
  EXPECT_TRUE(log.endsWith("\n" + lines[0].toUtf8() + "\n") ||
              log.endsWith("\n" + lines[0].toUtf8() + "\r\n"))
      << log.right(200).toStdString();
}

}  // namespace
}  // namespace veltrasom
