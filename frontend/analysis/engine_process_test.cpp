// One engine process: what it said, how it ended and why that is no
// success, with the stand-in engine in each of its ways to end.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "frontend/analysis/engine_process.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

class EngineProcessTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;

  // A run directory the stand-in engine accepts: a control file of eight
  // lines (the eighth names the log) and the five converted files.
  void SetUp() override {
    test::writeFile(file(QStringLiteral("VELTRASOM.INP")), "1\n2\n3\n4\n5\n6\n7\nrun.LOG\n");
    for (const char* name : {"VELTRASOM_METSPEC.csv", "VELTRASOM_OBS.csv", "VELTRASOM_EZERO.csv",
                             "VELTRASOM_EONE.csv", "VELTRASOM_CORR.csv"})
      test::writeFile(file(QString::fromLatin1(name)), "x\n");
  }
  void TearDown() override { qunsetenv("FAKE_ENGINE_MODE"); }

  QString file(const QString& name) const { return QDir(tmp.path()).filePath(name); }

  // Runs `engine` to its end; the samples it reported come in `samples`.
  EngineEnd runToEnd(const QString& engine, const char* mode, int first = 1,
                     QList<QPair<int, QString>>* samples = nullptr) {
    qputenv("FAKE_ENGINE_MODE", mode);
    EngineProcess process;
    process.setFirstSample(first);
    EngineEnd end;
    bool ended = false;
    QEventLoop loop;
    QObject::connect(&process, &EngineProcess::sampleDone, [samples](int n, const QString& line) {
      if (samples) *samples << qMakePair(n, line);
    });
    QObject::connect(&process, &EngineProcess::ended, [&](const EngineEnd& e) {
      end = e;
      ended = true;
      loop.quit();
    });
    process.start(engine, tmp.path());
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!ended) loop.exec();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(process.running());
    return end;
  }
};

TEST_F(EngineProcessTest, EachWayToEnd) {
  const QString engine = QStringLiteral(FAKE_ENGINE);
  struct Case {
    const char* mode;
    bool completed, crashed;
    int exitCode, marker;
    const char* problem;  // engineEndProblem
    const char* report;   // what it said besides its sample lines, joined by '|'
  } cases[] = {
      {"ok", true, false, 0, 0, "", ""},
      // The engine's own stops: the exit status and the marker say why.
      {"fatal", false, false, 1, 1, "", ""},
      {"failure", false, false, 2, 1, "",
       "mondrake: VELTRASOM_OBS.csv line 3: '4.1G' is not a number"},
      {"nomarker", false, false, 0, -1, "The engine ended without leaving its run marker", ""},
      {"crash", false, true, -1, 1, "The engine crashed", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // A marker left by an earlier run must not answer for this one.
    test::writeFile(file(QStringLiteral("VELTRASOM.ERR")), "0\n");
    const EngineEnd end = runToEnd(engine, c.mode);
    EXPECT_EQ(end.completed(), c.completed);
    EXPECT_FALSE(end.failedToStart);
    EXPECT_EQ(end.crashed, c.crashed);
    EXPECT_EQ(end.exitCode, c.exitCode);
    EXPECT_EQ(end.marker, c.marker);
    EXPECT_EQ(engineEndProblem(engine, end), QString::fromLatin1(c.problem));
    EXPECT_EQ(end.report.join(QLatin1Char('|')), QString::fromLatin1(c.report));
    SetUp();  // the stand-in removes the converted files at a normal end
  }
}

TEST_F(EngineProcessTest, AProgramThatCannotStart) {
  const QString missing = file(QStringLiteral("no-engine"));
  const EngineEnd end = runToEnd(missing, "ok");
  EXPECT_TRUE(end.failedToStart);
  EXPECT_FALSE(end.completed());
  EXPECT_EQ(end.exitCode, -1);
  EXPECT_EQ(
      engineEndProblem(missing, end),
      QStringLiteral("The engine %1 could not be started: %2").arg(missing, end.startProblem));
  EXPECT_FALSE(end.startProblem.isEmpty());
}

TEST_F(EngineProcessTest, SampleLinesCountTheAnalysissSamples) {
  struct Case {
    int first;
    const char* line3;
  } cases[] = {
      // The engine's own numbers, the line as it wrote it.
      {1, " Sample    3 : Site 3                                   : Overall class : good "},
      // A piece from sample 301: the number moves, the field keeps its width.
      {301, " Sample  303 : Site 3                                   : Overall class : good "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    QList<QPair<int, QString>> samples;
    const EngineEnd end = runToEnd(QStringLiteral(FAKE_ENGINE), "ok", c.first, &samples);
    EXPECT_TRUE(end.completed());
    ASSERT_EQ(samples.size(), 3);
    EXPECT_EQ(samples[0].first, c.first);
    EXPECT_EQ(samples[2].first, c.first + 2);
    EXPECT_EQ(samples[2].second, QString::fromLatin1(c.line3));
    // Sample lines are not part of the report.
    EXPECT_TRUE(end.report.isEmpty());
    SetUp();
  }
}

TEST(EngineEndProblem, CancelledAndNoMarkerTexts) {
  EXPECT_EQ(cancelledText(), QStringLiteral("The run was cancelled"));
  EXPECT_EQ(noRunMarkerText(), QStringLiteral("The engine ended without leaving its run marker"));
}

}  // namespace
}  // namespace veltrasom
