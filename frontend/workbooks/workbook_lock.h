// The spreadsheet program's lock file beside a workbook it has open, read
// for the owner it names.  Looked at before an analysis runs and again
// when its results workbook is written: the user may open the workbook in
// between.
#pragma once

#include <QString>

namespace veltrasom {

// Whether a spreadsheet program runs on this host.
bool officeRunsHere();

// The spreadsheet program's lock file beside `workbook` (".~lock.NAME#").
QString officeLockFile(const QString& workbook);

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
