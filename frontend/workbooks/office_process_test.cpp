// The spreadsheet program's process group: at the time limit the program
// and everything it started are ended, and its throw-away profile goes,
// with the scratch files the program kept in it.
// A stand-in program that starts a child and hangs, as the real one can.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include "frontend/testing/test_support.h"
#include "frontend/workbooks/office.h"

namespace veltrasom {
namespace {

// Whether a process still runs (a zombie waiting to be reaped has ended).
bool running(const QByteArray& pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close < 0 || text.mid(close + 2, 1) != "Z";
}

TEST(OfficeProcess, AtItsTimeLimitTheWholeGroupEndsAndTheProfileGoes) {
  QTemporaryDir tmp;
  const QString seen = QDir(tmp.path()).filePath(QStringLiteral("seen"));
  QDir().mkpath(seen);
  const QString program = QDir(tmp.path()).filePath(QStringLiteral("hanging-office"));
  test::writeFile(program,
                  "#!/bin/sh\n"
                  "for a; do case $a in -env:UserInstallation=*) echo \"${a#*=}\" > '" +
                      seen.toUtf8() +
                      "/profile' ;; esac; done\n"
                      // Its scratch files, as the real program keeps them.
                      "mkdir \"$TMPDIR/lu-scratch.tmp\" && echo \"$TMPDIR\" > '" +
                      seen.toUtf8() +
                      "/scratch'\n"
                      "sleep 300 &\n"
                      "echo $! > '" +
                      seen.toUtf8() +
                      "/child'\n"
                      "echo $$ > '" +
                      seen.toUtf8() +
                      "/parent'\n"
                      "wait\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString workbook = QDir(tmp.path()).filePath(QStringLiteral("book.xlsx"));
  test::writeFile(workbook, "not really a workbook");

  Office office;
  office.program = program;
  office.timeoutMs = 1000;
  const OfficeResult r = convertWithOffice(office, {workbook}, QStringLiteral("fods"), tmp.path());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, QStringLiteral("LibreOffice did not finish within 1 s"));
  const QByteArray parent = test::readFile(QDir(seen).filePath(QStringLiteral("parent")));
  const QByteArray child = test::readFile(QDir(seen).filePath(QStringLiteral("child")));
  ASSERT_FALSE(child.isEmpty());
  // The child is reparented when the group goes; give its reaper a moment.
  for (int k = 0; k < 50 && (running(parent) || running(child)); ++k) QThread::msleep(20);
  EXPECT_FALSE(running(parent));
  EXPECT_FALSE(running(child));
  const QString profile =
      QUrl(QString::fromUtf8(test::readFile(QDir(seen).filePath(QStringLiteral("profile"))))
               .trimmed())
          .toLocalFile();
  ASSERT_FALSE(profile.isEmpty());
  EXPECT_FALSE(QDir(profile).exists()) << profile.toStdString();
  // Scratch files of a program ended by force stay where it put them: in
  // the profile that goes, not in the system's temporary folder.
  const QString scratch =
      QString::fromUtf8(test::readFile(QDir(seen).filePath(QStringLiteral("scratch"))).trimmed());
  ASSERT_FALSE(scratch.isEmpty());
  EXPECT_TRUE(scratch.startsWith(profile + QLatin1Char('/'))) << scratch.toStdString();
  EXPECT_FALSE(QDir(scratch).exists()) << scratch.toStdString();
}

}  // namespace
}  // namespace veltrasom
