/*
 * Tests the admit stage against a fresh temporary folder for each test. The fixture writes five
 * one-line input files and names a working directory, a results workbook and a log under that
 * folder, with /bin/true as the engine, so an unchanged request is admitted. One table-driven test
 * changes one thing per case and compares admissionProblem's exact message. The other checks that
 * admit takes the run lock, refuses a second admission while the lock is held, and leaves no lock
 * file once the Admission is destroyed.
 */
#include "frontend/analysis/pipeline.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include <unistd.h>

#include "frontend/analysis/engine_files.h"
#include "frontend/basics/files.h"
#include "frontend/results/results_tidy.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

class PipelineTest : public ::testing::Test {
 public:
  QTemporaryDir tmp;
  AnalysisRequest request;

  void SetUp() override {
    // The working directory is a subfolder; the inputs, workbook and log lie in its parent, as
    // absolute paths.
    QDir(tmp.path()).mkpath(QStringLiteral("work"));
    RunNames& names = request.names;
    names.dir = path(QStringLiteral("work"));
    // The hard-link case needs metspec.csv to exist; each file holds one line.
    for (const char* in : {"metspec", "obs", "ezero", "eone", "corr"})
      test::writeFile(path(QStringLiteral("%1.csv").arg(QLatin1String(in))), "x\n");
    names.metspec = path(QStringLiteral("metspec.csv"));
    names.obs = path(QStringLiteral("obs.csv"));
    names.ezero = path(QStringLiteral("ezero.csv"));
    names.eone = path(QStringLiteral("eone.csv"));
    names.corr = path(QStringLiteral("corr.csv"));
    names.out = path(QStringLiteral("results.xlsx"));
    names.log = path(QStringLiteral("run.log"));
    // An existing executable passes the engine check; admissionProblem only looks at it and never
    // starts it.
    request.engine = QStringLiteral("/bin/true");
  }
  QString path(const QString& name) const { return QDir(tmp.path()).filePath(name); }
};

// What admission refuses before anything is converted, each with the
// message the user sees.
TEST_F(PipelineTest, AdmissionRefusesBeforeAnythingIsConverted) {
  // Taken once, so the expected message carries the same system error text that checkWritable
  // reports for /sys.
  const int sysRefuses = folderWriteError(QStringLiteral("/sys"));
  struct Case {
    const char* what;
    std::function<void(PipelineTest&)> setUp;
    // Empty when the request is to be admitted.
    QString message;  // with %1 for the temporary folder
  } cases[] = {
      {"good names", [](PipelineTest&) {}, QString()},
      {"a results workbook without an extension",
       [](PipelineTest& t) { t.request.names.out = t.path(QStringLiteral("results")); },
       QStringLiteral("The results workbook %1/results must end in .xlsx, .ods or .xls: add the "
                      "extension of the format you want")},
      {"a log that is a hard link to an input",
       [](PipelineTest& t) {
         ::link(QFile::encodeName(t.path(QStringLiteral("metspec.csv"))),
                QFile::encodeName(t.path(QStringLiteral("run.log"))));
       },
       QStringLiteral("The log file %1/run.log is also named as the metric specification "
                      "workbook: the analysis would overwrite it. Choose another name")},
      {"a name that was not UTF-8",
       [](PipelineTest& t) {
         // U+FFFD in a name is caught by undecodedName first, so this missing file is not reported
         // as missing.
         t.request.names.obs =
             t.path(QStringLiteral("obs") + QChar::ReplacementCharacter + QStringLiteral(".csv"));
       },
       QStringLiteral("The name of the observed metric values workbook %1/obs\uFFFD.csv is not "
                      "valid UTF-8 (\uFFFD marks a byte that is not): rename the file or folder")},
      {"a log over a file of the user's",
       [](PipelineTest& t) { test::writeFile(t.path(QStringLiteral("run.log")), "my notes\n"); },
       QStringLiteral("The log file %1/run.log is a file that veltrasom did not write (it does "
                      "not begin as the engine's log does): the analysis would replace it. Choose "
                      "another name, or move that file away")},
      {"a log of an earlier run",
       [](PipelineTest& t) {
         // Blank lines and CRLF line ends come first; firstLine skips and trims them, so the line
         // notOurs tests is the banner itself.
         test::writeFile(t.path(QStringLiteral("run.log")),
                         "\r\n\r\n Program VELTRASOM :\r\n\r\n Release\r\n");
       },
       QString()},
      {"a tidy table over a file of the user's",
       [](PipelineTest& t) {
         t.request.tidy = t.path(QStringLiteral("tidy.csv"));
         // A header that differs from tidyHeader(), so notOurs refuses the file.
         test::writeFile(t.request.tidy, "sample,class\n");
       },
       QStringLiteral("The tidy results table %1/tidy.csv is a file that veltrasom did not write "
                      "(its first line is not the table's header): the analysis would replace "
                      "it. Choose another name, or move that file away")},
      {"a tidy table of an earlier run",
       [](PipelineTest& t) {
         t.request.tidy = t.path(QStringLiteral("tidy.csv"));
         // The exact header with a CRLF end; trimming makes it equal to the header notOurs
         // expects.
         test::writeFile(t.request.tidy, tidyHeader().join(QLatin1Char(',')).toUtf8() + "\r\n");
       },
       QString()},
      {"a tidy table where no file can be made",
       [](PipelineTest& t) { t.request.tidy = QStringLiteral("/sys/tidy.csv"); },
       QStringLiteral("The folder /sys takes no new file, so the tidy results table /sys/tidy.csv "
                      "cannot be written: ") +
           systemErrorText(sysRefuses)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipelineTest& t = *this;
    // Restored after each case, so no case's change to the request reaches the next.
    const AnalysisRequest saved = request;
    // An earlier case may have written or linked run.log; each case starts without it.
    QFile::remove(path(QStringLiteral("run.log")));
    c.setUp(t);
    EXPECT_EQ(admissionProblem(request),
              c.message.contains(QLatin1String("%1")) ? c.message.arg(tmp.path()) : c.message);
    request = saved;
  }
}

// Admitted, the working directory is locked until the admission goes; a
// second admission is refused meanwhile.
TEST_F(PipelineTest, AnAdmissionHoldsTheRunLock) {
  {
    // Scoped so that this Admission is destroyed before the last check.
    Admission first;
    ASSERT_FALSE(admit(request, &first).has_value());
    EXPECT_TRUE(QFile::exists(request.names.lockFile()));
    // The same request, so the same working directory and lock file.
    Admission second;
    const std::optional<Failure> refused = admit(request, &second);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->stage, Stage::Admit);
    EXPECT_TRUE(refused->message.startsWith(
        QStringLiteral("Another analysis runs in the working directory %1")
            .arg(QDir::toNativeSeparators(request.names.dir))))
        << refused->message.toStdString();
  }
  // Destroying the Admission released the lock, and no lock file is left.
  EXPECT_FALSE(QFile::exists(request.names.lockFile()));
}

}  // namespace
}  // namespace veltrasom
