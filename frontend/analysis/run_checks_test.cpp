/*
 * Tests the checks made before a run: checkRunNames against a fixture whose working directory
 * "work" sits inside a temporary folder that holds the five input workbooks and the results
 * workbook, the lock-file reading of heldWorkbook, currentWorkingDirectory and
 * checkWorkingDirectory against real folders, shownBytes, and isRunFileName. The table-driven
 * tests reset the names to the passing set before each change, so every case shows the refusal of
 * that one change. Tests that move the process's current directory restore it through a guard
 * object and remove their deep folders one level at a time, because no whole path names them.
 */
#include "frontend/analysis/run_checks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

class RunChecksTest : public ::testing::Test {
 public:
  // Holds every file a test makes. Folders nested beyond the path limit must be removed by the
  // test itself before this goes.
  QTemporaryDir tmp;
  RunNames names;

  void SetUp() override {
    QDir(tmp.path()).mkpath(QStringLiteral("work"));
    // The inputs and the results workbook lie in the parent of the working directory, so a
    // relative name such as "../results.xlsx" reaches them.
    names.dir = QDir(tmp.path()).filePath(QStringLiteral("work"));
    for (const char* in : {"metspec", "obs", "ezero", "eone", "corr"})
      test::writeFile(path(QStringLiteral("%1.xlsx").arg(QLatin1String(in))), "x");
    names.metspec = path(QStringLiteral("metspec.xlsx"));
    names.obs = path(QStringLiteral("obs.xlsx"));
    names.ezero = path(QStringLiteral("ezero.xlsx"));
    names.eone = path(QStringLiteral("eone.xlsx"));
    names.corr = path(QStringLiteral("corr.xlsx"));
    names.out = path(QStringLiteral("results.xlsx"));
    // Relative, so checkRunNames resolves it against names.dir: work/run.log.
    names.log = QStringLiteral("run.log");
  }
  QString path(const QString& name) const { return QDir(tmp.path()).filePath(name); }
  QString work(const QString& name) const { return QDir(names.dir).filePath(name); }
};

// The unchanged fixture passes, so each refusal below comes from its own change alone.
TEST_F(RunChecksTest, GoodNamesPass) { EXPECT_EQ(checkRunNames(names), QString()); }

TEST_F(RunChecksTest, NamesThatWouldLoseAFileAreRefused) {
  struct Case {
    const char* what;
    std::function<void(RunChecksTest&)> change;
    QString message;
  };
  const QString dir = QDir::toNativeSeparators(names.dir);
  // Each refusal is the first check that fails, so a case must trip only the check it names. In
  // the relative case the message shows the path as joined, ".." kept, while the comparison still
  // finds it to be the results workbook.
  const Case cases[] = {
      {"results over an input", [](RunChecksTest& t) { t.names.out = t.names.obs; },
       QStringLiteral(
           "The results workbook %1 is also named as the observed metric values workbook: the "
           "analysis would overwrite it. Choose another name")
           .arg(names.obs)},
      {"log over the results (relative name)",
       [](RunChecksTest& t) { t.names.log = QStringLiteral("../results.xlsx"); },
       QStringLiteral("The log file %1 is also named as the results workbook: the analysis would "
                      "overwrite it. "
                      "Choose another name")
           .arg(work(QStringLiteral("../results.xlsx")))},
      {"one workbook for two inputs", [](RunChecksTest& t) { t.names.eone = t.names.ezero; },
       QStringLiteral("The same workbook %1 is named as the E0 (EZERO) workbook and as the E1 "
                      "(EONE) workbook: "
                      "name each input workbook once")
           .arg(names.ezero)},
      {"log named as a run file",
       [](RunChecksTest& t) { t.names.log = QStringLiteral("veltrasom.err"); },
       QStringLiteral("The log file %1 carries the name of a file that the engine writes or "
                      "deletes in the working "
                      "directory: choose another name")
           .arg(work(QStringLiteral("veltrasom.err")))},
      {"results named like a run file elsewhere",
       [](RunChecksTest& t) { t.names.out = t.path(QStringLiteral("VELTRASOM_OUT.csv")); },
       QStringLiteral("The results workbook %1 carries the name of a file that the engine writes "
                      "or deletes in the "
                      "working directory: choose another name")
           .arg(path(QStringLiteral("VELTRASOM_OUT.csv")))},
      {"input kept under a run file's name",
       [](RunChecksTest& t) {
         // The file exists in the working directory under a name that is among the run files, so
         // as an input it is refused as a file the engine deletes, not as one it overwrites.
         test::writeFile(t.work(QStringLiteral("VELTRASOM_OBS.csv")), "Metric,A\n");
         t.names.obs = QStringLiteral("VELTRASOM_OBS.csv");
       },
       QStringLiteral("The observed metric values workbook %1 carries the name of a file that the "
                      "engine deletes "
                      "at the end of a run: rename it or move it out of the working directory %2")
           .arg(work(QStringLiteral("VELTRASOM_OBS.csv")), dir)},
      {"input under another input's run file name",
       [](RunChecksTest& t) {
         test::writeFile(t.work(QStringLiteral("VELTRASOM_EONE.csv")), "1,A\n");
         // The name is the run file of another input, which is enough: runFiles covers every role,
         // not only the E0 workbook's own.
         t.names.ezero = t.work(QStringLiteral("VELTRASOM_EONE.csv"));
       },
       QStringLiteral("The E0 (EZERO) workbook %1 carries the name of a file that the engine "
                      "deletes at the end of "
                      "a run: rename it or move it out of the working directory %2")
           .arg(work(QStringLiteral("VELTRASOM_EONE.csv")), dir)},
      {"trailing blank", [](RunChecksTest& t) { t.names.log = QStringLiteral("notes.txt "); },
       QStringLiteral("The name of the log file \"notes.txt \" begins or ends with a blank: remove "
                      "the blank")},
      {"leading blank", [](RunChecksTest& t) { t.names.corr = QStringLiteral(" corr.xlsx"); },
       QStringLiteral("The name of the sampling correlation workbook \" corr.xlsx\" begins or ends "
                      "with a blank: "
                      "remove the blank")},
      {"results folder missing",
       [](RunChecksTest& t) { t.names.out = t.path(QStringLiteral("none/r.xlsx")); },
       QStringLiteral("The folder %1 of the results workbook does not exist")
           .arg(path(QStringLiteral("none")))},
      {"results folder is a file",
       [](RunChecksTest& t) {
         // A plain file where a folder is needed, so folderError returns ENOTDIR.
         test::writeFile(t.path(QStringLiteral("plain")), "x");
         t.names.out = t.path(QStringLiteral("plain/r.xlsx"));
       },
       QStringLiteral("The folder %1 of the results workbook cannot be used: Not a directory")
           .arg(path(QStringLiteral("plain")))},
      {"log folder beyond the length of a name",
       [](RunChecksTest& t) {
         // 300 bytes in one name is beyond the limit for a single name, so stat fails with
         // ENAMETOOLONG and the message carries the system's text for it.
         t.names.log = QString(300, QLatin1Char('n')) + QStringLiteral("/run.log");
       },
       QStringLiteral("The folder %1 of the log file cannot be used: File name too long")
           .arg(work(QString(300, QLatin1Char('n'))))},
      {"log a link to a user's file",
       [](RunChecksTest& t) {
         test::writeFile(t.path(QStringLiteral("notes.txt")), "the user's notes\n");
         // Only the output guard finds this: the folder checks pass, and the link is a file rather
         // than a folder.
         QFile::link(t.path(QStringLiteral("notes.txt")), t.work(QStringLiteral("run.log")));
       },
       QStringLiteral("The log file %1 is a symbolic link: name the file itself, not a link to it")
           .arg(work(QStringLiteral("run.log")))},
  };
  // Kept so that every case starts from the passing names and no change carries over into the
  // next.
  const RunNames good = names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    names = good;
    c.change(*this);
    EXPECT_EQ(checkRunNames(names), c.message);
  }
}

TEST_F(RunChecksTest, ALinkToAnInputIsTheInput) {
  // The link lives beside the inputs under its own name; the file keys of an existing target match
  // the observed workbook, so the results are refused as overwriting it.
  ASSERT_TRUE(QFile::link(names.obs, path(QStringLiteral("link.xlsx"))));
  names.out = path(QStringLiteral("link.xlsx"));
  EXPECT_TRUE(checkRunNames(names).startsWith(QStringLiteral("The results workbook")))
      << checkRunNames(names).toStdString();
}

TEST_F(RunChecksTest, ResultsHeldByALockFile) {
  // The lock file a spreadsheet program keeps beside the workbook it has open, named after that
  // workbook.
  const QString lock = path(QStringLiteral(".~lock.results.xlsx#"));
  // Written on another computer: the workbook is open there.
  test::writeFile(lock, "Ann Smith,ann,far-away-host,01.02.2024 10:11,file:///home/ann/.config;");
  // With false, a lock written on another computer still holds and is not counted stale.
  HeldWorkbook h = heldWorkbook(names.out, false);
  EXPECT_TRUE(h.held);
  EXPECT_FALSE(h.stale);
  EXPECT_EQ(
      checkRunNames(names),
      QStringLiteral(
          "The results workbook %1 is open by Ann Smith on far-away-host since 01.02.2024 10:11 "
          "(lock file %2): close it and run again")
          .arg(names.out, lock));
  // Written here, by a spreadsheet program that no longer runs.
  test::writeFile(lock,
                  "Ann Smith,ann," + QSysInfo::machineHostName().toUtf8() + ",01.02.2024 10:11,x;");
  // The host name is now this computer's and false says no spreadsheet program runs, so the lock
  // is held and stale.
  h = heldWorkbook(names.out, false);
  EXPECT_TRUE(h.held);
  EXPECT_TRUE(h.stale);
  EXPECT_EQ(
      h.message,
      QStringLiteral(
          "The results workbook %1 is marked as open by Ann Smith on %2 since 01.02.2024 10:11 by "
          "the "
          "lock file %3, but no spreadsheet program runs on this computer: the lock is stale. "
          "Remove the lock file and run again")
          .arg(names.out, QSysInfo::machineHostName(), lock));
  // While a spreadsheet program runs here, the lock may be meant.
  EXPECT_FALSE(heldWorkbook(names.out, true).stale);
}

// The process's current directory moved for one test and put back.
class CurrentDirectoryMoved {
 public:
  // A descriptor, not a path, so the return works even when the earlier directory could not be
  // named by a path.
  CurrentDirectoryMoved() : saved_(::open(".", O_RDONLY | O_DIRECTORY)) {}
  ~CurrentDirectoryMoved() {
    // A destructor cannot use the ASSERT macros' early return, so a failed return is only
    // recorded.
    if (::fchdir(saved_) != 0) ADD_FAILURE() << "cannot return to the earlier current directory";
    ::close(saved_);
  }
  // A copy would close the same descriptor twice.
  CurrentDirectoryMoved(const CurrentDirectoryMoved&) = delete;
  CurrentDirectoryMoved& operator=(const CurrentDirectoryMoved&) = delete;

 private:
  int saved_;
};

// Folders made and entered one level at a time by their raw names, as a
// shell does: neither a name that is not UTF-8 nor a path beyond the
// system's limit could be given whole.
QByteArray enterNewFolders(const QByteArray& root, const QList<QByteArray>& levels) {
  QByteArray path = root;
  // Every later call gets a single name relative to the current directory, never the whole path.
  EXPECT_EQ(::chdir(root.constData()), 0);
  for (const QByteArray& level : levels) {
    EXPECT_EQ(::mkdir(level.constData(), 0755), 0) << std::strerror(errno);
    EXPECT_EQ(::chdir(level.constData()), 0) << std::strerror(errno);
    // The raw bytes are gathered for the expected text; this path is never passed to the system.
    path += '/' + level;
  }
  return path;
}

// QTemporaryDir cannot remove folders below the path limit: they go level
// by level from the deepest, which is the current directory.
void removeEnteredFolders(const QList<QByteArray>& levels) {
  // Deepest first: the current directory is the last level, so each step goes up and then removes
  // the level just left.
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    // If going up fails, the rmdir would name a folder in the wrong place, so the loop stops.
    ASSERT_EQ(::chdir(".."), 0);
    EXPECT_EQ(::rmdir(level->constData()), 0) << std::strerror(errno);
  }
}

TEST_F(RunChecksTest, ACurrentDirectoryTheRunCannotUseIsNamedWithTheReason) {
  const QByteArray root = QFile::encodeName(tmp.path());
  // Each name alone can be made; together with their slashes the 20 levels add 5020 bytes, past a
  // limit of 4096, so getcwd must grow its buffer from PATH_MAX + 1.
  const QList<QByteArray> deep(20, QByteArray(250, 'd'));  // 20 * 251 bytes, beyond 4096
  struct Case {
    const char* what;
    QList<QByteArray> levels;
    std::function<QString(const QByteArray& path)> problem;
  } cases[] = {
      {"a name of UTF-8 text", {"caf\xC3\xA9"}, [](const QByteArray&) { return QString(); }},
      {"a name that is not UTF-8",
       {"caf\xE9", "sub"},
       [&](const QByteArray&) {
         // Only the stray byte E9 is shown as \xE9; the valid folders around it stay text.
         return QStringLiteral(
                    "The name of the working directory %1/caf\\xE9/sub is not valid UTF-8 (\\xNN "
                    "marks a byte that is not): rename the folder")
             .arg(tmp.path());
       }},
      {"deeper than the path limit", deep,
       [](const QByteArray& path) {
         // The length in the message is the byte length of the path entered, temporary folder
         // included.
         return QStringLiteral(
                    "The working directory %1 is %2 bytes long, at or beyond the system's limit "
                    "of %3 bytes for a path: File name too long. Choose a folder nearer the root")
             .arg(QString::fromUtf8(path))
             .arg(path.size())
             .arg(PATH_MAX);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop so the process is back where it was before the next case enters its
    // folders.
    CurrentDirectoryMoved moved;
    const QByteArray path = enterNewFolders(root, c.levels);
    QString problem;
    const QString dir = currentWorkingDirectory(&problem);
    EXPECT_EQ(problem, c.problem(path));
    // The name comes back exactly when there is no problem; with a problem it is empty.
    EXPECT_EQ(dir, problem.isEmpty() ? QString::fromUtf8(path) : QString());
    // Must run while the deepest level is still the current directory, before the guard moves the
    // process back.
    removeEnteredFolders(c.levels);
  }
}

TEST_F(RunChecksTest, AWorkingDirectoryIsRefusedInTheSystemsWords) {
  test::writeFile(path(QStringLiteral("plain")), "x");
  // One name of 300 bytes, beyond the limit for a single name: stat reports ENAMETOOLONG.
  const QString tooLong = path(QString(300, QLatin1Char('n')));
  struct Case {
    QString dir;
    QString problem;
  } cases[] = {
      {names.dir, QString()},
      {QString(), QStringLiteral("No working directory is named")},
      {path(QStringLiteral("none")),
       QStringLiteral("The working directory %1 does not exist").arg(path(QStringLiteral("none")))},
      {path(QStringLiteral("plain")),
       QStringLiteral("The working directory %1 cannot be used: Not a directory")
           .arg(path(QStringLiteral("plain")))},
      {tooLong,
       QStringLiteral("The working directory %1 cannot be used: File name too long").arg(tooLong)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkWorkingDirectory(c.dir), c.problem) << c.dir.toStdString();
}

TEST(ShownBytes, EachByteThatIsNoUtf8CharacterIsShownByItsValue) {
  // C3 A9 is one character; E9 alone lacks its continuation bytes; C3 at the end is cut short; C0
  // AF decodes to 0x2F, below 0x80 and so overlong, and AF is then a stray byte; ED A0 80 decodes
  // to 0xD800, a surrogate, so all three bytes show; the four-byte F0 form passes whole.
  const std::pair<QByteArray, QString> cases[] = {
      {"plain", QStringLiteral("plain")},
      {"caf\xC3\xA9", QStringLiteral("caf\u00E9")},
      {"caf\xE9", QStringLiteral("caf\\xE9")},
      {"cut \xC3", QStringLiteral("cut \\xC3")},
      {"overlong \xC0\xAF", QStringLiteral("overlong \\xC0\\xAF")},
      {"surrogate \xED\xA0\x80", QStringLiteral("surrogate \\xED\\xA0\\x80")},
      {"\xF0\x9F\x8C\x8A wave", QString::fromUtf8("\xF0\x9F\x8C\x8A wave")},
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(shownBytes(raw), shown) << raw.toStdString();
}

TEST(RunFileNames, TheEnginesFilesInAnyCase) {
  // "VELTRASOMx.csv" passes because the pattern allows anything between VELTRASOM and .csv.
  for (const char* yes : {"VELTRASOM_OUT.csv", "veltrasom_obs.CSV", "VELTRASOM.INP",
                          "VELTRASOM.ERR", "VELTRASOM.LCK", "VELTRASOMx.csv"})
    EXPECT_TRUE(isRunFileName(QString::fromLatin1(yes))) << yes;
  // .LOG and .xls are not among the engine's endings, and a name must begin with VELTRASOM.
  for (const char* no :
       {"VELTRASOM.LOG", "VELTRASOM_TestObs11.xls", "results.csv", "my VELTRASOM_OBS.csv"})
    EXPECT_FALSE(isRunFileName(QString::fromLatin1(no))) << no;
}

}  // namespace
}  // namespace veltrasom
