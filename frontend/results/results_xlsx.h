// The results table as an .xlsx workbook with its Results, Summary, Chart
// and Change sheets.
#pragma once

#include <QList>
#include <QString>

#include "frontend/results/results_change.h"
#include "frontend/results/results_file.h"

namespace veltrasom {

// Writes the table as an .xlsx workbook: the "Results" sheet (numbers as
// numbers, text as text, column 1 fitted, status classes coloured), the
// "Summary" (on which the workbook opens; with the standard error of
// P(good or better) for `simulations` per sample, empty when 0) and the
// "Chart"; with `pairs` (matched to the samples) also the "Change" sheet.
// Every sheet is set up for printing: landscape on the paper of the
// user's locale, fitted to the page width where it stays readable, else
// its pages broken between blocks of columns, its headings and first
// column on every page, the file name and page number in the footer.
// False and a message on failure.
bool writeXlsx(const ResultsTable& table, const QString& path, QString* error,
               const QList<SamplePair>* pairs = nullptr, int simulations = 0);
// The same from rows read one at a time, each written as it comes, so that
// the memory needed does not grow with the samples; each pair's two rows
// are read again for the Change sheet.  `columns`, when given, receives the
// columns the results use.
bool writeXlsx(ResultsRows& rows, const QString& path, QString* error,
               const QList<SamplePair>* pairs = nullptr, int* columns = nullptr,
               int simulations = 0);

}  // namespace veltrasom
