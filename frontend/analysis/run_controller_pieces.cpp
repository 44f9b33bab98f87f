// The run controller's side of an analysis cut into pieces: the engines run
// in the pieces' directories, and their results and logs become the
// analysis's, in the working directory, as one run would leave them.
#include <QDir>
#include <QFile>

#include "frontend/analysis/engine_files.h"
#include "frontend/analysis/results_merge.h"
#include "frontend/analysis/run_controller.h"
#include "frontend/basics/output_guard.h"

namespace veltrasom {

void RunController::startPieces(const QList<PieceJob>& pieces) {
  pieceJobs_ = pieces;
  delete pieceRunner_;
  pieceRunner_ = new PieceRunner(this);
  connect(pieceRunner_, &PieceRunner::sampleDone, this, &RunController::sampleDone);
  connect(pieceRunner_, &PieceRunner::finished, this, &RunController::piecesEnded);
  // The window counts the samples from the converted observed values while
  // the state turns to Running; the pieces hold their own copies.
  setState(State::Running);
  deleteConvertedFiles(names_);
  QFile::remove(names_.resultsFile());
  pieceRunner_->start(engine_, pieceJobs_, names_, jobs_);
}

void RunController::piecesEnded(const PiecesOutcome& pieces) {
  if (state_ != State::Running) return;
  const QString root = piecesFolder(names_);
  outcome_.exitCode = pieces.exitCode;
  outcome_.marker = pieces.marker;
  outcome_.engineReport = pieces.engineReport;
  outcome_.reason = cancelled_ ? stopped_ : pieces.reason;
  QString error;
  if (pieces.completed) {
    if (mergePieces(pieceJobs_, names_.resultsFile(), outcome_.logFile, names_.out, names_.log,
                    &error)) {
      outcome_.exitCode = 0;
      outcome_.marker = 0;
    } else {
      outcome_.reason = error;
    }
  } else {
    const int upTo =
        pieces.failedPiece >= 0 ? pieces.failedPiece : static_cast<int>(pieceJobs_.size()) - 1;
    writeAnalysisLog(pieceJobs_, upTo, outcome_.logFile, &error);
  }
  QString kept;  // a folder that is not veltrasom's is left as it is
  removeOwnedFolder(root, &kept);
  outcome_.completed = pieces.completed && outcome_.reason.isEmpty();
  endRun();
}

}  // namespace veltrasom
