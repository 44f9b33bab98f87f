/*
 * Checks whether a run's input workbooks or its results workbook reach the row or column limits of
 * their file format, and words a message for the user when they do. inputSheetEdge and
 * resultsSheetEdge map a file's suffix to its limits, with rows of 0 for a format that has none;
 * inputEdgeProblem measures each converted input in the user's own layout, and resultsShape
 * counts, from the metric specification, the groups and metric or index slots the results report
 * and the rows and columns these need, which resultsEdgeProblem compares with the limits. An empty
 * string means nothing is at an edge.
 */
#include "frontend/workbooks/format_edges.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "frontend/basics/cell_names.h"

namespace veltrasom {

namespace {

// An .xls sheet has 65536 rows by 256 columns.
constexpr qint64 kXlsRows = 65536;
constexpr int kXlsColumns = 256;
constexpr qint64 kSheetRows = 1048576;  // .xlsx, and LibreOffice's own sheet
constexpr int kSheetColumns = 16384;

// The metric specification as the engine reads it: the rule table's rows
// 0 … 8 on lines 8 … 16 (rule types from field 5), the metric rows from
// line 21 (use flag in field 2, top- and bottom-level group in fields 14
// and 16).
constexpr int kRuleTableLine = 8;
// The rule table is 9 by 9 cells, and a metric's top- and bottom-level group numbers must lie in 0
// … 8 to index it.
constexpr int kGroups = 9;
constexpr int kFirstMetricLine = 21;
// A rule-table cell of this type gathers the metrics of its group pair into one index.
constexpr int kIndexRule = 6;
// The rows of the results before the first sample's: the names of the
// run's files, an empty row and the three heading rows.
constexpr int kResultsHeadRows = 11;

// Lowercased, so "DATA.XLSX" counts as .xlsx.
QString suffixOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

// A whole number as the engine reads a cell of the metric specification;
// 0 for an empty cell (and for one the checks refuse anyway).
int wholeNumber(const QString& text) {
  // " +12 " gives 12; "1.5", "x" or an empty cell gives 0, as does a number too large for toInt.
  static const QRegularExpression kWhole(QStringLiteral("^[+-]?\\d+$"));
  const QString t = text.trimmed();
  return kWhole.match(t).hasMatch() ? t.toInt() : 0;
}

QString count(qint64 n) { return QString::number(n); }

}  // namespace

// A .csv has no limit, shown by the default SheetEdge with rows 0, which callers test; any suffix
// other than csv, xls and xlsx gets the large-sheet limits.
SheetEdge inputSheetEdge(const QString& workbook) {
  const QString suffix = suffixOf(workbook);
  if (suffix == QLatin1String("csv")) return {};
  if (suffix == QLatin1String("xls"))
    return {kXlsRows, kXlsColumns, QStringLiteral("an .xls sheet")};
  if (suffix == QLatin1String("xlsx"))
    return {kSheetRows, kSheetColumns, QStringLiteral("an .xlsx sheet")};
  return {kSheetRows, kSheetColumns, QStringLiteral("a sheet that LibreOffice reads")};
}

// Only .xls, .xlsx and .ods results have limits; any other suffix, .csv included, gets the empty
// edge and is not checked.
SheetEdge resultsSheetEdge(const QString& workbook) {
  const QString suffix = suffixOf(workbook);
  if (suffix == QLatin1String("xls"))
    return {kXlsRows, kXlsColumns, QStringLiteral("an .xls sheet")};
  if (suffix == QLatin1String("xlsx"))
    return {kSheetRows, kSheetColumns, QStringLiteral("an .xlsx sheet")};
  if (suffix == QLatin1String("ods"))
    return {kSheetRows, kSheetColumns, QStringLiteral("a sheet that LibreOffice writes")};
  return {};
}

// Only the first input found at an edge is reported. The width is the widest of rows 1 … rowCount;
// for a transposed input the engine's rows are the user's columns, so rows and width are swapped
// back before comparing. Reaching the last row or column (>=) is enough, since a sheet filled to
// its edge may have lost what lay beyond it.
QString inputEdgeProblem(const RunNames& names, const ConvertedInputs& inputs) {
  for (Role in : kInputs) {
    const SheetEdge edge = inputSheetEdge(names.input(in));
    if (edge.rows == 0) continue;
    const int rows = inputs.rowCount(in);
    int width = 0;
    for (int r = 1; r <= rows; ++r) width = std::max(width, inputs.width(in, r));
    const bool inRows = inputs.isTransposed(in);
    const qint64 userRows = inRows ? width : rows;
    const qint64 userColumns = inRows ? rows : width;
    const bool atLastColumn = userColumns >= edge.columns;
    if (!atLastColumn && userRows < edge.rows) continue;

    const QString where =
        atLastColumn ? QStringLiteral("column %1, the last of the %2 columns of %3")
                           .arg(columnLetters(edge.columns), count(edge.columns), edge.sheet)
                     : QStringLiteral("row %1, the last of the %2 rows of %3")
                           .arg(count(edge.rows), count(edge.rows), edge.sheet);
    QString wayOut = suffixOf(names.input(in)) == QLatin1String("xls")
                         ? QStringLiteral("Save it as .xlsx, .ods or .csv")
                         : QStringLiteral("Save it as .csv");
    // Samples across the columns fit down the rows of the other layout.
    RunNames asRows = names;
    // A copy with samples in rows forced on, so the run's own setting is untouched; the extra
    // advice is given only when the sheet stops at its last column, is not already transposed, and
    // this check says it would read as samples in rows.
    asRows.samplesInRows = true;
    const bool samplesAcross = laidOutInRows(asRows, in, inputs.first(in, 1));
    if (atLastColumn && samplesAcross && !inRows)
      wayOut += QStringLiteral(
          ", or lay it out with one row per sample and one column per metric (samples in rows)");
    return QStringLiteral(
               "The %1 %2 reaches %3: whatever lies beyond it is lost to the analysis. %4")
        .arg(roleNoun(in), QDir::toNativeSeparators(names.input(in)), where, wayOut);
  }
  return {};
}

ResultsShape resultsShape(int samples, const QList<SheetRow>& metspec) {
  auto field = [&metspec](int line, int field) {
    return line <= metspec.size() ? metspec[line - 1].fields.value(field - 1) : QString();
  };
  // Which cells (row, column) of the rule table gather their metrics into
  // an index.  Row 0 has only its cell (0,0).
  bool indexCell[kGroups][kGroups] = {};
  for (int i = 0; i < kGroups; ++i)
    for (int j = 0; j < (i == 0 ? 1 : kGroups); ++j)
      indexCell[i][j] = wholeNumber(field(kRuleTableLine + i, 5 + j)) == kIndexRule;

  struct Slot {
    int top = 0, bottom = 0;
  };
  QList<Slot> metrics, indices;
  for (int line = kFirstMetricLine; line <= metspec.size(); ++line) {
    const int use = wholeNumber(field(line, 2));
    // Use 1 marks a metric, 6 an index; any other use is not reported.
    if (use != 1 && use != 6) continue;
    (use == 1 ? metrics : indices)
        << Slot{wholeNumber(field(line, 14)), wholeNumber(field(line, 16))};
  }
  auto inRange = [](const Slot& s) {
    return s.top >= 0 && s.top < kGroups && s.bottom >= 0 && s.bottom < kGroups;
  };
  // The first index row of a cell of rule type 6 holds the index.
  bool held[kGroups][kGroups] = {};
  QList<bool> holder(indices.size(), false);
  // Only the first index row of each rule-type-6 cell holds an index; later ones, and indices
  // outside the table or in cells of another type, add no slot.
  for (int k = 0; k < indices.size(); ++k) {
    const Slot& s = indices[k];
    if (!inRange(s) || !indexCell[s.top][s.bottom] || held[s.top][s.bottom]) continue;
    held[s.top][s.bottom] = true;
    holder[k] = true;
  }
  bool reportedGroup[kGroups] = {};
  // A metric marks its top group reported unless its cell's metrics feed an index that has a
  // holder; every use-1 metric still adds a slot, even out of range.
  for (const Slot& m : metrics)
    if (inRange(m) && !(indexCell[m.top][m.bottom] && held[m.top][m.bottom]))
      reportedGroup[m.top] = true;
  for (int k = 0; k < indices.size(); ++k)
    if (holder[k]) reportedGroup[indices[k].top] = true;

  ResultsShape shape;
  // Group 0 never counts, since the count starts at reportedGroup + 1.
  shape.reportedGroups =
      static_cast<int>(std::count(reportedGroup + 1, reportedGroup + kGroups, true));
  shape.reportedSlots =
      static_cast<int>(metrics.size() + std::count(holder.cbegin(), holder.cend(), true));
  shape.rows = kResultsHeadRows + static_cast<qint64>(samples);
  // For example, 2 groups and 10 slots need 7 + 14 + 140 = 161 columns, within .xls's 256; 18
  // slots need 273 and exceed it.
  shape.columns = 7 + 7 * static_cast<qint64>(shape.reportedGroups) +
                  14 * static_cast<qint64>(shape.reportedSlots);
  return shape;
}

QString resultsEdgeProblem(const RunNames& names, int samples, const QList<SheetRow>& metspec) {
  const SheetEdge edge = resultsSheetEdge(names.out);
  // No check for formats without limits or for a run with no samples.
  if (edge.rows == 0 || samples <= 0) return {};
  const ResultsShape shape = resultsShape(samples, metspec);
  const QString workbook = QDir::toNativeSeparators(QDir(names.dir).absoluteFilePath(names.out));
  const bool xls = suffixOf(names.out) == QLatin1String("xls");
  const QString otherFormat = QStringLiteral("Choose an .xlsx or .ods results workbook");
  // Rows are checked first and only one problem is returned; fitting exactly is allowed (>).
  // Outside .xls the advice splits the run into analyses of at most edge.rows − 11 samples,
  // 1048565 for .xlsx.
  if (shape.rows > edge.rows)
    return QStringLiteral(
               "The results workbook %1 cannot hold the results of %2 samples: they need %3 rows "
               "(one per sample and %4 of headings), more than the %5 rows of %6. %7")
        .arg(workbook, count(samples), count(shape.rows), count(kResultsHeadRows), count(edge.rows),
             edge.sheet,
             xls ? otherFormat
                 : QStringLiteral("Run the samples as several analyses of at most %1 samples each")
                       .arg(count(edge.rows - kResultsHeadRows)));
  if (shape.columns > edge.columns)
    return QStringLiteral(
               "The results workbook %1 cannot hold the results: they need %2 columns (14 for "
               "each of %3 metrics and indices, 7 for each of %4 groups and 7 more), more than the "
               "%5 columns of %6. %7")
        .arg(workbook, count(shape.columns), count(shape.reportedSlots),
             count(shape.reportedGroups), count(edge.columns), edge.sheet,
             xls ? otherFormat : QStringLiteral("Choose fewer metrics and indices"));
  return {};
}

}  // namespace veltrasom
