#include "frontend/basics/files.h"

#include <QFile>
#include <QSaveFile>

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
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly)) {
    *error = out.errorString();
    return false;
  }
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 16);
    if (out.write(chunk) != chunk.size()) {
      *error = out.errorString();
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

}  // namespace veltrasom
