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
// "Summary" and the "Chart"; with `pairs` (matched to the samples) also the
// "Change" sheet.  Every sheet is set up for printing: landscape, fitted
// to the page width where it stays readable, its headings and first
// column on every page, the file name and page number in the footer.
// False and a message on failure.
bool writeXlsx(const ResultsTable& table, const QString& path, QString* error,
               const QList<SamplePair>* pairs = nullptr);

}  // namespace veltrasom
