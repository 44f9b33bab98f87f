/*
 * Whole-file replacement, shell quoting and system error texts. replaceWith streams the source
 * through a QSaveFile, so the target changes only when commit succeeds. folderWriteError probes a
 * folder by making and removing a uniquely named file.
 */
#include "frontend/basics/files.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "frontend/basics/output_guard.h"

namespace veltrasom {

bool replaceWith(const QString& from, const QString& to, QString* error) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) {
    *error = in.errorString();
    return false;
  }
  dropLink(to);
  QSaveFile out(to);
  // Keeps QSaveFile from writing straight into the target when it cannot make its temporary file
  // beside it; open fails instead.
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly)) {
    *error = out.errorString();
    return false;
  }
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 16);
    if (out.write(chunk) != chunk.size()) {
      *error = out.errorString();
      // Discards the temporary copy so the target stays as it was.
      out.cancelWriting();
      return false;
    }
  }
  if (!out.commit()) {
    *error = out.errorString();
    return false;
  }
  return true;
}

QString shellWord(const QString& word, bool quotePlain) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./,:+=@%-]+$"));
  if (!quotePlain && plain.match(word).hasMatch()) return word;
  QString quoted = word;
  // it's becomes 'it'\''s': close the quote, an escaped quote, reopen.
  quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString systemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

int folderWriteError(const QString& folder) {
  QByteArray probe = QFile::encodeName(folder) + "/.veltrasom-probe-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return errno;
  ::close(fd);
  ::unlink(probe.constData());
  return 0;
}

}  // namespace veltrasom
