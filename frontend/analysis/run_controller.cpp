#include "frontend/analysis/run_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <utility>

#include "frontend/analysis/engine_files.h"
#include "frontend/analysis/run_checks.h"
#include "frontend/basics/output_guard.h"
#include "frontend/results/results_file.h"
#include "frontend/results/run_facts.h"
#include "frontend/workbooks/metspec_checks.h"

namespace veltrasom {

QString failureReport(const RunOutcome& o, const QStringList& logEnd) {
  QStringList lines;
  lines << QStringLiteral("The analysis could not be completed: %1").arg(o.reason);
  if (o.logWritten)
    lines << QStringLiteral("Log file: %1").arg(QDir::toNativeSeparators(o.logFile));
  else
    lines << QStringLiteral("No log file was written (the engine was to write %1)")
                 .arg(QDir::toNativeSeparators(o.logFile));
  const QStringList& report = o.engineReport.isEmpty() ? logEnd : o.engineReport;
  if (!report.isEmpty()) {
    lines << (o.engineReport.isEmpty() ? QStringLiteral("End of the log:")
                                       : QStringLiteral("The engine reported:"));
    for (const QString& line : report) lines << QStringLiteral("  ") + line;
  }
  return lines.join(QLatin1Char('\n'));
}

RunController::RunController(QObject* parent) : QObject(parent) {
  connect(this, &RunController::sampleDone, this,
          [this](int sample, const QString&) { lastSample_ = std::max(lastSample_, sample); });
}

QString RunController::stoppedText() const {
  if (state_ == State::Converting)
    return QStringLiteral("Stopped while the workbooks were converted");
  if (lastSample_ <= 0) return QStringLiteral("Stopped before the first sample");
  return QStringLiteral("Stopped at sample %1 of %2")
      .arg(lastSample_)
      .arg(std::max(lastSample_, samples_));
}

RunController::~RunController() {
  // Closed while a run is under way: it is ended here, while the members
  // its last answers would reach still live.
  if (state_ == State::Converting || state_ == State::Running) abandon();
}

void RunController::setState(State s) {
  state_ = s;
  emit stateChanged(s);
}

bool RunController::start(const RunNames& names) {
  AnalysisRequest request;
  request.names = names;
  return start(request);
}

bool RunController::start(const AnalysisRequest& request) {
  if (state_ == State::Converting || state_ == State::Running) return false;
  request_ = request;
  if (request_.engine.isEmpty()) request_.engine = engine_;
  request_.runsEngine = true;
  names_ = request.names;
  names_.dir = QDir::cleanPath(request.names.dir);
  request_.names = names_;
  outcome_ = RunOutcome{};
  outcome_.logFile = QDir(names_.dir).absoluteFilePath(names_.log);
  cancelled_ = false;
  lastSample_ = 0;
  samples_ = 0;
  stopped_.clear();
  pairs_.reset();

  if (const std::optional<Failure> refused = admit(request_, &admission_)) {
    refuse(refused->message);
    return false;
  }
  // The converted files are this run's from now on: an interruption takes
  // them away.  What an earlier run left (its marker and results) stays
  // until the engine is about to start: a run refused before then leaves
  // the working directory as it was.
  for (Role in : kInputs) runFiles_.add(names_.convertedFile(in));
  inputs_ = ConvertedInputs{};
  samples_expected_ = 0;
  inputWarnings_.clear();

  // What the results will be vouched to come from: the workbooks as the
  // conversion reads them, not as they may be by the run's end.
  for (Role in : kInputs) {
    const QString path = QDir::cleanPath(QDir(names_.dir).absoluteFilePath(names_.input(in)));
    outcome_.inputDigests.insert(path, fileSha256(path));
  }
  setState(State::Converting);
  delete conversion_;
  conversion_ = new QObject(this);
  convertInputWorkbooks(names_, office_, conversion_,
                        [this](const ConversionResult& result) { converted(result); });
  return state_ == State::Converting || state_ == State::Running;
}

void RunController::refuse(const QString& reason) {
  outcome_.reason = reason;
  admission_.release();
  runFiles_.clear();
  setState(State::Ready);
  emit notStarted(reason);
}

void RunController::converted(const ConversionResult& result) {
  if (cancelled_) return;
  if (conversion_) conversion_->deleteLater();
  conversion_ = nullptr;
  if (!result.ok()) return refuse(result.message);
  outcome_.notes = result.notes;
  for (const QString& note : result.notes) emit noted(note);
  // The pairs workbook is an input of the analysis too.
  QString pairsName;
  if (!request_.pairs.isEmpty()) {
    QList<SamplePair> pairs;
    QStringList notes;
    const std::optional<Failure> failed =
        readPairsWorkbook(request_.pairs, office_, &pairs, &notes);
    if (cancelled_) return;  // stopped while the pairs were converted
    if (failed) {
      deleteConvertedFiles(names_);
      return refuse(failed->message);
    }
    for (const QString& note : notes) emit noted(note);
    pairs_ = pairs;
    pairsName = QFileInfo(request_.pairs).fileName();
  }
  PreparedInputs prepared;
  if (const std::optional<Failure> failed =
          checkPreparedInputs(names_, pairs_ ? &*pairs_ : nullptr, pairsName, &prepared))
    return refuse(failed->message);
  inputs_ = prepared.inputs;
  samples_expected_ = prepared.samples;
  samples_ = prepared.samples;
  if (samples_ <= 0) {
    // Checks that passed before counting them: the sample names themselves.
    QStringList names;
    samples_ = readSampleNames(names_, &names, nullptr) ? static_cast<int>(names.size()) : 0;
  }
  inputWarnings_ = prepared.warnings;
  outcome_.indices = prepared.indices;

  QString error;
  // More samples than one engine run holds: the analysis runs in pieces.
  QList<PieceJob> pieces;
  if (!cutIntoPieces(names_, piecesFolder(names_), false, &pieces, &error)) {
    QString ignored;  // the reason the pieces could not be made is told
    removeOwnedFolder(piecesFolder(names_), &ignored);
    deleteConvertedFiles(names_);
    return refuse(error);
  }
  if (!writeControlFile(names_.controlFile(), names_, &error)) {
    QString ignored;
    removeOwnedFolder(piecesFolder(names_), &ignored);
    deleteConvertedFiles(names_);
    return refuse(error);
  }
  // From here the run replaces what an earlier one left.  Run files are
  // unlinked, never written through: a link at one of their names must
  // not lead a write out of the folder.
  for (const QString& stale : {names_.markerFile(), names_.resultsFile()}) QFile::remove(stale);
  runFiles_.add(
      {names_.markerFile(), names_.resultsFile(), piecesFolder(names_), names_.controlFile()});
  if (!pieces.isEmpty()) return startPieces(pieces);

  delete process_;
  process_ = new EngineProcess(this);
  connect(process_, &EngineProcess::sampleDone, this, &RunController::sampleDone);
  connect(process_, &EngineProcess::ended, this, &RunController::engineEnded);
  setState(State::Running);
  // The engine process removes the marker of an earlier run first.
  process_->start(engine_, names_.dir);
}

void RunController::abandon() {
  cancelled_ = true;
  if (stopped_.isEmpty()) stopped_ = stoppedText();
  outcome_.reason = stopped_;
  // Ends the spreadsheet program or the engines and waits for their end;
  // their answers are not the run's any more.
  delete std::exchange(conversion_, nullptr);
  if (pieceRunner_) pieceRunner_->disconnect(this);
  delete std::exchange(pieceRunner_, nullptr);
  if (process_) process_->disconnect(this);
  delete std::exchange(process_, nullptr);
  deleteConvertedFiles(names_);
  removeRunFiles();
  runFiles_.clear();
  admission_.release();
  state_ = State::Ready;
}

void RunController::cancel() {
  if (state_ == State::Converting && conversion_) {
    // Ends the spreadsheet program; an answer it gives as it goes is not
    // the run's (converted() passes it over).
    cancelled_ = true;
    delete std::exchange(conversion_, nullptr);
    deleteConvertedFiles(names_);
    refuse(stoppedText());
    return;
  }
  if (state_ != State::Running) return;
  stopped_ = stoppedText();
  if (pieceRunner_) {
    cancelled_ = true;
    return pieceRunner_->cancel();
  }
  if (!process_) return;
  cancelled_ = true;
  process_->kill();
}

void RunController::engineEnded(const EngineEnd& end) {
  outcome_.engineReport = end.report;
  outcome_.exitCode = end.exitCode;
  outcome_.marker = end.marker;
  if (cancelled_)
    outcome_.reason = stopped_;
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
  endRun();
}

void RunController::endRun() {
  // The merged log of a run in pieces warns as one run's would.
  logInputWarnings();
  outcome_.warnings = logWarnings(outcome_.logFile);
  outcome_.logWritten = QFileInfo(outcome_.logFile).isFile();
  if (cancelled_) removeRunFiles();
  runFiles_.clear();
  admission_.release();
  setState(State::Finished);
  emit finished(outcome_);
}

void RunController::removeRunFiles() {
  // As an interruption would: the run leaves nothing of its own behind but
  // its log and the control file, which holds the names the user chose.
  noteStopInLog();
  for (const QString& path : runFiles_.paths()) {
    if (path == names_.controlFile()) continue;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
      QString kept;  // a folder that is not veltrasom's own stays as it is
      removeOwnedFolder(path, &kept);
    } else {
      QFile::remove(path);
    }
  }
}

void RunController::noteStopInLog() {
  // Only a log the run began: an earlier run's log is not this one's account.
  if (stopped_.isEmpty() || state_ != State::Running) return;
  QFile log(outcome_.logFile);
  if (!log.exists() || !log.open(QIODevice::ReadWrite)) return;
  QByteArray ending;
  // The engine was stopped in the middle of a line.
  if (log.size() > 0 && log.seek(log.size() - 1) && log.read(1) != "\n") ending += '\n';
  ending += QStringLiteral(" %1: the user stopped the analysis\n").arg(stopped_).toLocal8Bit();
  log.seek(log.size());
  log.write(ending);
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
