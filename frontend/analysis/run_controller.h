// One analysis through the stages of the pipeline up to its results file:
// admitted, its workbooks converted and checked (with the pairs of samples
// to compare), the control file written, the engine run in the working
// directory (whole or in pieces), its run marker read and deleted, the
// converted files deleted.  The results workbook and the tables are the
// finish stage's (afterRun).  The window and the batch mode both drive a
// run through this class, which turns the stages into signals.
#pragma once

#include <QLockFile>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "frontend/analysis/engine_files.h"
#include "frontend/analysis/engine_process.h"
#include "frontend/analysis/piece_runner.h"
#include "frontend/analysis/pipeline.h"
#include "frontend/basics/interrupts.h"
#include "frontend/basics/run_names.h"
#include "frontend/results/results_workbook.h"
#include "frontend/workbooks/input_checks.h"
#include "frontend/workbooks/office.h"
#include "frontend/workbooks/workbook_conversion.h"

namespace veltrasom {

struct RunOutcome {
  bool completed = false;    // the engine reached its normal end
  QString logFile;           // where the engine wrote its progress and problems
  QString reason;            // why the run failed (empty on success)
  QStringList engineReport;  // what the engine wrote besides its sample lines
  int exitCode = -1;
  int marker = -1;         // the run marker's number, -1 when there was none
  QStringList warnings;    // the log's warnings: the run completed, but look at these
  QStringList notes;       // which sheet of a workbook of several was read
  int indices = -1;        // the metric specification's index rows; -1 when not read
  bool logWritten = true;  // whether the log is there at the run's end
  // The SHA-256 of the user's input workbooks when the run began to read
  // them, by absolute path.
  QMap<QString, QString> inputDigests;
};

// A failed run's reason as the batch mode prints it and the window shows
// it: the reason, the log (or that none was written), and what the engine
// reported or else the end of the log (`logEnd`).
QString failureReport(const RunOutcome& outcome, const QStringList& logEnd);

class RunController : public QObject {
  Q_OBJECT
 public:
  enum class State { Ready, Converting, Running, Finished };

  explicit RunController(QObject* parent = nullptr);
  ~RunController() override;

  void setEngineProgram(const QString& path) { engine_ = path; }
  QString engineProgram() const { return engine_; }
  void setOffice(const Office& office) { office_ = office; }
  const Office& office() const { return office_; }
  // Engines run side by side when the analysis is cut into pieces (more
  // samples than one engine run holds); below 1, one per core.
  void setJobs(int jobs) { jobs_ = jobs; }

  State state() const { return state_; }
  const RunNames& names() const { return names_; }
  const RunOutcome& outcome() const { return outcome_; }
  // The samples of the run under way, once its inputs are prepared; 0
  // before, or when they could not be counted.
  int samples() const { return samples_; }
  // The pairs of samples of the request, read and matched to the samples
  // once the inputs are prepared; none when none were asked for.
  const std::optional<QList<SamplePair>>& pairs() const { return pairs_; }

  // Converts (without waiting for the spreadsheet program), writes the
  // control file and starts the engine; finished() reports the engine's
  // end.  When the run cannot start, notStarted() tells why (the reason is
  // also in outcome()), the state returns to Ready, finished() is not
  // emitted and no converted file is left.  notStarted() may come before
  // this returns; the result is whether the run is still under way.
  bool start(const AnalysisRequest& request);
  bool start(const RunNames& names);

  // Ends the spreadsheet program (notStarted() follows) or the engines
  // (finished() follows with a failed outcome), and removes the run's files
  // as an interruption does: the user's files stay as they were.  The
  // control file stays (the folder keeps the names the user chose), and
  // the log ends with where the run stopped (stoppedText()).
  void cancel();
  // Where a run under way stands if it is stopped now: "Stopped at sample
  // 33 of 96", "Stopped while the workbooks were converted".
  QString stoppedText() const;

 signals:
  void stateChanged(veltrasom::RunController::State state);
  // One sample finished by the engine: its number and its console line.
  void sampleDone(int sample, const QString& line);
  void finished(const veltrasom::RunOutcome& outcome);
  void notStarted(const QString& reason);
  // Said once the workbooks are converted: which sheet of a workbook of
  // several was read.
  void noted(const QString& note);

 private:
  void setState(State s);
  void refuse(const QString& reason);
  void converted(const ConversionResult& result);
  void engineEnded(const EngineEnd& end);
  void conclude();
  // The one ending of every run that started, whole or in pieces: the
  // log's warnings, an unfinished run's files removed, the lock released.
  void endRun();
  // The run ended at once, as Stop ends it, without waiting for anything
  // (the controller goes).
  void abandon();
  // Removes what the run wrote in the working directory (a cancelled run)
  // but the control file and the log, and ends the log with where the run
  // stopped.
  void removeRunFiles();
  // Adds the input checks' warnings to the end of a completed run's log,
  // where the engine's own warnings are read from.
  void logInputWarnings();
  // Ends the log of a stopped run with where it stopped, on a line of its
  // own.
  void noteStopInLog();
  // The pieced analysis (run_controller_pieces.cpp).
  void startPieces(const QList<PieceJob>& pieces);
  void piecesEnded(const PiecesOutcome& pieces);

  QString engine_;
  Office office_;
  AnalysisRequest request_;
  RunNames names_;
  RunOutcome outcome_;
  State state_ = State::Ready;
  EngineProcess* process_ = nullptr;
  QObject* conversion_ = nullptr;  // holds the spreadsheet program while it converts
  Admission admission_;            // the run lock, from the start to the end of a run
  std::optional<QList<SamplePair>> pairs_;
  RemovedOnInterrupt runFiles_;  // what the run writes in the working directory, until its end
  // Where the rows of the converted files lie, for the engine's reports: a
  // stopped engine leaves the files, and the row it names is read again.
  ConvertedInputs inputs_;
  int samples_expected_ = 0;
  QStringList inputWarnings_;  // the input checks' warnings, for the log
  bool cancelled_ = false;
  int lastSample_ = 0;  // the last sample the engines reported finished
  int samples_ = 0;     // the samples of the run
  QString stopped_;     // where the run was stopped, empty while it was not
  PieceRunner* pieceRunner_ = nullptr;
  QList<PieceJob> pieceJobs_;
  int jobs_ = 0;
};

}  // namespace veltrasom

Q_DECLARE_METATYPE(veltrasom::RunOutcome)
