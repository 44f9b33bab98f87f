#include "frontend/workbooks/converted_inputs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "engine/rules/input_rules.h"
#include "frontend/basics/csv_text.h"
#include "frontend/workbooks/flat_workbook.h"

namespace veltrasom {

QList<SheetRow> readSheetRows(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QList<SheetRow> rows;
  const QStringList lines = text.split(QLatin1Char('\n'));
  int count = lines.size();
  if (count > 0 && lines.back().isEmpty()) --count;  // the last line end
  for (int i = 0; i < count; ++i) {
    SheetRow row;
    row.line = i + 1;
    QString record = lines[i];
    // A quoted field with a line break goes on over the next lines.
    while (record.count(QLatin1Char('"')) % 2 == 1 && i + 1 < count)
      record += QLatin1Char('\n') + lines[++i];
    if (record.endsWith(QLatin1Char('\r'))) record.chop(1);
    row.fields = splitCsvLine(record);
    rows << row;
  }
  return rows;
}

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
  static const QRegularExpression kDecimalComma(QStringLiteral("^[+-]?\\d+,\\d+$"));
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
  static const QRegularExpression kError(
      QStringLiteral("^(#(NULL!|DIV/0!|VALUE!|REF!|NAME\\?|NUM!|N/A|GETTING_DATA)|Err:\\d+)$"),
      QRegularExpression::CaseInsensitiveOption);
  if (kError.match(t).hasMatch()) {
    const bool broken = t.compare(QLatin1String("#REF!"), Qt::CaseInsensitive) == 0;
    return QStringLiteral("the cell holds the spreadsheet error value %1%2: correct the formula")
        .arg(t, broken ? QStringLiteral(" (a broken reference or link)") : QString());
  }
  static const QRegularExpression kNa(QStringLiteral("^(N/?A|n/?a|NaN|nan|-)$"));
  if (kNa.match(t).hasMatch())
    return QStringLiteral(
               "'%1' is not a number: an empty cell or \"Not Calculated\" marks a missing value")
        .arg(t);
  if (t.endsWith(QLatin1Char('%')))
    return QStringLiteral("'%1' is a percentage: give the cell a plain number format").arg(t);
  static const QRegularExpression kDate(
      QStringLiteral("^\\d{1,4}[-/.]\\d{1,2}[-/.]\\d{1,4}|^\\d{1,2}:\\d{2}"));
  if (kDate.match(t).hasMatch())
    return QStringLiteral("'%1' is a date or time: give the cell a plain number format").arg(t);
  return QStringLiteral("'%1' is not a number").arg(t);
}

bool laidOutInRows(const RunNames& names, Role input, const QString& corner) {
  if (!names.samplesInRows) return false;
  if (input == Role::Obs) return true;
  if (input != Role::EZero && input != Role::EOne) return false;
  // The code as the input checks read it: a whole number, blanks aside.
  static const QRegularExpression kWhole(QStringLiteral("^[+-]?\\d+$"));
  const QString code = corner.trimmed();
  return kWhole.match(code).hasMatch() && code.toInt() == 1;
}

QByteArray transposedCsv(const QList<SheetRow>& rows) {
  qsizetype width = 0;
  for (const SheetRow& row : rows) width = std::max(width, row.fields.size());
  QList<QStringList> columns(width);
  for (QStringList& column : columns) column.reserve(rows.size());
  for (const SheetRow& row : rows)
    for (qsizetype c = 0; c < width; ++c) columns[c] << row.fields.value(c);
  return sheetCsv(columns);
}

ConvertedInputs readConvertedInputs(const RunNames& names) {
  ConvertedInputs c;
  for (Role in : kInputs) {
    QFile f(names.convertedFile(in));
    const int i = static_cast<int>(in);
    if (f.open(QIODevice::ReadOnly)) c.rows[i] = readSheetRows(f.readAll());
    const QStringList corner = c.rows[i].isEmpty() ? QStringList() : c.rows[i].first().fields;
    c.transposed[i] = laidOutInRows(names, in, corner.value(0));
  }
  return c;
}

CellPlace userPlace(const ConvertedInputs& inputs, CellPlace place) {
  if (inputs.isTransposed(place.input)) std::swap(place.row, place.column);
  return place;
}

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
