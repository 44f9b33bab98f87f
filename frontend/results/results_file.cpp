#include "frontend/results/results_file.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

#include "frontend/basics/csv_text.h"

namespace veltrasom {

Cell Cell::fromField(const QString& field) {
  static const QRegularExpression kNumber(
      QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  Cell c;
  const QString trimmed = field.trimmed();
  if (trimmed.isEmpty()) return c;
  if (kNumber.match(trimmed).hasMatch()) {
    bool ok = false;
    double v = trimmed.toDouble(&ok);  // always the C convention
    if (ok && std::isfinite(v)) {
      c.kind = Kind::Number;
      c.number = v;
      c.text = trimmed;
      return c;
    }
  }
  c.kind = Kind::Text;
  qsizetype end = field.size();
  while (end > 0 && field[end - 1].isSpace()) --end;
  c.text = field.left(end);
  return c;
}

bool readResultsTable(const QString& path, ResultsTable* table, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
    return false;
  }
  table->clear();
  while (!f.atEnd()) {
    QByteArray raw = f.readLine();
    if (raw.endsWith('\n')) raw.chop(1);
    if (raw.endsWith('\r')) raw.chop(1);
    QList<Cell> row;
    for (const QString& field : splitCsvLine(QString::fromUtf8(raw))) row << Cell::fromField(field);
    while (!row.isEmpty() && row.last().kind == Cell::Kind::Empty) row.removeLast();
    table->append(row);
  }
  return true;
}

int usedColumns(const ResultsTable& table) {
  qsizetype cols = 0;
  for (const auto& row : table) cols = std::max(cols, row.size());
  return static_cast<int>(cols);
}

static QString numberText(double v) { return QString::number(v, 'g', 15); }

double firstColumnWidth(const ResultsTable& table) {
  qsizetype longest = 0;
  for (const auto& row : table) {
    if (row.isEmpty()) continue;
    const Cell& c = row.first();
    if (c.kind == Cell::Kind::Text) longest = std::max(longest, c.text.size());
    if (c.kind == Cell::Kind::Number) longest = std::max(longest, numberText(c.number).size());
  }
  // A little room beyond the text, within the spreadsheet's column limit.
  const double kDefault = 8.43, kMax = 255;
  return std::min(kMax, std::max(kDefault, static_cast<double>(longest) + 1.5));
}

}  // namespace veltrasom
