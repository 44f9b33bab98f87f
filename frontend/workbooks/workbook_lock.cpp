#include "frontend/workbooks/workbook_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

namespace veltrasom {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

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
