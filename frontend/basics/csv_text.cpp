#include "frontend/basics/csv_text.h"

namespace veltrasom {

bool readCsvRecord(QIODevice* device, QByteArray* record) {
  record->clear();
  if (device->atEnd()) return false;
  // Where the reader stands in the record: at the start of a field, in a
  // quoted field, just after a quote within one (which closes it unless
  // another quote follows), or in a field read as it stands.
  enum class At { fieldStart, quoted, quoteInQuoted, plain };
  At at = At::fieldStart;
  for (;;) {
    const QByteArray line = device->readLine();
    if (line.isEmpty()) break;
    for (const char c : line) {
      switch (at) {
        case At::fieldStart:
          at = c == '"' ? At::quoted : c == ',' ? At::fieldStart : At::plain;
          break;
        case At::quoted:
          if (c == '"') at = At::quoteInQuoted;
          break;
        case At::quoteInQuoted:
          at = c == '"' ? At::quoted : c == ',' ? At::fieldStart : At::plain;
          break;
        case At::plain:
          if (c == ',') at = At::fieldStart;
          break;
      }
    }
    *record += line;
    if (at != At::quoted || !record->endsWith('\n')) break;
  }
  if (record->endsWith('\n')) record->chop(1);
  if (record->endsWith('\r')) record->chop(1);
  return true;
}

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

QString csvField(const QString& field, CsvQuoting quoting) {
  const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                     field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')) ||
                     (quoting == CsvQuoting::AlsoOuterBlanks && !field.isEmpty() &&
                      (field.front().isSpace() || field.back().isSpace()));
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

}  // namespace veltrasom
