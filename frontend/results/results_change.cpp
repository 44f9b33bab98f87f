/*
 * Reads a CSV file of earlier/later sample pairs, ties each name to exactly one sample of the
 * observed values, and writes a CSV comparing each pair's class probabilities at every level. The
 * calls run in this order: readPairs, then matchPairs, which fills the sample indexes, then
 * writeChangeTable. writeChangeTable rereads both samples' result rows through ResultsRows, builds
 * ChangeRows with classChange, and formats them with changeTable. A failure returns false and,
 * when an error string is given, stores a message naming the file and the spreadsheet cell.
 */
#include "frontend/results/results_change.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <tuple>
#include <utility>

#include "frontend/basics/csv_text.h"
#include "frontend/results/csv_stream.h"
#include "frontend/results/results_tidy.h"

namespace veltrasom {

namespace {

// Only spaces at the end go; leading spaces and tabs stay, so "A1  " becomes "A1".
QString withoutTrailingBlanks(QString s) {
  while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
  return s;
}

// 12.345 becomes 123.45, rounds to 123, and gives 12.3; halves round away from zero.
double oneDecimal(double v) { return std::round(v * 10.0) / 10.0; }

// An index outside the row returns a shared empty Cell, so a short row reads as empty cells
// instead of indexing past its end.
const Cell& cellAt(const QList<Cell>& row, int c) {
  static const Cell kEmpty;
  return c >= 0 && c < row.size() ? row[c] : kEmpty;
}

}  // namespace

// The first record that is not wholly blank is the header. Blank records are skipped anywhere in
// the file. Header names are trimmed and compared without case, and the first column with a name
// wins. pairs is cleared only once the file has opened.
bool readPairs(const QString& csv, const QString& shownName, QList<SamplePair>* pairs,
               QString* error) {
  QFile f(csv);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Cannot read %1: %2").arg(shownName, f.errorString());
    return false;
  }
  pairs->clear();
  int earlier = -1, later = -1, label = -1;
  int headerRow = -1;
  QByteArray record;
  for (int r = 0; readCsvRecord(&f, &record); ++r) {
    QString text = QString::fromUtf8(record);
    // A UTF-8 byte order mark can only lead the first record.
    if (r == 0 && text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const QStringList fields = splitCsvLine(text);
    bool empty = true;
    for (const QString& f : fields) empty = empty && f.trimmed().isEmpty();
    if (empty) continue;
    if (headerRow < 0) {
      headerRow = r;
      for (int c = 0; c < fields.size(); ++c) {
        const QString name = fields[c].trimmed().toLower();
        if (name == QLatin1String("earlier") && earlier < 0) earlier = c;
        if (name == QLatin1String("later") && later < 0) later = c;
        if (name == QLatin1String("label") && label < 0) label = c;
      }
      for (const auto& [column, word] :
           {std::pair{earlier, "earlier"}, std::pair{later, "later"}}) {
        if (column < 0) {
          if (error)
            *error = QStringLiteral(
                         "%1, row %2: the header row has no column named '%3' (the columns are "
                         "earlier, later and an optional label)")
                         .arg(shownName)
                         .arg(r + 1)
                         .arg(QString::fromLatin1(word));
          return false;
        }
      }
      continue;
    }
    SamplePair p;
    // QStringList::value gives an empty string when a row is shorter than the column's index.
    p.earlier = withoutTrailingBlanks(fields.value(earlier));
    p.later = withoutTrailingBlanks(fields.value(later));
    p.label = label >= 0 ? fields.value(label).trimmed() : QString();
    p.earlierCell = columnLetters(earlier + 1) + QString::number(r + 1);
    p.laterCell = columnLetters(later + 1) + QString::number(r + 1);
    for (const auto& [name, cell, word] : {std::tuple{p.earlier, p.earlierCell, "earlier"},
                                           std::tuple{p.later, p.laterCell, "later"}}) {
      // A name of spaces alone is already empty after the trailing blanks go; one of tabs fails
      // here through trimmed().
      if (name.trimmed().isEmpty()) {
        if (error)
          *error = QStringLiteral("%1, cell %2: no %3 sample is named")
                       .arg(shownName, cell, QString::fromLatin1(word));
        return false;
      }
    }
    *pairs << p;
  }
  if (pairs->isEmpty()) {
    if (error)
      *error = headerRow < 0
                   ? QStringLiteral(
                         "%1 is empty: it needs a header row (earlier, later, label) and "
                         "one pair of samples a row")
                         .arg(shownName)
                   : QStringLiteral("%1 holds no pairs below its header row").arg(shownName);
    return false;
  }
  return true;
}

bool matchPairs(QList<SamplePair>* pairs, const QStringList& samples, const QString& shownName,
                QString* error) {
  // Every sample is counted, not just the first match, so a name that sameName matches twice is
  // rejected. found holds the first match, or -1.
  auto find = [&](const QString& name, const QString& cell, int* found) {
    *found = -1;
    int count = 0;
    for (int s = 0; s < samples.size(); ++s) {
      if (!sameName(samples[s], name)) continue;
      if (count++ == 0) *found = s;
    }
    if (count == 1) return true;
    if (error)
      *error =
          count == 0
              ? QStringLiteral("%1, cell %2: no sample named '%3' in the observed values workbook")
                    .arg(shownName, cell, name)
              : QStringLiteral(
                    "%1, cell %2: %3 samples are named '%4' in the observed values workbook; "
                    "rename them so that each name is used once")
                    .arg(shownName, cell)
                    .arg(count)
                    .arg(name);
    return false;
  };
  // Stops at the first failing pair; the pairs before it keep their filled indexes.
  for (SamplePair& p : *pairs) {
    if (!find(p.earlier, p.earlierCell, &p.earlierSample)) return false;
    if (!find(p.later, p.laterCell, &p.laterSample)) return false;
    // Two different names can still resolve to one sample through sameName; comparing the indexes
    // catches that.
    if (p.earlierSample == p.laterSample) {
      if (error)
        *error = QStringLiteral(
                     "%1, cells %2 and %3: the pair names the sample '%4' twice; a sample "
                     "cannot be compared with itself")
                     .arg(shownName, p.earlierCell, p.laterCell, samples[p.earlierSample]);
      return false;
    }
  }
  return true;
}

// Treats the two samples as independent: each pair of classes has the probability earlier[i] x
// later[j] / 100, in percent when the inputs are percentages. A lower index is a better class, so
// i < j counts as later worse. Example: earlier {60, 40}, later {50, 50}, with the other classes
// at zero, gives same 30 + 20 = 50, worse 30 and better 20. The strict > keeps the first pair met
// in row-major order on ties. best starts at -1, so even all-zero input yields classes 1 and 1.
ClassChange classChange(const double earlier[kClassCount], const double later[kClassCount]) {
  ClassChange c;
  double best = -1;
  for (int i = 0; i < kClassCount; ++i) {
    for (int j = 0; j < kClassCount; ++j) {
      const double p = earlier[i] * later[j] / 100.0;
      if (i == j) c.same += p;
      if (i < j) c.worse += p;
      if (i > j) c.better += p;
      if (p > best) {
        best = p;
        c.earlier = i + 1;
        c.later = j + 1;
      }
    }
  }
  c.pairProbability = best;
  return c;
}

namespace {

// The rows of one pair from its two samples' rows of the results.
void changeRowsOf(const QList<Cell>& first, const QList<Cell>& second, const ResultsLayout& layout,
                  int pair, QList<ChangeRow>* rows) {
  // One row per level. The level's class probabilities are the kClassCount columns right after its
  // status column. If any of them is missing or not a number in either sample, the row keeps no
  // change. The parts are rounded after classChange, so worse, same and better need not add up to
  // exactly 100.0.
  for (int l = 0; l < layout.levels.size(); ++l) {
    const int c = layout.levels[l].statusColumn;
    ChangeRow row;
    row.pair = pair;
    row.level = l;
    row.earlierSample = cellAt(first, 0).text;
    row.laterSample = cellAt(second, 0).text;
    row.earlierStatus = cellAt(first, c);
    row.laterStatus = cellAt(second, c);
    double p1[kClassCount], p2[kClassCount];
    bool complete = true;
    for (int k = 0; k < kClassCount; ++k) {
      const Cell& a = cellAt(first, c + 1 + k);
      const Cell& b = cellAt(second, c + 1 + k);
      complete = complete && a.kind == Cell::Kind::Number && !isMissingValue(a) &&
                 b.kind == Cell::Kind::Number && !isMissingValue(b);
      p1[k] = a.number;
      p2[k] = b.number;
    }
    if (complete) {
      ClassChange change = classChange(p1, p2);
      change.worse = oneDecimal(change.worse);
      change.same = oneDecimal(change.same);
      change.better = oneDecimal(change.better);
      change.pairProbability = oneDecimal(change.pairProbability);
      row.change = change;
    }
    *rows << row;
  }
}

bool pairHasRows(const ResultsLayout& layout, const SamplePair& pair, QString* error) {
  for (int s : {pair.earlierSample, pair.laterSample}) {
    // This bound check also catches the -1 that matchPairs leaves for a name it could not resolve.
    if (s < 0 || s >= layout.sampleRows.size()) {
      if (error)
        *error = QStringLiteral("The results hold no row for the samples %1 and %2")
                     .arg(pair.earlier, pair.later);
      return false;
    }
  }
  return true;
}

}  // namespace

bool pairChangeRows(ResultsRows& rows, const ResultsLayout& layout, const QList<SamplePair>& pairs,
                    int pair, QList<ChangeRow>* changes, QString* error) {
  // pair must index pairs. changes is emptied first, so a failure leaves it empty.
  changes->clear();
  const SamplePair& p = pairs[pair];
  if (!pairHasRows(layout, p, error)) return false;
  QList<Cell> first, second;
  if (!rows.rowAt(layout.sampleRows[p.earlierSample], &first) ||
      !rows.rowAt(layout.sampleRows[p.laterSample], &second)) {
    if (error)
      *error = QStringLiteral("Cannot read the results of the samples %1 and %2 again")
                   .arg(p.earlier, p.later);
    return false;
  }
  changeRowsOf(first, second, layout, pair, changes);
  return true;
}

// Thirteen columns: changeTable fills seven for every row and six more, which stay empty when a
// level has no change.
QStringList changeHeader() {
  return {QStringLiteral("earlier"),
          QStringLiteral("later"),
          QStringLiteral("label"),
          QStringLiteral("level"),
          QStringLiteral("name"),
          QStringLiteral("earlier_class"),
          QStringLiteral("later_class"),
          QStringLiteral("p_worse"),
          QStringLiteral("p_same"),
          QStringLiteral("p_better"),
          QStringLiteral("most_probable_earlier"),
          QStringLiteral("most_probable_later"),
          QStringLiteral("p_most_probable")};
}

QList<QStringList> changeTable(const QList<ChangeRow>& rows, const QList<SamplePair>& pairs,
                               const ResultsLayout& layout) {
  QList<QStringList> table;
  // One decimal, matching the rounding done in changeRowsOf.
  auto percent = [](double v) { return QString::number(v, 'f', 1); };
  for (const ChangeRow& row : rows) {
    const ResultsLevel& level = layout.levels[row.level];
    QStringList fields{
        row.earlierSample,
        row.laterSample,
        pairs[row.pair].label,
        levelKindName(level),
        level.kind == ResultsLevel::Kind::Overall ? QStringLiteral("Overall") : level.name,
        className(statusLabel(row.earlierStatus).cls),
        className(statusLabel(row.laterStatus).cls)};
    if (row.change) {
      const ClassChange& c = *row.change;
      fields << percent(c.worse) << percent(c.same) << percent(c.better) << className(c.earlier)
             << className(c.later) << percent(c.pairProbability);
    } else {
      for (int k = 0; k < 6; ++k) fields << QString();
    }
    table << fields;
  }
  return table;
}

bool writeChangeTable(ResultsRows& rows, const ResultsLayout& layout,
                      const QList<SamplePair>& pairs, const QString& path, QString* error) {
  // Every pair has its rows before anything is written.
  for (const SamplePair& pair : pairs)
    if (!pairHasRows(layout, pair, error)) return false;
  CsvStream out(path);
  out.write(changeHeader());
  QList<ChangeRow> changes;
  for (int p = 0; p < pairs.size(); ++p) {
    if (!pairChangeRows(rows, layout, pairs, p, &changes, error)) return false;
    for (const QStringList& fields : changeTable(changes, pairs, layout)) out.write(fields);
  }
  return out.commit(error);
}

// "/a/results.csv" gives "/a/results-change.csv"; "/a/results" gives "/a/results-change". Only the
// part after the last dot counts as the suffix, so "x.tar.gz" gives "x.tar-change.gz".
QString changeTablePath(const QString& tidyPath) {
  const QFileInfo info(tidyPath);
  const QString suffix = info.suffix();
  const QString base =
      suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
  return info.dir().filePath(base + QStringLiteral("-change") +
                             (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix));
}

// This note states the same products that classChange computes.
QString changeAssumptionNote() {
  return QStringLiteral(
      "The engine draws each sample's sampling errors independently, so the probability of a pair "
      "of classes "
      "is the product of the two samples' class probabilities: P(same class) = sum of p1(i) x "
      "p2(i); P(later "
      "worse) = sum over the earlier class i better than the later class j of p1(i) x p2(j); "
      "P(later better) "
      "the other way round. This holds when the two samples' errors are independent; errors that "
      "the two "
      "samples share (the same sampling team's bias, the same uncertain reference value E1 at one "
      "site "
      "in two years) are not in it.");
}

}  // namespace veltrasom
