// A comma-separated file written a record at a time, for tables too large
// to hold whole: it replaces an earlier file only once it is complete.
#pragma once

#include <QSaveFile>
#include <QString>
#include <QStringList>

namespace veltrasom {

class CsvStream {
 public:
  explicit CsvStream(const QString& path);
  // One record (UTF-8, fields joined by commas, ended by CR LF); a failure
  // is kept for commit().
  void write(const QStringList& fields);
  // Puts the file in place of an earlier one; false and a message when it
  // could not be written.
  bool commit(QString* error);

 private:
  QString path_;
  QSaveFile file_;
  bool ok_ = false;
};

}  // namespace veltrasom
