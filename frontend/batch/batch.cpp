#include "frontend/batch/batch.h"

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
#include "frontend/basics/console.h"
#include "frontend/basics/csv_text.h"
#include "frontend/basics/interrupts.h"
#include "frontend/batch/batch_guard.h"
#include "frontend/batch/batch_pieces.h"
#include "frontend/results/results_change.h"
#include "frontend/results/results_workbook.h"

namespace veltrasom {

namespace {

// The last lines of the log that say something, for a failure report when
// the engine said nothing on the console.
QStringList logTail(const QString& path, int count) {
  QFile f(path);
  QStringList lines;
  if (!f.open(QIODevice::ReadOnly)) return lines;
  const QStringList all = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
  for (auto it = all.crbegin(); it != all.crend() && lines.size() < count; ++it) {
    QString line = *it;
    while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    if (!line.isEmpty()) lines.prepend(line);
  }
  return lines;
}

}  // namespace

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

RunNames batchNames(const QCommandLineParser& parser, const QString& currentDir) {
  const QDir current(currentDir);
  const QString dir =
      QDir::cleanPath(parser.isSet(QStringLiteral("dir"))
                          ? current.absoluteFilePath(parser.value(QStringLiteral("dir")))
                          : current.absolutePath());
  RunNames names = RunNames::defaults(dir);
  RunNames saved;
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
  names.samplesInRows = parser.isSet(QStringLiteral("samples-in-rows"));
  return names;
}

QString versionText(const QString& version, const QString& engine) {
  return QStringLiteral("veltrasom %1\nengine: %2\n")
      .arg(version, engine.isEmpty()
                        ? QStringLiteral("none found (no mondrake beside veltrasom or on the "
                                         "search path)")
                        : engine);
}

int runBatch(const QCommandLineParser& parser) {
  const char* cannot =
      parser.isSet(QStringLiteral("prepare")) ? "the analysis could not be prepared: "
      : parser.isSet(QStringLiteral("merge")) ? "the pieces could not be merged: "
                                              : "the analysis could not be started: ";
  // Every name below is made from the current directory's: one the system
  // cannot give whole, or that is no text, would read as a folder that
  // does not exist.
  if (QString problem; currentWorkingDirectory(&problem).isEmpty()) {
    err() << "veltrasom: " << cannot << problem << Qt::endl;
    return 1;
  }
  const RunNames names = batchNames(parser, QDir::currentPath());
  const QDir current(QDir::currentPath());
  const QString tidy = parser.isSet(QStringLiteral("tidy"))
                           ? current.absoluteFilePath(parser.value(QStringLiteral("tidy")))
                           : QString();
  // Nothing is written, converted or run before every output is known to
  // lose no file of the user's.
  if (const QString refused = checkBatchOutputs(parser, names, QDir::currentPath());
      !refused.isEmpty()) {
    err() << "veltrasom: " << cannot << refused << Qt::endl;
    return 1;
  }
  Office office;
  if (parser.isSet(QStringLiteral("office")))
    office.program = parser.value(QStringLiteral("office"));

  // The pairs are read, and checked against the observed values, before
  // the engine runs.
  std::optional<QList<SamplePair>> pairs;
  QString pairsName;
  if (parser.isSet(QStringLiteral("compare"))) {
    const QString pairsFile = current.absoluteFilePath(parser.value(QStringLiteral("compare")));
    pairsName = QFileInfo(pairsFile).fileName();
    StagingFolder work;
    const QString csv = QDir(work.path()).filePath(QStringLiteral("pairs.csv"));
    if (QFileInfo(pairsFile).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0)
      out() << "Converting the pairs workbook ..." << Qt::endl;
    const ConversionResult converted = convertWorkbookToCsv(pairsFile, csv, office);
    QString error;
    pairs.emplace();
    if (!converted.ok()) error = converted.message;
    for (const QString& note : converted.notes) out() << note << Qt::endl;
    if (error.isEmpty()) readPairs(csv, pairsName, &*pairs, &error);
    if (!error.isEmpty()) {
      err() << "veltrasom: " << error << Qt::endl;
      return 1;
    }
  }

  RunController run;
  run.setEngineProgram(parser.isSet(QStringLiteral("engine"))
                           ? QFileInfo(parser.value(QStringLiteral("engine"))).absoluteFilePath()
                           : findEngine(QCoreApplication::applicationFilePath()));
  run.setOffice(office);
  const int jobs = batchJobs(parser);
  if (jobs < 0) {
    err() << "veltrasom: --jobs needs a whole number of at least 1 (see --help)" << Qt::endl;
    return 2;
  }
  run.setJobs(jobs);
  const bool prepare = parser.isSet(QStringLiteral("prepare"));
  if (prepare || parser.isSet(QStringLiteral("merge"))) {
    // Pieces are prepared and merged under the working directory's run
    // lock, as an analysis runs: they use its converted files and write
    // its results.
    std::unique_ptr<QLockFile> lock;
    QString error;
    if (!lockWorkingDirectory(names.dir, &lock, &error)) {
      err() << "veltrasom: "
            << (prepare ? "the analysis could not be prepared: "
                        : "the pieces could not be merged: ")
            << error << Qt::endl;
      return 1;
    }
    if (prepare) return prepareBatch(parser, names, run.engineProgram(), office);
    // The merged pieces go on as the analysis run here does.
    QString resultsCsv;
    int indices = -1;
    if (const int status =
            mergeBatch(parser, names, pairs ? &*pairs : nullptr, pairsName, &resultsCsv, &indices))
      return status;
    return writeBatchOutputs(
        {resultsCsv, QDir(names.dir).absoluteFilePath(names.out),
         QDir(names.dir).absoluteFilePath(names.log), tidy, pairs ? &*pairs : nullptr, indices},
        office);
  }
  if (pairs) {
    run.setConvertedCheck([&pairs, pairsName](const RunNames& n) {
      QStringList samples;
      QString error;
      if (!readSampleNames(n.convertedFile(Role::Obs), &samples, &error)) return error;
      if (!matchPairs(&*pairs, samples, pairsName, &error)) return error;
      return QString();
    });
  }

  QObject::connect(&run, &RunController::sampleDone,
                   [](int, const QString& line) { out() << line << Qt::endl; });

  QObject::connect(&run, &RunController::noted,
                   [](const QString& note) { out() << note << Qt::endl; });

  QObject::connect(&run, &RunController::stateChanged, [&run](RunController::State s) {
    if (s == RunController::State::Running)
      out() << "Running " << run.engineProgram() << " ..." << Qt::endl;
  });

  if (parser.isSet(QStringLiteral("remove-stale-lock"))) {
    const HeldWorkbook held = heldWorkbook(QDir(names.dir).absoluteFilePath(names.out));
    if (held.stale && QFile::remove(held.lockFile))
      out() << "Removed the stale lock file " << QDir::toNativeSeparators(held.lockFile)
            << Qt::endl;
  }

  out() << "Working directory: " << names.dir << Qt::endl;
  out() << "Converting the input workbooks ..." << Qt::endl;
  // The same run as the window's; without a window to keep alive, a local
  // loop waits for its end.
  QEventLoop loop;
  QObject::connect(&run, &RunController::finished, &loop, &QEventLoop::quit);
  QObject::connect(&run, &RunController::notStarted, &loop, &QEventLoop::quit);
  if (run.start(names)) loop.exec();
  if (run.state() == RunController::State::Ready) {
    err() << "veltrasom: the analysis could not be started: " << run.outcome().reason << Qt::endl;
    return 1;
  }

  const RunOutcome& outcome = run.outcome();
  if (!outcome.completed) {
    err() << "veltrasom: the analysis could not be completed: " << outcome.reason << Qt::endl;
    err() << "Log file: " << outcome.logFile << Qt::endl;
    const QStringList report =
        outcome.engineReport.isEmpty() ? logTail(outcome.logFile, 8) : outcome.engineReport;
    if (!report.isEmpty()) {
      err() << (outcome.engineReport.isEmpty() ? "End of the log:" : "The engine reported:")
            << Qt::endl;
      for (const QString& line : report) err() << "  " << line << Qt::endl;
    }
    return 1;
  }

  return writeBatchOutputs({run.names().resultsFile(), QDir(names.dir).absoluteFilePath(names.out),
                            outcome.logFile, tidy, pairs ? &*pairs : nullptr, outcome.indices},
                           office);
}

int writeBatchOutputs(const BatchOutputs& outputs, const Office& office) {
  AfterRunOptions after;
  after.resultsFile = outputs.resultsCsv;
  after.logFile = outputs.logFile;
  after.workbook = outputs.workbook;
  after.tidy = outputs.tidy;
  after.indices = outputs.indices;
  if (outputs.pairs) after.pairs = *outputs.pairs;
  after.office = office;
  after.writingWorkbook = [](const AfterRunOutcome& sofar) {
    // Warnings never fail a run, but each is a result to look at.
    for (const QString& warning : sofar.warnings) out() << "Warning: " << warning << Qt::endl;
    if (!sofar.warnings.isEmpty())
      out() << sofar.warnings.size() << (sofar.warnings.size() == 1 ? " warning" : " warnings")
            << " in the log" << Qt::endl;
    out() << "Writing the results workbook ..." << Qt::endl;
  };
  const AfterRunOutcome results = afterRun(RunNames{}, std::move(after));
  if (!results.written.ok()) {
    err() << "veltrasom: " << resultsFailureTitle(results.written) << ": "
          << resultsFailureText(results.written) << Qt::endl;
    // The message above is the one users know; this line says what happened.
    if (const QString details = resultsFailureDetails(results.written); !details.isEmpty())
      err() << "veltrasom: " << details << Qt::endl;
    err() << "Results file: " << outputs.resultsCsv << Qt::endl;
    err() << "Log file: " << outputs.logFile << Qt::endl;
    return 1;
  }
  out() << "Results workbook: " << results.workbook << Qt::endl;
  if (!results.tidy.isEmpty()) out() << "Tidy results table: " << results.tidy << Qt::endl;
  if (!results.changeTable.isEmpty())
    out() << "Class change table: " << results.changeTable << Qt::endl;
  if (!results.tableProblem.isEmpty()) {
    err() << "veltrasom: " << results.tableProblem << Qt::endl;
    err() << "Log file: " << outputs.logFile << Qt::endl;
    return 1;
  }
  out() << "Log file: " << outputs.logFile << Qt::endl;
  return 0;
}

}  // namespace veltrasom
