// The lock file LibreOffice writes beside a workbook it holds open, read
// as the window and the batch mode read it: the owner is this login on
// this host.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include "frontend/testing/test_support.h"
#include "frontend/workbooks/workbook_lock.h"

namespace veltrasom {
namespace {

TEST(OfficeLock, TheProgramsOwnLockNamesThisLoginAndHost) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QString workbook = dir.filePath(QStringLiteral("held.ods"));
  ASSERT_TRUE(QFile::copy(
      QStringLiteral(MONDRAKE_SOURCE_DIR "/frontend/workbooks/testdata/dates-1900.ods"), workbook));
  // The program opens the workbook without a display and keeps it open;
  // a profile of its own keeps it apart from any other that runs.
  QProcess office;
  office.setProgram(QStringLiteral("soffice"));
  office.setArguments({QStringLiteral("-env:UserInstallation=file://") + dir.filePath("profile"),
                       QStringLiteral("--headless"), QStringLiteral("--norestore"), workbook});
  office.setStandardOutputFile(QProcess::nullDevice());
  office.setStandardErrorFile(QProcess::nullDevice());
  office.setChildProcessModifier([] { ::setpgid(0, 0); });
  office.start();
  ASSERT_TRUE(office.waitForStarted(10000));
  const QString lock = officeLockFile(workbook);
  QDeadlineTimer deadline(120000);
  while (!QFileInfo(lock).isFile() && !deadline.hasExpired()) QThread::msleep(200);
  const bool locked = QFileInfo(lock).isFile();
  QThread::msleep(200);  // written whole
  const QByteArray record = test::readFile(lock);
  ::kill(-static_cast<pid_t>(office.processId()), SIGKILL);
  office.waitForFinished(10000);
  ASSERT_TRUE(locked) << "no lock file after two minutes";

  const LockOwner owner = readLockOwner(record);
  EXPECT_EQ(owner.user, loginName()) << record.toStdString();
  EXPECT_EQ(owner.host, QSysInfo::machineHostName()) << record.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"))
                  .match(owner.since)
                  .hasMatch())
      << owner.since.toStdString();
  EXPECT_TRUE(owner.profile.endsWith(QStringLiteral("/profile"))) << owner.profile.toStdString();
  EXPECT_TRUE(ownedHere(owner));
  EXPECT_TRUE(record.endsWith(';'));
  // Left behind by the ended program, the lock is stale.
  EXPECT_TRUE(heldWorkbook(workbook, false).stale);
}

}  // namespace
}  // namespace veltrasom
