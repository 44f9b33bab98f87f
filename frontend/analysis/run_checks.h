// What the front end checks about an analysis before anything runs, so that
// no run can lose a user's file: the names themselves, the results folder
// and its lock file, and a second analysis in the same working directory.
#pragma once

#include <QString>

#include "frontend/basics/run_names.h"
#include "frontend/workbooks/workbook_lock.h"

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

// The current directory of this process as the system names it; empty and
// the reason in `problem` when it cannot serve as the working directory: a
// name that is not valid UTF-8 (the run files carry it as text), or one
// at or beyond the system's limit for a path (no file in it could be
// named from the root).
QString currentWorkingDirectory(QString* problem);

// What is wrong with `dir` as the working directory, in the system's
// words; empty when nothing.
QString checkWorkingDirectory(const QString& dir);

// `raw` as text, each byte that is not part of a UTF-8 character shown as
// \xNN.
QString shownBytes(const QByteArray& raw);

}  // namespace veltrasom
