// The spreadsheet program's lock file beside a workbook it has open, read
// for the owner it names.  Looked at before an analysis runs and again
// when its results workbook is written: the user may open the workbook in
// between.
#pragma once

#include <QByteArray>
#include <QString>

namespace veltrasom {

// Whether a spreadsheet program runs on this host.
bool officeRunsHere();

// The spreadsheet program's lock file beside `workbook` (".~lock.NAME#").
QString officeLockFile(const QString& workbook);

// Who holds a lock: the record is "full name,user,host,date,profile;",
// a comma, semicolon or backslash inside a field escaped by a backslash.
// The full name is the one set in the program's options, often empty.
struct LockOwner {
  QString fullName;
  QString user;  // the login name
  QString host;
  QString since;  // "dd.mm.yyyy hh:mm"
  QString profile;
  bool operator==(const LockOwner&) const = default;
};
LockOwner readLockOwner(const QByteArray& record);
// The lock file's owner; all empty when it cannot be read.
LockOwner lockOwner(const QString& lockFile);

// This process's login name and host, as the spreadsheet program writes
// them into a lock.
QString loginName();
bool ownedHere(const LockOwner& owner);  // by this login on this host

struct HeldWorkbook {
  bool held = false;   // a lock file marks the workbook as open
  bool stale = false;  // its owner was on this host and runs no longer
  QString lockFile;
  QString message;  // for the user, naming the workbook and the owner
};
// Whether the results workbook is held by a lock file of the spreadsheet
// program.  A lock written on this host while no spreadsheet program of
// this host runs is stale.
HeldWorkbook heldWorkbook(const QString& workbook);
// The same, told whether a spreadsheet program runs on this host.
HeldWorkbook heldWorkbook(const QString& workbook, bool officeRunsHere);

}  // namespace veltrasom
