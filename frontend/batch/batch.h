// `veltrasom --batch`: one whole analysis without a window.
#pragma once

#include <QCommandLineParser>
#include <QMap>
#include <QStringList>

#include "frontend/basics/run_names.h"
#include "frontend/results/results_change.h"
#include "frontend/workbooks/office.h"

namespace veltrasom {

// Adds the batch mode's options to `parser`.
void addBatchOptions(QCommandLineParser& parser);

// The names of the run: each from its option, else from the control file
// in the working directory, else the default.  Option names are taken
// relative to `currentDir`, names from the control file relative to the
// working directory.
RunNames batchNames(const QCommandLineParser& parser, const QString& currentDir);

// What --version prints: the version and the engine program that a run
// would start (or that none was found).
QString versionText(const QString& version, const QString& engine);

// What the batch mode writes once the analysis's results file is there.
struct BatchOutputs {
  QString resultsCsv;                        // the engine's results file of the whole analysis
  QString workbook;                          // the results workbook
  QString logFile;                           // the analysis's log, named in the messages
  QString tidy;                              // the tidy table (--tidy), or empty
  const QList<SamplePair>* pairs = nullptr;  // --compare, matched with the samples
  int indices = -1;  // the metric specification's index rows; -1: guessed from the results
  // For the workbook's Run sheet: the analysis's names, its engine and the
  // engines run side by side (empty and 0 where not known, as for pieces
  // run elsewhere).
  RunNames names{};
  QString engine{};
  int jobs = 0;
  QMap<QString, QString> inputDigests{};  // the workbooks' SHA-256 as the run read them
};

// The steps after a completed analysis: the results workbook (with a Change
// sheet for the pairs), the tidy table and its class change table when
// asked; each reported on the console.  Returns the exit status.
int writeBatchOutputs(const BatchOutputs& outputs, const Office& office);

// Runs the analysis named by the parsed options; returns the exit status
// (0 only when the results workbook was written).  Needs a running
// QCoreApplication instance (it runs its event loop).
int runBatch(const QCommandLineParser& parser);

}  // namespace veltrasom
