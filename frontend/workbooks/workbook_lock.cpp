/*
 * Finds the spreadsheet program's lock file beside a workbook, reads the owner it names, and turns
 * that into a message for the user. heldWorkbook builds the path with officeLockFile, reads the
 * record through lockOwner and readLockOwner, and calls a lock stale when its host is this machine
 * and no process here runs the program. The check for a running program scans /proc. ownedHere
 * compares the record's user and host with loginName and the host name.
 */
#include "frontend/workbooks/workbook_lock.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

namespace veltrasom {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

// Entries whose comm cannot be opened are skipped. Any process of any user whose name begins with
// "soffice" counts.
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

// For example, /a/results.xlsx gives /a/.~lock.results.xlsx#.
QString officeLockFile(const QString& workbook) {
  const QFileInfo info(workbook);
  return info.dir().filePath(QStringLiteral(".~lock.%1#").arg(info.fileName()));
}

LockOwner readLockOwner(const QByteArray& record) {
  // It starts with one empty field, so the first character already has a field to join.
  QStringList fields{QString()};
  const QString text = QString::fromUtf8(record);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A backslash takes the next character as it is. A backslash at the very end has no next
    // character, so it is kept as itself.
    if (c == QLatin1Char('\\') && i + 1 < text.size()) {
      fields.last() += text[++i];
    } else if (c == QLatin1Char(',')) {
      fields << QString();
    } else if (c == QLatin1Char(';')) {
      // Anything after the first unescaped semicolon is ignored, such as a line end.
      break;  // the end of the record
    } else {
      fields.last() += c;
    }
  }
  // Fields missing from a short record come out empty through value(). Fields past the fifth are
  // dropped.
  return {fields.value(0).trimmed(), fields.value(1).trimmed(), fields.value(2).trimmed(),
          fields.value(3).trimmed(), fields.value(4).trimmed()};
}

LockOwner lockOwner(const QString& lockFile) {
  QFile lock(lockFile);
  if (!lock.open(QIODevice::ReadOnly)) return {};
  // At most 64 KiB is read.
  return readLockOwner(lock.read(64 * 1024));
}

QString loginName() {
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
    return QString::fromLocal8Bit(pw->pw_name);
  // Used only when the effective uid has no passwd entry.
  return qEnvironmentVariable("USER");
}

bool ownedHere(const LockOwner& owner) {
  // An empty user never matches, so a lock that could not be read is never owned here.
  return !owner.user.isEmpty() && owner.user == loginName() &&
         owner.host == QSysInfo::machineHostName();
}

HeldWorkbook heldWorkbook(const QString& workbook) {
  // Without a lock file, /proc is not scanned.
  if (!QFileInfo(officeLockFile(workbook)).isFile()) return heldWorkbook(workbook, false);
  return heldWorkbook(workbook, officeRunsHere());
}

HeldWorkbook heldWorkbook(const QString& workbook, bool officeRuns) {
  HeldWorkbook h;
  h.lockFile = officeLockFile(workbook);
  if (!QFileInfo(h.lockFile).isFile()) return h;
  h.held = true;
  const LockOwner o = lockOwner(h.lockFile);
  // An empty host, as from a lock that could not be read or was cut short, is never stale.
  h.stale = !o.host.isEmpty() && o.host == QSysInfo::machineHostName() && !officeRuns;
  // The full name when the owner set one, else the login.
  const QString who = o.fullName.isEmpty() ? o.user : o.fullName;
  QString owner;
  // The owner part is left out only when both name and host are missing; a missing one alone is
  // written as "someone" or "?".
  if (!who.isEmpty() || !o.host.isEmpty())
    owner = QStringLiteral(" by %1 on %2%3")
                .arg(who.isEmpty() ? QStringLiteral("someone") : who,
                     o.host.isEmpty() ? QStringLiteral("?") : o.host,
                     o.since.isEmpty() ? QString() : QStringLiteral(" since ") + o.since);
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
