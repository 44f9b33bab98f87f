#include "frontend/analysis/run_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include "frontend/basics/output_guard.h"

namespace veltrasom {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// One file however it is named: through links and ".." to the file itself
// when it exists, else the cleaned absolute name.
QString identity(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Whether a spreadsheet program runs on this host (its lock files are then
// taken as meant).
}  // namespace

bool isRunFileName(const QString& fileName) {
  static const QRegularExpression kRunFile(
      QStringLiteral("^VELTRASOM(.*\\.CSV|\\.INP|\\.ERR|\\.LCK)$"),
      QRegularExpression::CaseInsensitiveOption);
  return kRunFile.match(fileName).hasMatch();
}

QString checkRunNames(const RunNames& names) {
  const QDir dir(names.dir);
  QString ids[kRoleCount];
  for (const FileRole& r : kFileRoles) {
    const QString& name = names.name(r.role);
    if (name.trimmed().isEmpty()) return QStringLiteral("No %1 is named").arg(roleNoun(r.role));
    // The engine drops trailing blanks of the names it is given, so
    // "notes.txt " would write into "notes.txt".
    if (name.front().isSpace() || name.back().isSpace())
      return QStringLiteral(
                 "The name of the %1 \"%2\" begins or ends with a blank: remove the blank")
          .arg(roleNoun(r.role), name);
    ids[static_cast<int>(r.role)] = identity(dir.absoluteFilePath(name));
  }

  // The files the run writes, replaces or deletes in the working directory.
  QStringList runFiles{names.controlFile(), names.markerFile(), names.resultsFile()};
  for (Role in : kInputs) runFiles << names.convertedFile(in);
  for (QString& f : runFiles) f = identity(f);

  for (const FileRole& r : kFileRoles) {
    const int i = static_cast<int>(r.role);
    const QString path = native(dir.absoluteFilePath(names.name(r.role)));
    for (const FileRole& earlier : kFileRoles) {
      const int j = static_cast<int>(earlier.role);
      if (j >= i) break;
      if (ids[i] != ids[j]) continue;
      if (!r.written && !earlier.written)
        return QStringLiteral(
                   "The same workbook %1 is named as the %2 and as the %3: name each input "
                   "workbook once")
            .arg(path, roleNoun(earlier.role), roleNoun(r.role));
      return QStringLiteral(
                 "The %1 %2 is also named as the %3: the analysis would overwrite it. Choose "
                 "another name")
          .arg(roleNoun(r.role), path, roleNoun(earlier.role));
    }
    if (r.written && (runFiles.contains(ids[i]) || isRunFileName(QFileInfo(ids[i]).fileName())))
      return QStringLiteral(
                 "The %1 %2 carries the name of a file that the engine writes or deletes in the "
                 "working directory: choose another name")
          .arg(roleNoun(r.role), path);
    if (!r.written && runFiles.contains(ids[i]))
      return QStringLiteral(
                 "The %1 %2 carries the name of a file that the engine deletes at the end of a "
                 "run: rename it or move it out of the working directory %3")
          .arg(roleNoun(r.role), path, native(names.dir));
  }

  // Where the results go must be there before the analysis runs.
  for (Role written : {Role::Out, Role::Log}) {
    const QFileInfo target(dir.absoluteFilePath(names.name(written)));
    if (!target.absoluteDir().exists())
      return QStringLiteral("The folder %1 of the %2 does not exist")
          .arg(native(target.absolutePath()), roleNoun(written));
    if (target.isDir())
      return QStringLiteral("The %1 %2 is a folder")
          .arg(roleNoun(written), native(target.absoluteFilePath()));
  }
  // The rest the output guard sees: a link as the results workbook or the
  // log, and names alike but for letter case where the file system ignores it.
  OutputGuard guard;
  for (Role in : kInputs) guard.addInput(dir.absoluteFilePath(names.input(in)), roleNoun(in));
  QStringList runNames{names.controlFile(), names.markerFile(), names.resultsFile()};
  for (Role in : kInputs) runNames << names.convertedFile(in);
  for (const QString& f : runNames)
    if (QString refused = guard.claimRunFile(f, names.dir); !refused.isEmpty()) return refused;
  for (Role written : {Role::Out, Role::Log})
    if (QString refused =
            guard.claimFile(dir.absoluteFilePath(names.name(written)), roleNoun(written));
        !refused.isEmpty())
      return refused;
  const HeldWorkbook held = heldWorkbook(dir.absoluteFilePath(names.out));
  if (held.held) return held.message;
  return {};
}

bool officeRunsHere() {
  const QDir proc(QStringLiteral("/proc"));
  for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QByteArray name = comm.readAll().trimmed();
    if (name.startsWith("soffice")) return true;
  }
  return false;
}

QString officeLockFile(const QString& workbook) {
  const QFileInfo info(workbook);
  return info.dir().filePath(QStringLiteral(".~lock.%1#").arg(info.fileName()));
}

HeldWorkbook heldWorkbook(const QString& workbook) {
  if (!QFileInfo(officeLockFile(workbook)).isFile()) return heldWorkbook(workbook, false);
  return heldWorkbook(workbook, officeRunsHere());
}

HeldWorkbook heldWorkbook(const QString& workbook, bool officeRuns) {
  HeldWorkbook h;
  h.lockFile = officeLockFile(workbook);
  QFile lock(h.lockFile);
  if (!QFileInfo(h.lockFile).isFile()) return h;
  h.held = true;
  // "user name,host,login,date,profile;"
  QStringList fields;
  if (lock.open(QIODevice::ReadOnly))
    fields = QString::fromUtf8(lock.readAll()).split(QLatin1Char(','));
  const QString user = fields.value(0).trimmed();
  const QString host = fields.value(1).trimmed();
  const QString since = fields.value(3).trimmed();
  h.stale = host == QSysInfo::machineHostName() && !officeRuns;
  QString owner;
  if (!user.isEmpty() || !host.isEmpty())
    owner = QStringLiteral(" by %1 on %2%3")
                .arg(user.isEmpty() ? QStringLiteral("someone") : user,
                     host.isEmpty() ? QStringLiteral("?") : host,
                     since.isEmpty() ? QString() : QStringLiteral(" since ") + since);
  if (h.stale)
    h.message = QStringLiteral(
                    "The results workbook %1 is marked as open%2 by the lock file %3, but no "
                    "spreadsheet program runs on this computer: the lock is stale. Remove the "
                    "lock file and run again")
                    .arg(native(workbook), owner, native(h.lockFile));
  else
    h.message =
        QStringLiteral("The results workbook %1 is open%2 (lock file %3): close it and run again")
            .arg(native(workbook), owner, native(h.lockFile));
  return h;
}

}  // namespace veltrasom
