#include "frontend/analysis/run_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "frontend/analysis/engine_files.h"
#include "frontend/analysis/run_checks.h"
#include "frontend/basics/output_guard.h"
#include "frontend/results/results_file.h"
#include "frontend/workbooks/metspec_checks.h"

namespace veltrasom {

RunController::RunController(QObject* parent) : QObject(parent) {}

// A running engine is the controller's child: it is ended with it.
RunController::~RunController() = default;

void RunController::setState(State s) {
  state_ = s;
  emit stateChanged(s);
}

bool RunController::start(const RunNames& names) {
  if (state_ == State::Converting || state_ == State::Running) return false;
  names_ = names;
  names_.dir = QDir::cleanPath(names.dir);
  outcome_ = RunOutcome{};
  outcome_.logFile = QDir(names_.dir).absoluteFilePath(names_.log);
  cancelled_ = false;

  if (const QString problem = checkWorkingDirectory(names_.dir); !problem.isEmpty()) {
    refuse(problem);
    return false;
  }
  // The engine opens its log under this name without looking at it.
  if (names_.log.trimmed().isEmpty()) {
    refuse(QStringLiteral("No log file is named"));
    return false;
  }
  if (engine_.isEmpty()) {
    refuse(
        QStringLiteral("The engine program mondrake was found neither beside veltrasom nor on the "
                       "search path"));
    return false;
  }
  if (!QFileInfo(engine_).isExecutable()) {
    refuse(QStringLiteral("The engine program %1 was not found").arg(engine_));
    return false;
  }
  if (const QString problem = checkRunNames(names_); !problem.isEmpty()) {
    refuse(problem);
    return false;
  }
  // One analysis at a time in a working directory: the run files are
  // shared.  A lock left by a process that has gone is taken over.
  if (QString error; !lockWorkingDirectory(names_.dir, &lock_, &error)) {
    refuse(error);
    return false;
  }
  // Run files of an earlier run are unlinked, never written through: a
  // link at one of their names must not lead a write out of the folder.
  // (The control file and the converted files are replaced by renaming,
  // which replaces a link too; the control file keeps the names until then.)
  for (const QString& stale : {names_.markerFile(), names_.resultsFile()}) QFile::remove(stale);
  lockFile_.add(QDir(names_.dir).filePath(QString::fromLatin1(kRunLockFile)));
  // Whatever stands under these names from now on is this run's: an
  // interruption takes it away.  (The converted files of an earlier run go
  // before the conversion; no input may carry one of their names.)
  runFiles_.add({names_.markerFile(), names_.resultsFile(), piecesFolder(names_)});
  for (Role in : kInputs) runFiles_.add(names_.convertedFile(in));
  inputs_ = ConvertedInputs{};
  samples_expected_ = 0;
  inputWarnings_.clear();

  setState(State::Converting);
  delete conversion_;
  conversion_ = new QObject(this);
  convertInputWorkbooks(names_, office_, conversion_,
                        [this](const ConversionResult& result) { converted(result); });
  return state_ == State::Converting || state_ == State::Running;
}

void RunController::refuse(const QString& reason) {
  outcome_.reason = reason;
  lock_.reset();
  lockFile_.clear();
  runFiles_.clear();
  setState(State::Ready);
  emit notStarted(reason);
}

void RunController::converted(const ConversionResult& result) {
  if (conversion_) conversion_->deleteLater();
  conversion_ = nullptr;
  if (!result.ok()) return refuse(result.message);
  outcome_.notes = result.notes;
  for (const QString& note : result.notes) emit noted(note);
  // What the front end can see in the converted files is said now, with
  // the cell, rather than by the engine's stop without one; a workbook cut
  // at its sheet's edge before anything is matched against its samples.
  inputs_ = readConvertedInputs(names_);
  const InputCheck checked = checkConvertedInputs(names_, inputs_);
  if (!checked.problem.isEmpty()) {
    deleteConvertedFiles(names_);
    return refuse(checked.problem);
  }
  if (check_) {
    const QString refused = check_(names_);
    if (!refused.isEmpty()) {
      deleteConvertedFiles(names_);
      return refuse(refused);
    }
  }
  samples_expected_ = checked.samples;
  inputWarnings_ = checked.warnings;
  // The converted files are gone after the run; the tidy table needs this.
  outcome_.indices = indexCount(inputs_.of(Role::Metspec));

  QString error;
  if (!writeControlFile(names_.controlFile(), names_, &error)) {
    deleteConvertedFiles(names_);
    return refuse(error);
  }
  runFiles_.add(names_.controlFile());
  // More samples than one engine run holds: the analysis runs in pieces.
  QList<PieceJob> pieces;
  if (!cutIntoPieces(names_, piecesFolder(names_), false, &pieces, &error)) {
    QString ignored;  // the reason the pieces could not be made is told
    removeOwnedFolder(piecesFolder(names_), &ignored);
    deleteConvertedFiles(names_);
    return refuse(error);
  }
  if (!pieces.isEmpty()) return startPieces(pieces);

  delete process_;
  process_ = new EngineProcess(this);
  connect(process_, &EngineProcess::sampleDone, this, &RunController::sampleDone);
  connect(process_, &EngineProcess::ended, this, &RunController::engineEnded);
  setState(State::Running);
  // The engine process removes the marker of an earlier run first.
  process_->start(engine_, names_.dir);
}

void RunController::cancel() {
  if (state_ == State::Converting && conversion_) {
    // Ends the spreadsheet program; its answer never comes.
    delete conversion_;
    conversion_ = nullptr;
    deleteConvertedFiles(names_);
    refuse(cancelledText());
    return;
  }
  if (state_ == State::Running && pieceRunner_) return pieceRunner_->cancel();
  if (state_ != State::Running || !process_) return;
  cancelled_ = true;
  process_->kill();
}

void RunController::engineEnded(const EngineEnd& end) {
  outcome_.engineReport = end.report;
  outcome_.exitCode = end.exitCode;
  outcome_.marker = end.marker;
  if (cancelled_)
    outcome_.reason = cancelledText();
  else if (end.failedToStart || end.crashed)
    outcome_.reason = engineEndProblem(engine_, end);
  conclude();
}

void RunController::conclude() {
  if (state_ != State::Running) return;
  QFile::remove(names_.markerFile());
  // The engine removes them itself only at a normal end.
  deleteConvertedFiles(names_);
  outcome_.completed = outcome_.reason.isEmpty() && outcome_.marker == 0 && outcome_.exitCode == 0;
  // A results file cut short (a full disk) is no success.
  if (outcome_.completed && samples_expected_ > 0) {
    const int written = resultsSampleCount(names_.resultsFile());
    if (written < samples_expected_) {
      outcome_.completed = false;
      outcome_.reason =
          QStringLiteral(
              "The results file %1 holds %2 of the %3 samples: it could not be written "
              "whole (is the disk full?)")
              .arg(QDir::toNativeSeparators(names_.resultsFile()))
              .arg(std::max(written, 0))
              .arg(samples_expected_);
    }
  }
  if (!outcome_.completed && outcome_.reason.isEmpty()) {
    // The engine's report of a line it could not read, in the user's terms.
    for (const QString& line : outcome_.engineReport) {
      const QString explained = explainEngineReport(names_, inputs_, line);
      if (!explained.isEmpty()) {
        outcome_.reason = explained;
        break;
      }
    }
  }
  if (!outcome_.completed && outcome_.reason.isEmpty()) {
    if (outcome_.marker < 0)
      outcome_.reason = noRunMarkerText();
    else if (outcome_.marker != 0)
      outcome_.reason = QStringLiteral(
          "The engine stopped on a problem in the input (the reason is at the end of the log)");
    else
      outcome_.reason =
          QStringLiteral("The engine ended with exit status %1").arg(outcome_.exitCode);
  }
  logInputWarnings();
  outcome_.warnings = logWarnings(outcome_.logFile);
  lock_.reset();
  lockFile_.clear();
  runFiles_.clear();
  setState(State::Finished);
  emit finished(outcome_);
}

ConversionResult RunController::writeResults(const QList<SamplePair>* pairs) const {
  return writeResultsWorkbook(names_.resultsFile(), QDir(names_.dir).absoluteFilePath(names_.out),
                              office_, pairs);
}

void RunController::logInputWarnings() {
  // A failed run's log ends with its reason.
  if (!outcome_.completed || inputWarnings_.isEmpty()) return;
  QFile in(outcome_.logFile);
  if (!in.open(QIODevice::ReadOnly)) return;  // no log: the run's failure says why
  QByteArray text = in.readAll();
  in.close();
  for (const QString& warning : inputWarnings_)
    text += QStringLiteral(" Warning: %1\n").arg(warning).toLocal8Bit();
  QSaveFile out(outcome_.logFile);
  if (out.open(QIODevice::WriteOnly)) {
    out.write(text);
    out.commit();
  }
}

}  // namespace veltrasom
