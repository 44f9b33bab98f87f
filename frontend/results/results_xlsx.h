// The results table as an .xlsx workbook with its Results, Summary, Chart
// and Change sheets, and the Overview and Run sheets that say what it is.
#pragma once

#include <QList>
#include <QString>

#include "frontend/results/results_change.h"
#include "frontend/results/results_file.h"
#include "frontend/results/run_facts.h"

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
// With `run`, two sheets follow: the "Overview", the overall level of every
// sample on one printed page (see writeXlsx below), and the "Run": the
// run's facts, one a row (Name | Value), and below them its input
// workbooks, one a row (Role | File | SHA-256).
// False and a message on failure.
bool writeXlsx(const ResultsTable& table, const QString& path, QString* error,
               const QList<SamplePair>* pairs = nullptr, int simulations = 0,
               const RunFacts* run = nullptr);
// The same from rows read one at a time, each written as it comes, so that
// the memory needed does not grow with the samples; each pair's two rows
// are read again for the Change sheet.  `columns`, when given, receives the
// columns the results use.
//
// The Overview: a line saying when the run ended, its seed, its number of
// simulations and the program's version, a line naming the input
// workbooks, then per sample its observed class, most probable class,
// P(good or better) and risk of misclassification at the overall level
// (as in the Summary), and notes on them.  It prints on one page, upright
// or across, as long as the type stays 9 points or larger; more samples
// than that print one page wide with the headings on every page.
bool writeXlsx(ResultsRows& rows, const QString& path, QString* error,
               const QList<SamplePair>* pairs = nullptr, int* columns = nullptr,
               int simulations = 0, const RunFacts* run = nullptr);

}  // namespace veltrasom
