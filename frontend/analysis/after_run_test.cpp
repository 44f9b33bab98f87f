// What follows a completed run: which files each choice of options
// writes, the log's warnings, and where a failure stops the sequence.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "frontend/analysis/after_run.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

class AfterRunTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  RunNames ran;

  // A completed run of four samples: its results file and a log with one
  // warning.
  void SetUp() override {
    ran = RunNames::defaults(tmp.path());
    ran.out = QStringLiteral("results.xlsx");
    ran.log = QStringLiteral("run.LOG");
    test::writeFile(ran.resultsFile(), test::engineResults(4, 1));
    test::writeFile(file(QStringLiteral("run.LOG")),
                    "\n Program VELTRASOM :\n"
                    " Correlation file line 4: no metric named m9; record ignored\n"
                    " Sample    1 : Site 1\n");
  }
  QString file(const QString& name) const { return QDir(tmp.path()).filePath(name); }
};

TEST_F(AfterRunTest, WhatEachChoiceWrites) {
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
    for (const char* old : {"results.xlsx", "other.xlsx", "tidy.csv", "tidy-change.csv"})
      QFile::remove(file(QString::fromLatin1(old)));
    auto path = [this](const char* name) {
      return *name ? file(QString::fromLatin1(name)) : QString();
    };
    AfterRunOptions options;
    options.workbook = path(c.workbook);
    options.tidy = path(c.tidy);
    if (c.compare) options.pairs = pairs;
    QStringList warnedFirst;
    bool workbookBefore = true;
    options.writingWorkbook = [&](const AfterRunOutcome& sofar) {
      warnedFirst = sofar.warnings;
      workbookBefore = QFile::exists(path(c.wroteWorkbook));
    };
    const AfterRunOutcome outcome = afterRun(ran, std::move(options));
    EXPECT_TRUE(outcome.ok()) << outcome.written.message.toStdString()
                              << outcome.tableProblem.toStdString();
    EXPECT_EQ(
        outcome.warnings,
        QStringList{QStringLiteral("Correlation file line 4: no metric named m9; record ignored")});
    // The warnings are told before the workbook is there.
    EXPECT_EQ(warnedFirst, outcome.warnings);
    EXPECT_FALSE(workbookBefore);
    EXPECT_EQ(outcome.workbook, path(c.wroteWorkbook));
    EXPECT_EQ(outcome.tidy, path(c.wroteTidy));
    EXPECT_EQ(outcome.changeTable, path(c.wroteChange));
    for (const QString& written : {outcome.workbook, outcome.tidy, outcome.changeTable})
      if (!written.isEmpty()) {
        EXPECT_TRUE(QFile::exists(written)) << written.toStdString();
      }
    EXPECT_EQ(QFile::exists(file(QStringLiteral("tidy-change.csv"))), *c.wroteChange != 0);
  }
}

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

TEST(TidyBesideWorkbook, TheWorkbooksNameWithCsv) {
  EXPECT_EQ(tidyBesideWorkbook(QStringLiteral("/w/results.xlsx")),
            QStringLiteral("/w/results.csv"));
  EXPECT_EQ(tidyBesideWorkbook(QStringLiteral("/w/run.1.ods")), QStringLiteral("/w/run.1.csv"));
}

}  // namespace
}  // namespace veltrasom
