// The results as tidy comma-separated tables: one row per sample and
// reported level, with named columns, for R, pandas and the like.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "frontend/results/results_file.h"
#include "frontend/results/results_summary.h"

namespace veltrasom {

// "overall", "group", "metric" or "index".
QString levelKindName(const ResultsLevel& level);

// The header of the tidy results table.
QStringList tidyHeader();
// Its rows: for every sample (in the results' order) and every reported
// level (overall, groups, metrics, indices, in the results' order) the
// fields under tidyHeader().  Numbers are the results file's own texts;
// a missing value (-9) or a field too narrow for its number (asterisks)
// is an empty field.  The sums are those of the Summary sheet, and so is
// the standard error of P(good or better) for `simulations` simulations
// per sample (empty when the number is not known, 0).
QList<QStringList> tidyRows(const ResultsTable& table, const ResultsLayout& layout,
                            int simulations = 0);
// The rows of one sample's row of the results.
QList<QStringList> tidyRowsOf(const QList<Cell>& row, const ResultsLayout& layout,
                              int simulations = 0);

// Marks the last `indices` metric levels as indices and the others as
// metrics, as the metric specification's use flags say (its index rows come
// last in the results); a negative count keeps the layout's own guess.
void takeIndicesFrom(int indices, ResultsLayout* layout);

// The tidy results table of a results table; `indices` as above.
bool writeTidyResults(const ResultsTable& table, const QString& path, QString* error,
                      int indices = -1, int simulations = 0);
// The same, the rows read one at a time and each sample's rows written as
// it comes.  With `layout`, the table's own layout (the indices as the
// results show them, whatever `indices` says).
bool writeTidyResults(ResultsRows& rows, const QString& path, QString* error, int indices = -1,
                      ResultsLayout* layout = nullptr, int simulations = 0);

}  // namespace veltrasom
