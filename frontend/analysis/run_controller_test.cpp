#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLockFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "frontend/analysis/after_run.h"
#include "frontend/analysis/run_controller.h"
#include "frontend/results/run_facts.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// A working directory with five comma-separated inputs (copied, so no
// spreadsheet program is needed) and the stand-in engine.
class RunControllerTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  RunNames names;
  RunController run;

  void SetUp() override {
    names = RunNames::defaults(tmp.path());
    for (Role in : kInputs) {
      names.input(in) = file(QStringLiteral("in %1.csv").arg(static_cast<int>(in)));
      test::writeFile(names.input(in),
                      "input " + QByteArray::number(static_cast<int>(in)) + ",\"a,b\",0.5\n");
    }
    names.out = file(QStringLiteral("results.xlsx"));
    names.log = file(QStringLiteral("run.LOG"));
    run.setEngineProgram(QStringLiteral(FAKE_ENGINE));
    qunsetenv("FAKE_ENGINE_RESULTS");
  }
  void TearDown() override { qunsetenv("FAKE_ENGINE_MODE"); }

  QString file(const QString& name) const { return QDir(tmp.path()).filePath(name); }

  // Runs to the end; false when the run did not start.
  bool runToEnd(const char* mode) {
    qputenv("FAKE_ENGINE_MODE", mode);
    if (!run.start(names)) return false;
    QEventLoop loop;
    QObject::connect(&run, &RunController::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (run.state() == RunController::State::Running) loop.exec();
    return true;
  }

  void expectNoRunFilesLeft() {
    for (Role in : kInputs) EXPECT_FALSE(QFile::exists(names.convertedFile(in)));
    EXPECT_FALSE(QFile::exists(names.markerFile()));
  }
};

TEST_F(RunControllerTest, NormalEndGivesResultsAndCleansUp) {
  test::writeFile(names.markerFile(), "0\n");  // left by an earlier run
  QSignalSpy samples(&run, &RunController::sampleDone);
  ASSERT_TRUE(runToEnd("ok"));
  const RunOutcome& o = run.outcome();
  EXPECT_TRUE(o.completed) << o.reason.toStdString();
  EXPECT_EQ(o.marker, 0);
  EXPECT_EQ(o.logFile, names.log);
  EXPECT_TRUE(o.engineReport.isEmpty());
  // The input workbooks as the run read them, for the results' Run sheet.
  ASSERT_EQ(o.inputDigests.size(), 5);
  for (Role in : kInputs)
    EXPECT_EQ(o.inputDigests.value(names.input(in)), fileSha256(names.input(in)));
  ASSERT_EQ(samples.count(), 3);
  EXPECT_EQ(samples[2][0].toInt(), 3);
  EXPECT_TRUE(samples[2][1].toString().startsWith(QStringLiteral(" Sample    3 : Site 3")));

  // The engine got the control file and the inputs unchanged.
  EXPECT_EQ(test::readFile(file(QStringLiteral("seen/VELTRASOM.INP"))),
            names.controlLines().join(QLatin1Char('\n')).toUtf8() + "\n");
  for (Role in : kInputs)
    EXPECT_EQ(
        test::readFile(file(QStringLiteral("seen/")) + QString::fromLatin1(convertedName(in))),
        test::readFile(names.input(in)));
  expectNoRunFilesLeft();

  // The finish stage turns the results file into the workbook.
  ASSERT_TRUE(afterRun(run.names(), AfterRunOptions{}).ok());
  EXPECT_TRUE(test::readXlsx(names.out).cells.contains(QStringLiteral("A2")));
  EXPECT_TRUE(QFile::exists(names.resultsFile()));
}

TEST_F(RunControllerTest, FailedRunsReportWhyAndCleanUp) {
  struct Case {
    const char* mode;
    int exitCode;
    int marker;
    const char* reason;  // start of the reason
    const char* report;  // in the engine's report, or empty
    const char* logEnd;  // the last line of the log that says something, or empty
  } cases[] = {
      {"fatal", 1, 1, "The engine stopped on a problem in the input", "",
       " No metric selected for Uncertainty assessment"},
      {"failure", 2, 1, "The engine stopped on a problem in the input",
       "mondrake: VELTRASOM_OBS.csv line 3: '4.1G' is not a number",
       "mondrake: VELTRASOM_OBS.csv line 3: '4.1G' is not a number"},
      {"nomarker", 0, -1, "The engine ended without leaving its run marker", "", ""},
      {"crash", -1, 1, "The engine crashed", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(runToEnd(c.mode));
    const RunOutcome& o = run.outcome();
    EXPECT_FALSE(o.completed);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.marker, c.marker);
    EXPECT_TRUE(o.reason.startsWith(QString::fromLatin1(c.reason))) << o.reason.toStdString();
    EXPECT_EQ(o.logFile, names.log);
    if (*c.report) {
      EXPECT_EQ(o.engineReport, QStringList{QString::fromLatin1(c.report)});
    }
    if (*c.logEnd) {
      // The engine ends its log's lines with CR LF.
      QStringList said = QString::fromUtf8(test::readFile(names.log))
                             .remove(QLatin1Char('\r'))
                             .split(QLatin1Char('\n'));
      while (!said.isEmpty() && said.last().trimmed().isEmpty()) said.removeLast();
      ASSERT_FALSE(said.isEmpty());
      EXPECT_EQ(said.last(), QString::fromLatin1(c.logEnd));
    }
    expectNoRunFilesLeft();
  }
}

TEST_F(RunControllerTest, ASecondAnalysisInTheFolderIsRefused) {
  QLockFile other(QDir(names.dir).filePath(QString::fromLatin1(kRunLockFile)));
  ASSERT_TRUE(other.tryLock(0));
  QSignalSpy refused(&run, &RunController::notStarted);
  EXPECT_FALSE(run.start(names));
  EXPECT_EQ(run.outcome().reason,
            QStringLiteral("Another analysis runs in the working directory %1 (%2, process %3 on "
                           "%4): wait for its end")
                .arg(QDir::toNativeSeparators(names.dir), QCoreApplication::applicationName())
                .arg(QCoreApplication::applicationPid())
                .arg(QSysInfo::machineHostName()));
  EXPECT_EQ(refused.size(), 1);
  // Once the other run has ended, this one runs and leaves no lock.
  other.unlock();
  ASSERT_TRUE(runToEnd("ok"));
  EXPECT_TRUE(run.outcome().completed) << run.outcome().reason.toStdString();
  EXPECT_FALSE(QFile::exists(QDir(names.dir).filePath(QString::fromLatin1(kRunLockFile))));
}

TEST_F(RunControllerTest, ResultsShortOfSamplesAreNoSuccess) {
  // Three samples in the observed values; the results hold two.
  test::writeFile(names.metspec, QByteArray("note\n").repeated(20) + "M,1,2\n");
  test::writeFile(names.obs, "Metric,S1,S2,S3\nM,1,2,3\n");
  test::writeFile(names.ezero, "3\n");
  test::writeFile(names.eone, "3\n");
  const QString results = file(QStringLiteral("short.csv"));
  test::writeFile(results, test::engineResults(2, 1));
  qputenv("FAKE_ENGINE_RESULTS", results.toUtf8());
  ASSERT_TRUE(runToEnd("ok"));
  EXPECT_FALSE(run.outcome().completed);
  EXPECT_EQ(run.outcome().reason, QStringLiteral("The results file %1 holds 2 of the 3 samples: it "
                                                 "could not be written whole (is the disk "
                                                 "full?)")
                                      .arg(QDir::toNativeSeparators(names.resultsFile())));
}

// Stopped, the run says where: in its outcome and as the log's last line,
// on a line of its own even where the engine was cut off mid-line.  The
// control file keeps the names the user chose; the rest of the run's
// files go as at an interruption.
TEST_F(RunControllerTest, CancelEndsTheEngineAndSaysWhereItStopped) {
  struct Case {
    const char* mode;
    int samplesBefore;  // progress lines to wait for before the stop
    const char* reason;
    const char* logEnd;
  } cases[] = {
      {"slow", 0, "Stopped before the first sample",
       "=  1000\n\n Stopped before the first sample: the user stopped the analysis\n"},
      {"stall", 1, "Stopped at sample 1 of ", " Sample    2 : Si\n Stopped at sample 1 of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    qputenv("FAKE_ENGINE_MODE", c.mode);
    QSignalSpy samples(&run, &RunController::sampleDone);
    ASSERT_TRUE(run.start(names));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.state() == RunController::State::Running; }));
    if (c.samplesBefore > 0) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return samples.count() >= c.samplesBefore; }, 10000));
    }
    QTest::qWait(500);  // the engine's log has caught up with its console
    QSignalSpy finished(&run, &RunController::finished);
    run.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    EXPECT_EQ(run.state(), RunController::State::Finished);
    EXPECT_FALSE(run.outcome().completed);
    EXPECT_TRUE(run.outcome().reason.startsWith(QLatin1String(c.reason)))
        << run.outcome().reason.toStdString();
    const QByteArray log = test::readFile(names.log);
    EXPECT_TRUE(log.contains(c.logEnd)) << log.toStdString();
    EXPECT_TRUE(log.endsWith(": the user stopped the analysis\n")) << log.toStdString();
    expectNoRunFilesLeft();
    EXPECT_FALSE(QFile::exists(names.resultsFile()));
    RunNames kept;
    ASSERT_TRUE(readControlFile(names.controlFile(), &kept));
    EXPECT_EQ(kept, names);
  }
}

TEST_F(RunControllerTest, RunsThatCannotStartLeaveNoConvertedFiles) {
  struct Case {
    const char* what;
    std::function<void(RunNames&, RunController&)> spoil;
    const char* reason;
  } cases[] = {
      {"missing workbook",
       [](RunNames& n, RunController&) { n.eone = n.dir + QStringLiteral("/gone.xlsx"); },
       "The E1 (EONE) workbook"},
      {"missing engine",
       [](RunNames&, RunController& r) {
         r.setEngineProgram(QStringLiteral("/nonexistent/mondrake"));
       },
       "The engine program /nonexistent/mondrake was not found"},
      {"blank log name", [](RunNames& n, RunController&) { n.log = QStringLiteral("  "); },
       "No log file"},
      {"missing directory", [](RunNames& n, RunController&) { n.dir += QStringLiteral("/none"); },
       "The working directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunNames spoilt = names;
    run.setEngineProgram(QStringLiteral(FAKE_ENGINE));
    c.spoil(spoilt, run);
    QSignalSpy finished(&run, &RunController::finished);
    QSignalSpy notStarted(&run, &RunController::notStarted);
    EXPECT_FALSE(run.start(spoilt));
    ASSERT_EQ(notStarted.count(), 1);
    EXPECT_EQ(notStarted[0][0].toString(), run.outcome().reason);
    EXPECT_TRUE(run.outcome().reason.startsWith(QString::fromLatin1(c.reason)))
        << run.outcome().reason.toStdString();
    EXPECT_EQ(run.state(), RunController::State::Ready);
    EXPECT_EQ(finished.count(), 0);
    expectNoRunFilesLeft();
  }
}

}  // namespace
}  // namespace veltrasom
