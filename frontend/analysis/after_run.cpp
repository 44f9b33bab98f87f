#include "frontend/analysis/after_run.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "frontend/analysis/engine_files.h"
#include "frontend/basics/local_wait.h"
#include "frontend/results/results_file.h"
#include "frontend/results/results_summary.h"
#include "frontend/results/results_tidy.h"
#include "frontend/results/results_workbook.h"
#include "frontend/results/run_facts.h"

namespace veltrasom {

namespace {

// The tables after the workbook: the tidy one, then the change table
// beside it.
void writeTables(const AfterRunOptions& options, AfterRunOutcome* outcome) {
  if (options.tidy.isEmpty()) return;
  // A row of the results at a time: those of a large analysis do not fit
  // in memory.
  ResultsFile rows;
  ResultsLayout layout;
  QString& error = outcome->tableProblem;
  if (!rows.open(options.resultsFile, &error) ||
      !writeTidyResults(rows, options.tidy, &error, options.indices, &layout,
                        simulationsInLog(options.logFile)))
    return;
  outcome->tidy = options.tidy;
  if (!options.pairs) return;
  const QString changePath = changeTablePath(options.tidy);
  if (writeChangeTable(rows, layout, *options.pairs, changePath, &error))
    outcome->changeTable = changePath;
}

// What the results workbook says of the run: the user's names for it, or
// where the caller has none (a run it did not start), those the run's
// control file kept.
RunFacts describeRun(const RunNames& ran, const AfterRunOptions& options) {
  RunNames names = ran;
  const bool known = !ran.dir.isEmpty();
  if (!known && !namesBesideResults(options.resultsFile, &names)) names = RunNames{};
  RunFacts facts = runFacts(names, options.logFile);
  if (known) facts.samplesInRows = ran.samplesInRows;
  facts.engine = options.engine;
  facts.jobs = options.jobs;
  // A workbook edited since the run read it must not be vouched for.
  for (InputFile& input : facts.inputs)
    input.sha256 = options.inputDigests.value(input.path, input.sha256);
  return facts;
}

}  // namespace

QString tidyBesideWorkbook(const QString& workbook) {
  const QFileInfo info(workbook);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral(".csv"));
}

void afterRun(const RunNames& ran, AfterRunOptions options, QObject* context,
              std::function<void(AfterRunOutcome)> done) {
  auto state = std::make_shared<std::pair<AfterRunOptions, AfterRunOutcome>>();
  auto& [opts, outcome] = *state;
  opts = std::move(options);
  if (opts.workbook.isEmpty()) opts.workbook = QDir(ran.dir).absoluteFilePath(ran.out);
  if (opts.resultsFile.isEmpty()) opts.resultsFile = ran.resultsFile();
  if (opts.logFile.isEmpty()) opts.logFile = QDir(ran.dir).absoluteFilePath(ran.log);
  outcome.warnings = logWarnings(opts.logFile);
  if (!opts.writeWorkbook) {
    writeTables(opts, &outcome);
    return done(outcome);
  }
  if (opts.writingWorkbook) opts.writingWorkbook(outcome);
  const RunFacts facts = describeRun(ran, opts);
  writeResultsWorkbook(
      opts.resultsFile, opts.workbook, opts.office, context,
      [state, done = std::move(done)](const ConversionResult& written) {
        auto& [opts, outcome] = *state;
        outcome.written = written;
        if (written.ok()) {
          outcome.workbook = opts.workbook;
          writeTables(opts, &outcome);
        }
        done(outcome);
      },
      opts.pairs ? &*opts.pairs : nullptr, opts.logFile, &facts);
}

AfterRunOutcome afterRun(const RunNames& ran, AfterRunOptions options) {
  return waitForResult<AfterRunOutcome>(
      [&](QObject* context, std::function<void(AfterRunOutcome)> done) {
        afterRun(ran, std::move(options), context, std::move(done));
      });
}

}  // namespace veltrasom
