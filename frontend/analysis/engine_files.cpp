/*
 * Finds the mondrake engine program, takes the working directory's run lock, and reads the files a
 * run leaves behind: the run marker, the log's warnings and last lines, and the results file's
 * sample rows. Each reader opens its file anew and returns -1 or an empty list when it cannot, so
 * callers need no separate existence check. The lock function hands the QLockFile to the caller,
 * whose pointer decides how long the lock object lives.
 */
#include "frontend/analysis/engine_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

#include "frontend/basics/files.h"
#include "frontend/results/results_file.h"

namespace veltrasom {

QString findEngine(const QString& programPath) {
  const QString beside = QFileInfo(programPath).absoluteDir().filePath(QStringLiteral("mondrake"));
  // Both tests are needed because a directory can also be executable; the copy beside the front
  // end wins over any on the search path.
  if (QFileInfo(beside).isExecutable() && QFileInfo(beside).isFile()) return beside;
  return QStandardPaths::findExecutable(QStringLiteral("mondrake"));
}

namespace {

// The owner a run lock names, as " (veltrasom, process 12 on host)".
QString lockOwner(const QString& app, qint64 pid, const QString& host) {
  return QStringLiteral(" (%1, process %2 on %3)").arg(app, QString::number(pid), host);
}

}  // namespace

bool lockWorkingDirectory(const QString& dir, std::unique_ptr<QLockFile>* lock, QString* error) {
  *lock = std::make_unique<QLockFile>(QDir(dir).filePath(QString::fromLatin1(kRunLockFile)));
  (*lock)->setStaleLockTime(0);
  // A wait time of 0 makes tryLock return at once instead of waiting for the other holder.
  if ((*lock)->tryLock(0)) return true;
  qint64 pid = 0;
  QString host, app;
  // The owner details are read before reset destroys the lock object.
  const bool known = (*lock)->getLockInfo(&pid, &host, &app);
  // Any error other than LockFailedError means the file could not be made, not that another
  // process holds it.
  const bool failed = (*lock)->error() != QLockFile::LockFailedError;
  // On every refusal the caller's pointer is left empty, so it never holds a lock object that was
  // not taken.
  lock->reset();
  if (failed) {
    // QLockFile keeps only its own kind of error: the system's reason comes
    // from making a file in the folder.
    const int reason = folderWriteError(dir);
    *error = QStringLiteral("Cannot make the lock file %1 in the working directory %2%3")
                 .arg(QString::fromLatin1(kRunLockFile), QDir::toNativeSeparators(dir),
                      reason ? QStringLiteral(": ") + systemErrorText(reason) : QString());
  } else {
    *error = QStringLiteral("Another analysis runs in the working directory %1%2: wait for its end")
                 .arg(QDir::toNativeSeparators(dir),
                      known ? lockOwner(app, pid, host)
                            : QStringLiteral(" (its lock file %1 names no owner)")
                                  .arg(QDir::toNativeSeparators(
                                      QDir(dir).filePath(QString::fromLatin1(kRunLockFile)))));
  }
  return false;
}

int readRunMarker(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QString text = QString::fromLatin1(f.readLine()).trimmed();
  // Only the first line counts, and only its text before the first comma: "3,x" gives 3, while an
  // empty file or "x,3" gives -1.
  const QString field = text.section(QLatin1Char(','), 0, 0).trimmed();
  bool ok = false;
  const int v = field.toInt(&ok);
  return ok ? v : -1;
}

QStringList logWarnings(const QString& logFile) {
  // The log writes each of the engine's two warnings after one leading space, and that space is
  // dropped from what is returned.
  static const QRegularExpression kWarning(QStringLiteral(
      "^ (Correlation file line \\d+: no metric named .*; record ignored|E0 equals E1 for metric "
      ".* in \\d+ of \\d+ samples: its EQR is not defined there)$"));
  QStringList warnings;
  QFile f(logFile);
  if (!f.open(QIODevice::ReadOnly)) return warnings;
  while (!f.atEnd()) {
    QString line = QString::fromLocal8Bit(f.readLine());
    while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    if (kWarning.match(line).hasMatch()) warnings << line.mid(1);
    // The front end's own, added after the engine's end.
    else if (line.startsWith(QLatin1String(" Warning: ")))
      warnings << line.mid(10);
  }
  return warnings;
}

QStringList logTail(const QString& logFile, int count) {
  QFile f(logFile);
  if (!f.open(QIODevice::ReadOnly)) return {};
  constexpr qint64 kTail = 16 * 1024;
  // Seeking into the middle of the file can leave a partial first line, which shows only when the
  // tail holds fewer than count lines.
  if (f.size() > kTail) f.seek(f.size() - kTail);
  QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
  for (QString& line : lines) line = line.trimmed();
  // Blank lines are dropped before counting, so count applies only to lines that have text.
  lines.removeAll(QString());
  // With 5 lines and count 3, mid(2) returns the last three; a count above the size returns them
  // all.
  return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

int resultsSampleCount(const QString& resultsFile) {
  // A row at a time: the results of a large analysis do not fit in memory.
  ResultsFile rows;
  QString error;
  if (!rows.open(resultsFile, &error)) return -1;
  // The sample rows follow the three heading rows, the first of which
  // begins with the identifier's heading.
  int heading = -1, count = 0;
  QList<Cell> row;
  for (int r = 0; rows.next(&row); ++r) {
    // The heading is the first row whose first cell starts with that text. With the heading at
    // r=0, rows from r=3 on are counted, and empty rows are skipped.
    if (heading < 0 && !row.isEmpty() &&
        row.first().text.startsWith(QLatin1String("Site/Waterbody Identifier")))
      heading = r;
    else if (heading >= 0 && r >= heading + 3 && !row.isEmpty())
      ++count;
  }
  // A file with no heading row gives 0, not -1.
  return count;
}

}  // namespace veltrasom
