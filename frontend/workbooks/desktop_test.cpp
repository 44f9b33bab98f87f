// Handing files to the desktop, with stand-ins for xdg-open on the search
// path: its answer, one that keeps running, a log that is not there, and
// the spreadsheet program after it.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include "frontend/testing/test_support.h"
#include "frontend/workbooks/desktop.h"
#include "frontend/workbooks/workbook_lock.h"

namespace veltrasom {
namespace {

class DesktopTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QByteArray savedPath = qgetenv("PATH");

  void TearDown() override { qputenv("PATH", savedPath); }

  QString file(const QString& name) const { return QDir(tmp.path()).filePath(name); }

  // An xdg-open that runs `script` and notes what it was given.
  void opener(const QByteArray& script) {
    QDir(tmp.path()).mkpath(QStringLiteral("bin"));
    const QString path = file(QStringLiteral("bin/xdg-open"));
    test::writeFile(path, "#!/bin/sh\necho \"$1\" > \"" + file(QStringLiteral("given")).toUtf8() +
                              "\"\n" + script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", file(QStringLiteral("bin")).toUtf8() + ":/usr/bin:/bin");
  }

  // Waits for an opener's answer.
  std::optional<std::pair<bool, QString>> answer(
      const std::function<void(QObject*, OpenDone)>& start) {
    std::optional<std::pair<bool, QString>> got;
    QEventLoop loop;
    QObject context;
    start(&context, [&](bool opened, const QString& message) {
      got = {opened, message};
      loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!got) loop.exec();
    return got;
  }
};

TEST_F(DesktopTest, LogOpenedOrNamedWhereItIs) {
  const QString log = file(QStringLiteral("run.LOG"));
  test::writeFile(log, "log\n");
  struct Case {
    const char* what;
    QByteArray script;
    QString path;
    bool opened;
    const char* message;  // start of the message when not opened
  } cases[] = {
      {"opener succeeds", "exit 0\n", log, true, ""},
      {"opener fails", "exit 3\n", log, false,
       "The log file could not be opened in a text editor; it is "},
      {"no log", "exit 0\n", file(QStringLiteral("none.LOG")), false, "The log file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opener(c.script);
    QFile::remove(file(QStringLiteral("given")));
    const auto got =
        answer([&](QObject* context, OpenDone done) { openLogInEditor(c.path, context, done); });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, c.opened);
    // The opener gets the log, and is not asked for one that is missing.
    if (QFile::exists(c.path)) {
      EXPECT_EQ(test::readFile(file(QStringLiteral("given"))), c.path.toUtf8() + "\n");
    } else {
      EXPECT_FALSE(QFile::exists(file(QStringLiteral("given"))));
    }
    if (!c.opened) {
      EXPECT_TRUE(got->second.startsWith(QString::fromLatin1(c.message)))
          << got->second.toStdString();
      EXPECT_TRUE(got->second.contains(c.path));
    }
  }
}

// An opener that still runs once the grace is over shows the file (the
// spreadsheet program the user keeps open): it counts as opened and is
// left running.
TEST_F(DesktopTest, AnOpenerStillRunningAfterTheGraceShowsTheFile) {
  const QString after = file(QStringLiteral("after"));
  opener("sleep 1\ntouch \"" + after.toUtf8() + "\"\n");
  std::optional<bool> opened;
  QEventLoop loop;
  QObject context;
  QElapsedTimer clock;
  clock.start();
  openWithDesktop(
      file(QStringLiteral("x.xlsx")), &context,
      [&](bool ok) {
        opened = ok;
        loop.quit();
      },
      300);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(*opened);
  EXPECT_LT(clock.elapsed(), 900);
  EXPECT_FALSE(QFile::exists(after));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(after); }, 5000));
}

// The results workbook: xdg-open first, then the spreadsheet program; when
// neither shows it the message names it, and a lock file that the failed
// attempt left (this login, this host, not there before) is removed.
TEST_F(DesktopTest, WorkbookNotOpenedIsToldAndItsFailedViewersLockGoes) {
  const QString workbook = file(QStringLiteral("results.xlsx"));
  test::writeFile(workbook, "results");
  const QString lock = file(QStringLiteral(".~lock.results.xlsx#"));
  const QByteArray mine = "," + loginName().toUtf8() + "," + QSysInfo::machineHostName().toUtf8() +
                          ",13.12.2026 06:42,file:///p;";
  const QByteArray theirs = "Ann Smith,ann,far-away-host,13.12.2026 06:42,file:///p;";
  const QString failedText =
      QStringLiteral("The results workbook could not be opened; it is %1").arg(workbook);
  const QString removedText =
      failedText +
      QStringLiteral(" (the lock file %1 that the failed attempt left is removed)").arg(lock);
  struct Case {
    const char* what;
    QByteArray opener;      // xdg-open's script
    QByteArray office;      // the spreadsheet program's script
    QByteArray lockBefore;  // empty: none
    bool opened;
    QString message;
    QByteArray lockAfter;  // empty: none
  } cases[] = {
      {"xdg-open shows it", "exit 0\n", "exit 0\n", "", true, "", ""},
      {"the spreadsheet program shows it", "exit 4\n", "exit 0\n", "", true, "", ""},
      {"both fail, the program's lock left", "exit 4\n",
       "printf '%s' '" + mine + "' > \"" + lock.toUtf8() + "\"\nexit 1\n", "", false, removedText,
       ""},
      {"both fail, a lock of another user appears", "exit 4\n",
       "printf '%s' '" + theirs + "' > \"" + lock.toUtf8() + "\"\nexit 1\n", "", false, failedText,
       theirs},
      {"both fail, the lock was there before", "exit 4\n", "exit 1\n", mine, false, failedText,
       mine},
  };
  const QString office = file(QStringLiteral("office"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opener(c.opener);
    test::writeFile(office, "#!/bin/sh\n" + c.office);
    QFile::setPermissions(office, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(lock);
    if (!c.lockBefore.isEmpty()) test::writeFile(lock, c.lockBefore);
    Office program;
    program.program = office;
    const auto got = answer([&](QObject* context, OpenDone done) {
      openWorkbook(workbook, program, context, done, 3000);
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, c.opened);
    EXPECT_EQ(got->second, c.message);
    if (c.lockAfter.isEmpty()) {
      EXPECT_FALSE(QFile::exists(lock));
    } else {
      EXPECT_EQ(test::readFile(lock), c.lockAfter);
    }
  }
}

}  // namespace
}  // namespace veltrasom
