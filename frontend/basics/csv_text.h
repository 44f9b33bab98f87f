// Comma-separated text as the engine's files and the front end's tables
// hold it: records read as RFC 4180 lays them out, a record split into
// fields, and fields and records written.  The one reader and the one
// writer of the program's comma-separated text.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

namespace veltrasom {

// Reads the next record from `device`: up to a line end (LF, or CR LF)
// that stands outside double quotes, so that a quoted field may hold line
// breaks.  A double quote opens a quoted field only at the start of a
// field; within it "" stands for one quote and a lone quote closes it.  A
// quoted field that is never closed runs to the end of the text.  The
// record's bytes, without its line end, go to `record`; false at the end
// of the text (or on a read error, which ends it too).
bool readCsvRecord(QIODevice* device, QByteArray* record);

// Splits one record into fields at commas; a field that begins with a
// double quote runs to its closing quote ("" inside stands for one quote),
// line breaks included.  A quote that is never closed is taken as an
// ordinary character, so no text of the record is lost.
QStringList splitCsvLine(const QString& line);

// How a field is quoted.  The engine's input files quote a field only when
// they must: the engine keeps any quotes it meets in a name or label, so a
// blank at either end must stay as it is.  The tables written for people
// and their programs quote a blank at either end too, so that a reader
// that trims fields keeps it.
enum class CsvQuoting { WhenNeeded, AlsoOuterBlanks };

// One field as RFC 4180 writes it: in double quotes (a quote inside
// doubled) when it holds a comma, a quote or a line break, or, with
// AlsoOuterBlanks, blanks at either end; as it is otherwise.
QString csvField(const QString& field, CsvQuoting quoting = CsvQuoting::AlsoOuterBlanks);
// The fields of one record joined by commas, ended by CR LF.
QString csvRecord(const QStringList& fields);

}  // namespace veltrasom
