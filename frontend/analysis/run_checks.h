// What the front end checks about an analysis before anything runs, so that
// no run can lose a user's file: the names themselves, the results folder
// and its lock file, and a second analysis in the same working directory.
#pragma once

#include <QString>

#include "frontend/basics/run_names.h"

namespace veltrasom {

// True for the names of the files that the front end and the engine write,
// replace or delete in the working directory: VELTRASOM*.csv, VELTRASOM.INP,
// VELTRASOM.ERR and the run lock VELTRASOM.LCK (letter case ignored: another system may not care).
bool isRunFileName(const QString& fileName);

// Everything wrong with the names of `names` that would lose or overwrite
// a user's file or make the engine read another file than the one named;
// empty when there is nothing.  Names are taken relative to the working
// directory.  Looks at the files (existence, links) but changes nothing.
QString checkRunNames(const RunNames& names);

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
