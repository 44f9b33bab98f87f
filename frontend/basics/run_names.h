// The names of one analysis: the working directory, the five input
// workbooks, the results workbook and the log file, and the files that the
// front end and the engine exchange in the working directory.
#pragma once

#include <QString>
#include <QStringList>

#include "frontend/basics/file_roles.h"

namespace veltrasom {

// The lock file that keeps a second analysis out of a working directory,
// and the folder of an analysis run in pieces there: the front end's own
// run files, beside the engine's.
inline constexpr char kRunLockFile[] = "VELTRASOM.LCK";
inline constexpr char kPiecesFolder[] = "VELTRASOM_PIECES";

struct RunNames {
  QString dir;                              // working directory, without a trailing separator
  QString metspec, obs, ezero, eone, corr;  // the five input workbooks
  QString out;                              // results workbook
  QString log;                              // log file
  // The observed values, E0 and E1 workbooks hold one row per sample and
  // one column per metric (a database export's layout) rather than one
  // column per sample; an E workbook with one value per metric (code 2 or
  // 3) keeps its layout either way.  Chosen by the user, never guessed.
  bool samplesInRows = false;

  QString& name(Role role);
  const QString& name(Role role) const;
  QString& input(Role which) { return name(which); }
  const QString& input(Role which) const { return name(which); }

  // The names of a first run in `dir`: the test workbooks there and
  // "VELTRASOM.LOG".
  static RunNames defaults(const QString& dir);

  QString controlFile() const;              // dir/VELTRASOM.INP
  QString markerFile() const;               // dir/VELTRASOM.ERR
  QString resultsFile() const;              // dir/VELTRASOM_OUT.csv
  QString convertedFile(Role input) const;  // dir/VELTRASOM_METSPEC.csv …
  QString lockFile() const;                 // dir/VELTRASOM.LCK
  QString piecesFolder() const;             // dir/VELTRASOM_PIECES
  // Every file a run writes, replaces or deletes in the working directory:
  // the control file, the run marker, the results file, the converted
  // files and the lock.
  QStringList runFiles() const;

  // The eight lines of the control file, in their order.
  QStringList controlLines() const;

  bool operator==(const RunNames&) const = default;
};

// Reads the control file: true and the eight names when it exists and has
// eight lines.  A line is taken whole (names may hold commas); line ends
// LF and CR LF are both accepted.
bool readControlFile(const QString& path, RunNames* names, QString* error = nullptr);

// Writes the eight names, one per line, replacing an earlier file.  The
// file is replaced only once it is complete.
bool writeControlFile(const QString& path, const RunNames& names, QString* error = nullptr);

}  // namespace veltrasom
