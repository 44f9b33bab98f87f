/*
 * End-to-end tests of the batch mode that start the built program as a child process without a
 * display. Some runs use the engine named by FAKE_ENGINE, steered by environment variables such as
 * FAKE_ENGINE_MODE and FAKE_ENGINE_RESULTS; others use MONDRAKE_BINARY on the river-invertebrates
 * example inputs. BatchTest gives each test a fresh temporary folder and a standard argument list,
 * and helpers build argument lists from the example. Each test checks the exit code (0 done, 1
 * failed or refused, 2 for a misused command line), the exact text on standard output or error,
 * and, with checksums taken before and after, that the user's files are unchanged.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include "frontend/basics/files.h"
#include "frontend/basics/run_names.h"
#include "frontend/results/results_change.h"
#include "frontend/results/results_tidy.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

using BatchRun = test::ProgramRun;

// Runs the program as a user would, on a machine without a display.
BatchRun runVeltrasom(const QStringList& args, const QString& cwd,
                      const QMap<QString, QString>& extraEnv = {}) {
  // Forwards extraEnv to the child. This is how the fake engine's variables reach the engine that
  // the program starts.
  return test::runWithoutDisplay(QStringLiteral(VELTRASOM_BINARY), args, cwd, extraEnv);
}

// Each test gets its own QTemporaryDir, which is deleted with the fixture. file() turns a name
// relative to it into the absolute path that the program is expected to print.
class BatchTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString file(const QString& name) const { return QDir(tmp.path()).filePath(name); }

  // The five inputs as .csv (no spreadsheet program needed) and names
  // given as options relative to the current directory.
  QStringList options() {
    // Each option is spelled with its "--". The "o + 2" below skips those two characters, so
    // "--metspec" names the file data/metspec.csv.
    const char* opts[] = {"--metspec", "--obs", "--ezero", "--eone", "--corr"};
    // --engine and --dir work are relative. Runs that use these options start in tmp, so the
    // program resolves them there and must report them as absolute paths.
    QStringList args{QStringLiteral("--batch"), QStringLiteral("--engine"),
                     QStringLiteral(FAKE_ENGINE), QStringLiteral("--dir"), QStringLiteral("work")};
    // Both folders are made here, so the relative names point at folders that already exist when
    // the program starts.
    QDir(tmp.path()).mkpath(QStringLiteral("work"));
    QDir(tmp.path()).mkpath(QStringLiteral("data"));
    for (const char* o : opts) {
      const QString name =
          QStringLiteral("data/") + QString::fromLatin1(o + 2) + QStringLiteral(".csv");
      // All five inputs hold the same one row. The success test supplies the engine's results
      // through FAKE_ENGINE_RESULTS rather than deriving them from these files.
      test::writeFile(file(name), "x,1\n");
      args << QString::fromLatin1(o) << name;
    }
    // The results workbook sits beside the inputs in data. The tests that expect no workbook check
    // exactly this path.
    args << QStringLiteral("--out") << QStringLiteral("data/results.xlsx");
    return args;
  }
};

TEST_F(BatchTest, SuccessWritesTheWorkbookAndSaysWhere) {
  const QString results = file(QStringLiteral("engine_out.csv"));
  // The results table that the FAKE_ENGINE_RESULTS variable points the fake engine at. The checks
  // below expect "Site 1" and " Sample    2 : Site 2" from it.
  test::writeFile(results, test::engineResults(3, 2));
  const BatchRun r =
      runVeltrasom(options(), tmp.path(), {{QStringLiteral("FAKE_ENGINE_RESULTS"), results}});
  // Both streams are printed on failure, so an unexpected exit code shows the program's own
  // reason.
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
  const QString workbook = file(QStringLiteral("data/results.xlsx"));
  const QString log = file(QStringLiteral("work/VELTRASOM.LOG"));
  // --out was given as "data/results.xlsx" relative to tmp, but the line must name the absolute
  // path.
  EXPECT_TRUE(r.out.contains(QStringLiteral("Results workbook: ") + workbook))
      << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("Log file: ") + log)) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral(" Sample    2 : Site 2"))) << r.out.toStdString();
  // The fake results reach the workbook: cell A12 holds the first sample's name.
  EXPECT_EQ(test::readXlsx(workbook).cells.value(QStringLiteral("A12")).value,
            QStringLiteral("Site 1"));
  // The Run sheet knows the run: its engine and the user's workbooks.
  const QByteArray texts = test::zipMember(workbook, QStringLiteral("xl/worksheets/sheet5.xml"));
  EXPECT_TRUE(texts.contains(QByteArray(FAKE_ENGINE))) << texts.toStdString();
  EXPECT_TRUE(texts.contains(file(QStringLiteral("data/obs.csv")).toUtf8()));

  // The control file remembers the run with full names; a second run with
  // no name options takes them from it.
  RunNames saved;
  // The control file is written in the working directory. readControlFile returns false when it
  // cannot read it, and the test stops there.
  ASSERT_TRUE(readControlFile(file(QStringLiteral("work/VELTRASOM.INP")), &saved));
  // --dir was given as "work", yet the saved name is absolute. Only then can a later run started
  // elsewhere find the same folder.
  EXPECT_EQ(saved.dir, file(QStringLiteral("work")));
  EXPECT_EQ(saved.obs, file(QStringLiteral("data/obs.csv")));
  EXPECT_EQ(saved.log, log);
  // The workbook is removed first, so its presence after the second run can only come from that
  // run.
  QFile::remove(workbook);
  // Started inside work with no --dir, input or --out options: the names can only come from
  // VELTRASOM.INP, and the restored workbook shows they did.
  const BatchRun again = runVeltrasom(
      {QStringLiteral("--batch"), QStringLiteral("--engine"), QStringLiteral(FAKE_ENGINE)},
      file(QStringLiteral("work")));
  ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_TRUE(QFile::exists(workbook));
}

TEST_F(BatchTest, FailuresGiveNonZeroExitTheLogAndTheReason) {
  struct Case {
    // The value given to the fake engine as FAKE_ENGINE_MODE.
    const char* mode;
    const char* expected;  // in the error output
  } cases[] = {
      {"fatal", "No metric selected for Uncertainty assessment"},
      {"failure", "mondrake: VELTRASOM_OBS.csv line 3: '4.1G' is not a number"},
  };
  for (const Case& c : cases) {
    // Failures in the loop are tagged with the mode, since both cases share one test.
    SCOPED_TRACE(c.mode);
    // Every case reuses the same tmp and the same fresh options(). The inputs are rewritten each
    // time, and no workbook may exist from an earlier case.
    const BatchRun r = runVeltrasom(
        options(), tmp.path(), {{QStringLiteral("FAKE_ENGINE_MODE"), QString::fromLatin1(c.mode)}});
    // Exit 1 is a failed run, apart from exit 2, which CommandLine expects for a misused command
    // line.
    EXPECT_EQ(r.exitCode, 1);
    // On failure the log's location goes to standard error, where the success run printed it on
    // standard output.
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("Log file: ") + file(QStringLiteral("work/VELTRASOM.LOG"))))
        << r.err.toStdString();
    // The engine's own reason must reach standard error, whether the engine stopped with a fatal
    // error or failed on its input.
    EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.expected))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("data/results.xlsx"))));
  }
}

TEST_F(BatchTest, AMissingWorkbookIsNamed) {
  QStringList args = options();
  // A second --corr follows the one that options() added. The later name is the one the program
  // must use and name, since the expected message holds data/nothing.xlsx.
  args << QStringLiteral("--corr") << QStringLiteral("data/nothing.xlsx");
  const BatchRun r = runVeltrasom(args, tmp.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(file(QStringLiteral("data/nothing.xlsx")))) << r.err.toStdString();
  // No control file was written: the missing workbook is caught before anything goes into the
  // working directory.
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("work/VELTRASOM.INP"))));
}

// The version and the engine a run would start, also without a display:
// the engine beside the program first, else the first on the search path.
TEST_F(BatchTest, VersionNamesTheEngine) {
  // The first case expects this path, so the test relies on an executable named mondrake in the
  // built program's own folder.
  const QString beside = QFileInfo(QStringLiteral(VELTRASOM_BINARY))
                             .absoluteDir()
                             .filePath(QStringLiteral("mondrake"));
  const QString onPath = file(QStringLiteral("bin/mondrake"));
  QDir(tmp.path()).mkpath(QStringLiteral("bin"));
  // An executable stub on the search path. The second case expects --version to name it once the
  // program has no engine beside it.
  test::writeFile(onPath, "#!/bin/sh\n");
  QFile::setPermissions(onPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // A copy of the program in a folder of its own has no engine beside it.
  const QString alone = file(QStringLiteral("alone/veltrasom"));
  QDir(tmp.path()).mkpath(QStringLiteral("alone"));
  // The copy sits in alone/, which holds no mondrake, so for the last two cases only PATH can
  // supply an engine.
  ASSERT_TRUE(QFile::copy(QStringLiteral(VELTRASOM_BINARY), alone));
  // The three cases show the order of the search: an engine beside the program wins over one on
  // PATH. Without that one, the PATH one is taken. With neither, and a PATH folder "empty" that is
  // never made, none is found.
  struct Case {
    const char* what;
    QString program;
    QString path;    // the search path
    QString engine;  // expected after "engine: ", empty for none
  } cases[] = {
      {"beside the program", QStringLiteral(VELTRASOM_BINARY), file(QStringLiteral("bin")), beside},
      {"on the search path", alone, file(QStringLiteral("bin")), onPath},
      {"nowhere", alone, file(QStringLiteral("empty")), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The display variables are dropped, so --version must work without a window system. PATH is
    // replaced whole, so only the case's one folder is searched.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("PATH"), c.path);
    p.setProcessEnvironment(env);
    p.start(c.program, {QStringLiteral("--version")});
    // A 30000 ms limit, so a program that hangs fails the test instead of blocking it.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // --version prints the version on the first line and the engine on the second. The split on
    // '\n' leaves a final empty element, so two lines means at least two elements.
    const QStringList lines =
        QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("veltrasom " VELTRASOM_VERSION));
    if (c.engine.isEmpty()) {
      // Only the start is fixed: text after "engine: none found" is left free.
      EXPECT_TRUE(lines[1].startsWith(QStringLiteral("engine: none found")))
          << lines[1].toStdString();
    } else {
      EXPECT_EQ(lines[1], QStringLiteral("engine: ") + c.engine);
    }
  }
}

TEST_F(BatchTest, CommandLine) {
  // --help lists every option named below, and it needs no display either.
  const BatchRun help = runVeltrasom({QStringLiteral("--help")}, tmp.path());
  EXPECT_EQ(help.exitCode, 0);
  for (const char* o : {"--batch", "--dir", "--metspec", "--obs", "--ezero", "--eone", "--corr",
                        "--out", "--log", "--tidy", "--compare", "--template"})
    EXPECT_TRUE(help.out.contains(QString::fromLatin1(o))) << o;
  // The tables come with a batch run only.
  const BatchRun tidy =
      runVeltrasom({QStringLiteral("--tidy"), QStringLiteral("t.csv")}, tmp.path());
  // Exit 2 with exactly one line: --tidy without --batch is refused as a command-line error before
  // anything runs.
  EXPECT_EQ(tidy.exitCode, 2);
  EXPECT_EQ(tidy.err, QStringLiteral("veltrasom: --tidy needs --batch (see --help)\n"));
  // The templates, without a display.
  const BatchRun templates =
      runVeltrasom({QStringLiteral("--template"), QStringLiteral("tpl")}, tmp.path());
  EXPECT_EQ(templates.exitCode, 0) << templates.err.toStdString();
  EXPECT_TRUE(QFile::exists(file(QStringLiteral("tpl/metric-specification.xlsx"))));
  // A second --template into the same folder exits with 1. The templates from the first call are
  // already there, and the second call neither returns 0 nor treats this as a command-line error.
  EXPECT_EQ(
      runVeltrasom({QStringLiteral("--template"), QStringLiteral("tpl")}, tmp.path()).exitCode, 1);
  // An unknown option gives exit 2, the same as other misuse of the command line.
  EXPECT_EQ(
      runVeltrasom({QStringLiteral("--batch"), QStringLiteral("--bogus")}, tmp.path()).exitCode, 2);
  // No arguments at all, without a display, also give exit 2.
  EXPECT_EQ(runVeltrasom({}, tmp.path()).exitCode, 2);
}

}  // namespace
}  // namespace veltrasom

namespace veltrasom {
namespace {

// The engine itself on the example that must stop.
TEST_F(BatchTest, BadInputExampleFailsWithTheLogAndTheReason) {
  // The example that the engine's sources keep for input that must stop. ASSERT makes a missing
  // example an error rather than a pass.
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/bad-input"));
  ASSERT_TRUE(example.exists(QStringLiteral("VELTRASOM_OBS.csv")));
  QDir(tmp.path()).mkpath(QStringLiteral("work"));
  // No --engine option, unlike the runs with the fake engine. The expected message shows the run
  // stops while checking the converted files, before any engine starts.
  QStringList args{QStringLiteral("--batch"), QStringLiteral("--dir"),
                   file(QStringLiteral("work"))};
  const std::pair<const char*, Role> inputs[] = {{"--metspec", Role::Metspec},
                                                 {"--obs", Role::Obs},
                                                 {"--ezero", Role::EZero},
                                                 {"--eone", Role::EOne},
                                                 {"--corr", Role::Corr}};
  // Each input is named by its run file name (convertedName) in the example folder, so the run
  // reads the example's files directly.
  for (const auto& [option, in] : inputs)
    args << QString::fromLatin1(option)
         << example.filePath(QStringLiteral("") + QString::fromLatin1(convertedName(in)));
  args << QStringLiteral("--out") << file(QStringLiteral("work/results.xlsx"));

  const BatchRun r = runVeltrasom(args, tmp.path());
  EXPECT_EQ(r.exitCode, 1);
  // Seen in the converted files before the engine starts, with the metric
  // and its cell.
  EXPECT_EQ(r.err,
            QStringLiteral(
                "veltrasom: the analysis could not be started: The metric \"EPT taxa\" (%1, "
                "cell A23) has no row in the observed metric values workbook %2: its name must "
                "stand in column A there (letter case and trailing blanks aside)\n")
                .arg(example.filePath(QStringLiteral("VELTRASOM_METSPEC.csv")),
                     example.filePath(QStringLiteral("VELTRASOM_OBS.csv"))));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("work/results.xlsx"))));
  // Nothing ran: no file is left; the example itself is untouched.
  EXPECT_EQ(QDir(file(QStringLiteral("work"))).entryList(QDir::Files, QDir::Name), QStringList());
}

}  // namespace
}  // namespace veltrasom

namespace veltrasom {
namespace {

// The example's inputs as .csv (the engine itself, no spreadsheet program).
QStringList exampleOptions(const QString& work) {
  // The engine's inputs of the example, named as the engine names them. With no --engine, the run
  // uses the engine that the program finds.
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  // work is used as given, so callers pass an absolute path and their runs may start in any
  // directory.
  QStringList args{QStringLiteral("--batch"), QStringLiteral("--dir"), work};
  const std::pair<const char*, Role> inputs[] = {{"--metspec", Role::Metspec},
                                                 {"--obs", Role::Obs},
                                                 {"--ezero", Role::EZero},
                                                 {"--eone", Role::EOne},
                                                 {"--corr", Role::Corr}};
  for (const auto& [option, in] : inputs)
    args << QString::fromLatin1(option)
         << example.filePath(QStringLiteral("engine-inputs/") +
                             QString::fromLatin1(convertedName(in)));
  // The results go into the working directory, away from the example's own files.
  args << QStringLiteral("--out") << QDir(work).filePath(QStringLiteral("results.xlsx"));
  return args;
}

// Names that would lose a user's file, through the program as a user runs
// it with the real engine: each is refused before anything runs, or (a
// link at a run file's name) the analysis runs without writing through it;
// either way every user file is as it was.
TEST_F(BatchTest, NoNameLosesAUsersFile) {
  // setUp alters the case's folder and arguments before the run. An empty message means the run
  // must succeed without harm.
  struct Case {
    const char* what;
    std::function<void(const QDir& root, QStringList& args)> setUp;
    QString message;  // part of the refusal; empty: the analysis succeeds
  };
  // This replaces the value after an option that must already be in args. The loop below adds all
  // five inputs and --out before any setUp runs.
  const auto option = [](QStringList& args, const QString& name, const QString& value) {
    args[args.indexOf(name) + 1] = value;
  };
  const Case cases[] = {
      {"results named as an input",
       [&](const QDir& root, QStringList& args) {
         // The results name is the observed values file itself, so writing the workbook would
         // replace a user's input.
         option(args, QStringLiteral("--out"), root.filePath(QStringLiteral("data/obs.csv")));
       },
       QStringLiteral("is also named as the observed metric values workbook: the analysis would "
                      "overwrite it")},
      {"a log name with a trailing blank, next to the user's file of that name",
       [&](const QDir& root, QStringList& args) {
         // The trailing blank makes a name that differs from notes.txt by one character. The
         // refusal is for the blank itself, whatever the file system would make of the name.
         args << QStringLiteral("--log") << root.filePath(QStringLiteral("data/notes.txt "));
       },
       QStringLiteral("begins or ends with a blank: remove the blank")},
      {"an input kept under a run file's name in the working directory",
       [&](const QDir& root, QStringList& args) {
         // A copy of the user's input under the engine's own file name in the working directory.
         // The engine deletes files of that name at the end of a run, so the name is refused.
         QFile::copy(root.filePath(QStringLiteral("data/obs.csv")),
                     root.filePath(QStringLiteral("work/VELTRASOM_OBS.csv")));
         option(args, QStringLiteral("--obs"),
                root.filePath(QStringLiteral("work/VELTRASOM_OBS.csv")));
       },
       QStringLiteral("carries the name of a file that the engine deletes at the end of a run")},
      {"the same workbook for E0 and E1",
       [&](const QDir& root, QStringList& args) {
         // E1 is set to the E0 file, so one file is named for two roles.
         option(args, QStringLiteral("--eone"), root.filePath(QStringLiteral("data/e0.csv")));
       },
       QStringLiteral("is named as the E0 (EZERO) workbook and as the E1 (EONE) workbook")},
      {"a log that is a hard link to the metric specification",
       [&](const QDir& root, QStringList& args) {
         // A hard link gives the metric specification a second name, data/run.LOG. The refusal
         // names the specification, so the program finds the same file behind different names.
         ASSERT_EQ(::link(QFile::encodeName(root.filePath(QStringLiteral("data/metspec.csv"))),
                          QFile::encodeName(root.filePath(QStringLiteral("data/run.LOG")))),
                   0);
         args << QStringLiteral("--log") << root.filePath(QStringLiteral("data/run.LOG"));
       },
       QStringLiteral("is also named as the metric specification workbook: the analysis would "
                      "overwrite it")},
      {"a results workbook without an extension",
       [&](const QDir& root, QStringList& args) {
         // The extension picks the workbook format, so a name without one is refused with the list
         // of formats.
         option(args, QStringLiteral("--out"), root.filePath(QStringLiteral("data/results")));
       },
       QStringLiteral("/data/results must end in .xlsx, .ods or .xls: add the extension of the "
                      "format you want")},
      {"a link at the results file's run name, to a user's file",
       [&](const QDir& root, QStringList&) {
         // Links at two run file names in work, both leading to notes.txt. This case must succeed,
         // and notes.txt keeps its checksum.
         QFile::link(root.filePath(QStringLiteral("data/notes.txt")),
                     root.filePath(QStringLiteral("work/VELTRASOM_OUT.csv")));
         QFile::link(root.filePath(QStringLiteral("data/notes.txt")),
                     root.filePath(QStringLiteral("work/VELTRASOM.ERR")));
       },
       QString()},
  };
  // The example's engine inputs, copied into each case's own data folder so that no case can touch
  // the example.
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh root, case1 to case7, so links, copies and outputs from one case
    // cannot affect the next.
    const QDir root(file(QStringLiteral("case%1").arg(++n)));
    root.mkpath(QStringLiteral("data"));
    root.mkpath(QStringLiteral("work"));
    const std::pair<const char*, const char*> inputs[] = {{"--metspec", "metspec"},
                                                          {"--obs", "obs"},
                                                          {"--ezero", "e0"},
                                                          {"--eone", "e1"},
                                                          {"--corr", "corr"}};
    // Matched with inputs by index: entry k is the example's file for the option inputs[k].first.
    const char* engineNames[] = {"VELTRASOM_METSPEC.csv", "VELTRASOM_OBS.csv",
                                 "VELTRASOM_EZERO.csv", "VELTRASOM_EONE.csv", "VELTRASOM_CORR.csv"};
    // MONDRAKE_BINARY is the engine built from source, so the success case runs a real analysis.
    QStringList args{QStringLiteral("--batch"), QStringLiteral("--engine"),
                     QStringLiteral(MONDRAKE_BINARY), QStringLiteral("--dir"),
                     root.filePath(QStringLiteral("work"))};
    for (int k = 0; k < 5; ++k) {
      const QString name =
          root.filePath(QStringLiteral("data/%1.csv").arg(QString::fromLatin1(inputs[k].second)));
      QFile::copy(
          example.filePath(QStringLiteral("engine-inputs/") + QString::fromLatin1(engineNames[k])),
          name);
      args << QString::fromLatin1(inputs[k].first) << name;
    }
    args << QStringLiteral("--out") << root.filePath(QStringLiteral("data/results.xlsx"));
    // Written before setUp, because two cases link to notes.txt and its checksum must be taken
    // too.
    test::writeFile(root.filePath(QStringLiteral("data/notes.txt")), "the user's own notes\n");
    c.setUp(root, args);
    // Taken after setUp, so the files that the case added count as the user's files to keep.
    QMap<QString, QByteArray> before = test::checksums(root.filePath(QStringLiteral("data")));
    // A user's copy placed in work lies outside data, which is all that the checksums cover. Its
    // sum is added on its own.
    if (QFile::exists(root.filePath(QStringLiteral("work/VELTRASOM_OBS.csv"))))
      before.insert(root.filePath(QStringLiteral("work/VELTRASOM_OBS.csv")),
                    test::checksums(root.filePath(QStringLiteral("work")))
                        .value(root.filePath(QStringLiteral("work/VELTRASOM_OBS.csv"))));

    // Started in the case's root. Every name in args is already absolute.
    const BatchRun r = runVeltrasom(args, root.path());
    if (c.message.isEmpty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
      // After the run, the file at the run name is no longer a symbolic link, so the engine's
      // output was not written through it into notes.txt.
      EXPECT_FALSE(QFileInfo(root.filePath(QStringLiteral("work/VELTRASOM_OUT.csv"))).isSymLink());
      // A successful run is meant to write the results workbook, so it leaves the comparison.
      before.remove(root.filePath(QStringLiteral("data/results.xlsx")));
    } else {
      EXPECT_NE(r.exitCode, 0);
      EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    QMap<QString, QByteArray> after = test::checksums(root.filePath(QStringLiteral("data")));
    after.remove(root.filePath(QStringLiteral("data/results.xlsx")));
    after.remove(root.filePath(QStringLiteral("data/VELTRASOM.LOG")));
    // Every file recorded before must still open and keep its checksum. A file that was deleted
    // fails the open and is reported as gone.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
      QFile f(it.key());
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << it.key().toStdString() << " is gone";
      EXPECT_EQ(test::checksum(it.key()), it.value()) << it.key().toStdString() << " was changed";
    }
  }
}

// A sample name typed in two encodings is one sample; one that only looks
// like another (a no-break space for a blank) is refused at its cell, through
// the program and the engine as a user runs them, and no file of the user's
// is touched.
TEST_F(BatchTest, LookalikeSampleNamesThroughTheProgramAndTheEngine) {
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  const QByteArray composed = "Br\xC3\xB6nn Upper", decomposed = "Bro\xCC\x88nn Upper";
  struct Case {
    const char* what;
    // Replace "Brenn Upper" in the observed values file and in the E1 file. The name heads column
    // G in the E1 file, per the expected message.
    QByteArray obsName, eoneName;  // for Brenn Upper, column G
    QString message;               // after the prefix; empty: the analysis succeeds
  } cases[] = {
      {"one letter in two encodings", composed, decomposed, {}},
      {"a no-break space", "Brenn Upper", "Brenn\xC2\xA0Upper",
       QStringLiteral("cell G1: the name Brenn<U+00A0>Upper holds a no-break space (U+00A0), which "
                      "looks like a blank but is another character: type a plain blank in its "
                      "place")},
  };
  // Each case gets its own root and a fresh copy of the example's inputs, so the edited names stay
  // within that case.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QDir root(file(QStringLiteral("case%1").arg(++n)));
    root.mkpath(QStringLiteral("data"));
    root.mkpath(QStringLiteral("work"));
    QStringList args{QStringLiteral("--batch"), QStringLiteral("--engine"),
                     QStringLiteral(MONDRAKE_BINARY), QStringLiteral("--dir"),
                     root.filePath(QStringLiteral("work"))};
    const std::pair<const char*, Role> inputs[] = {{"--metspec", Role::Metspec},
                                                   {"--obs", Role::Obs},
                                                   {"--ezero", Role::EZero},
                                                   {"--eone", Role::EOne},
                                                   {"--corr", Role::Corr}};
    for (const auto& [option, in] : inputs) {
      QByteArray bytes = test::readFile(example.filePath(QStringLiteral("engine-inputs/") +
                                                         QString::fromLatin1(convertedName(in))));
      // Only the observed values file and the E1 file are edited. The other three inputs are
      // written exactly as in the example.
      if (in == Role::Obs) bytes.replace("Brenn Upper", c.obsName);
      if (in == Role::EOne) bytes.replace("Brenn Upper", c.eoneName);
      const QString name =
          root.filePath(QStringLiteral("data/") + QString::fromLatin1(convertedName(in)));
      test::writeFile(name, bytes);
      args << QString::fromLatin1(option) << name;
    }
    args << QStringLiteral("--out") << root.filePath(QStringLiteral("work/results.xlsx"));
    // Checksums of data before the run. The results go to work, so on success too every file in
    // data must keep its sum.
    const QMap<QString, QByteArray> before = test::checksums(root.filePath(QStringLiteral("data")));

    const BatchRun r = runVeltrasom(args, root.path());
    if (c.message.isEmpty()) {
      ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
      // On success, sample 6 is printed under the spelling from the observed values file. This
      // shows the two spellings were taken as one sample.
      EXPECT_TRUE(r.out.contains(QStringLiteral(" Sample    6 : ") + QString::fromUtf8(composed)))
          << r.out.toStdString();
    } else {
      EXPECT_EQ(r.exitCode, 1);
      // The refusal names the E1 file in native separators, then cell G1 and the character shown
      // as <U+00A0>.
      EXPECT_EQ(r.err, QStringLiteral("veltrasom: the analysis could not be started: %1, %2\n")
                           .arg(QDir::toNativeSeparators(
                                    root.filePath(QStringLiteral("data/VELTRASOM_EONE.csv"))),
                                c.message));
      EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("work/results.xlsx"))));
    }
    // Both cases must leave the copied inputs byte for byte as they were.
    EXPECT_EQ(test::checksums(root.filePath(QStringLiteral("data"))), before);
  }
}

// A second analysis in a working directory where one runs is refused,
// naming the other; the first one's lock is left alone.
TEST_F(BatchTest, ASecondAnalysisInTheSameWorkingDirectoryIsRefused) {
  QDir(tmp.path()).mkpath(QStringLiteral("work"));
  // This process holds the lock in work, so the program sees another analysis there. tryLock(0)
  // does not wait.
  QLockFile other(file(QStringLiteral("work/VELTRASOM.LCK")));
  ASSERT_TRUE(other.tryLock(0));
  const BatchRun r = runVeltrasom(exampleOptions(file(QStringLiteral("work"))), tmp.path());
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.err.contains(QStringLiteral("Another analysis runs in the working directory %1")
                                 .arg(QDir::toNativeSeparators(file(QStringLiteral("work"))))))
      << r.err.toStdString();
  // The program leaves the other run's lock file in place instead of removing it.
  EXPECT_TRUE(QFile::exists(file(QStringLiteral("work/VELTRASOM.LCK"))));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("work/results.xlsx"))));
}

// A run refused after the conversion (column-layout data given as one row
// per sample) leaves what the run before it left: the results file, the
// control file and the workbook, byte for byte.
TEST_F(BatchTest, ARefusedRunKeepsWhatTheRunBeforeLeft) {
  QDir(tmp.path()).mkpath(QStringLiteral("work"));
  const QStringList args = exampleOptions(file(QStringLiteral("work")));
  // A first, successful run leaves the files that the refused run must not touch.
  BatchRun r = runVeltrasom(args, tmp.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QMap<QString, QByteArray> before = test::checksums(file(QStringLiteral("work")));
  // Both must be among the checksums, so the comparison covers the results file and the control
  // file.
  ASSERT_TRUE(before.contains(file(QStringLiteral("work/VELTRASOM_OUT.csv"))));
  ASSERT_TRUE(before.contains(file(QStringLiteral("work/VELTRASOM.INP"))));
  // --samples-in-rows is added to a copy of the arguments. The example's column-layout data is
  // then read as one row per sample, and the run is refused after conversion.
  r = runVeltrasom(QStringList(args) << QStringLiteral("--samples-in-rows"), tmp.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.startsWith(QStringLiteral("veltrasom: the analysis could not be started: ")))
      << r.err.toStdString();
  // The whole working directory, compared file by file with its checksums, is the same as after
  // the first run.
  EXPECT_EQ(test::checksums(file(QStringLiteral("work"))), before);
}

// An output whose folder takes no file is refused before anything is
// converted or run, naming the folder, the output and the system's reason
// (not "already open", not after the engine has run).  Tests run as the
// superuser, who writes into a folder without write permission; /sys takes
// no new file from anyone.
TEST_F(BatchTest, AnOutputFolderThatTakesNoFileIsRefusedBeforeTheRun) {
  // folderWriteError gives a non-zero error code when the folder takes no new file.
  // systemErrorText turns that code into the text that the message must end with.
  const int refused = folderWriteError(QStringLiteral("/sys"));
  ASSERT_NE(refused, 0) << "/sys takes new files here";
  struct Case {
    const char* option;
    const char* path;
    const char* noun;
  } cases[] = {
      {"--out", "/sys/results.xlsx", "results workbook"},
      {"--log", "/sys/run.LOG", "log file"},
      {"--tidy", "/sys/tidy.csv", "tidy results table"},
  };
  QDir(tmp.path()).mkpath(QStringLiteral("work"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // A fresh list for each case, with one extra output option that points into /sys. For --out
    // the later of the two names is the one refused.
    QStringList args = exampleOptions(file(QStringLiteral("work")));
    args << QString::fromLatin1(c.option) << QString::fromLatin1(c.path);
    const BatchRun r = runVeltrasom(args, tmp.path());
    EXPECT_EQ(r.exitCode, 1);
    // Nothing was converted: the check on the output folder comes before the first "Converting"
    // line.
    EXPECT_FALSE(r.out.contains(QStringLiteral("Converting"))) << r.out.toStdString();
    EXPECT_EQ(r.err,
              QStringLiteral("veltrasom: the analysis could not be started: The folder "
                             "/sys takes no new file, so the %1 %2 cannot be written: %3\n")
                  .arg(QLatin1String(c.noun), QLatin1String(c.path), systemErrorText(refused)));
    // Nor was a control file written in the working directory.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("work/VELTRASOM.INP"))));
  }
}

// The spreadsheet program's lock file, written while the engine runs (the
// user opened the earlier workbook), is named with its owner.
TEST_F(BatchTest, ALockThatAppearsDuringTheRunIsNamedWithItsOwner) {
  // The lock file name that a spreadsheet program uses for data/results.xlsx, in the folder of the
  // results workbook.
  const QString lock = file(QStringLiteral("data/.~lock.results.xlsx#"));
  // FAKE_ENGINE_WRITES and FAKE_ENGINE_WRITES_TEXT have the fake engine write the lock, with this
  // text, while it runs. The lock is absent when the run starts.
  const BatchRun r =
      runVeltrasom(options(), tmp.path(),
                   {{QStringLiteral("FAKE_ENGINE_WRITES"), lock},
                    {QStringLiteral("FAKE_ENGINE_WRITES_TEXT"),
                     QStringLiteral("Ann Smith,ann,far-away-host,01.02.2024 10:11,file:///x;")}});
  EXPECT_EQ(r.exitCode, 1);
  // Two lines on standard error: first the window's message for an open output file, then the
  // console's line that names the workbook, owner, host, time and lock file.
  EXPECT_TRUE(r.err.startsWith(
      QStringLiteral("veltrasom: Problem with Output file: Output File is already open in EXCEL.  "
                     "Press OK.  Close the EXCEL file and re-run VELTRASOM\n"
                     "veltrasom: The results workbook %1 is open by Ann Smith on far-away-host "
                     "since 01.02.2024 10:11 (lock file %2): close it and run again\n")
          .arg(file(QStringLiteral("data/results.xlsx")), lock)))
      << r.err.toStdString();
  // The refused run writes no workbook.
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("data/results.xlsx"))));
}

// A current directory that a shell can enter but the run cannot use is
// named with the reason, not taken for one that does not exist.
TEST_F(BatchTest, ACurrentDirectoryTheRunCannotUseIsNamed) {
  // 250 bytes a level. The second case nests 20 levels, so 20 × 251 = 5020 bytes plus the
  // temporary path, beyond the 4096-byte limit.
  const QString deep = QString(250, QLatin1Char('d'));
  struct Case {
    const char* what;
    QString enter;  // shell commands run in the temporary folder
    QString shown;  // the directory as the message names it
    QString reason;
  } cases[] = {
      {"not UTF-8", QStringLiteral("mkdir \"$(printf 'caf\\351')\" && cd \"$(printf 'caf\\351')\""),
       file(QStringLiteral("cwd/caf\\xE9")),
       QStringLiteral("is not valid UTF-8 (\\xNN marks a byte that is not): rename the folder")},
      {"beyond the path limit",
       QStringLiteral("for i in $(seq 20); do mkdir %1 && cd -P %1 || exit 9; done").arg(deep),
       file(QStringLiteral("cwd/") + QStringList(20, deep).join(QLatin1Char('/'))),
       QStringLiteral("bytes long, at or beyond the system's limit of 4096 bytes for a path: File "
                      "name too long. Choose a folder nearer the root")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The shell enters the folder and then runs the program, passed as $0, in it with --batch. The
    // status is kept through the rm -rf, so the folder is removed whatever the run did.
    const BatchRun r = test::runWithoutDisplay(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("mkdir cwd && (cd cwd && %1 && exec \"$0\" --batch); status=$?; "
                        "rm -rf cwd; exit $status")
             .arg(c.enter),
         QStringLiteral(VELTRASOM_BINARY)},
        tmp.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("veltrasom: the analysis could not be started: ")))
        << r.err.toStdString();
    // The message must name the directory in the form given as shown.
    EXPECT_TRUE(r.err.contains(c.shown)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
    // A directory that the run cannot use must not be reported as one that does not exist.
    EXPECT_FALSE(r.err.contains(QStringLiteral("does not exist"))) << r.err.toStdString();
  }
}

TEST_F(BatchTest, TidyTableAndClassChangeOfTheExample) {
  QDir(tmp.path()).mkpath(QStringLiteral("work"));
  test::writeFile(file(QStringLiteral("pairs.csv")),
                  "earlier,later,label\r\nTarrow Headwaters,Tarrow Lowfield,down the Tarrow\r\n"
                  "aldwater town,Aldwater Confluence,\r\n");
  QStringList args = exampleOptions(file(QStringLiteral("work")));
  // The tidy table goes into tables/. The class change table is expected beside it, named after it
  // with "-change".
  args << QStringLiteral("--tidy") << QStringLiteral("tables/tidy.csv")
       << QStringLiteral("--compare") << QStringLiteral("pairs.csv");
  // The folder is made before the run. Both tables are then expected inside it.
  QDir(tmp.path()).mkpath(QStringLiteral("tables"));
  const BatchRun r = runVeltrasom(args, tmp.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
  const QString tidy = file(QStringLiteral("tables/tidy.csv"));
  const QString change = file(QStringLiteral("tables/tidy-change.csv"));
  EXPECT_TRUE(r.out.contains(QStringLiteral("Tidy results table: ") + tidy)) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("Class change table: ") + change))
      << r.out.toStdString();

  // The run's results are the example's: so is its tidy table.
  ResultsTable golden;
  // The example's expected engine results. The run's tidy table must match the tidy table written
  // from these.
  ASSERT_TRUE(readResultsTable(
      QStringLiteral(MONDRAKE_SOURCE_DIR "/engine/run/testdata/example/expected/VELTRASOM_OUT.csv"),
      &golden, nullptr));
  const QString expectedTidy = file(QStringLiteral("expected.csv"));
  // With the standard errors for the simulations that the golden run's log gives.
  const int simulations = simulationsInLog(
      QStringLiteral(MONDRAKE_SOURCE_DIR "/engine/run/testdata/example/expected/river.log"));
  // The simulation count in the expected log. The expected table is written with this count for
  // its standard errors.
  ASSERT_EQ(simulations, 10000);
  ASSERT_TRUE(writeTidyResults(golden, expectedTidy, nullptr, -1, simulations));
  EXPECT_EQ(test::readFile(tidy), test::readFile(expectedTidy));

  // Two pairs of 21 levels.
  const QList<QByteArray> lines = test::readFile(change).split('\n');
  // 1 header + 2 pairs × 21 levels + 1 empty element after the final line end = 44.
  ASSERT_EQ(lines.size(), 1 + 2 * 21 + 1);  // the last line end
  // Each line keeps its "\r" because the table's lines end in CRLF and the split is on '\n' only.
  EXPECT_EQ(lines[0],
            "earlier,later,label,level,name,earlier_class,later_class,p_worse,p_same,p_better,"
            "most_probable_earlier,most_probable_later,p_most_probable\r");
  // Tarrow Headwaters high 85.4 14.5 0.1 0 0; Tarrow Lowfield good 3.1 22.7 74.1 0.1 0.
  EXPECT_TRUE(lines[1].startsWith(
      "Tarrow Headwaters,Tarrow Lowfield,down the Tarrow,overall,Overall,high,good,"))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[22].startsWith("Aldwater Town,Aldwater Confluence,,overall,Overall,poor,poor,"))
      << lines[22].toStdString();

  // The workbook's fourth sheet is the Change sheet.
  const QByteArray book =
      test::zipMember(file(QStringLiteral("work/results.xlsx")), QStringLiteral("xl/workbook.xml"));
  // The workbook names a sheet "Change" in xl/workbook.xml.
  EXPECT_TRUE(book.contains(R"(name="Change")")) << book.toStdString();
}

TEST_F(BatchTest, AnUnknownSampleInThePairsStopsBeforeTheAnalysis) {
  QDir(tmp.path()).mkpath(QStringLiteral("work"));
  test::writeFile(file(QStringLiteral("pairs.csv")),
                  "earlier,later\nTarrow Headwaters,Tarrow Lowfield\nTarrow Weir,Tarrow Lower\n");
  QStringList args = exampleOptions(file(QStringLiteral("work")));
  args << QStringLiteral("--compare") << QStringLiteral("pairs.csv");
  const BatchRun r = runVeltrasom(args, tmp.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral(
      "pairs.csv, cell B3: no sample named 'Tarrow Lower' in the observed values workbook")))
      << r.err.toStdString();
  // The engine never ran: no control file, no log, no converted file.
  EXPECT_EQ(QDir(file(QStringLiteral("work"))).entryList(QDir::Files), QStringList());

  // A pairs file without the columns, before anything else.
  test::writeFile(file(QStringLiteral("pairs.csv")), "from,to\nA,B\n");
  const BatchRun bad = runVeltrasom(args, tmp.path());
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.err.contains(
      QStringLiteral("pairs.csv, row 1: the header row has no column named 'earlier'")))
      << bad.err.toStdString();
}

TEST_F(BatchTest, APairOfOneSampleTwiceStopsBeforeTheAnalysis) {
  QDir(tmp.path()).mkpath(QStringLiteral("work"));
  // The same sample in two letter cases. The message gives it as "Tarrow Headwaters" and names
  // both cells of row 2.
  test::writeFile(file(QStringLiteral("pairs.csv")),
                  "earlier,later\nTarrow Headwaters,tarrow headwaters\n");
  QStringList args = exampleOptions(file(QStringLiteral("work")));
  args << QStringLiteral("--compare") << QStringLiteral("pairs.csv");
  const BatchRun r = runVeltrasom(args, tmp.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral(
      "pairs.csv, cells A2 and B2: the pair names the sample 'Tarrow Headwaters' twice; a sample "
      "cannot be compared with itself")))
      << r.err.toStdString();
  // As with an unknown sample, the refusal comes before anything is written to the working
  // directory.
  EXPECT_EQ(QDir(file(QStringLiteral("work"))).entryList(QDir::Files), QStringList());
}

// The example's inputs copied into data/ with one line of one of them
// replaced, and the options that name them, for the real engine.
QStringList exampleWith(const QDir& root, const char* input, int line, const QByteArray& text) {
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  root.mkpath(QStringLiteral("data"));
  root.mkpath(QStringLiteral("work"));
  QStringList args{QStringLiteral("--batch"), QStringLiteral("--engine"),
                   QStringLiteral(MONDRAKE_BINARY), QStringLiteral("--dir"),
                   root.filePath(QStringLiteral("work"))};
  const std::pair<const char*, Role> inputs[] = {{"metspec", Role::Metspec},
                                                 {"obs", Role::Obs},
                                                 {"ezero", Role::EZero},
                                                 {"eone", Role::EOne},
                                                 {"corr", Role::Corr}};
  // Each input is copied from the example, with its option spelled from the same name, e.g.
  // "ezero" gives data/ezero.csv and --ezero.
  for (const auto& [name, in] : inputs) {
    const QString path = root.filePath(QStringLiteral("data/%1.csv").arg(QLatin1String(name)));
    QList<QByteArray> lines =
        test::readFile(example.filePath(QStringLiteral("engine-inputs/") +
                                        QString::fromLatin1(convertedName(in))))
            .split('\n');
    // line counts from 1. The new text gets a trailing "\r", matching lines that end in CRLF once
    // split on '\n'.
    if (qstrcmp(name, input) == 0) lines[line - 1] = text + "\r";
    test::writeFile(path, lines.join('\n'));
    args << QStringLiteral("--%1").arg(QLatin1String(name)) << path;
  }
  args << QStringLiteral("--out") << root.filePath(QStringLiteral("data/results.xlsx"));
  return args;
}

// A fraction typed into a metric specification cell once ended the row
// without a word: now the analysis does not start, the cell is named and
// no file of the user's changes.
TEST_F(BatchTest, AFractionInTheMetricSpecificationIsRefusedAtItsCell) {
  const QDir root(file(QStringLiteral("fraction")));
  const QStringList args =
      exampleWith(root, "metspec", 21, "ASPT,1,2,0,,,,,0.25,0,,,0.2,1,1,1/2,2");
  const QMap<QString, QByteArray> before = test::checksums(root.path());
  const BatchRun r = runVeltrasom(args, root.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, QStringLiteral("veltrasom: the analysis could not be started: %1, cell P21: "
                                  "'1/2' is a fraction: write it as a decimal number\n")
                       .arg(root.filePath(QStringLiteral("data/metspec.csv"))));
  // The whole root, data and work alike, is byte for byte as before.
  EXPECT_EQ(test::checksums(root.path()), before);
}

// A correlation the engine skips runs as before, with a warning on the
// console and in the log that names the cell.
TEST_F(BatchTest, ASkippedCorrelationIsAWarningWithItsCell) {
  const QDir root(file(QStringLiteral("skipped")));
  // Row 3 of the correlations with "high" in its third field, cell C3. The engine skips the record
  // and the run goes on.
  const QStringList args = exampleWith(root, "corr", 3, "Taxon richness,EPT taxa,high");
  const BatchRun r = runVeltrasom(args, root.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString warning =
      QStringLiteral("%1, cell C3: 'high' is not a number, so the engine skips the record")
          .arg(root.filePath(QStringLiteral("data/corr.csv")));
  // The warning line is followed at once by the count, singular for one warning.
  EXPECT_TRUE(r.out.contains(QStringLiteral("Warning: ") + warning + QStringLiteral("\n1 warning")))
      << r.out.toStdString();
  // In the log the warning follows a blank and ends in a line end.
  EXPECT_TRUE(test::readFile(root.filePath(QStringLiteral("work/VELTRASOM.LOG")))
                  .contains((QStringLiteral(" Warning: ") + warning + QLatin1Char('\n')).toUtf8()));
}

// Outputs that would land on a user's file are refused before anything is
// written, and every file of the user's stays as it was.
class OutputGuardBatchTest : public BatchTest {
 protected:
  // Every file below the temporary folder (links as what they lead to).
  QMap<QString, QByteArray> userFiles() const { return test::checksums(tmp.path()); }

  // The refused run must exit with 1 and print exactly this one line on standard error. Every file
  // under the temporary folder must keep the checksum taken before it.
  void expectRefused(const BatchRun& r, const QString& message,
                     const QMap<QString, QByteArray>& before) {
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_EQ(r.err, message + QLatin1Char('\n'));
    EXPECT_EQ(userFiles(), before);
  }
};

TEST_F(OutputGuardBatchTest, PreparingIntoAFolderOfTheUsersIsRefused) {
  struct Case {
    const char* what;
    std::function<QString(QStringList& args)> setUp;  // the message after the prefix
  } cases[] = {
      {"the folder of the user's workbooks, as \".\"",
       [&](QStringList& args) {
         // The run starts in data, so "." is the folder of the user's workbooks. It already holds
         // files that veltrasom did not write.
         args << QStringLiteral("--prepare") << QStringLiteral(".");
         return QStringLiteral(
                    "The folder of the pieces %1 already holds files that veltrasom "
                    "did not write: choose a new or empty folder")
             .arg(QDir::toNativeSeparators(file(QStringLiteral("data"))));
       }},
      {"inputs named like the run files",
       [&](QStringList& args) {
         // For each role with a run file name, a user's file of that name is written in work and
         // named as that role's input. Roles without such a name are skipped.
         for (const FileRole& r : kFileRoles) {
           if (!r.convertedName) continue;
           const QString name =
               file(QStringLiteral("work/") + QString::fromLatin1(r.convertedName));
           test::writeFile(name, "the user's own workbook\n");
           args[args.indexOf(QStringLiteral("--") + QString::fromLatin1(r.id)) + 1] = name;
         }
         args << QStringLiteral("--prepare") << file(QStringLiteral("pieces"));
         // Only the metric specification is named, as the first one found.
         return QStringLiteral(
                    "The metric specification workbook %1 carries the name of a file "
                    "that the engine deletes at the end of a run: rename it or move "
                    "it out of the working directory %2")
             .arg(QDir::toNativeSeparators(file(QStringLiteral("work/VELTRASOM_METSPEC.csv"))),
                  QDir::toNativeSeparators(file(QStringLiteral("work"))));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList args = options();
    // The run starts in data, so every "data/" name is made absolute before the program resolves
    // it.
    args.replaceInStrings(QStringLiteral("data/"), file(QStringLiteral("data/")));
    // --dir made absolute for the same reason.
    args[args.indexOf(QStringLiteral("--dir")) + 1] = file(QStringLiteral("work"));
    // A user's file in data. After the first case's refusal it must be unchanged.
    test::writeFile(file(QStringLiteral("data/notes.txt")), "the user's notes\n");
    const QString message = c.setUp(args);
    // Taken after setUp, so the files written for the case are the user's files to keep.
    const QMap<QString, QByteArray> before = userFiles();
    expectRefused(runVeltrasom(args, file(QStringLiteral("data"))),
                  QStringLiteral("veltrasom: the analysis could not be prepared: ") + message,
                  before);
  }
}

// VELTRASOM_PIECES in the working directory, a link to the user's folder:
// an analysis in pieces neither empties nor writes into it.
TEST_F(OutputGuardBatchTest, ALinkedPiecesFolderIsNeitherEmptiedNorWritten) {
  QDir(tmp.path()).mkpath(QStringLiteral("work"));
  QDir(tmp.path()).mkpath(QStringLiteral("data"));
  QDir(tmp.path()).mkpath(QStringLiteral("precious"));
  test::writeFile(file(QStringLiteral("precious/notes.txt")), "the user's notes\n");
  // VELTRASOM_PIECES in work is a link to precious, a folder of the user's.
  ASSERT_TRUE(
      QFile::link(file(QStringLiteral("precious")), file(QStringLiteral("work/VELTRASOM_PIECES"))));
  // 301 samples: one more than an engine run holds.
  QByteArray header, taxa = "Taxa", aspt = "ASPT", e1taxa = "Taxa", e1aspt = "ASPT";
  // 301 sample columns. Taxa values run 10 to 24, e.g. k = 16 gives 10 + 1 = 11.
  for (int k = 0; k < 301; ++k) {
    header += ",Site " + QByteArray::number(k + 1);
    taxa += "," + QByteArray::number(10 + k % 15);
    aspt += ",4.5";
    e1taxa += ",25";
    e1aspt += ",6.1";
  }
  test::writeFile(file(QStringLiteral("data/metspec.csv")),
                  test::readFile(QStringLiteral(MONDRAKE_SOURCE_DIR) +
                                 QStringLiteral("/engine/run/testdata/normal-end/input/"
                                                "VELTRASOM_METSPEC.csv")));
  test::writeFile(file(QStringLiteral("data/obs.csv")),
                  "Metric" + header + "\n" + taxa + "\n" + aspt + "\n");
  // The E0 file is written by hand, like the other four inputs apart from the metric
  // specification.
  test::writeFile(file(QStringLiteral("data/ezero.csv")), "2\nTaxa,0\nASPT,2\n");
  test::writeFile(file(QStringLiteral("data/eone.csv")),
                  "1" + header + "\n" + e1taxa + "\n" + e1aspt + "\n");
  test::writeFile(file(QStringLiteral("data/corr.csv")),
                  "Metric 1,Metric 2,Correlation\nTaxa,ASPT,0.4\n");
  // Relative names and the fake engine. The run stops at the link before any engine starts.
  QStringList args{QStringLiteral("--batch"), QStringLiteral("--engine"),
                   QStringLiteral(FAKE_ENGINE), QStringLiteral("--dir"), QStringLiteral("work")};
  for (const char* role : {"metspec", "obs", "ezero", "eone", "corr"})
    args << QStringLiteral("--") + QString::fromLatin1(role)
         << QStringLiteral("data/") + QString::fromLatin1(role) + QStringLiteral(".csv");
  args << QStringLiteral("--out") << QStringLiteral("data/results.xlsx");
  const QMap<QString, QByteArray> before = userFiles();
  const BatchRun r = runVeltrasom(args, tmp.path());
  EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
  EXPECT_EQ(r.err,
            QStringLiteral("veltrasom: the analysis could not be started: The folder %1 is "
                           "a symbolic link: veltrasom deletes only folders that it made "
                           "itself\n")
                .arg(QDir::toNativeSeparators(file(QStringLiteral("work/VELTRASOM_PIECES")))));
  // precious still holds notes.txt and nothing else, hidden files included.
  EXPECT_EQ(QDir(file(QStringLiteral("precious")))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("notes.txt")});
  QMap<QString, QByteArray> after = userFiles();
  // Every file of the user's from before keeps its sum. A file that is gone compares as an empty
  // value.
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(OutputGuardBatchTest, ATidyTableNamedLikeAnotherFileIsRefused) {
  // The one pair names "x" twice, yet each case expects the name refusal, so names are checked
  // before the pairs' contents.
  test::writeFile(file(QStringLiteral("pairs.csv")), "earlier,later,label\nx,x,\n");
  struct Case {
    const char* what;
    const char* tidy;
    const char* message;  // after the path
  } cases[] = {
      {"an input", "data/obs.csv",
       "is also named as the observed metric values workbook: the analysis would overwrite it. "
       "Choose another name"},
      {"the pairs", "./pairs.csv",
       "is also named as the pairs workbook: the analysis would overwrite it. Choose another name"},
      {"the log", "work/../work/VELTRASOM.LOG",
       "is also named as the log file: the analysis would overwrite it. Choose another name"},
      {"the results workbook", "data/results.xlsx",
       "is also named as the results workbook: the analysis would overwrite it. Choose another "
       "name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList args = options();
    args << QStringLiteral("--tidy") << QString::fromLatin1(c.tidy) << QStringLiteral("--compare")
         << QStringLiteral("pairs.csv");
    // A user's results workbook and log are written first, so the refused run must keep files that
    // already exist.
    test::writeFile(file(QStringLiteral("data/results.xlsx")), "the user's results\n");
    // The log's default place is work/VELTRASOM.LOG. The tidy name in its case reaches it through
    // "..".
    test::writeFile(file(QStringLiteral("work/VELTRASOM.LOG")), "the user's log\n");
    const QMap<QString, QByteArray> before = userFiles();
    expectRefused(
        runVeltrasom(args, tmp.path()),
        QStringLiteral("veltrasom: the analysis could not be started: The tidy results "
                       "table %1 %2")
            .arg(QDir::toNativeSeparators(QDir::cleanPath(file(QString::fromLatin1(c.tidy)))),
                 QString::fromLatin1(c.message)),
        before);
  }
}

TEST_F(OutputGuardBatchTest, MergedOutputsNamedLikeAnInputAreRefused) {
  QDir(tmp.path()).mkpath(QStringLiteral("pieces/piece-1"));
  // A pieces folder with its list of pieces and one piece's log, for --merge to read.
  test::writeFile(file(QStringLiteral("pieces/pieces.csv")),
                  "piece,first sample,last sample,random number seed\n1,1,3,4321\n");
  test::writeFile(file(QStringLiteral("pieces/piece-1/piece.log")), "the piece's log\n");
  struct Case {
    const char* what;
    const char* option;
    const char* name;
    QString message;  // after the prefix
  } cases[] = {
      {"results over an input", "--out", "data/obs.csv",
       QStringLiteral("The results workbook %1 is also named as the observed metric values "
                      "workbook: the analysis would overwrite it. Choose another name")
           .arg(QDir::toNativeSeparators(file(QStringLiteral("data/obs.csv"))))},
      {"log over a piece's log", "--log", "pieces/piece-1/piece.log",
       QStringLiteral("The log file %1 is also named as the file of the pieces: the analysis "
                      "would overwrite it. Choose another name")
           .arg(QDir::toNativeSeparators(file(QStringLiteral("pieces/piece-1/piece.log"))))},
  };
  // Each case adds --merge and one output over a file of the user's or of the pieces. The merge
  // must be refused with every file unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList args = options();
    args << QStringLiteral("--merge") << QStringLiteral("pieces") << QString::fromLatin1(c.option)
         << QString::fromLatin1(c.name);
    const QMap<QString, QByteArray> before = userFiles();
    expectRefused(runVeltrasom(args, tmp.path()),
                  QStringLiteral("veltrasom: the pieces could not be merged: ") + c.message,
                  before);
  }
}

}  // namespace
}  // namespace veltrasom
