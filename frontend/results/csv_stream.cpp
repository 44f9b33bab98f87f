/*
 * Writes a comma-separated table one record at a time through a QSaveFile. The constructor opens
 * the file; write() appends records until one fails, then does nothing more; commit() either puts
 * the complete file in place or cancels it and reports the error.
 */
#include "frontend/results/csv_stream.h"

#include <QDir>

#include "frontend/basics/csv_text.h"
#include "frontend/basics/output_guard.h"

namespace veltrasom {

CsvStream::CsvStream(const QString& path) : path_(path), file_(path) {
  dropLink(path);
  // Without a direct-write fallback, a folder where no temporary file can be made fails the open
  // instead of having the earlier file overwritten in place.
  file_.setDirectWriteFallback(false);
  ok_ = file_.open(QIODevice::WriteOnly);
}

void CsvStream::write(const QStringList& fields) {
  if (!ok_) return;
  const QByteArray bytes = csvRecord(fields).toUtf8();
  ok_ = file_.write(bytes) == bytes.size();
}

bool CsvStream::commit(QString* error) {
  if (ok_ && file_.commit()) return true;
  if (error)
    *error = QStringLiteral("Cannot write %1: %2")
                 .arg(QDir::toNativeSeparators(path_), file_.errorString());
  if (file_.isOpen()) file_.cancelWriting();
  return false;
}

}  // namespace veltrasom
