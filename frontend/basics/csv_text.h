// Comma-separated text as the engine's files and the front end's tables
// hold it: one line split into fields, fields and records written as
// RFC 4180 says, and a table written whole.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace veltrasom {

// Splits one line into fields at commas; a field that begins with a double
// quote runs to its closing quote ("" inside stands for one quote).  A
// quote that is never closed is taken as an ordinary character, so no text
// of the line is lost.
QStringList splitCsvLine(const QString& line);

// One field as RFC 4180 writes it: in double quotes (a quote inside
// doubled) when it holds a comma, a quote, a line break, or blanks at
// either end; as it is otherwise.
QString csvField(const QString& field);
// The fields of one record joined by commas, ended by CR LF.
QString csvRecord(const QStringList& fields);

// Writes a header and rows as a UTF-8 comma-separated file, replacing an
// earlier one only once the new one is complete.  False and a message on
// failure.
bool writeCsvTable(const QString& path, const QStringList& header, const QList<QStringList>& rows,
                   QString* error);

}  // namespace veltrasom
