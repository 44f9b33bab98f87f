/*
 * Finds, from the results' heading rows, the column where each level's status stands, with its
 * five class percentages after it. It then takes the samples' rows, marks which slots are indices,
 * and summarises one level of one row. resultsLayout makes two passes over the same rows.
 * headingLayout reads down to the heading rows; then, after a rewind, every row from the first
 * goes to ResultsLayoutBuilder, which needs the rows numbered from 0 in order because it compares
 * those numbers with headingRow. Every other column is found at a fixed offset from a Status
 * column: a slot's Observed stands seven columns before it, and the two columns after Observed are
 * checked as well.
 */
#include "frontend/results/results_summary.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace veltrasom {

QString className(int cls) {
  static const char* const kNames[kClassCount] = {"high", "good", "moderate", "poor", "bad"};
  // Any number outside 1 ... 5 gives an empty name.
  if (cls < 1 || cls > kClassCount) return {};
  return QString::fromLatin1(kNames[cls - 1]);
}

StatusLabel statusLabel(const Cell& cell) {
  StatusLabel s;
  if (cell.kind != Cell::Kind::Text) return s;
  // Cell text has lost its trailing blanks: "mod  " is "mod", "mod* " "mod*".
  static const char* const kShort[kClassCount] = {"high", "good", "mod", "poor", "bad"};
  QString t = cell.text;
  // These two are matched before the star is cut, so "none*" never counts as a flagged class.
  if (t == QLatin1String("none*") || t == QLatin1String("----")) {
    s.isLabel = true;
    return s;
  }
  if (t.endsWith(QLatin1Char('*'))) {
    s.flagged = true;
    t.chop(1);
  }
  for (int c = 0; c < kClassCount; ++c) {
    if (t == QLatin1String(kShort[c])) {
      s.isLabel = true;
      s.cls = c + 1;
      return s;
    }
  }
  // A text that is not a label, even one whose star was cut such as "*", gives neither a label nor
  // a flag.
  return StatusLabel{};
}

bool isMissingValue(const Cell& cell) {
  // An exact comparison works because "-9.000" and "-9.0" both parse to exactly -9.
  return cell.kind == Cell::Kind::Number && cell.number == -9.0;
}

static const Cell& cellAt(const QList<Cell>& row, int c) {
  static const Cell kEmpty;
  // Out-of-range columns, negative ones included (statusColumn - 7 near the left edge), read as
  // empty, so callers need no bounds checks.
  return c >= 0 && c < row.size() ? row[c] : kEmpty;
}

ResultsLayout headingLayout(ResultsRows& rows) {
  ResultsLayout layout;
  rows.rewind();
  // The heading row and the two below it.
  QList<Cell> heading[3];
  qsizetype r = 0;
  while (!layout.found() && rows.next(&heading[0])) {
    const Cell& first = cellAt(heading[0], 0);
    if (first.kind == Cell::Kind::Text &&
        first.text == QLatin1String("Site/Waterbody Identifier")) {
      // The heading counts as found only when both rows below it exist; otherwise headingRow stays
      // -1.
      if (!rows.next(&heading[1]) || !rows.next(&heading[2])) break;
      layout.headingRow = static_cast<int>(r);
      break;
    }
    ++r;
  }
  if (!layout.found()) return layout;
  const QList<Cell>& names = heading[1];
  const QList<Cell>& columns = heading[2];
  auto textAt = [](const QList<Cell>& row, int c) {
    const Cell& cell = cellAt(row, c);
    return cell.kind == Cell::Kind::Text ? cell.text.trimmed() : QString();
  };
  // Columns beyond the column-name row are not covered here; the test reads them with value(),
  // which gives false.
  layout.percentColumns.resize(columns.size());
  for (int c = 0; c < columns.size(); ++c) {
    const QString heading = textAt(columns, c);
    layout.percentColumns[c] = heading.startsWith(QLatin1Char('%'));
    if (heading != QLatin1String("Status")) continue;
    ResultsLevel level;
    level.statusColumn = c;
    // The first Status column is the overall level, whatever follows.
    if (layout.levels.isEmpty()) {
      level.kind = ResultsLevel::Kind::Overall;
      level.name = textAt(names, c);
      if (level.name.isEmpty()) level.name = QStringLiteral("Overall");
    } else if (textAt(columns, c - 7) == QLatin1String("Observed")) {
      level.kind = ResultsLevel::Kind::Slot;  // the name stands above Observed
      level.name = textAt(names, c - 7);
    } else {
      // A group's name stands above its status, or in the column before.
      level.kind = ResultsLevel::Kind::Group;
      level.name = textAt(names, c);
      if (level.name.isEmpty()) level.name = textAt(names, c - 1);
    }
    layout.levels << level;
  }
  return layout;
}

ResultsLayoutBuilder::ResultsLayoutBuilder(ResultsLayout headings)
    : layout_(std::move(headings)), holders_(layout_.levels.size(), true) {}

bool ResultsLayoutBuilder::add(qsizetype r, const QList<Cell>& row) {
  // Rows up to headingRow + 2 are the heading rows or rows above them, and empty rows are not
  // samples, so with headingRow 8 the first sample row is 11.
  if (!layout_.found() || r < layout_.headingRow + 3 || row.isEmpty()) return false;
  layout_.sampleRows << static_cast<int>(r);
  for (qsizetype l = 0; l < layout_.levels.size(); ++l)
    for (int k = 7; k >= 5 && holders_[l]; --k)
      holders_[l] = isMissingValue(cellAt(row, layout_.levels[l].statusColumn - k));
  return true;
}

ResultsLayout ResultsLayoutBuilder::finish() const {
  ResultsLayout layout = layout_;
  // The indices: the trailing slots whose Observed, E0 and E1 are missing
  // in every sample.
  for (qsizetype l = layout.levels.size() - 1; l >= 0 && !layout.sampleRows.isEmpty(); --l) {
    ResultsLevel& level = layout.levels[l];
    if (level.kind != ResultsLevel::Kind::Slot || !holders_[l]) break;
    level.index = true;
  }
  return layout;
}

ResultsLayout resultsLayout(ResultsRows& rows) {
  ResultsLayoutBuilder builder(headingLayout(rows));
  // Without heading rows there are no samples to look for, so the second pass is skipped.
  if (!builder.layout().found()) return builder.finish();
  rows.rewind();
  QList<Cell> row;
  for (qsizetype r = 0; rows.next(&row); ++r) builder.add(r, row);
  return builder.finish();
}

ResultsLayout resultsLayout(const ResultsTable& table) {
  TableRows rows(table);
  return resultsLayout(rows);
}

// Percentages rounded to one decimal may add to a little over 100; a
// probability never does.
static double oneDecimal(double v) { return std::min(100.0, std::round(v * 10.0) / 10.0); }

LevelSummary summariseLevel(const QList<Cell>& row, int statusColumn) {
  // A text status that is not a label is still shown as observed, with class 0.
  LevelSummary s;
  const Cell& status = cellAt(row, statusColumn);
  const StatusLabel label = statusLabel(status);
  if (label.isLabel) {
    s.observed = status.text;
    s.observedClass = label.cls;
  } else if (status.kind == Cell::Kind::Text) {
    s.observed = status.text;
  }
  double pct[kClassCount];
  for (int k = 0; k < kClassCount; ++k) {
    const Cell& c = cellAt(row, statusColumn + 1 + k);
    // One missing or non-numeric percentage leaves percent, mostProbable and all three sums unset.
    if (c.kind != Cell::Kind::Number || isMissingValue(c)) return s;
    pct[k] = c.number;
  }
  s.percent = std::to_array(pct);
  s.mostProbable = 1;
  for (int k = 1; k < kClassCount; ++k)
    if (pct[k] > pct[s.mostProbable - 1]) s.mostProbable = k + 1;
  // For example, 72.4 + 27.7 is 100.1, which is held at 100.0.
  s.goodOrBetter = oneDecimal(pct[0] + pct[1]);
  s.moderateOrWorse = oneDecimal(pct[2] + pct[3] + pct[4]);
  // For a "high" row with 85.4% high, the risk is 100 - 85.4 = 14.6.
  if (s.observedClass > 0) s.risk = oneDecimal(100.0 - pct[s.observedClass - 1]);
  return s;
}

std::optional<double> standardErrorPoints(const std::optional<double>& percent, int simulations) {
  if (!percent || simulations <= 0) return std::nullopt;
  const double p = std::clamp(*percent / 100.0, 0.0, 1.0);
  // For example, 50% of 10000 simulations gives sqrt(0.25 / 10000) = 0.005, which is 0.5 points.
  return std::round(std::sqrt(p * (1.0 - p) / simulations) * 100.0 * 100.0) / 100.0;
}

}  // namespace veltrasom
