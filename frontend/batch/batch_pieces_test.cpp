// Analyses of more samples than one engine run holds, through the batch
// mode and the real engine (few simulations, .csv workbooks).
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

#include "frontend/analysis/after_run.h"
#include "frontend/analysis/engine_files.h"
#include "frontend/analysis/run_controller.h"
#include "frontend/batch/batch_pieces.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

using Ran = test::ProgramRun;

// Every program in these tests runs with no extra environment and a 60000 ms limit, from the
// directory given.
Ran run(const QString& program, const QStringList& args, const QString& cwd) {
  return test::runWithoutDisplay(program, args, cwd, {}, 60000);
}

// The text's final newline would otherwise leave an empty last element, so the count returned
// equals the number of lines.
QList<QByteArray> lines(const QByteArray& text) {
  QList<QByteArray> l = text.split('\n');
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}

// Every path in the script stands in quotes (it appears only in the
// comments: the script finds its pieces from where it runs), the output of
// each task goes beside its piece, and each task runs one engine thread on
// the piece's kept inputs.
TEST(JobScript, QuotesItsPathsRunsFromItsFolderAndRestoresTheKeptInputs) {
  // The expected text shows both quoting forms of shellWord: a space is wrapped in single quotes,
  // and the quote in it's is closed, escaped and reopened as '\''.
  EXPECT_EQ(jobScript(QStringLiteral("/data/my pieces"), 4, QStringLiteral("/opt/it's/mondrake")),
            QByteArray(
                "#!/bin/sh\n"
                "# Runs piece N of the analysis: the engine in the folder piece-N beside\n"
                "# this script.\n"
                "#   cd '/data/my pieces' && sbatch run-pieces.sh   (a Slurm job array of all 4 "
                "pieces)\n"
                "#   '/data/my pieces'/run-pieces.sh N   (piece N here, or through GNU parallel)\n"
                "# The folder may be moved: the script runs the pieces beside itself, and\n"
                "# under sbatch (which runs a copy of it) those of the folder it was\n"
                "# submitted from.  Each run starts from the piece's kept inputs, so the\n"
                "# array may be submitted again.  MONDRAKE names another engine program.\n"
                "# When every piece has run:\n"
                "#   veltrasom --batch --merge '/data/my pieces' --out RESULTS.xlsx --log "
                "RESULTS.LOG\n"
                "#SBATCH --job-name=veltrasom\n"
                "#SBATCH --array=1-4\n"
                "#SBATCH --cpus-per-task=1\n"
                "#SBATCH --output=\"piece-%a/slurm.out\"\n"
                "set -eu\n"
                "piece=${1:-${SLURM_ARRAY_TASK_ID:?give the piece number 1-4}}\n"
                "folder=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd)\n"
                "[ -f \"$folder/pieces.csv\" ] || folder=$PWD\n"
                "if [ ! -f \"$folder/pieces.csv\" ]; then\n"
                "  echo \"run-pieces.sh: no pieces beside the script nor in $folder: submit it "
                "from its folder (cd FOLDER && sbatch run-pieces.sh)\" >&2\n"
                "  exit 1\n"
                "fi\n"
                "cd -- \"$folder/piece-$piece\"\n"
                "# The engine removes its inputs at a normal end.  Whatever stands under\n"
                "# their names goes first: a link there is never written through.\n"
                "rm -f -- VELTRASOM_METSPEC.csv VELTRASOM_OBS.csv VELTRASOM_EZERO.csv "
                "VELTRASOM_EONE.csv VELTRASOM_CORR.csv\n"
                "cp -- inputs/VELTRASOM_METSPEC.csv inputs/VELTRASOM_OBS.csv "
                "inputs/VELTRASOM_EZERO.csv inputs/VELTRASOM_EONE.csv inputs/VELTRASOM_CORR.csv .\n"
                "# One engine thread per task: the array spreads the pieces over the cores.\n"
                "MONDRAKE_THREADS=1\n"
                "export MONDRAKE_THREADS\n"
                "engine='/opt/it'\\''s/mondrake'\n"
                "[ -z \"${MONDRAKE:-}\" ] || engine=$MONDRAKE\n"
                "exec \"$engine\"\n"));
}

// Each test gets its own temporary directory. Inside it, data/ holds the user's workbooks and
// outputs, work/ is the working directory, and pieces/ (or another named folder) receives a
// prepared analysis.
class PiecedAnalysis : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString file(const QString& name) const { return QDir(tmp.path()).filePath(name); }

  // Two metrics, 20 simulations, seed 4321; sample k's values repeat with
  // period 250, so sample 1 and sample 251 (the first of the second of four
  // pieces) are the same sample under two names.  `bad` puts a value that is
  // no number into sample `bad`'s ASPT cell.
  void writeWorkbooks(int samples, int bad = 0) {
    // Both folders are made up front because the workbooks are written straight into data/, and
    // work/ must exist as the run's directory.
    QDir(tmp.path()).mkpath(QStringLiteral("data"));
    QDir(tmp.path()).mkpath(QStringLiteral("work"));
    QByteArray metspec = test::readFile(
        QStringLiteral(MONDRAKE_SOURCE_DIR) +
        QStringLiteral("/engine/run/testdata/normal-end/input/VELTRASOM_METSPEC.csv"));
    // Reducing the engine's simulations from 100 to 20 keeps runs of 1000 samples short; every
    // other setting of the test control workbook is kept.
    metspec.replace("Number of simulations required,100,", "Number of simulations required,20,");
    QByteArray header, taxa = "Taxa", aspt = "ASPT", e1taxa = "Taxa", e1aspt = "ASPT";
    // Sample k's values depend only on v = k % 250: Taxa runs 10 to 24, ASPT runs 4.0 to 5.9, and
    // the eone ASPT is 6.0, 6.1 or 6.2. Site 1 (k = 0) and Site 251 (k = 250) therefore get
    // identical rows.
    for (int k = 0; k < samples; ++k) {
      const int v = k % 250;
      header += ",Site " + QByteArray::number(k + 1);
      taxa += "," + QByteArray::number(10 + v % 15);
      // A one-based match on `bad` turns that sample's ASPT into the text abc. The default of 0
      // never matches, because k + 1 is at least 1.
      aspt += k + 1 == bad ? QByteArray(",abc") : "," + QByteArray::number(4 + (v % 20) / 10.0);
      e1taxa += ",25";
      e1aspt += ",6." + QByteArray::number(v % 3);
    }
    test::writeFile(file(QStringLiteral("data/metspec.csv")), metspec);
    test::writeFile(file(QStringLiteral("data/obs.csv")),
                    "Metric" + header + "\n" + taxa + "\n" + aspt + "\n");
    test::writeFile(file(QStringLiteral("data/ezero.csv")), "2\nTaxa,0\nASPT,2\n");
    test::writeFile(file(QStringLiteral("data/eone.csv")),
                    "1" + header + "\n" + e1taxa + "\n" + e1aspt + "\n");
    test::writeFile(file(QStringLiteral("data/corr.csv")),
                    "Metric 1,Metric 2,Correlation\nTaxa,ASPT,0.4\n");
  }

  // The workbook paths are relative, so they resolve against the directory veltrasom runs in (the
  // temporary directory), not against the working directory.
  QStringList batch(const QString& work, const QString& out, const QString& log) {
    QStringList args{QStringLiteral("--batch"), QStringLiteral("--dir"), work};
    for (const char* role : {"metspec", "obs", "ezero", "eone", "corr"})
      args << QStringLiteral("--") + QString::fromLatin1(role)
           << QStringLiteral("data/") + QString::fromLatin1(role) + QStringLiteral(".csv");
    return args << QStringLiteral("--out") << out << QStringLiteral("--log") << log;
  }

  // The names of the workbooks of writeWorkbooks, for a run in work/.
  RunNames namesOfWorkbooks() const {
    // Every name is absolute, because RunController receives RunNames directly, with no command
    // line or start directory to resolve against.
    RunNames names = RunNames::defaults(file(QStringLiteral("work")));
    names.metspec = file(QStringLiteral("data/metspec.csv"));
    names.obs = file(QStringLiteral("data/obs.csv"));
    names.ezero = file(QStringLiteral("data/ezero.csv"));
    names.eone = file(QStringLiteral("data/eone.csv"));
    names.corr = file(QStringLiteral("data/corr.csv"));
    names.out = file(QStringLiteral("data/results.xlsx"));
    names.log = file(QStringLiteral("data/run.log"));
    return names;
  }

  // Each test runs the built front end from the temporary directory, so the relative data/, work/
  // and pieces/ paths all resolve there.
  Ran veltrasom(const QStringList& args) {
    return run(QStringLiteral(VELTRASOM_BINARY), args, tmp.path());
  }

  // The analysis of `samples` samples prepared in pieces/ and every piece
  // run by its job script.
  void prepareAndRun(int samples, int pieces) {
    // Preparing happens in work/ as a run there would, writing its pieces into pieces/.
    writeWorkbooks(samples);
    const Ran r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                                  QStringLiteral("data/run.log"))
                            << QStringLiteral("--prepare") << QStringLiteral("pieces"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each piece is run through /bin/sh with its number as the argument, as one task of the job
    // array would run it without Slurm.
    for (int piece = 1; piece <= pieces; ++piece) {
      const Ran ran =
          run(QStringLiteral("/bin/sh"),
              {file(QStringLiteral("pieces/run-pieces.sh")), QString::number(piece)}, tmp.path());
      ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    }
  }

  // These arguments are the merge of pieces/ with the same outputs as the prepared run; `more`
  // adds options such as --tidy or --dir.
  QStringList merge(const QStringList& more = {}) const {
    return QStringList{QStringLiteral("--batch"),
                       QStringLiteral("--merge"),
                       QStringLiteral("pieces"),
                       QStringLiteral("--out"),
                       QStringLiteral("data/results.xlsx"),
                       QStringLiteral("--log"),
                       QStringLiteral("data/run.log")} +
           more;
  }
};

// 1000 samples make four pieces of 250, per the log lines checked below.
TEST_F(PiecedAnalysis, ThousandSamplesMergeInInputOrderTheSameWithAnyNumberOfJobs) {
  writeWorkbooks(1000);
  QByteArray first;
  // Running with 2 jobs twice checks that the result repeats, and running with 1 job checks that
  // the number of engines running side by side does not change the merged results.
  for (const char* jobs : {"2", "2", "1"}) {
    const Ran r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                                  QStringLiteral("data/run.log"))
                            << QStringLiteral("--jobs") << QString::fromLatin1(jobs));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The engine's progress line for the last sample is numbered across the whole analysis, not
    // within its piece.
    EXPECT_TRUE(r.out.contains(QStringLiteral(" Sample 1000 : Site 1000 "))) << "jobs " << jobs;
    // A run here keeps its pieces in work/VELTRASOM_PIECES only while it runs; the folder is gone
    // once the run ends.
    EXPECT_FALSE(QDir(file(QStringLiteral("work/VELTRASOM_PIECES"))).exists());
    const QByteArray results = test::readFile(file(QStringLiteral("work/VELTRASOM_OUT.csv")));
    if (first.isEmpty()) first = results;
    EXPECT_EQ(results, first) << "jobs " << jobs;
  }

  const QList<QByteArray> rows = lines(first);
  // The results file has 11 header lines and then one row per sample, so Site k stands at
  // zero-based index 10 + k.
  ASSERT_EQ(rows.size(), 11 + 1000);
  // The header's log line names the absolute log path followed by padding.
  EXPECT_TRUE(rows[6].startsWith("Log Output file : ," +
                                 file(QStringLiteral("data/run.log")).toUtf8() + "  "));
  for (int k = 1; k <= 1000; ++k)
    ASSERT_TRUE(rows[10 + k].startsWith("Site " + QByteArray::number(k) + " ")) << k;
  // The same sample as the first of two pieces: another stretch of random
  // numbers, so other simulated percentages.
  const auto values = [](const QByteArray& row) { return row.mid(row.indexOf(',')); };
  // Site 1 and Site 251 carry identical inputs but open pieces 1 and 2, which have different
  // seeds, so their simulated values differ.
  EXPECT_NE(values(rows[11]), values(rows[11 + 250]));
  EXPECT_EQ(values(rows[11]).left(1), values(rows[11 + 250]).left(1));

  const QByteArray log = test::readFile(file(QStringLiteral("data/run.log")));
  // Piece 1 uses the control file's seed of 4321, and each later piece logs a seed of its own.
  EXPECT_TRUE(log.startsWith("Piece 1 of 4: samples 1 to 250, random number seed 4321\n"));
  EXPECT_TRUE(log.contains("\nPiece 2 of 4: samples 251 to 500, random number seed 932430627\n"));
  EXPECT_TRUE(log.contains("\nPiece 4 of 4: samples 751 to 1000, random number seed 316246376\n"));

  // The results workbook keeps the same layout as the results file: Site 1 is at row 12 and Site
  // 1000 at row 1011.
  const test::Sheet sheet = test::readXlsx(file(QStringLiteral("data/results.xlsx")));
  EXPECT_EQ(sheet.cells.value(QStringLiteral("A12")).value, QStringLiteral("Site 1"));
  EXPECT_EQ(sheet.cells.value(QStringLiteral("A1011")).value, QStringLiteral("Site 1000"));
}

// The log of the pieces warns as one run's would: each piece's engine
// warns of the correlation it ignores, before the workbook is written.
TEST_F(PiecedAnalysis, TheMergedLogsWarningsAreSaid) {
  // 301 samples is one more than runs as a single engine run, so the analysis splits into two
  // pieces.
  writeWorkbooks(301);
  // The third line of the correlation file names a metric that does not exist, which the engine
  // warns of and then ignores.
  test::writeFile(file(QStringLiteral("data/corr.csv")),
                  "Metric 1,Metric 2,Correlation\nTaxa,ASPT,0.4\nTaxa,Nope,0.2\n");
  const Ran r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                                QStringLiteral("data/run.log")));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString warning =
      QStringLiteral("Warning: Correlation file line 3: no metric named Nope; record ignored\n");
  // Both pieces' engines read the same correlation file, so the warning appears twice, once per
  // piece.
  EXPECT_EQ(r.out.count(warning), 2) << r.out.toStdString();
  EXPECT_TRUE(
      r.out.contains(QStringLiteral("2 warnings in the log\nWriting the results workbook ...\n")))
      << r.out.toStdString();

  // The window hears them from the run controller.
  RunController run;
  run.setEngineProgram(QStringLiteral(MONDRAKE_BINARY));
  QEventLoop loop;
  QObject::connect(&run, &RunController::finished, &loop, &QEventLoop::quit);
  ASSERT_TRUE(run.start(namesOfWorkbooks()));
  loop.exec();
  ASSERT_TRUE(run.outcome().completed) << run.outcome().reason.toStdString();
  EXPECT_EQ(run.outcome().warnings,
            QStringList(2, QStringLiteral(
                               "Correlation file line 3: no metric named Nope; record ignored")));
}

// Run here or prepared for running elsewhere, the analysis is checked
// whole first: the user's workbook and cell are named, and no piece is
// written.
TEST_F(PiecedAnalysis, ABadCellInTheThirdPieceIsNamedBeforeAnyPieceRunsOrIsPrepared) {
  // Sample 620 falls in the third of the four pieces (501 to 750). The two cases run the analysis
  // here and prepare it, and both must stop on the same cell.
  writeWorkbooks(1000, 620);
  const struct {
    const char* how;
    QStringList more;
  } cases[] = {{"could not be started", {}},
               {"could not be prepared", {QStringLiteral("--prepare"), QStringLiteral("pieces")}}};
  for (const auto& c : cases) {
    const Ran r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                                  QStringLiteral("data/run.log"))
                            << c.more);
    EXPECT_EQ(r.exitCode, 1) << c.how;
    // Sample 620 stands in column 621 of row 3 (ASPT).
    EXPECT_TRUE(r.err.startsWith(
        QStringLiteral("veltrasom: the analysis %1: %2, cell WW3 "
                       "(metric ASPT, sample Site 620): 'abc' is not a "
                       "number\n")
            .arg(QString::fromLatin1(c.how), file(QStringLiteral("data/obs.csv")))))
        << r.err.toStdString();
    // Nothing may be left behind in either case: no results workbook or file, no pieces folder
    // under work/ or as prepared, and no converted observed file.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("data/results.xlsx"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("work/VELTRASOM_OUT.csv"))));
    EXPECT_FALSE(QDir(file(QStringLiteral("work/VELTRASOM_PIECES"))).exists());
    EXPECT_FALSE(QDir(file(QStringLiteral("pieces"))).exists());
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("work/VELTRASOM_OBS.csv"))));
  }
}

// An engine that fails in one piece (here: the third piece's observed
// values spoilt behind the front end's back, so the engine's own report is
// what the front end maps) ends the analysis: the piece's samples and the
// user's cell are named, and no results workbook is written.
TEST_F(PiecedAnalysis, AnEngineFailingInTheThirdPieceEndsTheAnalysisNamingTheCell) {
  writeWorkbooks(1000);
  const QString engine = file(QStringLiteral("spoiling-engine.sh"));
  test::writeFile(
      engine, QStringLiteral(
                  "#!/bin/sh\n"
                  "case $(pwd) in */piece-3)\n"
                  "  awk -F, -v OFS=, 'NR == 3 { $121 = \"abc\" } 1' VELTRASOM_OBS.csv > obs.tmp &&"
                  " mv obs.tmp VELTRASOM_OBS.csv ;;\n"
                  "esac\n"
                  "exec '%1'\n")
                  .arg(QStringLiteral(MONDRAKE_BINARY))
                  .toUtf8());
  // The wrapper must be executable, because the front end starts it directly as the engine
  // program.
  QFile::setPermissions(engine, QFile::permissions(engine) | QFileDevice::ExeOwner);
  QStringList args = batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                           QStringLiteral("data/run.log"));
  args << QStringLiteral("--engine") << engine;
  const Ran r = veltrasom(args);
  // The error names the failing piece with its sample range and maps the engine's report back to
  // the user's workbook and cell.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.startsWith(
      QStringLiteral(
          "veltrasom: the analysis could not be completed: Samples 501 to 750 (piece 3 of 4) could "
          "not "
          "be completed: the observed metric values workbook %1, cell WW3: 'abc' is not a number\n")
          .arg(file(QStringLiteral("data/obs.csv")))))
      << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("data/results.xlsx"))));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("work/VELTRASOM_OUT.csv"))));
  EXPECT_FALSE(QDir(file(QStringLiteral("work/VELTRASOM_PIECES"))).exists());
  // The log is still written when a piece fails, and it holds that piece's heading.
  EXPECT_TRUE(test::readFile(file(QStringLiteral("data/run.log")))
                  .contains("Piece 3 of 4: samples 501 to 750"));
}

// 300 samples stay within one engine run, so the log carries no piece headings.
TEST_F(PiecedAnalysis, ThreeHundredSamplesRunAsOneRunOfTheEngine) {
  writeWorkbooks(300);
  const Ran r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                                QStringLiteral("data/run.log")));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(test::readFile(file(QStringLiteral("data/run.log"))).contains("Piece"));

  // The engine by hand on the same files and control file gives the same results.
  QDir(tmp.path()).mkpath(QStringLiteral("hand"));
  const char* converted[] = {"VELTRASOM_METSPEC.csv", "VELTRASOM_OBS.csv", "VELTRASOM_EZERO.csv",
                             "VELTRASOM_EONE.csv", "VELTRASOM_CORR.csv"};
  const char* roles[] = {"metspec", "obs", "ezero", "eone", "corr"};
  for (int i = 0; i < 5; ++i)
    QFile::copy(file(QStringLiteral("data/%1.csv").arg(QString::fromLatin1(roles[i]))),
                file(QStringLiteral("hand/") + QString::fromLatin1(converted[i])));
  QFile::copy(file(QStringLiteral("work/VELTRASOM.INP")),
              file(QStringLiteral("hand/VELTRASOM.INP")));
  ASSERT_EQ(run(QStringLiteral(MONDRAKE_BINARY), {}, file(QStringLiteral("hand"))).exitCode, 0);
  EXPECT_EQ(test::readFile(file(QStringLiteral("hand/VELTRASOM_OUT.csv"))),
            test::readFile(file(QStringLiteral("work/VELTRASOM_OUT.csv"))));
}

TEST_F(PiecedAnalysis, PreparedPiecesRunByHandMergeAsTheAnalysisRunHere) {
  writeWorkbooks(1000);
  const QStringList outNames{QStringLiteral("--out"), QStringLiteral("data/results.xlsx"),
                             QStringLiteral("--log"), QStringLiteral("data/run.log")};
  Ran r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                          QStringLiteral("data/run.log"))
                    << QStringLiteral("--prepare") << QStringLiteral("pieces"));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The printed command quotes the absolute pieces folder as the job script's comments do.
  EXPECT_TRUE(r.out.contains(QStringLiteral("Run them with: cd '%1' && sbatch run-pieces.sh\n")
                                 .arg(file(QStringLiteral("pieces")))))
      << r.out.toStdString();

  // Not yet run: nothing to merge.
  r = veltrasom(
      QStringList{QStringLiteral("--batch"), QStringLiteral("--merge"), QStringLiteral("pieces")} +
      outNames);
  // The merge fails at the first piece, because a piece that has never run has no run marker.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(
      r.err,
      QStringLiteral(
          "veltrasom: the pieces could not be merged: Samples 1 to 250 (piece 1 of 4, %1) have "
          "not been run: there is no run marker\n")
          .arg(file(QStringLiteral("pieces/piece-1"))));

  // Every piece runs once before the merge that should succeed.
  for (int piece = 1; piece <= 4; ++piece) {
    const Ran ran =
        run(QStringLiteral("/bin/sh"),
            {file(QStringLiteral("pieces/run-pieces.sh")), QString::number(piece)}, tmp.path());
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
  }
  r = veltrasom(
      QStringList{QStringLiteral("--batch"), QStringLiteral("--merge"), QStringLiteral("pieces")} +
      outNames);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QByteArray merged = test::readFile(file(QStringLiteral("pieces/VELTRASOM_OUT.csv")));
  const test::Sheet mergedSheet = test::readXlsx(file(QStringLiteral("data/results.xlsx")));

  // The same analysis run here, in one go, gives the reference for the merged results.
  r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                      QStringLiteral("data/run.log")));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The merged results file must equal the run here byte for byte, and the workbook must match it
  // cell by cell.
  EXPECT_EQ(merged, test::readFile(file(QStringLiteral("work/VELTRASOM_OUT.csv"))));
  const test::Sheet here = test::readXlsx(file(QStringLiteral("data/results.xlsx")));
  EXPECT_EQ(mergedSheet.cells.size(), here.cells.size());
  for (auto it = here.cells.cbegin(); it != here.cells.cend(); ++it)
    ASSERT_EQ(mergedSheet.cells.value(it.key()).value, it.value().value) << it.key().toStdString();
}

// A prepared folder with a space in its name runs from wherever it is moved
// to, each task with one engine thread; run again after its success, every
// piece starts from its kept inputs and the merge gives the same results.
TEST_F(PiecedAnalysis, APreparedFolderMovedAndRunTwiceMergesToTheSameResults) {
  // 700 samples make three pieces, and the space in "my pieces" checks that paths are quoted in
  // the script and in the printed commands.
  writeWorkbooks(700);
  Ran r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                          QStringLiteral("data/run.log"))
                    << QStringLiteral("--prepare") << QStringLiteral("my pieces"));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.endsWith(
      QStringLiteral("Pieces: %1\nRun them with: cd '%1' && sbatch run-pieces.sh\nThen: veltrasom "
                     "--batch --merge '%1' --out RESULTS --log LOG\n")
          .arg(file(QStringLiteral("my pieces")))))
      << r.out.toStdString();
  // Moving the folder after it was prepared shows that the script finds its pieces beside itself
  // rather than at the path written into its comments.
  ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("moved here")));
  ASSERT_TRUE(
      QDir(tmp.path()).rename(QStringLiteral("my pieces"), QStringLiteral("moved here/my pieces")));
  const QString folder = file(QStringLiteral("moved here/my pieces"));
  // An engine that tells its thread setting, then runs the real one.
  const QString engine = file(QStringLiteral("telling engine.sh"));
  // This wrapper engine writes the MONDRAKE_THREADS value it was given to a file named threads in
  // its piece folder, then runs the real engine.
  test::writeFile(engine,
                  QStringLiteral("#!/bin/sh\necho \"$MONDRAKE_THREADS\" > threads\nexec '%1'\n")
                      .arg(QStringLiteral(MONDRAKE_BINARY))
                      .toUtf8());
  QFile::setPermissions(engine, QFile::permissions(engine) | QFileDevice::ExeOwner);
  const QStringList mergeArgs{
      QStringLiteral("--batch"),     QStringLiteral("--merge"),           folder,
      QStringLiteral("--out"),       QStringLiteral("data/results.xlsx"), QStringLiteral("--log"),
      QStringLiteral("data/run.log")};
  QByteArray first;
  // The second round runs every piece again in its already-run folder, which must give the same
  // merge as the first round.
  for (int round = 1; round <= 2; ++round) {
    for (int piece = 1; piece <= 3; ++piece) {
      // A link left at an input's name is replaced, never written through.
      if (round == 2 && piece == 1) {
        test::writeFile(file(QStringLiteral("mine.csv")), "mine\n");
        ASSERT_TRUE(
            QFile::link(file(QStringLiteral("mine.csv")),
                        QDir(folder).filePath(QStringLiteral("piece-1/VELTRASOM_OBS.csv"))));
      }
      // The environment names the wrapper through MONDRAKE and sets MONDRAKE_THREADS to 2. The
      // script must replace the 2 with 1.
      const Ran ran = test::runWithoutDisplay(
          QStringLiteral("/bin/sh"),
          {QDir(folder).filePath(QStringLiteral("run-pieces.sh")), QString::number(piece)},
          tmp.path(),
          {{QStringLiteral("MONDRAKE"), engine},
           {QStringLiteral("MONDRAKE_THREADS"), QStringLiteral("2")}},
          60000);
      ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
      EXPECT_EQ(
          test::readFile(QDir(folder).filePath(QStringLiteral("piece-%1/threads").arg(piece))),
          QByteArray("1\n"));
      // The engine removed the inputs it ran on; the kept copies stay.
      EXPECT_FALSE(QFile::exists(
          QDir(folder).filePath(QStringLiteral("piece-%1/VELTRASOM_OBS.csv").arg(piece))));
      EXPECT_TRUE(QFile::exists(
          QDir(folder).filePath(QStringLiteral("piece-%1/inputs/VELTRASOM_OBS.csv").arg(piece))));
    }
    r = veltrasom(mergeArgs);
    ASSERT_EQ(r.exitCode, 0) << "round " << round << ": " << r.err.toStdString();
    const QByteArray merged =
        test::readFile(QDir(folder).filePath(QStringLiteral("VELTRASOM_OUT.csv")));
    if (round == 1) first = merged;
    EXPECT_EQ(merged, first) << "round " << round;
  }
  // 11 header lines plus 700 sample rows.
  EXPECT_EQ(lines(first).size(), 11 + 700);
  EXPECT_EQ(test::readFile(file(QStringLiteral("mine.csv"))), QByteArray("mine\n"));
}

// An analysis that asks the clock for its seed: the pieced log says so, as
// one run's log does.
TEST_F(PiecedAnalysis, APiecedLogSaysItsSeedCameFromTheClock) {
  // 400 samples make two pieces of 200, and a seed of -1 asks the engine to take its seed from the
  // clock.
  writeWorkbooks(400);
  QByteArray metspec = test::readFile(file(QStringLiteral("data/metspec.csv")));
  test::writeFile(
      file(QStringLiteral("data/metspec.csv")),
      metspec.replace("Integer random number seed,4321,", "Integer random number seed,-1,"));
  const Ran r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                                QStringLiteral("data/run.log")));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QList<QByteArray> log = lines(test::readFile(file(QStringLiteral("data/run.log"))));
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(log[0], QByteArray(" Integer random number seed =      -1"));
  EXPECT_TRUE(log[1].startsWith(" (Clock-based random number seed =")) << log[1].toStdString();
  // The prefix " (Clock-based random number seed =" is 34 characters long, so the next 8
  // characters hold the padded seed. Trimmed, that seed must be the one the first piece's heading
  // reports.
  const QByteArray clock = log[1].mid(34, 8).trimmed();
  EXPECT_EQ(log[2], "Piece 1 of 2: samples 1 to 200, random number seed " + clock);
}

// A merge checks every piece against what was prepared: a piece whose
// results were cut short, or a manifest that lost a piece, is refused with
// what is wrong, and not one file is written or changed.
TEST_F(PiecedAnalysis, DamagedPiecesAreRefusedAndNoFileChanges) {
  // The analysis has three pieces: samples 1 to 234, 235 to 467 and 468 to 700.
  prepareAndRun(700, 3);
  const QString results = file(QStringLiteral("pieces/piece-2/VELTRASOM_OUT.csv"));
  const QString manifest = file(QStringLiteral("pieces/pieces.csv"));
  const QByteArray ran = test::readFile(results);
  const QByteArray prepared = test::readFile(manifest);
  struct Case {
    const char* name;
    QString file;
    QByteArray text;
    QString message;
  };
  // The first case drops the last 30 bytes of piece 2's results, leaving a last line with no line
  // end. The second case keeps the manifest up to the newline before piece 3's row and resumes at
  // its sample,name section, so the pieces cover only samples 1 to 467.
  const Case cases[] = {
      {"results cut short", results, ran.left(ran.size() - 30),
       QStringLiteral("Samples 235 to 467 (piece 2 of 3, %1): the last line of "
                      "VELTRASOM_OUT.csv is cut short (it has no line end)")
           .arg(file(QStringLiteral("pieces/piece-2")))},
      {"a piece left out of the manifest", manifest,
       prepared.left(prepared.indexOf("\n3,468,700,") + 1) +
           prepared.mid(prepared.indexOf("\nsample,name\n") + 1),
       QStringLiteral("%1: the pieces end at sample 467, but the analysis has 700 samples")
           .arg(manifest)},
  };
  for (const Case& c : cases) {
    test::writeFile(c.file, c.text);
    // Checksums of every file under the temporary directory are taken before the merge. If they
    // are unchanged afterwards, the refused merge wrote nothing, not even the --tidy table.
    const QMap<QString, QByteArray> before = test::checksums(tmp.path());
    const Ran r = veltrasom(merge({QStringLiteral("--tidy"), QStringLiteral("data/tidy.csv")}));
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_EQ(r.err.toStdString(),
              ("veltrasom: the pieces could not be merged: " + c.message + "\n").toStdString())
        << c.name;
    EXPECT_EQ(test::checksums(tmp.path()), before) << c.name;
    // The undamaged files are restored so that each case spoils exactly one thing.
    test::writeFile(results, ran);
    test::writeFile(manifest, prepared);
  }
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("data/results.xlsx"))));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("data/tidy.csv"))));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("pieces/VELTRASOM_OUT.csv"))));
}

// --tidy and --compare after a merge write the tables the analysis run
// here writes; pairs naming no sample of the pieces are refused before
// anything is written.
TEST_F(PiecedAnalysis, MergedPiecesGiveTheTidyAndChangeTablesOfTheRunHere) {
  prepareAndRun(700, 3);
  // One pair crosses pieces (Site 1 and Site 600) and one stays within piece 1, so both kinds of
  // pair must merge as they do in a run here.
  test::writeFile(file(QStringLiteral("data/pairs.csv")),
                  "earlier,later,label\nSite 1,Site 600,across pieces\nSite 2,Site 3,within\n");
  // There is no Site 701 among 700 samples, so the merge must stop at cell B2 before writing the
  // results file or the log.
  test::writeFile(file(QStringLiteral("data/wrong.csv")), "earlier,later\nSite 1,Site 701\n");
  const QStringList compare{QStringLiteral("--compare"), QStringLiteral("data/wrong.csv")};
  Ran r = veltrasom(
      merge(QStringList{QStringLiteral("--tidy"), QStringLiteral("data/merged.csv")} + compare));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.toStdString(),
            "veltrasom: the pieces could not be merged: wrong.csv, cell B2: no sample named "
            "'Site 701' in the observed values workbook\n");
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("pieces/VELTRASOM_OUT.csv"))));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("data/run.log"))));

  r = veltrasom(merge({QStringLiteral("--tidy"), QStringLiteral("data/merged.csv"),
                       QStringLiteral("--compare"), QStringLiteral("data/pairs.csv")}));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The change table's name follows from the tidy table's name: data/merged.csv gives
  // data/merged-change.csv.
  EXPECT_TRUE(r.out.contains(
      QStringLiteral("Tidy results table: %1\n").arg(file(QStringLiteral("data/merged.csv")))));
  EXPECT_TRUE(r.out.contains(QStringLiteral("Class change table: %1\n")
                                 .arg(file(QStringLiteral("data/merged-change.csv")))));
  r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/here.xlsx"),
                      QStringLiteral("data/here.log"))
                << QStringLiteral("--tidy") << QStringLiteral("data/here.csv")
                << QStringLiteral("--compare") << QStringLiteral("data/pairs.csv"));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QByteArray here = test::readFile(file(QStringLiteral("data/here.csv")));
  EXPECT_GT(lines(here).size(), 700);
  // The tidy and change tables of the merge must equal those of the same analysis run here.
  EXPECT_EQ(test::readFile(file(QStringLiteral("data/merged.csv"))), here);
  const QByteArray change = test::readFile(file(QStringLiteral("data/here-change.csv")));
  EXPECT_GT(lines(change).size(), 2);
  EXPECT_EQ(test::readFile(file(QStringLiteral("data/merged-change.csv"))), change);
}

// Pairs to compare are checked against the samples before any piece is
// written, as a run here checks them before its engine starts.
TEST_F(PiecedAnalysis, PairsNamingNoSampleAreRefusedBeforeAnyPieceIsWritten) {
  writeWorkbooks(400);
  // Site 401 is one past the last of 400 samples, so the prepare must stop before making pieces/
  // and leave no converted file in work/.
  test::writeFile(file(QStringLiteral("data/wrong.csv")), "earlier,later\nSite 1,Site 401\n");
  const Ran r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                                QStringLiteral("data/run.log"))
                          << QStringLiteral("--compare") << QStringLiteral("data/wrong.csv")
                          << QStringLiteral("--prepare") << QStringLiteral("pieces"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.toStdString(),
            "veltrasom: the analysis could not be prepared: wrong.csv, cell B2: no sample named "
            "'Site 401' in the observed values workbook\n");
  EXPECT_FALSE(QDir(file(QStringLiteral("pieces"))).exists());
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("work/VELTRASOM_OBS.csv"))));
}

// Pieces are prepared and merged under the working directory's run lock.
TEST_F(PiecedAnalysis, PrepareAndMergeWaitForAnotherAnalysisInTheWorkingDirectory) {
  writeWorkbooks(400);
  QDir(tmp.path()).mkpath(QStringLiteral("work"));
  // This lock, held by the test on the run lock file in work/, stands in for another analysis
  // running there.
  QLockFile other(file(QStringLiteral("work/VELTRASOM.LCK")));
  ASSERT_TRUE(other.tryLock(0));
  Ran r = veltrasom(batch(QStringLiteral("work"), QStringLiteral("data/results.xlsx"),
                          QStringLiteral("data/run.log"))
                    << QStringLiteral("--prepare") << QStringLiteral("pieces"));
  EXPECT_EQ(r.exitCode, 1);
  const QString busy = QStringLiteral("Another analysis runs in the working directory %1 (")
                           .arg(file(QStringLiteral("work")));
  EXPECT_TRUE(
      r.err.startsWith(QStringLiteral("veltrasom: the analysis could not be prepared: ") + busy))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.endsWith(QStringLiteral("): wait for its end\n"))) << r.err.toStdString();
  EXPECT_FALSE(QDir(file(QStringLiteral("pieces"))).exists());

  // The merge is pointed at work/ with --dir so that it meets the same lock and is refused with
  // the same message.
  r = veltrasom(merge({QStringLiteral("--dir"), QStringLiteral("work")}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(
      r.err.startsWith(QStringLiteral("veltrasom: the pieces could not be merged: ") + busy))
      << r.err.toStdString();
  // Unlocking releases the working directory once both refusals have been checked.
  other.unlock();
}

// The window drives the same controller: its progress counts the samples of
// the whole analysis, one by one, whichever piece finished them.
// The merge knows the workbooks the analysis was prepared from, wherever
// it runs: none of them is written over, whichever output is named so.
TEST_F(PiecedAnalysis, TheMergeWritesOverNoneOfThePreparedInputs) {
  // 301 samples make two pieces, which are prepared and run before the merge is tried with bad
  // output names.
  prepareAndRun(301, 2);
  const QString obs = file(QStringLiteral("data/obs.csv"));
  const QByteArray before = test::checksum(obs);
  for (const char* option : {"--out", "--log"}) {
    SCOPED_TRACE(option);
    QStringList args = merge();
    // The value after --out, then after --log, is replaced with one of the prepared input
    // workbooks recorded in the manifest.
    args[args.indexOf(QString::fromLatin1(option)) + 1] = QStringLiteral("data/obs.csv");
    const Ran r = veltrasom(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("veltrasom: the pieces could not be merged: The %1 %2 is also "
                                    "named as the input workbook of the prepared analysis: the "
                                    "analysis would overwrite it. Choose another name\n")
                         .arg(QLatin1String(std::string_view(option) == "--out" ? "results workbook"
                                                                                : "log file"),
                              obs));
    // The checksum proves the workbook was neither changed nor replaced by either refused merge.
    EXPECT_EQ(test::checksum(obs), before);
  }
}

// Three jobs over 700 samples (three pieces) must still report progress as one count from 1 to
// 700.
TEST_F(PiecedAnalysis, ProgressCountsEverySampleOfTheAnalysis) {
  writeWorkbooks(700);
  const RunNames names = namesOfWorkbooks();
  RunController run;
  run.setEngineProgram(QStringLiteral(MONDRAKE_BINARY));
  run.setJobs(3);
  QList<int> progress;
  QStringList shown;
  // Each emission carries the number of samples done so far and the engine's line for that sample.
  QObject::connect(&run, &RunController::sampleDone, [&](int done, const QString& line) {
    progress << done;
    shown << line;
  });
  QEventLoop loop;
  QObject::connect(&run, &RunController::finished, &loop, &QEventLoop::quit);
  ASSERT_TRUE(run.start(names));
  loop.exec();
  ASSERT_TRUE(run.outcome().completed) << run.outcome().reason.toStdString();
  // The run in pieces ends as a whole run does: its lock is released while
  // the controller (the window's) lives on.
  EXPECT_FALSE(QFile::exists(names.lockFile()));
  {
    std::unique_ptr<QLockFile> next;
    QString refused;
    // Taking the lock again succeeds only because the pieced run released it at its end.
    EXPECT_TRUE(lockWorkingDirectory(names.dir, &next, &refused)) << refused.toStdString();
  }
  ASSERT_EQ(progress.size(), 700);
  for (int k = 0; k < 700; ++k) ASSERT_EQ(progress[k], k + 1);
  // The engine's own line, numbered in the whole analysis.
  EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const QString& l) {
    return l.startsWith(QStringLiteral(" Sample  700 : Site 700 "));
  }));
  // afterRun writes the results workbook from the controller's names, and Site 700 lands at row 11
  // + 700 = 711.
  EXPECT_TRUE(afterRun(run.names(), AfterRunOptions{}).ok());
  EXPECT_EQ(test::readXlsx(names.out).cells.value(QStringLiteral("A711")).value,
            QStringLiteral("Site 700"));
}

}  // namespace
}  // namespace veltrasom
