/*
 * Builds the full paths of one analysis's named files in its working directory, and reads and
 * writes the control file that hands those names to the engine. Every role's name is reached
 * through name(Role), so defaults, controlLines and readControlFile all walk kFileRoles and put
 * each name at that role's control line, with the directory on a line of its own. writeControlFile
 * checks every line for a line end before it opens anything, then writes through QSaveFile.
 */
#include "frontend/basics/run_names.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "engine/core/run_files.h"
#include "frontend/basics/output_guard.h"

namespace veltrasom {

// Returns a reference to the member that holds the role's name, so callers can assign through it,
// as the loops over kFileRoles do.
QString& RunNames::name(Role role) {
  switch (role) {
    case Role::Metspec:
      return metspec;
    case Role::Obs:
      return obs;
    case Role::EZero:
      return ezero;
    case Role::EOne:
      return eone;
    case Role::Corr:
      return corr;
    case Role::Out:
      return out;
    case Role::Log:
      return log;
  }
  return log;  // not reached: every role is listed above
}

// The non-const overload only picks a member and changes nothing, so one switch serves both
// overloads.
const QString& RunNames::name(Role role) const { return const_cast<RunNames*>(this)->name(role); }

// A relative name is joined to the directory, so "/data/run" and "VELTRASOM.ERR" give
// "/data/run/VELTRASOM.ERR".
static QString inDir(const QString& dir, const char* name) {
  return QDir(dir).filePath(QString::fromLatin1(name));
}

RunNames RunNames::defaults(const QString& dir) {
  RunNames n;
  // cleanPath drops a trailing separator, so "/data/run/" becomes "/data/run", as the dir field
  // requires.
  n.dir = QDir::cleanPath(dir);
  for (const FileRole& r : kFileRoles) n.name(r.role) = inDir(n.dir, r.defaultName);
  return n;
}

QString RunNames::controlFile() const { return inDir(dir, mondrake::kControlFile); }
QString RunNames::markerFile() const { return inDir(dir, mondrake::kMarkerFile); }
QString RunNames::resultsFile() const { return inDir(dir, mondrake::kResultsFile); }
QString RunNames::lockFile() const { return inDir(dir, kRunLockFile); }
QString RunNames::piecesFolder() const { return inDir(dir, kPiecesFolder); }

QStringList RunNames::runFiles() const {
  // The order is the control file, the marker, the results, one converted file per input in
  // kInputs order, and then the lock.
  QStringList files{controlFile(), markerFile(), resultsFile()};
  for (Role in : kInputs) files << convertedFile(in);
  files << lockFile();
  return files;
}
QString RunNames::convertedFile(Role which) const { return inDir(dir, convertedName(which)); }

QStringList RunNames::controlLines() const {
  // One directory line plus one line per role must equal the engine's line count, so adding a role
  // without matching the engine's layout does not compile.
  static_assert(1 + kRoleCount == mondrake::kControlLines);
  // The list starts with the right number of empty strings, and every slot is then filled. Control
  // line numbers count from 1, hence the -1.
  QStringList lines(mondrake::kControlLines);
  lines[mondrake::kControlDirectoryLine - 1] = dir;
  for (const FileRole& r : kFileRoles) lines[r.controlLine - 1] = name(r.role);
  return lines;
}

// Only the first kControlLines lines are read, and later lines are ignored. samplesInRows is not
// in the file, so it stays false, and *names is changed only on success.
bool readControlFile(const QString& path, RunNames* names, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
    return false;
  }
  QStringList lines;
  while (lines.size() < mondrake::kControlLines && !f.atEnd()) {
    QByteArray line = f.readLine();
    if (line.endsWith('\n')) line.chop(1);
    // LF is removed first and then CR, so both "a\n" and "a\r\n" give "a".
    if (line.endsWith('\r')) line.chop(1);
    lines << QString::fromUtf8(line);
  }
  // A file of seven lines, or an empty one with zero lines, fails here, and the message gives the
  // count read.
  if (lines.size() < mondrake::kControlLines) {
    if (error)
      *error = QStringLiteral("%1 holds %2 lines instead of eight").arg(path).arg(lines.size());
    return false;
  }
  RunNames n;
  n.dir = lines[mondrake::kControlDirectoryLine - 1];
  for (const FileRole& r : kFileRoles) n.name(r.role) = lines[r.controlLine - 1];
  *names = n;
  return true;
}

bool writeControlFile(const QString& path, const RunNames& names, QString* error) {
  // A line end inside a name would shift every later line of the file.
  for (const QString& line : names.controlLines()) {
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) {
      if (error) *error = QStringLiteral("The name \"%1\" holds a line end").arg(line);
      return false;
    }
  }
  dropLink(path);
  QSaveFile f(path);
  if (f.open(QIODevice::WriteOnly)) {
    for (const QString& line : names.controlLines()) {
      f.write(line.toUtf8());
      f.write("\n");
    }
    if (f.commit()) return true;
  }
  // errorString reports whichever failed, the open or the commit.
  if (error)
    *error = QStringLiteral("Cannot write the control file %1: %2").arg(path, f.errorString());
  return false;
}

}  // namespace veltrasom
