/*
 * Reads the CSV files converted from the input workbooks and answers questions about their rows
 * and cells. Inputs Role::Obs, Role::EZero and Role::EOne are only indexed by markSheetRows into
 * byte offsets and sizes; ConvertedInputs::fields re-reads one record at a time and caches one row
 * per input. Every other input is parsed whole into SheetRow lists. recordFields is the one place
 * raw records become fields, dropping a byte-order mark only at the start of a file. Alongside are
 * engine-backed checks of cell text, reading sample names from a header, a transposing writer
 * bounded by a byte budget, and wording for cell places.
 */
#include "frontend/workbooks/converted_inputs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/rules/input_rules.h"
#include "frontend/basics/csv_text.h"

namespace veltrasom {

namespace {

// The fields of one record of a converted file, as readCsvRecord gives it;
// a byte-order mark at the start of the file is not part of the first
// field.
QStringList recordFields(const QByteArray& bytes, bool fileStart) {
  // A byte-order mark that begins a later record is part of its first
  // field, as the engine reads it: the name checks must see it.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  QString record = utf8(bytes);
  // Callers pass fileStart as true only for the first record: rows.isEmpty() in readSheetRows,
  // offset 0 in markSheetRows and fields.
  if (fileStart && record.startsWith(QChar(0xFEFF))) record.remove(0, 1);
  return splitCsvLine(record);
}

}  // namespace

QList<SheetRow> readSheetRows(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QList<SheetRow> rows;
  int line = 1;
  QByteArray record;
  while (readCsvRecord(&buffer, &record)) {
    rows << SheetRow{line, recordFields(record, rows.isEmpty())};
    line += 1 + static_cast<int>(record.count('\n'));
  }
  return rows;
}

// An empty result means no problem. The engine decides that; the patterns below only choose the
// wording. Their order matters: "1,196" also matches kDecimalComma, so the ambiguous case must be
// tried first.
QString valueProblem(const QString& text) {
  // Whether it is a problem is the engine's own verdict; the rest of this
  // only says what the cell looks like to the user.
  const mondrake::CellVerdict read = mondrake::read_value_cell(text.toStdString());
  const QString t = text.trimmed();
  if (read.read == mondrake::CellRead::value || read.read == mondrake::CellRead::empty) return {};
  if (read.read == mondrake::CellRead::out_of_range)
    return QStringLiteral("%1 is beyond the range of numbers the engine holds (about 3.4E38)")
        .arg(t);
  // One comma before three digits, after one to three that do not begin
  // with 0: a decimal comma or a thousands separator, and only the user
  // knows which (1,196 is 1.196 or 1196).
  static const QRegularExpression kEitherComma(QStringLiteral("^[+-]?[1-9]\\d{0,2},\\d{3}$"));
  // For example "0,5" or "12,3456", suggested as "0.5" and "12.3456".
  static const QRegularExpression kDecimalComma(QStringLiteral("^[+-]?\\d+,\\d+$"));
  // For example "1,234,567.5" becomes "1234567.5". A single group such as "12,345" has already
  // been caught above as ambiguous.
  static const QRegularExpression kThousands(
      QStringLiteral("^[+-]?[1-9]\\d{0,2}(,\\d{3})+(\\.\\d+)?$"));
  if (kEitherComma.match(t).hasMatch())
    return QStringLiteral(
               "'%1' reads as %2 with a decimal comma or %3 with a thousands separator: write the "
               "number without either, as %2 or %3")
        .arg(t, QString(t).replace(QLatin1Char(','), QLatin1Char('.')),
             QString(t).remove(QLatin1Char(',')));
  if (kDecimalComma.match(t).hasMatch())
    return QStringLiteral("'%1' is written with a decimal comma: write %2")
        .arg(t, QString(t).replace(QLatin1Char(','), QLatin1Char('.')));
  if (kThousands.match(t).hasMatch())
    return QStringLiteral("'%1' is written with thousands separators: write %2")
        .arg(t, QString(t).remove(QLatin1Char(',')));
  // Spreadsheet error values in any case, and "Err:" followed by digits; only #REF! gets the extra
  // note.
  static const QRegularExpression kError(
      QStringLiteral("^(#(NULL!|DIV/0!|VALUE!|REF!|NAME\\?|NUM!|N/A|GETTING_DATA)|Err:\\d+)$"),
      QRegularExpression::CaseInsensitiveOption);
  if (kError.match(t).hasMatch()) {
    const bool broken = t.compare(QLatin1String("#REF!"), Qt::CaseInsensitive) == 0;
    return QStringLiteral("the cell holds the spreadsheet error value %1%2: correct the formula")
        .arg(t, broken ? QStringLiteral(" (a broken reference or link)") : QString());
  }
  // A lone dash or the listed spellings of not-available or not-a-number.
  static const QRegularExpression kNa(QStringLiteral("^(N/?A|n/?a|NaN|nan|-)$"));
  if (kNa.match(t).hasMatch())
    return QStringLiteral(
               "'%1' is not a number: an empty cell or \"Not Calculated\" marks a missing value")
        .arg(t);
  if (t.endsWith(QLatin1Char('%')))
    return QStringLiteral("'%1' is a percentage: give the cell a plain number format").arg(t);
  // Anchored only at the start, so any text that begins like three numbers joined by -, / or ., or
  // like hours:minutes, matches.
  static const QRegularExpression kDate(
      QStringLiteral("^\\d{1,4}[-/.]\\d{1,2}[-/.]\\d{1,4}|^\\d{1,2}:\\d{2}"));
  if (kDate.match(t).hasMatch())
    return QStringLiteral("'%1' is a date or time: give the cell a plain number format").arg(t);
  return QStringLiteral("'%1' is not a number").arg(t);
}

// Only with samplesInRows set. Role::Obs is then always laid out in rows, and every role other
// than EZero and EOne never is. For EZero and EOne the corner code must be a whole number equal to
// 1: " +1 " and "01" qualify, "1.0" does not.
bool laidOutInRows(const RunNames& names, Role input, const QString& corner) {
  if (!names.samplesInRows) return false;
  if (input == Role::Obs) return true;
  if (input != Role::EZero && input != Role::EOne) return false;
  // The code as the input checks read it: a whole number, blanks aside.
  static const QRegularExpression kWhole(QStringLiteral("^[+-]?\\d+$"));
  const QString code = corner.trimmed();
  return kWhole.match(code).hasMatch() && code.toInt() == 1;
}

// Each mark takes the device position before its record is read. fields() later seeks to that
// offset and reads mark.size bytes, so the offset, the size and the record's bytes must agree. The
// mark begun when reading fails is dropped.
QList<RowMark> markSheetRows(QIODevice* device) {
  QList<RowMark> marks;
  int line = 0;
  QByteArray record;
  for (;;) {
    RowMark mark;
    mark.offset = device->pos();
    mark.line = line + 1;
    if (!readCsvRecord(device, &record)) break;
    line += 1 + static_cast<int>(record.count('\n'));
    mark.size = record.size();
    const QStringList fields = recordFields(record, mark.offset == 0);
    mark.width = static_cast<int>(fields.size());
    mark.first = fields.value(0);
    marks << mark;
  }
  return marks;
}

int ConvertedInputs::rowCount(Role input) const {
  const int i = static_cast<int>(input);
  // An empty files entry means the rows, if any, are held in memory; otherwise only marks are.
  return static_cast<int>(files[i].isEmpty() ? rows[i].size() : marks[i].size());
}

int ConvertedInputs::line(Role input, int r) const {
  const int i = static_cast<int>(input);
  // Rows are numbered from 1; a row out of range gives 0.
  if (r < 1 || r > rowCount(input)) return 0;
  return files[i].isEmpty() ? rows[i][r - 1].line : marks[i][r - 1].line;
}

int ConvertedInputs::width(Role input, int r) const {
  const int i = static_cast<int>(input);
  if (r < 1 || r > rowCount(input)) return 0;
  return files[i].isEmpty() ? static_cast<int>(rows[i][r - 1].fields.size())
                            : marks[i][r - 1].width;
}

QString ConvertedInputs::first(Role input, int r) const {
  const int i = static_cast<int>(input);
  if (r < 1 || r > rowCount(input)) return {};
  return files[i].isEmpty() ? rows[i][r - 1].fields.value(0) : marks[i][r - 1].first;
}

QStringList ConvertedInputs::fields(Role input, int r) const {
  const int i = static_cast<int>(input);
  if (r < 1 || r > rowCount(input)) return {};
  if (files[i].isEmpty()) return rows[i][r - 1].fields;
  // A repeat call for the cached row does not reopen the file.
  if (cachedRow_[i] == r) return cached_[i];
  const RowMark& mark = marks[i][r - 1];
  QFile f(files[i]);
  // Failing to open or seek, or a short read, gives an empty list, just like a row out of range;
  // no reason is kept.
  if (!f.open(QIODevice::ReadOnly) || !f.seek(mark.offset)) return {};
  const QByteArray bytes = f.read(mark.size);
  if (bytes.size() != mark.size) return {};
  cached_[i] = recordFields(bytes, mark.offset == 0);
  cachedRow_[i] = r;
  return cached_[i];
}

// Reads from the device's current position but treats the record as the start of a file.
QStringList firstSheetRow(QIODevice* device) {
  QByteArray record;
  return readCsvRecord(device, &record) ? recordFields(record, true) : QStringList();
}

bool headerNames(const QString& header, QStringList* names) {
  names->clear();
  const std::string record = header.toStdString();
  // A first comma at position 0 yields no names and returns false.
  if (mondrake::first_pos(record, ',') == 0) return false;
  for (std::string_view name : mondrake::header_names(record)) {
    // Names are cut to the engine's name length, counted in bytes of the UTF-8 text.
    name = name.substr(0, std::min<std::size_t>(name.size(), mondrake::kNameLength));
    *names << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  }
  return true;
}

bool readSampleNames(QIODevice* observed, QStringList* names) {
  QByteArray record;
  // With no record at all the header is empty.
  if (!readCsvRecord(observed, &record)) record.clear();
  QString header = QString::fromUtf8(record);
  if (header.startsWith(QChar(0xFEFF))) header.remove(0, 1);
  return headerNames(header, names);
}

namespace {

// The sample names of the converted file `csv`; `unread` tells a file
// that cannot be read (followed by the system's reason), `noNames` one
// without sample names.
bool sampleNamesOf(const QString& csv, const QString& unread, const QString& noNames,
                   QStringList* names, QString* error) {
  // `error` may be null; the names are cleared even on success paths that find none.
  names->clear();
  QFile f(csv);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = unread + QStringLiteral(": ") + f.errorString();
    return false;
  }
  if (readSampleNames(&f, names)) return true;
  if (error) *error = noNames;
  return false;
}

}  // namespace

// The message for no names says where they belong, which depends on samplesInRows.
bool readSampleNames(const RunNames& names, QStringList* samples, QString* error) {
  const QString csv = names.convertedFile(Role::Obs);
  const QString workbook = QDir::toNativeSeparators(names.obs);
  return sampleNamesOf(
      csv,
      QStringLiteral("Cannot read the observed values workbook %1 as converted into %2")
          .arg(workbook, QDir::toNativeSeparators(csv)),
      QStringLiteral("The observed values workbook %1 names no samples: they stand in %2")
          .arg(workbook, names.samplesInRows ? QStringLiteral("column A from cell A2 on")
                                             : QStringLiteral("row 1 from cell B1 on")),
      samples, error);
}

bool readSampleNames(const QString& observedCsv, QStringList* names, QString* error) {
  const QString file = QDir::toNativeSeparators(observedCsv);
  return sampleNamesOf(
      observedCsv, QStringLiteral("Cannot read %1").arg(file),
      QStringLiteral("The observed values file %1 has no header line of sample names").arg(file),
      names, error);
}

// First pass: the widest record sets how many rows the output has, and shorter records are padded
// with empty fields. Later passes each build perPass output rows, so the file is read about width
// / perPass more times. For example, 200 fields, a 1 MiB budget and a 4 MiB file give 50 rows per
// pass, which is four passes. An input with no records writes nothing and succeeds.
bool writeTransposedCsv(QIODevice* from, QIODevice* to, qint64 budget) {
  // The widest row first: every row of it is a column of the result.
  if (!from->seek(0)) return false;
  QByteArray record;
  qint64 width = 0;
  bool start = true;
  while (readCsvRecord(from, &record)) {
    width = std::max<qint64>(width, recordFields(record, start).size());
    start = false;
  }
  if (width == 0) return true;
  // As many of the result's rows at once as fit the budget: each pass
  // over the file holds its share of the cells' text.
  const qint64 perPass =
      std::clamp<qint64>(width * budget / std::max<qint64>(from->size(), 1), 1, width);
  for (qint64 c0 = 0; c0 < width; c0 += perPass) {
    const qint64 c1 = std::min(width, c0 + perPass);
    QList<QByteArray> out(c1 - c0);
    if (!from->seek(0)) return false;
    start = true;
    while (readCsvRecord(from, &record)) {
      const QStringList fields = recordFields(record, start);
      for (qint64 c = c0; c < c1; ++c) {
        // Commas go before every field except those taken from the first record.
        if (!start) out[c - c0] += ',';
        out[c - c0] += csvField(fields.value(c), CsvQuoting::WhenNeeded).toUtf8();
      }
      start = false;
    }
    for (QByteArray& row : out) {
      row += '\n';
      if (to->write(row) != row.size()) return false;
      // Each finished row's memory is released as soon as it is written.
      row = QByteArray();
    }
  }
  return true;
}

ConvertedInputs readConvertedInputs(const RunNames& names) {
  ConvertedInputs c;
  for (Role in : kInputs) {
    QFile f(names.convertedFile(in));
    const int i = static_cast<int>(in);
    // An input whose file cannot be opened is left empty and untransposed.
    if (!f.open(QIODevice::ReadOnly)) continue;
    // A value per sample in these: only the marks of their rows are held.
    if (in == Role::Obs || in == Role::EZero || in == Role::EOne) {
      c.marks[i] = markSheetRows(&f);
      c.files[i] = f.fileName();
    } else {
      c.rows[i] = readSheetRows(f.readAll());
    }
    // Whether an input is transposed is decided from the first field of its first row.
    c.transposed[i] = laidOutInRows(names, in, c.first(in, 1));
  }
  return c;
}

CellPlace userPlace(const ConvertedInputs& inputs, CellPlace place) {
  // For transposed inputs, row and column swap back to the way the workbook lays them out.
  if (inputs.isTransposed(place.input)) std::swap(place.row, place.column);
  return place;
}

// A place with both row and column shows as a cell name, then just a row, then just a column's
// letters, or no place at all. Metric and sample, when set, follow in parentheses.
QString describePlace(const RunNames& names, const CellPlace& place) {
  QString text = QDir::toNativeSeparators(names.input(place.input));
  if (place.row > 0 && place.column > 0)
    text += QStringLiteral(", cell ") + cellName(place.row, place.column);
  else if (place.row > 0)
    text += QStringLiteral(", row %1").arg(place.row);
  else if (place.column > 0)
    text += QStringLiteral(", column %1").arg(columnLetters(place.column));
  QStringList about;
  if (!place.metric.isEmpty()) about << QStringLiteral("metric %1").arg(place.metric);
  if (!place.sample.isEmpty()) about << QStringLiteral("sample %1").arg(place.sample);
  if (!about.isEmpty()) text += QStringLiteral(" (%1)").arg(about.join(QStringLiteral(", ")));
  return text;
}

}  // namespace veltrasom
