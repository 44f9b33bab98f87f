/*
 * Runs an analysis from the command line without a window. addBatchOptions declares the options,
 * and batchNames turns them, together with any saved control file, into the run's names. runBatch
 * either prepares or merges pieces under the working directory's admission, or drives a
 * RunController through a local event loop. writeBatchOutputs then turns the results CSV into the
 * workbook and any tables and prints what was written. Each path returns the process exit status.
 */
#include "frontend/batch/batch.h"

#include "frontend/batch/batch_printer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <optional>

#include "frontend/analysis/after_run.h"
#include "frontend/analysis/engine_files.h"
#include "frontend/analysis/run_checks.h"
#include "frontend/analysis/run_controller.h"
#include "frontend/basics/csv_text.h"
#include "frontend/basics/interrupts.h"
#include "frontend/batch/batch_pieces.h"
#include "frontend/results/results_change.h"
#include "frontend/results/results_workbook.h"

namespace veltrasom {

void addBatchOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "Estimates the confidence of ecological status classes.\n\n"
      "With --batch it runs one whole analysis without a window: it converts the five input\n"
      "workbooks, writes the control file VELTRASOM.INP, runs the engine mondrake in the\n"
      "working directory, and on success writes the results workbook. Names not given as\n"
      "options come from VELTRASOM.INP in the working directory, else the defaults.\n"
      "Exit status: 0 when the results workbook was written, 1 when the analysis failed,\n"
      "2 for a bad command line; ended by a signal (Ctrl-C), that signal's status."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("version"),
                    QStringLiteral("Show the version and the engine program that would run.")});
  parser.addOption({QStringLiteral("batch"), QStringLiteral("Run the analysis without a window.")});
  parser.addOption({QStringLiteral("dir"),
                    QStringLiteral("Working directory (default: the current directory)."),
                    QStringLiteral("path")});
  // One option per file role, named by the role's id, each taking a file value.
  for (const FileRole& r : kFileRoles)
    parser.addOption(
        {QString::fromLatin1(r.id), QString::fromLatin1(r.optionHelp), QStringLiteral("file")});
  parser.addOption(
      {QStringLiteral("tidy"),
       QStringLiteral("Also write the results as a tidy comma-separated table (one row per sample "
                      "and level); with --compare also FILE-change.csv."),
       QStringLiteral("file.csv")});
  parser.addOption(
      {QStringLiteral("compare"),
       QStringLiteral("Pairs of samples to compare (a workbook or .csv with the columns earlier, "
                      "later and label): the results workbook gets a Change sheet."),
       QStringLiteral("pairs")});
  parser.addOption(
      {QStringLiteral("template"),
       QStringLiteral("Write the five input workbooks as .xlsx templates into the folder and end."),
       QStringLiteral("dir")});
  parser.addOption(
      {QStringLiteral("engine"),
       QStringLiteral(
           "Engine program (default: mondrake beside veltrasom, else on the search path)."),
       QStringLiteral("path")});
  parser.addOption(
      {QStringLiteral("remove-stale-lock"),
       QStringLiteral("Remove a stale lock file of the results workbook (one left on this computer "
                      "by a spreadsheet program that no longer runs).")});
  parser.addOption(
      {QStringLiteral("samples-in-rows"),
       QStringLiteral("The observed values, E0 and E1 workbooks hold one row per sample and one "
                      "column per metric (an E workbook with one value per metric, code 2 or 3 in "
                      "cell A1, keeps its layout).")});
  parser.addOption({QStringLiteral("office"),
                    QStringLiteral("Spreadsheet program for conversions (default: soffice)."),
                    QStringLiteral("path")});
  addPieceOptions(parser);
}

// The precedence runs from low to high: defaults in the working directory, then each non-empty
// name saved in that directory's control file, then each file option. Saved names resolve against
// the working directory, and options resolve against the current one. For example, with the
// current directory /home/u and --dir run, a saved "o.ods" becomes /home/u/run/o.ods, while --obs
// x.ods gives /home/u/x.ods. The saved directory line is ignored.
RunNames batchNames(const QCommandLineParser& parser, const QString& currentDir) {
  const QDir current(currentDir);
  const QString dir =
      QDir::cleanPath(parser.isSet(QStringLiteral("dir"))
                          ? current.absoluteFilePath(parser.value(QStringLiteral("dir")))
                          : current.absolutePath());
  RunNames names = RunNames::defaults(dir);
  RunNames saved;
  // A missing or short control file fails silently here, and the defaults stand.
  if (readControlFile(RunNames::defaults(dir).controlFile(), &saved)) {
    const QDir working(dir);
    for (const FileRole& r : kFileRoles)
      if (!saved.name(r.role).isEmpty())
        names.name(r.role) = working.absoluteFilePath(saved.name(r.role));
  }
  for (const FileRole& r : kFileRoles) {
    const QString option = QString::fromLatin1(r.id);
    if (parser.isSet(option)) names.name(r.role) = current.absoluteFilePath(parser.value(option));
  }
  // samplesInRows comes only from the option, never from the control file.
  names.samplesInRows = parser.isSet(QStringLiteral("samples-in-rows"));
  return names;
}

// An empty engine path means none was found, and the text says where it was looked for.
QString versionText(const QString& version, const QString& engine) {
  return QStringLiteral("veltrasom %1\nengine: %2\n")
      .arg(version, engine.isEmpty()
                        ? QStringLiteral("none found (no mondrake beside veltrasom or on the "
                                         "search path)")
                        : engine);
}

int runBatch(const QCommandLineParser& parser) {
  const bool prepare = parser.isSet(QStringLiteral("prepare"));
  const bool merge = parser.isSet(QStringLiteral("merge"));
  // When both are set, prepare picks the wording, matching the branch order below.
  const QString cannot = QString::fromLatin1(prepare ? "the analysis could not be prepared: "
                                             : merge ? "the pieces could not be merged: "
                                                     : "the analysis could not be started: ");
  // Every name below is made from the current directory's: one the system
  // cannot give whole, or that is no text, would read as a folder that
  // does not exist.
  if (QString problem; currentWorkingDirectory(&problem).isEmpty()) {
    print::problem(cannot + problem);
    return 1;
  }
  const int jobs = batchJobs(parser);
  // A bad --jobs value is a command line error, so the status is 2 rather than 1.
  if (jobs < 0) {
    print::problem(QStringLiteral("--jobs needs a whole number of at least 1 (see --help)"));
    return 2;
  }
  const QDir current(QDir::currentPath());
  // Gives the option's value as an absolute path against the current directory, or an empty string
  // when it is not set. request.pairs is tested for emptiness later.
  const auto option = [&](const char* name) {
    const QString o = QString::fromLatin1(name);
    return parser.isSet(o) ? current.absoluteFilePath(parser.value(o)) : QString();
  };
  AnalysisRequest request;
  request.names = batchNames(parser, QDir::currentPath());
  request.engine = parser.isSet(QStringLiteral("engine"))
                       ? QFileInfo(parser.value(QStringLiteral("engine"))).absoluteFilePath()
                       : findEngine(QCoreApplication::applicationFilePath());
  // The engine runs only when neither prepare nor merge is set.
  request.runsEngine = !prepare && !merge;
  request.tidy = option("tidy");
  request.pairs = option("compare");
  request.prepareFolder = option("prepare");
  request.mergeFolder = option("merge");
  const RunNames& names = request.names;
  Office office;
  if (parser.isSet(QStringLiteral("office")))
    office.program = parser.value(QStringLiteral("office"));

  if (prepare || merge) {
    // The prepared analysis's inputs are the merge's too: none may be
    // written over.
    PiecesManifest manifest;
    QString manifestProblem;
    // The manifest is read only for a merge. A failure to read it is held back and reported after
    // admission, so a refused admission is reported first.
    if (merge && readManifest(request.mergeFolder, &manifest, &manifestProblem))
      request.preparedInputs = manifest.inputs;
    // Pieces are prepared and merged under the working directory's run
    // lock, as an analysis runs: they use its converted files and write
    // its results.
    Admission admission;
    // admit returns a Failure when the request is refused. The Admission stays in scope for the
    // whole prepare or merge branch.
    if (const std::optional<Failure> refused = admit(request, &admission)) {
      print::problem(cannot + refused->message);
      return 1;
    }
    if (prepare) return prepareBatch(request, office);
    if (!manifestProblem.isEmpty()) {
      print::problem(cannot + manifestProblem);
      return 1;
    }
    // The merged pieces go on as the analysis run here does.
    QString resultsCsv;
    QList<SamplePair> pairs;
    // A non-zero status from mergeBatch is returned unchanged.
    if (const int status = mergeBatch(request, manifest, office, &pairs, &resultsCsv))
      return status;
    // The workbook and log names resolve against the working directory. Pairs are passed only when
    // --compare was given, and the engine, jobs and input digests keep their defaults.
    return writeBatchOutputs({resultsCsv, QDir(names.dir).absoluteFilePath(names.out),
                              QDir(names.dir).absoluteFilePath(names.log), request.tidy,
                              request.pairs.isEmpty() ? nullptr : &pairs, manifest.indices, names},
                             office);
  }

  RunController run;
  run.setEngineProgram(request.engine);
  run.setOffice(office);
  run.setJobs(jobs);

  QObject::connect(&run, &RunController::sampleDone,
                   [](int, const QString& line) { print::progress(line); });

  QObject::connect(&run, &RunController::noted, [](const QString& note) { print::progress(note); });

  QObject::connect(&run, &RunController::stateChanged, [&run](RunController::State s) {
    if (s == RunController::State::Running)
      print::progress(QStringLiteral("Running %1 ...").arg(run.engineProgram()));
  });

  // The lock is removed only when it is stale and the removal succeeds. Otherwise nothing is
  // printed, and the run goes on.
  if (parser.isSet(QStringLiteral("remove-stale-lock"))) {
    const HeldWorkbook held = heldWorkbook(QDir(names.dir).absoluteFilePath(names.out));
    if (held.stale && QFile::remove(held.lockFile))
      print::progress(QStringLiteral("Removed the stale lock file %1")
                          .arg(QDir::toNativeSeparators(held.lockFile)));
  }

  // The same run as the window's; without a window to keep alive, a local
  // loop waits for its end.
  QEventLoop loop;
  // Both the end of a run and a refusal to start end the loop, so exec cannot wait forever once it
  // has started.
  QObject::connect(&run, &RunController::finished, &loop, &QEventLoop::quit);
  QObject::connect(&run, &RunController::notStarted, &loop, &QEventLoop::quit);
  QObject::connect(&run, &RunController::stateChanged, [&names](RunController::State s) {
    if (s != RunController::State::Converting) return;
    print::outcome(QStringLiteral("Working directory"), names.dir);
    print::progress(QStringLiteral("Converting the input workbooks ..."));
  });
  // When start returns false, the loop is never entered, and the state check below reports why.
  if (run.start(request)) loop.exec();
  // Still Ready after start means the run never began, and the outcome's reason says why.
  if (run.state() == RunController::State::Ready) {
    print::problem(QStringLiteral("the analysis could not be started: ") + run.outcome().reason);
    return 1;
  }

  const RunOutcome& outcome = run.outcome();
  if (!outcome.completed) {
    // The window's report, line for line.
    print::report(failureReport(outcome, logTail(outcome.logFile, 8)));
    return 1;
  }

  // The results CSV is taken from the controller's names, and its pairs are passed only when it
  // has some.
  return writeBatchOutputs(
      {run.names().resultsFile(), QDir(names.dir).absoluteFilePath(names.out), outcome.logFile,
       request.tidy, run.pairs() ? &*run.pairs() : nullptr, outcome.indices, run.names(),
       run.engineProgram(), jobs, outcome.inputDigests},
      office);
}

// Copies the outputs into AfterRunOptions, lets afterRun write the workbook and any tables, and
// prints the outcome. It returns 1 when the workbook was not written or a table failed, and 0
// otherwise.
int writeBatchOutputs(const BatchOutputs& outputs, const Office& office) {
  // An interruption once the results workbook has replaced the user's
  // earlier one waits until what was written is said.
  ReportBeforeInterrupt report;
  AfterRunOptions after;
  after.resultsFile = outputs.resultsCsv;
  after.logFile = outputs.logFile;
  after.workbook = outputs.workbook;
  after.tidy = outputs.tidy;
  after.indices = outputs.indices;
  // Pairs are copied only when given, so an absent comparison leaves after.pairs empty.
  if (outputs.pairs) after.pairs = *outputs.pairs;
  after.office = office;
  after.engine = outputs.engine;
  after.jobs = outputs.jobs;
  after.inputDigests = outputs.inputDigests;
  // Called before the workbook is written, so the warnings gathered so far are printed first.
  after.writingWorkbook = [](const AfterRunOutcome& sofar) {
    // Warnings never fail a run, but each is a result to look at.
    print::warnings(sofar.warnings, true);
    print::progress(QStringLiteral("Writing the results workbook ..."));
  };
  const AfterRunOutcome results = afterRun(outputs.names, std::move(after));
  // The printed problem uses the title and text of the failure, followed by an optional detail
  // line and the paths of the results and log files.
  if (!results.written.ok()) {
    // The first line is the message users know; the next says what happened.
    QStringList details;
    if (const QString what = resultsFailureDetails(results.written); !what.isEmpty())
      details << QStringLiteral("veltrasom: ") + what;
    details << QStringLiteral("Results file: ") + outputs.resultsCsv
            << QStringLiteral("Log file: ") + outputs.logFile;
    print::problem(resultsFailureTitle(results.written) + QStringLiteral(": ") +
                       resultsFailureText(results.written),
                   details);
    return 1;
  }
  print::outcome(QStringLiteral("Results workbook"), results.workbook);
  // A pending interruption is reported, but the rest of this function still runs and decides the
  // status.
  if (interruptPending())
    print::problem(
        QStringLiteral("interrupted after the results workbook was complete; it is in place"));
  if (!results.tidy.isEmpty()) print::outcome(QStringLiteral("Tidy results table"), results.tidy);
  if (!results.changeTable.isEmpty())
    print::outcome(QStringLiteral("Class change table"), results.changeTable);
  // The workbook is already in place, yet a failed table still makes the status 1.
  if (!results.tableProblem.isEmpty()) {
    print::problem(results.tableProblem, {QStringLiteral("Log file: ") + outputs.logFile});
    return 1;
  }
  print::outcome(QStringLiteral("Log file"), outputs.logFile);
  return 0;
}

}  // namespace veltrasom
