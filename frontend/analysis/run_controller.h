// One analysis from the run button to the results: convert the five
// workbooks, write the control file, run the engine in the working
// directory, read and delete its run marker, delete the converted files,
// and on success write the results workbook.  The window and the batch
// mode both drive a run through this class.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "frontend/analysis/engine_files.h"
#include "frontend/analysis/engine_process.h"
#include "frontend/analysis/piece_runner.h"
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
  int marker = -1;       // the run marker's number, -1 when there was none
  QStringList warnings;  // the log's warnings: the run completed, but look at these
  QStringList notes;     // which sheet of a workbook of several was read
  int indices = -1;      // the metric specification's index rows; -1 when not read
};

class RunController : public QObject {
  Q_OBJECT
 public:
  enum class State { Ready, Converting, Running, Finished };

  explicit RunController(QObject* parent = nullptr);
  ~RunController() override;

  void setEngineProgram(const QString& path) { engine_ = path; }
  QString engineProgram() const { return engine_; }
  void setOffice(const Office& office) { office_ = office; }
  // A check of the converted input files, made before the engine starts:
  // a non-empty answer refuses the run with that reason (notStarted()),
  // and no converted file is left.
  void setConvertedCheck(std::function<QString(const RunNames&)> check) {
    check_ = std::move(check);
  }
  const Office& office() const { return office_; }
  // Engines run side by side when the analysis is cut into pieces (more
  // samples than one engine run holds); below 1, one per core.
  void setJobs(int jobs) { jobs_ = jobs; }

  State state() const { return state_; }
  const RunNames& names() const { return names_; }
  const RunOutcome& outcome() const { return outcome_; }

  // Converts (without waiting for the spreadsheet program), writes the
  // control file and starts the engine; finished() reports the engine's
  // end.  When the run cannot start, notStarted() tells why (the reason is
  // also in outcome()), the state returns to Ready, finished() is not
  // emitted and no converted file is left.  notStarted() may come before
  // this returns; the result is whether the run is still under way.
  bool start(const RunNames& names);

  // Ends the spreadsheet program (notStarted() follows) or the engines
  // (finished() follows with a failed outcome), and removes the run's files
  // as an interruption does: the user's files stay as they were.
  void cancel();

  // After a completed run: writes the results workbook from the results
  // file (which stays in the working directory).
  // With `pairs` (matched to the samples) the workbook gets the Change
  // sheet.
  ConversionResult writeResults(const QList<SamplePair>* pairs = nullptr) const;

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
  // Removes what the run wrote in the working directory (a cancelled run).
  void removeRunFiles();
  // Adds the input checks' warnings to the end of a completed run's log,
  // where the engine's own warnings are read from.
  void logInputWarnings();
  // The pieced analysis (run_controller_pieces.cpp).
  void startPieces(const QList<PieceJob>& pieces);
  void piecesEnded(const PiecesOutcome& pieces);

  QString engine_;
  Office office_;
  std::function<QString(const RunNames&)> check_;
  RunNames names_;
  RunOutcome outcome_;
  State state_ = State::Ready;
  EngineProcess* process_ = nullptr;
  QObject* conversion_ = nullptr;    // holds the spreadsheet program while it converts
  std::unique_ptr<QLockFile> lock_;  // held from the start to the end of a run
  RemovedOnInterrupt lockFile_;      // the lock's file, while it is held
  RemovedOnInterrupt runFiles_;      // what the run writes in the working directory, until its end
  // Where the rows of the converted files lie, for the engine's reports: a
  // stopped engine leaves the files, and the row it names is read again.
  ConvertedInputs inputs_;
  int samples_expected_ = 0;
  QStringList inputWarnings_;  // the input checks' warnings, for the log
  bool cancelled_ = false;
  PieceRunner* pieceRunner_ = nullptr;
  QList<PieceJob> pieceJobs_;
  int jobs_ = 0;
};

}  // namespace veltrasom

Q_DECLARE_METATYPE(veltrasom::RunOutcome)
