#include "frontend/basics/csv_text.h"
#include "frontend/basics/output_guard.h"

namespace veltrasom {

QStringList splitCsvLine(const QString& line) {
  QStringList fields;
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (true) {
    QString field;
    bool quotedDone = false;
    if (i < n && line[i] == QLatin1Char('"')) {
      // Look for the closing quote first: an unclosed quote is plain text.
      QString inner;
      qsizetype j = i + 1;
      bool closed = false;
      while (j < n) {
        if (line[j] == QLatin1Char('"')) {
          if (j + 1 < n && line[j + 1] == QLatin1Char('"')) {
            inner += QLatin1Char('"');
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        inner += line[j++];
      }
      if (closed) {
        field = inner;
        i = j;
        // Text between the closing quote and the next comma belongs to the
        // field, as a spreadsheet's import keeps it.
        while (i < n && line[i] != QLatin1Char(',')) field += line[i++];
        quotedDone = true;
      }
    }
    if (!quotedDone) {
      qsizetype comma = line.indexOf(QLatin1Char(','), i);
      if (comma < 0) comma = n;
      field = line.mid(i, comma - i);
      i = comma;
    }
    fields << field;
    if (i >= n) break;
    ++i;           // the comma
    if (i == n) {  // a line ending in a comma has an empty last field
      fields << QString();
      break;
    }
  }
  return fields;
}

QString csvField(const QString& field) {
  const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                     field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')) ||
                     (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
  if (!quote) return field;
  QString quoted = field;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvRecord(const QStringList& fields) {
  QString record;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i) record += QLatin1Char(',');
    record += csvField(fields[i]);
  }
  return record + QLatin1String("\r\n");
}

bool writeCsvTable(const QString& path, const QStringList& header, const QList<QStringList>& rows,
                   QString* error) {
  QByteArray bytes = csvRecord(header).toUtf8();
  for (const QStringList& row : rows) bytes += csvRecord(row).toUtf8();
  return saveFile(path, bytes, error);
}

}  // namespace veltrasom
