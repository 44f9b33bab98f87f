// Ctrl-C, a kill or a closed terminal in the middle of a batch run: the
// program ends by that signal, with every process it started (the
// spreadsheet program's whole process group, the engines), and leaves no
// staged copy in the temporary folder and no run file in the working
// directory; the user's files are as they were.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// Whether a process still runs (a zombie waiting to be reaped has ended).
bool running(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close < 0 || text.mid(close + 2, 1) != "Z";
}

// The process ids a stand-in wrote into `file`, one or more a line, once
// there are `lines` lines (empty when they do not come in time).
QList<qint64> awaitPids(const QString& file, int lines) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 30000) {
    const QList<QByteArray> got = test::readFile(file).trimmed().split('\n');
    if (!got.first().isEmpty() && got.size() >= lines) {
      QList<qint64> pids;
      for (const QByteArray& line : got)
        for (const QByteArray& pid : line.simplified().split(' ')) pids << pid.toLongLong();
      return pids;
    }
    QThread::msleep(20);
  }
  return {};
}

void writeProgram(const QString& path, const QByteArray& text) {
  test::writeFile(path, text);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Where the run is when the signal comes.
struct Phase {
  const char* what;
  const char* metspec;     // the metric specification's file name
  const char* out;         // the results workbook's
  bool hangingEngine;      // else the stand-in engine, which completes
  int jobs;                // 0: no --jobs
  int obsSamples;          // observed samples (more than 300: in pieces)
  const char* waitFor;     // the stand-in that hangs: "office" or "engine"
  int started;             // how many of it run at once
  const char* leftInWork;  // besides the user's notes.txt, separated by blanks
};

void PrintTo(const Phase& phase, std::ostream* os) { *os << phase.what; }

class Interrupted : public ::testing::TestWithParam<Phase> {};

TEST_P(Interrupted, EndsEveryProcessAndLeavesNoCopyNorRunFile) {
  const Phase& phase = GetParam();
  struct Signal {
    const char* name;
    int number;
  } const signals_[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const Signal& sig : signals_) {
    SCOPED_TRACE(sig.name);
    QTemporaryDir tmp;
    const QDir root(tmp.path());
    for (const char* folder : {"data", "work", "seen", "tmp"})
      root.mkpath(QString::fromLatin1(folder));
    const QString seen = root.filePath(QStringLiteral("seen"));

    // The spreadsheet program hangs, with a child in its process group.
    const QString office = root.filePath(QStringLiteral("office.sh"));
    writeProgram(office, "#!/bin/sh\nsleep 300 &\necho $$ $! >> \"$SEEN/office\"\nwait\n");
    // The engine hangs after a line in its log.
    const QString hanging = root.filePath(QStringLiteral("engine.sh"));
    writeProgram(hanging,
                 "#!/bin/sh\nprintf '\\n Program VELTRASOM :\\n' > VELTRASOM.LOG\n"
                 "echo $$ >> \"$SEEN/engine\"\nexec sleep 300\n");
    const QString results = root.filePath(QStringLiteral("engine_out.csv"));
    test::writeFile(results, test::engineResults(3, 2));

    QByteArray obs = "x";
    for (int s = 1; s <= phase.obsSamples; ++s) obs += ",s" + QByteArray::number(s);
    obs += "\nm";
    for (int s = 1; s <= phase.obsSamples; ++s) obs += ",1";
    obs += "\n";
    const std::pair<const char*, QByteArray> inputs[] = {{"--metspec", "x,1\n"},
                                                         {"--obs", obs},
                                                         {"--ezero", "x,1\n"},
                                                         {"--eone", "x,1\n"},
                                                         {"--corr", "x,1\n"}};
    QStringList args{QStringLiteral("--batch"),
                     QStringLiteral("--engine"),
                     phase.hangingEngine ? hanging : QStringLiteral(FAKE_ENGINE),
                     QStringLiteral("--office"),
                     office,
                     QStringLiteral("--dir"),
                     root.filePath(QStringLiteral("work")),
                     QStringLiteral("--out"),
                     root.filePath(QStringLiteral("data/") + QString::fromLatin1(phase.out))};
    for (const auto& [option, bytes] : inputs) {
      const QString name =
          root.filePath(QStringLiteral("data/") +
                        (QByteArray(option) == "--metspec"
                             ? QString::fromLatin1(phase.metspec)
                             : QString::fromLatin1(option + 2) + QStringLiteral(".csv")));
      test::writeFile(name, bytes);
      args << QString::fromLatin1(option) << name;
    }
    if (phase.jobs > 0) args << QStringLiteral("--jobs") << QString::number(phase.jobs);
    test::writeFile(root.filePath(QStringLiteral("work/notes.txt")), "the user's own notes\n");
    QMap<QString, QByteArray> before = test::checksums(root.filePath(QStringLiteral("data")));
    before.insert(test::checksums(root.filePath(QStringLiteral("work"))));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("SEEN"), seen);
    env.insert(QStringLiteral("FAKE_ENGINE_RESULTS"), results);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root.path());
    // A program started with a signal ignored keeps ignoring it: the
    // program gets the signals as a shell's foreground job does.
    p.setChildProcessModifier([] {
      for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    });
    p.start(QStringLiteral(VELTRASOM_BINARY), args);
    ASSERT_TRUE(p.waitForStarted());

    const QList<qint64> pids =
        awaitPids(QDir(seen).filePath(QString::fromLatin1(phase.waitFor)), phase.started);
    ASSERT_FALSE(pids.isEmpty()) << p.readAllStandardError().toStdString()
                                 << p.readAllStandardOutput().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), sig.number), 0);
    ASSERT_TRUE(p.waitForFinished(30000));

    // Ended by the signal itself: the shell sees 128 + its number.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(p.exitCode(), sig.number);
    // The program's children go with it; their own children, moved to
    // another parent, may need a moment to be reaped.
    for (qint64 pid : pids) {
      for (int k = 0; k < 100 && running(pid); ++k) QThread::msleep(20);
      EXPECT_FALSE(running(pid)) << "process " << pid << " still runs";
    }
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("tmp")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList())
        << "a staged copy is left in the temporary folder";
    QStringList left =
        QString::fromLatin1(phase.leftInWork).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    left << QStringLiteral("notes.txt");
    left.sort();
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("work")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name),
              left);
    QMap<QString, QByteArray> after = test::checksums(root.filePath(QStringLiteral("data")));
    after.insert(root.filePath(QStringLiteral("work/notes.txt")),
                 test::checksums(root.filePath(QStringLiteral("work")))
                     .value(root.filePath(QStringLiteral("work/notes.txt"))));
    EXPECT_EQ(after, before);
  }
}

// clang-format off
const Phase kPhases[] = {
    // The workbooks are converted; the lock file is the only run file yet.
    {"ConvertingTheWorkbooks", "metspec.fods", "results.xlsx", false, 0, 1, "office", 1, ""},
    // The engine runs: the control file, the converted files and its
    // marker go; its log, which tells how far it came, stays.
    {"TheEngineRuns", "metspec.csv", "results.xlsx", true, 0, 1, "engine", 1, "VELTRASOM.LOG"},
    // Two engines run side by side on the pieces, in a folder of the working
    // directory; the analysis's log is made from theirs only at the end.
    {"ThePiecesRun", "metspec.csv", "results.xlsx", true, 2, 301, "engine", 2, ""},
    // The analysis is complete and its files stay as after any run (the
    // stand-in engine keeps what it was given in seen/); the spreadsheet
    // program was making the results workbook.
    {"WritingTheResultsWorkbook", "metspec.csv", "results.ods", false, 0, 1, "office", 1,
     "VELTRASOM.INP VELTRASOM.LOG VELTRASOM_OUT.csv seen"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Batch, Interrupted, ::testing::ValuesIn(kPhases),
                         [](const ::testing::TestParamInfo<Phase>& info) {
                           return std::string(info.param.what);
                         });

// The window ends by the signal as well: its event loop acts on it (were
// the work after the signal never done, the window would stay).
TEST(InterruptedWindow, EndsByTheSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    QTemporaryDir tmp;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), tmp.path());
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(tmp.path());
    p.setChildProcessModifier([] {
      for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    });
    p.start(QStringLiteral(VELTRASOM_BINARY), {});
    ASSERT_TRUE(p.waitForStarted());
    // Not finished by itself: the window is up.
    ASSERT_FALSE(p.waitForFinished(1000)) << p.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), sig), 0);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(p.exitCode(), sig);
  }
}

}  // namespace
}  // namespace veltrasom
