// What follows a completed run: which files each choice of options
// writes, the log's warnings, and where a failure stops the sequence.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QXmlStreamReader>

#include "frontend/analysis/after_run.h"
#include "frontend/results/run_facts.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// Fixture for the after-run sequence: each test gets its own temporary directory as the run's
// working directory, holding a four-sample results file and a log with exactly one warning line.
class AfterRunTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  RunNames ran;

  // A completed run of four samples: its results file and a log with one
  // warning.
  void SetUp() override {
    // The defaults are taken in the temporary directory, and the output and log names are then
    // fixed, so the tests know which files the sequence should read and write.
    ran = RunNames::defaults(tmp.path());
    ran.out = QStringLiteral("results.xlsx");
    ran.log = QStringLiteral("run.LOG");
    // Of the three log lines, only the "Correlation file" line is expected back as a warning; the
    // program banner and the sample line are not.
    test::writeFile(ran.resultsFile(), test::engineResults(4, 1));
    test::writeFile(file(QStringLiteral("run.LOG")),
                    "\n Program VELTRASOM :\n"
                    " Correlation file line 4: no metric named m9; record ignored\n"
                    " Sample    1 : Site 1\n");
  }
  // Joins a bare file name to the temporary directory, giving the paths the sequence is expected
  // to report.
  QString file(const QString& name) const { return QDir(tmp.path()).filePath(name); }
};

// Table-driven check: an empty string in a case means the option is left empty (the default name,
// or no table), and the three "wrote" columns give the paths the outcome must report.
TEST_F(AfterRunTest, WhatEachChoiceWrites) {
  // One pair compares "Site 1" with "Site 4", which are samples 0 and 3 counted from 0, the first
  // and last of the four in the results file.
  QList<SamplePair> pairs(1);
  pairs[0].earlier = QStringLiteral("Site 1");
  pairs[0].later = QStringLiteral("Site 4");
  pairs[0].earlierSample = 0;
  pairs[0].laterSample = 3;
  struct Case {
    const char* name;
    const char* workbook;  // empty: the run's own output name
    const char* tidy;
    bool compare;
    const char* wroteWorkbook;
    const char* wroteTidy;
    const char* wroteChange;
  } cases[] = {
      {"workbook only", "", "", false, "results.xlsx", "", ""},
      {"another workbook", "other.xlsx", "", false, "other.xlsx", "", ""},
      {"tidy table", "", "tidy.csv", false, "results.xlsx", "tidy.csv", ""},
      // The change table only beside a tidy table; the pairs alone give the
      // workbook its Change sheet.
      {"pairs without tidy", "", "", true, "results.xlsx", "", ""},
      {"pairs and tidy", "", "tidy.csv", true, "results.xlsx", "tidy.csv", "tidy-change.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files left by the previous case are removed, so each existence check reflects only what this
    // case wrote.
    for (const char* old : {"results.xlsx", "other.xlsx", "tidy.csv", "tidy-change.csv"})
      QFile::remove(file(QString::fromLatin1(old)));
    // Maps "" to an empty QString, which the options read as "use the run's own name" for the
    // workbook and "none" for the tidy table.
    auto path = [this](const char* name) {
      return *name ? file(QString::fromLatin1(name)) : QString();
    };
    AfterRunOptions options;
    options.workbook = path(c.workbook);
    options.tidy = path(c.tidy);
    if (c.compare) options.pairs = pairs;
    QStringList warnedFirst;
    // This starts as true, so a callback that is never called also fails the check that the
    // workbook was absent.
    bool workbookBefore = true;
    // The callback records the warnings known so far and whether the expected workbook already
    // exists at that moment; it captures locals by reference, so it must be called before afterRun
    // returns.
    options.writingWorkbook = [&](const AfterRunOutcome& sofar) {
      warnedFirst = sofar.warnings;
      workbookBefore = QFile::exists(path(c.wroteWorkbook));
    };
    // The blocking overload: the whole sequence, including any wait for the spreadsheet program,
    // has finished when it returns.
    const AfterRunOutcome outcome = afterRun(ran, std::move(options));
    EXPECT_TRUE(outcome.ok()) << outcome.written.message.toStdString()
                              << outcome.tableProblem.toStdString();
    // The warning comes back without the log line's leading blank, and it is the only one.
    EXPECT_EQ(
        outcome.warnings,
        QStringList{QStringLiteral("Correlation file line 4: no metric named m9; record ignored")});
    // The warnings are told before the workbook is there.
    EXPECT_EQ(warnedFirst, outcome.warnings);
    EXPECT_FALSE(workbookBefore);
    EXPECT_EQ(outcome.workbook, path(c.wroteWorkbook));
    EXPECT_EQ(outcome.tidy, path(c.wroteTidy));
    EXPECT_EQ(outcome.changeTable, path(c.wroteChange));
    // Every path the outcome reports must exist on disk; an empty path means nothing of that kind
    // was written.
    for (const QString& written : {outcome.workbook, outcome.tidy, outcome.changeTable})
      if (!written.isEmpty()) {
        EXPECT_TRUE(QFile::exists(written)) << written.toStdString();
      }
    // The change table exists only in the "pairs and tidy" case; its name is the tidy table's name
    // with "-change" added.
    EXPECT_EQ(QFile::exists(file(QStringLiteral("tidy-change.csv"))), *c.wroteChange != 0);
  }
}

// Removing the results file makes the workbook's writing fail; the tidy table is then neither
// written nor reported, and tableProblem stays empty because the failure belongs to the workbook.
TEST_F(AfterRunTest, AFailedWorkbookEndsTheSequence) {
  QFile::remove(ran.resultsFile());
  AfterRunOptions options;
  options.tidy = file(QStringLiteral("tidy.csv"));
  const AfterRunOutcome outcome = afterRun(ran, std::move(options));
  EXPECT_FALSE(outcome.ok());
  EXPECT_FALSE(outcome.written.ok());
  EXPECT_TRUE(outcome.workbook.isEmpty());
  EXPECT_TRUE(outcome.tidy.isEmpty());
  EXPECT_TRUE(outcome.tableProblem.isEmpty());
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("tidy.csv"))));
}

// The tidy table goes into a folder that does not exist, so only the table fails: the workbook is
// still written and reported, and ok() is false only because tableProblem is set.
TEST_F(AfterRunTest, ATableThatCannotBeWrittenKeepsTheWorkbook) {
  AfterRunOptions options;
  const QString unwritable = file(QStringLiteral("no such folder/tidy.csv"));
  options.tidy = unwritable;
  const AfterRunOutcome outcome = afterRun(ran, std::move(options));
  EXPECT_FALSE(outcome.ok());
  EXPECT_TRUE(outcome.written.ok());
  EXPECT_EQ(outcome.workbook, file(QStringLiteral("results.xlsx")));
  EXPECT_TRUE(outcome.tidy.isEmpty());
  // The reason ends with the system's word for it.
  EXPECT_TRUE(outcome.tableProblem.startsWith(QStringLiteral("Cannot write %1: ").arg(unwritable)))
      << outcome.tableProblem.toStdString();
}

// The texts and numbers of worksheet `number` of an .xlsx workbook, by
// cell ("B4").
QMap<QString, QString> sheetValues(const QString& workbook, int number) {
  // Cells are keyed by their "r" reference; each v or t element is stored under the last c element
  // seen, and a cell with neither gets no entry, so value() returns an empty string for it.
  QMap<QString, QString> values;
  QXmlStreamReader xml(
      test::zipMember(workbook, QStringLiteral("xl/worksheets/sheet%1.xml").arg(number)));
  QString ref;
  while (!xml.atEnd()) {
    xml.readNext();
    // Only start elements matter: text and end tokens are skipped until the next c, v or t.
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("c"))
      ref = xml.attributes().value(QLatin1String("r")).toString();
    if (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t"))
      values[ref] = xml.readElementText();
  }
  return values;
}

// The Run sheet names the user's workbooks with their SHA-256, the seed
// and the simulations of the log, the time the log was last written and
// the options; a run the caller did not start (as the batch mode and a
// merge hand it over) gets the names its control file kept.
TEST_F(AfterRunTest, TheRunSheetSaysWhatTheRunWas) {
  // The metric specification and observed values are given relative to the directory, E0 as an
  // absolute path, and the control file is written so that the handed-over case can recover these
  // names from it.
  ran.metspec = QStringLiteral("m.xlsx");
  ran.obs = QStringLiteral("o.ods");
  ran.ezero = file(QStringLiteral("e0.xlsx"));
  ran.samplesInRows = true;
  ASSERT_TRUE(writeControlFile(ran.controlFile(), ran));
  // The contents written here fix the expected digests: "abc" for m.xlsx and empty for o.ods,
  // while e0.xlsx is never created, so C18 is expected to be empty.
  test::writeFile(file(QStringLiteral("m.xlsx")), "abc");
  test::writeFile(file(QStringLiteral("o.ods")), "");
  // The log now carries the simulations, the requested seed -1 and the clock-based seed 1050;
  // these three values appear in B6, B5 and B4.
  test::writeFile(file(QStringLiteral("run.LOG")),
                  "\n Program VELTRASOM :\n\n Number of simulations required =  2500\n\n"
                  " Integer random number seed =      -1\n"
                  " (Clock-based random number seed =    1050 )\n   \n");
  // The log's modification time is set to a fixed UTC instant; the expected text converts it to
  // local time, which is how the sheet shows it.
  const QDateTime ended(QDate(2026, 12, 13), QTime(16, 50, 7), QTimeZone::utc());
  {
    QFile log(file(QStringLiteral("run.LOG")));
    // The file is opened first because setFileTime works on an open file.
    ASSERT_TRUE(log.open(QIODevice::ReadWrite));
    ASSERT_TRUE(log.setFileTime(ended, QFileDevice::FileModificationTime));
  }
  const QString abc =
      QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const QString empty =
      QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The cleaned, native directory with a trailing separator, which is the prefix of every path
  // shown on the Run sheet.
  const QString shown = QDir::toNativeSeparators(QDir::cleanPath(tmp.path())) + QDir::separator();
  // Two cases: a run whose names the caller passes in, with engine, jobs and a recorded digest,
  // and a run handed over with empty names, whose files are given through the options instead.
  struct Case {
    const char* name;
    bool callersNames;
    const char* samplesInRows;
    const char* engine;
    const char* jobs;
    // The metric specification's SHA-256 as the run read it (edited since);
    // empty: read when the workbook is written.
    const char* readDigest;
  } cases[] = {
      {"the window's run", true, "yes", "/opt/bin/mondrake", "3",
       "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
      {"a run handed over", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AfterRunOptions options;
    options.engine = QString::fromLatin1(c.engine);
    // An empty string converts to 0 jobs, meaning "not known", and B11 is then expected to be
    // empty.
    options.jobs = QByteArray(c.jobs).toInt();
    // The recorded digest is keyed by the cleaned absolute path; when it is present, C16 shows it
    // in place of the digest of the file as it now stands.
    if (*c.readDigest)
      options.inputDigests.insert(QDir::cleanPath(file(QStringLiteral("m.xlsx"))),
                                  QString::fromLatin1(c.readDigest));
    // Left default-constructed in the handed-over case, so the names come from the control file
    // beside the results file, and B8 (samples in rows) stays empty.
    RunNames given;
    if (c.callersNames) {
      given = ran;
    } else {
      options.workbook = file(QStringLiteral("results.xlsx"));
      options.resultsFile = ran.resultsFile();
      options.logFile = file(QStringLiteral("run.LOG"));
    }
    const AfterRunOutcome outcome = afterRun(given, std::move(options));
    ASSERT_TRUE(outcome.ok()) << outcome.written.message.toStdString();
    // The test reads sheet 5 as the Run sheet and, below, sheet 4 as the Overview.
    const QMap<QString, QString> run = sheetValues(outcome.workbook, 5);
    // B7 is the four samples of the results file, B10 is empty in both cases, and A21 empty shows
    // that nothing follows the correlation workbook's row; B20's name is one the test never sets.
    const std::pair<const char*, QString> expected[] = {
        {"A1", QStringLiteral("Name")},
        {"B2", runTimeText(ended.toLocalTime())},
        {"B3", QStringLiteral(VELTRASOM_VERSION)},
        {"B4", QStringLiteral("1050")},
        {"B5", QStringLiteral("-1")},
        {"B6", QStringLiteral("2500")},
        {"B7", QStringLiteral("4")},
        {"B8", QString::fromLatin1(c.samplesInRows)},
        {"B9", QString::fromLatin1(c.engine)},
        {"B10", QString()},
        {"B11", QString::fromLatin1(c.jobs)},
        {"B12", QDir::toNativeSeparators(QDir::cleanPath(tmp.path()))},
        {"B13", shown + QStringLiteral("run.LOG")},
        {"A16", QStringLiteral("metric specification workbook")},
        {"B16", shown + QStringLiteral("m.xlsx")},
        {"C16", *c.readDigest ? QString::fromLatin1(c.readDigest) : abc},
        {"B17", shown + QStringLiteral("o.ods")},
        {"C17", empty},
        {"B18", shown + QStringLiteral("e0.xlsx")},
        {"C18", QString()},
        {"A20", QStringLiteral("sampling correlation workbook")},
        {"B20", shown + QStringLiteral("VELTRASOM_TestCorr11.xls")},
        {"A21", QString()},
    };
    // A cell missing from the map reads as empty, so the expected empty cells also pass when the
    // cell is absent.
    for (const auto& [ref, value] : expected)
      EXPECT_EQ(run.value(QString::fromLatin1(ref)), value) << ref;
    const QMap<QString, QString> overview = sheetValues(outcome.workbook, 4);
    // The seed is labelled "(clock)" because the log reports a clock-based seed, and the run time
    // is the log's modification time.
    EXPECT_EQ(overview.value(QStringLiteral("A2")),
              QStringLiteral("Run ended %1; seed 1050 (clock); 2500 simulations per sample; "
                             "veltrasom %2")
                  .arg(runTimeText(ended.toLocalTime()), QStringLiteral(VELTRASOM_VERSION)));
    // Only file names are listed, in the order m, o, e0 followed by the two workbooks the test
    // does not set; folders and digests are left to the Run sheet.
    EXPECT_EQ(overview.value(QStringLiteral("A3")),
              QStringLiteral("Input workbooks: m.xlsx, o.ods, e0.xlsx, VELTRASOM_TestEOne11.xls, "
                             "VELTRASOM_TestCorr11.xls (their folders and SHA-256 in the Run "
                             "sheet)"));
  }
}

// Only the last suffix is replaced: "run.1.ods" keeps ".1" and becomes "run.1.csv".
TEST(TidyBesideWorkbook, TheWorkbooksNameWithCsv) {
  EXPECT_EQ(tidyBesideWorkbook(QStringLiteral("/w/results.xlsx")),
            QStringLiteral("/w/results.csv"));
  EXPECT_EQ(tidyBesideWorkbook(QStringLiteral("/w/run.1.ods")), QStringLiteral("/w/run.1.csv"));
}

}  // namespace
}  // namespace veltrasom
