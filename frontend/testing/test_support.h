// Helpers of the front end's tests.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace veltrasom::test {

void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// A results file in the engine's layout: the file-name block (5000-character
// records), three heading rows and one data row per sample, with
// fixed-width numbers ("   0.500", "  -9.000") and class labels.
QByteArray engineResults(int samples, int slotCount);

// The uncompressed contents of one member of a zip archive (an .xlsx or
// .ods workbook); empty when it is missing.
QByteArray zipMember(const QString& archive, const QString& member);

struct SheetCell {
  bool number = false;
  QString value;  // the number as stored, or the text
};
struct Sheet {
  QMap<QString, SheetCell> cells;  // by reference, "A1"
  double firstColumnWidth = 0;     // 0 when the workbook sets none
};
// The first worksheet of an .xlsx workbook.
Sheet readXlsx(const QString& path);

// A program run as a user runs it on a machine without a display; the
// exit code is -1 when it crashed or ran past the time limit.
struct ProgramRun {
  int exitCode = -1;
  QString out, err;
};
ProgramRun runWithoutDisplay(const QString& program, const QStringList& args, const QString& cwd,
                             const QMap<QString, QString>& extraEnv = {}, int timeoutMs = 120000);

// The SHA-256 of a file's contents (hex), and of every file below a folder
// (hidden ones too; links as what they lead to), for "the user's files
// are unchanged".
QByteArray checksum(const QString& path);
QMap<QString, QByteArray> checksums(const QString& folder);

// A reader of RFC 4180 of its own, so that the writers are not checked by
// their own rules: records of fields, quoted fields with doubled quotes and
// line breaks inside, CR LF or LF between records.
QList<QStringList> parseRfc4180(const QString& text);

// Environment of a decimal-comma user, for the child processes of a test.
class DecimalCommaLocale {
 public:
  DecimalCommaLocale();
  ~DecimalCommaLocale();

 private:
  QMap<QByteArray, QByteArray> saved_;
};

}  // namespace veltrasom::test

// Readable QStrings in test failures.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
