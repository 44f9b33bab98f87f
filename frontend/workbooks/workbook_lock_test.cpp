// The spreadsheet program's lock files: the record's fields in the order
// the program writes them, one written by it kept in testdata/lock (see
// make_lock.sh there), and what a lock says to the user.
#include <gtest/gtest.h>

#include <QDir>
#include <QSysInfo>
#include <QTemporaryDir>

#include "frontend/testing/test_support.h"
#include "frontend/workbooks/workbook_lock.h"

namespace veltrasom {
namespace {

// Each record must split into the five fields in the order the program writes them. A record with
// no comma puts all of its text into the full name, and an empty one gives all-empty fields.
TEST(WorkbookLock, FieldsInTheProgramsOrder) {
  struct Case {
    const char* what;
    QByteArray record;
    LockOwner owner;
  } cases[] = {
      {"no full name (a fresh profile)",
       ",ann,desk-7,13.12.2026 06:42,file:///home/ann/.config;",
       {"", "ann", "desk-7", "13.12.2026 06:42", "file:///home/ann/.config"}},
      {"full name set",
       "Ann Smith,ann,desk-7,01.02.2024 10:11,file:///x;",
       {"Ann Smith", "ann", "desk-7", "01.02.2024 10:11", "file:///x"}},
      {"escaped comma, semicolon and backslash",
       "Smith\\, Ann \\; Jr \\\\,ann,desk-7,01.02.2024 10:11,file:///x;",
       {"Smith, Ann ; Jr \\", "ann", "desk-7", "01.02.2024 10:11", "file:///x"}},
      {"line end after the record",
       "Ann,ann,desk-7,01.02.2024 10:11,file:///x;\n",
       {"Ann", "ann", "desk-7", "01.02.2024 10:11", "file:///x"}},
      {"cut short", "Ann,ann", {"Ann", "ann", "", "", ""}},
      {"empty", "", {}},
      {"not a lock record", "held", {"held", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The defaulted == compares all five fields.
    EXPECT_EQ(readLockOwner(c.record), c.owner);
  }
}

TEST(WorkbookLock, ALockWrittenByTheSpreadsheetProgram) {
  const QString real =
      QStringLiteral(MONDRAKE_SOURCE_DIR "/frontend/workbooks/testdata/lock/.~lock.sample.ods#");
  // The kept file is read through lockOwner, which opens it, not through readLockOwner alone.
  const LockOwner owner = lockOwner(real);
  EXPECT_EQ(owner, (LockOwner{"", "root", "vm", "13.12.2026 06:42", "file:///tmp/wlock/profile"}));
  // The raw bytes are checked too, so the kept file stays a single record: an empty full name
  // first and a closing semicolon with no line end after it.
  EXPECT_EQ(test::readFile(real), ",root,vm,13.12.2026 06:42,file:///tmp/wlock/profile;");
}

// Each case writes its record into the lock file beside results.xlsx and passes officeRuns itself,
// so the outcome does not depend on what runs on this machine.
TEST(WorkbookLock, WhoHoldsTheWorkbookAndWhetherTheLockIsStale) {
  QTemporaryDir tmp;
  const QString workbook = QDir(tmp.path()).filePath(QStringLiteral("results.xlsx"));
  const QString lock = QDir(tmp.path()).filePath(QStringLiteral(".~lock.results.xlsx#"));
  // The host field is compared with QSysInfo::machineHostName, so the cases that should count as
  // this host use that name.
  const QByteArray here = QSysInfo::machineHostName().toUtf8();
  const QString open =
      QStringLiteral("The results workbook %1 is open%2 (lock file %3): close it and run again");
  const QString stale = QStringLiteral(
      "The results workbook %1 is marked as open%2 by the lock file %3, but no spreadsheet "
      "program runs on this computer: the lock is stale. Remove the lock file and run again");
  struct Case {
    const char* what;
    QByteArray record;
    bool officeRuns;
    bool stale;
    // The owner part as it must appear between the workbook and the lock file in the expected
    // message.
    QString owner;  // as the message names it
  } cases[] = {
      {"another computer", "Ann Smith,ann,far-away-host,01.02.2024 10:11,file:///x;", false, false,
       " by Ann Smith on far-away-host since 01.02.2024 10:11"},
      {"this computer, no program runs",
       "," + loginName().toUtf8() + "," + here + ",01.02.2024 10:11,x;", false, true,
       " by " + loginName() + " on " + here + " since 01.02.2024 10:11"},
      {"this computer, a program runs", "Ann Smith,ann," + here + ",01.02.2024 10:11,x;", true,
       false, " by Ann Smith on " + here + " since 01.02.2024 10:11"},
      // The login is no host: a lock of a login named as this host, made
      // elsewhere, is not stale.
      {"a login that reads as this host", "Ann," + here + ",far-away-host,01.02.2024 10:11,x;",
       false, false, " by Ann on far-away-host since 01.02.2024 10:11"},
      {"no owner", "", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(lock, c.record);
    const HeldWorkbook h = heldWorkbook(workbook, c.officeRuns);
    // Any lock file marks the workbook as held, even an empty one; only staleness and the message
    // depend on the record.
    EXPECT_TRUE(h.held);
    EXPECT_EQ(h.stale, c.stale);
    EXPECT_EQ(h.lockFile, lock);
    EXPECT_EQ(h.message, (c.stale ? stale : open).arg(workbook, c.owner, lock));
  }
  QFile::remove(lock);
  // With the lock file removed, the workbook is not held.
  EXPECT_FALSE(heldWorkbook(workbook, false).held);
}

// Only the user and host fields decide, and the full name is ignored. A record shifted by one
// field, with the login in the full name and the host in the user, is not owned here.
TEST(WorkbookLock, OwnedHereByThisLoginOnThisHost) {
  const QString host = QSysInfo::machineHostName();
  const QString me = loginName();
  // With an empty login, every case below would be false.
  ASSERT_FALSE(me.isEmpty());
  struct Case {
    LockOwner owner;
    bool here;
  } cases[] = {
      {{"", me, host, "", ""}, true},
      {{"Full Name", me, host, "", ""}, true},
      {{"", me + QStringLiteral("x"), host, "", ""}, false},
      {{"", me, host + QStringLiteral("x"), "", ""}, false},
      {{me, host, "", "", ""}, false},  // the order the program does not write
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner.user.toStdString() + "@" + c.owner.host.toStdString());
    EXPECT_EQ(ownedHere(c.owner), c.here);
  }
}

}  // namespace
}  // namespace veltrasom
