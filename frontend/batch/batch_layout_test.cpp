// The layouts of an analysis and the edges of the workbook formats, through
// the program as a user runs it with the real engine (.csv inputs: no
// spreadsheet program).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "frontend/basics/run_names.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

const QDir kExample(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));

// Comma-separated text of the records, quoted where a field needs it.
QByteArray csvText(const QList<QStringList>& records) {
  QByteArray text;
  for (const QStringList& record : records) {
    QStringList fields;
    for (QString f : record) {
      if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')))
        f = QLatin1Char('"') + f.replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
            QLatin1Char('"');
      fields << f;
    }
    text += fields.join(QLatin1Char(',')).toUtf8() + '\n';
  }
  return text;
}

// The records turned: a row per column.
QList<QStringList> turned(const QList<QStringList>& records) {
  qsizetype width = 0;
  for (const QStringList& r : records) width = std::max(width, r.size());
  QList<QStringList> columns(width);
  for (const QStringList& r : records)
    for (qsizetype c = 0; c < width; ++c) columns[c] << r.value(c);
  return columns;
}

QList<QStringList> exampleRecords(Role input) {
  return test::parseRfc4180(QString::fromUtf8(
      test::readFile(kExample.filePath(QStringLiteral("engine-inputs/") + QString::fromLatin1(convertedName(input))))));
}

// The results file's rows from its heading on (its first rows name the
// user's files).
QByteArray resultsFromHeading(const QString& path) {
  const QByteArray all = test::readFile(path);
  return all.mid(all.indexOf("Site/Waterbody Identifier"));
}

class BatchLayoutTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString file(const QString& name) const { return QDir(tmp.path()).filePath(name); }

  // The command line of an analysis of `folder`'s obs.csv, e0.csv, e1.csv
  // and the example's metric specification and correlations.
  QStringList options(const QString& folder, const QString& out) const {
    QDir(folder).mkpath(QStringLiteral("work"));
    const QDir d(folder);
    return {QStringLiteral("--batch"),
            QStringLiteral("--engine"),
            QStringLiteral(MONDRAKE_BINARY),
            QStringLiteral("--dir"),
            d.filePath(QStringLiteral("work")),
            QStringLiteral("--metspec"),
            QFileInfo::exists(d.filePath(QStringLiteral("metspec.csv")))
                ? d.filePath(QStringLiteral("metspec.csv"))
                : kExample.filePath(QStringLiteral("engine-inputs/VELTRASOM_METSPEC.csv")),
            QStringLiteral("--obs"),
            d.filePath(QStringLiteral("obs.csv")),
            QStringLiteral("--ezero"),
            d.filePath(QStringLiteral("e0.csv")),
            QStringLiteral("--eone"),
            d.filePath(QStringLiteral("e1.csv")),
            QStringLiteral("--corr"),
            kExample.filePath(QStringLiteral("engine-inputs/VELTRASOM_CORR.csv")),
            QStringLiteral("--out"),
            d.filePath(out)};
  }
};

// The example with its samples in rows (its E0 workbook, one value per
// metric, as it is; its E1 workbook, a value per sample, turned) gives the
// very results of the example as it is.
TEST_F(BatchLayoutTest, SamplesInRowsGiveTheSameResults) {
  const QString columns = file(QStringLiteral("columns")), rows = file(QStringLiteral("rows"));
  QDir().mkpath(columns);
  QDir().mkpath(rows);
  const std::pair<Role, const char*> inputs[] = {
      {Role::Obs, "obs.csv"}, {Role::EZero, "e0.csv"}, {Role::EOne, "e1.csv"}};
  for (const auto& [input, name] : inputs) {
    const QList<QStringList> records = exampleRecords(input);
    test::writeFile(QDir(columns).filePath(QString::fromLatin1(name)), csvText(records));
    test::writeFile(QDir(rows).filePath(QString::fromLatin1(name)),
                    csvText(input == Role::EZero ? records : turned(records)));
  }
  ASSERT_TRUE(test::readFile(QDir(rows).filePath(QStringLiteral("obs.csv")))
                  .startsWith("Metric,ASPT,Saprobic index,"));
  const test::ProgramRun inColumns = test::runWithoutDisplay(
      QStringLiteral(VELTRASOM_BINARY), options(columns, QStringLiteral("results.xlsx")), columns);
  ASSERT_EQ(inColumns.exitCode, 0) << inColumns.err.toStdString();
  const test::ProgramRun inRows = test::runWithoutDisplay(
      QStringLiteral(VELTRASOM_BINARY),
      options(rows, QStringLiteral("results.xlsx")) << QStringLiteral("--samples-in-rows"), rows);
  ASSERT_EQ(inRows.exitCode, 0) << inRows.err.toStdString();
  const QByteArray expected =
      resultsFromHeading(QDir(columns).filePath(QStringLiteral("work/VELTRASOM_OUT.csv")));
  EXPECT_EQ(expected.count('\n'), 3 + 24);
  EXPECT_EQ(resultsFromHeading(QDir(rows).filePath(QStringLiteral("work/VELTRASOM_OUT.csv"))),
            expected);

  // Without the option, nothing is guessed: the turned workbook is read as
  // it is, and its first metric is not found.
  const test::ProgramRun unsaid = test::runWithoutDisplay(
      QStringLiteral(VELTRASOM_BINARY), options(rows, QStringLiteral("results.xlsx")), rows);
  EXPECT_EQ(unsaid.exitCode, 1);
  EXPECT_TRUE(
      unsaid.err.contains(QStringLiteral("has no row in the observed metric values workbook")))
      << unsaid.err.toStdString();
}

// Results the results workbook's format could not hold stop the analysis
// before the engine runs: no log is written.
TEST_F(BatchLayoutTest, ResultsBeyondAnXlsSheetAreRefusedBeforeTheEngineRuns) {
  struct Case {
    const char* what;
    int samples;
    bool exampleMetrics;  // else two metrics of the overall level
    QString message;
  } cases[] = {
      {"columns", 24, true,
       QStringLiteral(
           "cannot hold the results: they need 266 columns (14 for each of 17 metrics and "
           "indices, 7 for each of 3 groups and 7 more), more than the 256 columns of an "
           ".xls sheet. Choose an .xlsx or .ods results workbook")},
      {"rows", 65526, false,
       QStringLiteral("cannot hold the results of 65526 samples: they need 65537 rows (one per "
                      "sample and 11 of headings), more than the 65536 rows of an .xls sheet. "
                      "Choose an .xlsx or .ods results workbook")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = file(QString::fromLatin1(c.what));
    QDir().mkpath(folder);
    const QDir d(folder);
    QList<QStringList> obs{{QStringLiteral("Metric")}}, e1{{QStringLiteral("1")}};
    QByteArray e0 = "2,E0\n";
    if (c.exampleMetrics) {
      obs = exampleRecords(Role::Obs);
      e1 = exampleRecords(Role::EOne);
      e0 = test::readFile(kExample.filePath(QStringLiteral("engine-inputs/VELTRASOM_EZERO.csv")));
    } else {
      // The example's settings and rule table; two metrics of the overall
      // level.
      const QList<QByteArray> lines =
          test::readFile(kExample.filePath(QStringLiteral("engine-inputs/VELTRASOM_METSPEC.csv"))).split('\n');
      QByteArray metspec;
      for (int k = 0; k < 20; ++k) metspec += lines[k] + '\n';
      metspec +=
          "ASPT,1,2,0,0.9,0.7,0.5,0.3,0.25,0,,,0.2,0,1,0,1\n"
          "NTAXA,1,2,0,0.9,0.7,0.5,0.3,0.25,0,,,0.2,0,1,0,1\n";
      test::writeFile(d.filePath(QStringLiteral("metspec.csv")), metspec);
      obs << QStringList{QStringLiteral("ASPT")} << QStringList{QStringLiteral("NTAXA")};
      e1 << QStringList{QStringLiteral("ASPT")} << QStringList{QStringLiteral("NTAXA")};
      for (int s = 1; s <= c.samples; ++s) {
        const QString name = QStringLiteral("S%1").arg(s);
        obs[0] << name;
        e1[0] << name;
        for (int m = 1; m <= 2; ++m) {
          obs[m] << QStringLiteral("5.5");
          e1[m] << QStringLiteral("6");
        }
      }
      e0 += "ASPT,2\nNTAXA,1\n";
    }
    test::writeFile(d.filePath(QStringLiteral("obs.csv")), csvText(obs));
    test::writeFile(d.filePath(QStringLiteral("e1.csv")), csvText(e1));
    test::writeFile(d.filePath(QStringLiteral("e0.csv")), e0);
    const test::ProgramRun r = test::runWithoutDisplay(
        QStringLiteral(VELTRASOM_BINARY), options(folder, QStringLiteral("results.xls")), folder);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("veltrasom: the analysis could not be started: The results "
                                    "workbook %1 %2\n")
                         .arg(d.filePath(QStringLiteral("results.xls")), c.message));
    EXPECT_FALSE(QFile::exists(d.filePath(QStringLiteral("work/VELTRASOM.LOG"))));
    EXPECT_FALSE(QFile::exists(d.filePath(QStringLiteral("work/VELTRASOM_OUT.csv"))));
  }
}

}  // namespace
}  // namespace veltrasom
