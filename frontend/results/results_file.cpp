/*
 * Turns each line of the engine's comma-separated results into typed cells and hands out rows one
 * at a time, from a table in memory (TableRows) or straight from the file (ResultsFile).
 * ResultsFile records the byte offset where each row it gives began, so rowAt can seek back to a
 * passed row and then return to where next() stopped. rewind clears those offsets, so rowAt
 * reaches only the rows read since. The results' heading rows also name the log, which gives the
 * number of simulations.
 */
#include "frontend/results/results_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "frontend/basics/csv_text.h"

namespace veltrasom {

// The pattern admits only plain decimals with an optional exponent; an exponent too large for a
// double, such as "1e999", matches it but fails here, and the field stays text.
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
  // Only the trailing blanks go, taken from the untrimmed field, so a text cell keeps its leading
  // blanks.
  qsizetype end = field.size();
  while (end > 0 && field[end - 1].isSpace()) --end;
  c.text = field.left(end);
  return c;
}

// LF is removed before CR, so both LF and CRLF endings go; dropping the trailing empty cells makes
// "S,high ,," two cells.
QList<Cell> resultsRow(const QByteArray& line) {
  QByteArray raw = line;
  if (raw.endsWith('\n')) raw.chop(1);
  if (raw.endsWith('\r')) raw.chop(1);
  QList<Cell> row;
  for (const QString& field : splitCsvLine(QString::fromUtf8(raw))) row << Cell::fromField(field);
  while (!row.isEmpty() && row.last().kind == Cell::Kind::Empty) row.removeLast();
  return row;
}

bool TableRows::next(QList<Cell>* row) {
  if (next_ >= table_.size()) return false;
  *row = table_[next_++];
  return true;
}

bool TableRows::rowAt(qsizetype r, QList<Cell>* row) {
  if (r < 0 || r >= next_) return false;
  *row = table_[r];
  return true;
}

// Offsets kept from a file opened before would point into the wrong text.
bool ResultsFile::open(const QString& path, QString* error) {
  file_.setFileName(path);
  starts_.clear();
  if (!file_.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Cannot read %1: %2").arg(path, file_.errorString());
    return false;
  }
  return true;
}

void ResultsFile::rewind() {
  starts_.clear();
  file_.seek(0);
}

bool ResultsFile::readLine(QList<Cell>* row) {
  if (file_.atEnd()) return false;
  *row = resultsRow(file_.readLine());
  return true;
}

bool ResultsFile::next(QList<Cell>* row) {
  // The position before the read is where row r begins, so starts_[r] matches the row's number
  // from 0.
  const qint64 start = file_.pos();
  if (!readLine(row)) return false;
  starts_ << start;
  return true;
}

bool ResultsFile::rowAt(qsizetype r, QList<Cell>* row) {
  if (r < 0 || r >= starts_.size()) return false;
  // The position is restored even when the seek or read fails, so the next next() continues in
  // sequence.
  const qint64 resume = file_.pos();
  const bool read = file_.seek(starts_[r]) && readLine(row);
  file_.seek(resume);
  return read;
}

// Lines are read up to 64 KiB each. The first line holding the key decides: "= ******" gives 0 at
// once, and later lines are not searched.
int simulationsInLog(const QString& path) {
  QFile log(path);
  if (!log.open(QIODevice::ReadOnly)) return 0;
  static const QByteArray kKey = "Number of simulations required =";
  while (!log.atEnd()) {
    const QByteArray line = log.readLine(1 << 16);
    const qsizetype at = line.indexOf(kKey);
    if (at < 0) continue;
    bool ok = false;
    const int n = line.mid(at + kKey.size()).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
  }
  return 0;
}

QString logBesideResults(const QString& resultsCsv) {
  ResultsFile rows;
  if (!rows.open(resultsCsv, nullptr)) return {};
  QList<Cell> row;
  // The names stand above the heading rows.
  for (int r = 0; r < 20 && rows.next(&row); ++r) {
    if (row.size() < 2 || row[0].kind != Cell::Kind::Text) continue;
    if (row[0].text.trimmed() == QLatin1String("Site/Waterbody Identifier")) break;
    if (!row[0].text.trimmed().startsWith(QLatin1String("Log Output file"))) continue;
    // A name with a comma stands in two cells.
    QStringList fields;
    for (qsizetype c = 1; c < row.size(); ++c) fields << row[c].text;
    const QString name = fields.join(QLatin1Char(',')).trimmed();
    // A relative name is taken in the results file's folder; an absolute one comes back as it
    // stands.
    return name.isEmpty() ? QString() : QFileInfo(resultsCsv).dir().filePath(name);
  }
  return {};
}

bool readResultsTable(const QString& path, ResultsTable* table, QString* error) {
  ResultsFile file;
  if (!file.open(path, error)) return false;
  // The table is cleared only once the file opens, so on failure the caller's table is untouched.
  table->clear();
  QList<Cell> row;
  while (file.next(&row)) table->append(row);
  return true;
}

static QString numberText(double v) { return QString::number(v, 'g', 15); }

void FirstColumnWidth::add(const QList<Cell>& row) {
  if (row.isEmpty()) return;
  const Cell& c = row.first();
  if (c.kind == Cell::Kind::Text) longest_ = std::max(longest_, c.text.size());
  // A number is measured in its 'g' form with up to 15 significant digits, not as written.
  if (c.kind == Cell::Kind::Number) longest_ = std::max(longest_, numberText(c.number).size());
}

double FirstColumnWidth::width() const {
  // A little room beyond the text, within the spreadsheet's column limit.
  const double kDefault = 8.43, kMax = 255;
  // For example, a longest entry of 20 characters gives 21.5; an empty column gives 8.43, and the
  // width never exceeds 255.
  return std::min(kMax, std::max(kDefault, static_cast<double>(longest_) + 1.5));
}

double firstColumnWidth(const ResultsTable& table) {
  FirstColumnWidth width;
  for (const auto& row : table) width.add(row);
  return width.width();
}

}  // namespace veltrasom
