// What follows a completed run, the same for the window and the batch
// mode: the log's warnings, the results workbook, the tidy table and the
// class change table.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "frontend/basics/run_names.h"
#include "frontend/results/results_change.h"
#include "frontend/workbooks/office.h"
#include "frontend/workbooks/workbook_conversion.h"

namespace veltrasom {

struct AfterRunOutcome;

struct AfterRunOptions {
  QString workbook;  // the results workbook; empty: the run's output name in its working directory
  QString resultsFile;  // the engine's results file; empty: the run's, in its working directory
  QString logFile;      // the analysis's log; empty: the run's, in its working directory
  QString tidy;         // the tidy table to write too; empty: none
  bool writeWorkbook = true;  // false: only the tables (the workbook is there already)
  int indices = -1;           // the metric specification's index rows (use flag 6); -1: unknown
  // The pairs of samples to compare (matched to the samples): the workbook
  // gets the Change sheet, and with a tidy table the change table is
  // written beside it.
  std::optional<QList<SamplePair>> pairs;
  Office office;
  // For the results workbook's Run sheet, where the caller knows them: the
  // engine program and the engines run side by side (0: not known).
  QString engine;
  int jobs = 0;
  // The SHA-256 of the input workbooks as the run read them, by path; a
  // workbook not in it is read when the results are written.
  QMap<QString, QString> inputDigests;
  // Told once the warnings are read, before the workbook is written (which
  // may wait for the spreadsheet program).
  std::function<void(const AfterRunOutcome& sofar)> writingWorkbook;
};

struct AfterRunOutcome {
  QStringList warnings;      // the log's: the run completed, but look at these
  QString workbook;          // the results workbook written, empty when it was not
  QString tidy;              // the tidy table written, empty when none was
  QString changeTable;       // the class change table written, empty when none was
  ConversionResult written;  // the workbook's writing; its failure ends the sequence
  QString tableProblem;      // why the tidy or the change table could not be written
  bool ok() const { return written.ok() && tableProblem.isEmpty(); }
};

// The tidy table beside a workbook, under its name: results.xlsx gives
// results.csv.
QString tidyBesideWorkbook(const QString& workbook);

// Runs the sequence for the run of `ran` (its results file and log).  The
// workbook may need the spreadsheet program: `done` comes later, through
// the event loop, under `context`; at once when it is not needed.  The
// workbook's Run and Overview sheets name the input workbooks of `ran`;
// when `ran` names no working directory, those of the control file beside
// the results file (whether the samples are in rows is then not known).
// The run ended when its log was last written.
void afterRun(const RunNames& ran, AfterRunOptions options, QObject* context,
              std::function<void(AfterRunOutcome)> done);

// The same, waiting in a local event loop (no window).
AfterRunOutcome afterRun(const RunNames& ran, AfterRunOptions options);

}  // namespace veltrasom
