/*
 * Turns each sample row of the engine's results into tidy rows, one for each reported level, and
 * writes them as a CSV file. The writer finds the layout first: a full pass over the rows when the
 * index count is negative, otherwise the heading rows only. It then applies the given count,
 * rewinds and streams the rows once through a layout builder, writing the tidy rows of each row
 * the builder accepts as a sample. tidyRowsOf reads every level's fields at fixed offsets from
 * that level's status column.
 */
#include "frontend/results/results_tidy.h"

#include "frontend/basics/csv_text.h"
#include "frontend/results/csv_stream.h"

namespace veltrasom {

// A slot is split into metric or index by the flag that takeIndicesFrom sets; an unknown kind
// falls through to an empty name.
QString levelKindName(const ResultsLevel& level) {
  switch (level.kind) {
    case ResultsLevel::Kind::Overall:
      return QStringLiteral("overall");
    case ResultsLevel::Kind::Group:
      return QStringLiteral("group");
    case ResultsLevel::Kind::Slot:
      return level.index ? QStringLiteral("index") : QStringLiteral("metric");
  }
  return {};
}

QStringList tidyHeader() {
  return {QStringLiteral("sample"),
          QStringLiteral("level"),
          QStringLiteral("name"),
          QStringLiteral("observed"),
          QStringLiteral("e0"),
          QStringLiteral("e1"),
          QStringLiteral("eqr"),
          QStringLiteral("sd"),
          QStringLiteral("lower_2_5"),
          QStringLiteral("upper_97_5"),
          QStringLiteral("class"),
          QStringLiteral("flagged"),
          QStringLiteral("p_high"),
          QStringLiteral("p_good"),
          QStringLiteral("p_moderate"),
          QStringLiteral("p_poor"),
          QStringLiteral("p_bad"),
          QStringLiteral("most_probable"),
          QStringLiteral("p_good_or_better"),
          QStringLiteral("risk_of_misclassification"),
          QStringLiteral("se_good_or_better")};
}

namespace {

// Any column outside the row, such as c - 7 for a status in a low column, reads as one shared
// empty cell instead of indexing out of range.
const Cell& cellAt(const QList<Cell>& row, int c) {
  static const Cell kEmpty;
  return c >= 0 && c < row.size() ? row[c] : kEmpty;
}

// A number as the results file wrote it; empty for a missing value and
// for anything that is not a number.
QString valueText(const Cell& cell) {
  if (cell.kind != Cell::Kind::Number || isMissingValue(cell)) return {};
  return cell.text;
}

QString percentText(const std::optional<double>& v) {
  return v ? QString::number(*v, 'f', 1) : QString();
}

}  // namespace

QList<QStringList> tidyRowsOf(const QList<Cell>& row, const ResultsLayout& layout,
                              int simulations) {
  QList<QStringList> rows;
  const Cell& id = cellAt(row, 0);
  const QString sample = id.kind == Cell::Kind::Empty ? QString() : id.text;
  for (const ResultsLevel& level : layout.levels) {
    const int c = level.statusColumn;
    QStringList fields{
        sample, levelKindName(level),
        level.kind == ResultsLevel::Kind::Overall ? QStringLiteral("Overall") : level.name};
    // For a slot, k from 7 down to 1 reads the seven columns before the status in order, from the
    // observed value to the upper limit. Other levels get seven empty fields, so every row has the
    // header's width.
    for (int k = 7; k >= 1; --k)
      fields << (level.kind == ResultsLevel::Kind::Slot ? valueText(cellAt(row, c - k))
                                                        : QString());
    const Cell& status = cellAt(row, c);
    const StatusLabel label = statusLabel(status);
    fields << (label.cls ? className(label.cls) : QString());
    // A status text ending in an asterisk, such as "poor*", is flagged.
    fields << (status.kind == Cell::Kind::Text && status.text.endsWith(QLatin1Char('*'))
                   ? QStringLiteral("TRUE")
                   : QStringLiteral("FALSE"));
    for (int k = 1; k <= kClassCount; ++k) fields << valueText(cellAt(row, c + k));
    // In the example's first row, P(good or better) is 85.4 + 14.5 = 99.9 and the risk is 100 -
    // 85.4 = 14.6.
    const LevelSummary s = summariseLevel(row, c);
    fields << className(s.mostProbable) << percentText(s.goodOrBetter) << percentText(s.risk);
    const std::optional<double> se = standardErrorPoints(s.goodOrBetter, simulations);
    fields << (se ? QString::number(*se, 'f', 2) : QString());
    rows << fields;
  }
  return rows;
}

QList<QStringList> tidyRows(const ResultsTable& table, const ResultsLayout& layout,
                            int simulations) {
  QList<QStringList> rows;
  for (int r : layout.sampleRows) rows += tidyRowsOf(table[r], layout, simulations);
  return rows;
}

// Walks back from the last level and stops at the first level that is not a slot, so the overall
// level and the groups never change. The last `indices` slots become indices and the earlier slots
// become metrics. With three trailing slots and a count of 1, the kinds read metric, metric,
// index.
void takeIndicesFrom(int indices, ResultsLayout* layout) {
  if (indices < 0) return;
  int left = indices;
  for (qsizetype l = layout->levels.size() - 1; l >= 0; --l) {
    ResultsLevel& level = layout->levels[l];
    if (level.kind != ResultsLevel::Kind::Slot) break;
    level.index = left > 0;
    if (left > 0) --left;
  }
}

bool writeTidyResults(const ResultsTable& table, const QString& path, QString* error, int indices,
                      int simulations) {
  TableRows rows(table);
  return writeTidyResults(rows, path, error, indices, nullptr, simulations);
}

bool writeTidyResults(ResultsRows& rows, const QString& path, QString* error, int indices,
                      ResultsLayout* layout, int simulations) {
  // The index rows told, the levels are known from the heading rows and
  // one pass writes the table; untold, the indices are those slots that
  // hold no value in any sample, which only a first pass finds.
  const ResultsLayout own = indices < 0 ? resultsLayout(rows) : headingLayout(rows);
  // told only decides which rows are written; own keeps the kinds as found.
  ResultsLayout told = own;
  takeIndicesFrom(indices, &told);
  if (!told.found()) {
    if (error) *error = QStringLiteral("The results file holds no results rows");
    return false;
  }
  // The builder starts from the headings with no sample rows, so the layout it gives back is the
  // file's own, however many indices were told.
  ResultsLayout headings = own;
  headings.sampleRows.clear();
  ResultsLayoutBuilder builder(headings);
  CsvStream out(path);
  out.write(tidyHeader());
  // Finding the layout has already read rows, so the writing pass starts again from the first row.
  rows.rewind();
  QList<Cell> row;
  // Only the rows that the builder accepts as samples produce tidy rows, written as each arrives,
  // so the whole table is never held.
  for (qsizetype r = 0; rows.next(&row); ++r)
    if (builder.add(r, row))
      for (const QStringList& fields : tidyRowsOf(row, told, simulations)) out.write(fields);
  if (layout) *layout = builder.finish();
  return out.commit(error);
}

}  // namespace veltrasom
