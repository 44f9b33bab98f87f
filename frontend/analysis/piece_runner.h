// The pieces of an analysis too large for one engine run: their run
// directories, and the engines that run them side by side.
#pragma once

#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "frontend/analysis/analysis_pieces.h"
#include "frontend/analysis/engine_process.h"
#include "frontend/basics/run_names.h"

namespace veltrasom {

// One piece: its run directory, its samples and its seed.
struct PieceJob {
  QString dir;
  PieceRange range;
  qint32 seed = 0;
  // The analysis asked for a seed from the clock (-1): the first piece's
  // seed is the clock's, the others derive from it.
  bool clockSeed = false;
  bool operator==(const PieceJob&) const = default;
};

// The folder of the pieces of an in-process analysis in its working directory.
QString piecesFolder(const RunNames& names);
// The run directory of piece `piece` (from 0) under `root`: root/piece-1 …
QString pieceDir(const QString& root, int piece);
// The log each piece's engine writes in its run directory.
inline constexpr char kPieceLog[] = "piece.log";
// What Slurm keeps of a piece's task run by the job script (its console,
// and why the task was cancelled or failed to start).
inline constexpr char kPieceSlurmOutput[] = "slurm.out";

// The folder in a piece's run directory that keeps a copy of its converted
// files, for pieces run elsewhere: the engine deletes its inputs at a
// normal end, and the job script restores them from here before every run.
inline constexpr char kKeptInputs[] = "inputs";

// Cuts the converted files of `names` (in its working directory) into
// pieces under `root`, each a complete engine run directory with its
// control file.  `elsewhere` (pieces run by a job script): even an
// analysis that one run holds becomes one piece, and each piece keeps a
// copy of its converted files in kKeptInputs; otherwise `jobs` stays empty
// for an analysis that one run holds and nothing is written.  A seed of -1
// is resolved once, from the clock.  Each file is read once however many
// pieces it makes.  False and a message when a file cannot be read or
// written.
bool cutIntoPieces(const RunNames& names, const QString& root, bool elsewhere,
                   QList<PieceJob>* jobs, QString* error);

// The line before each piece's log in the log of the whole analysis.
QString pieceHeading(const PieceJob& job, int piece, int pieces);

struct PiecesOutcome {
  bool completed = false;
  int failedPiece = -1;      // from 0
  QString reason;            // why the analysis failed, naming the piece and the workbook cell
  QStringList engineReport;  // what the failed piece's engine wrote besides its sample lines
  int exitCode = -1;
  int marker = -1;
};

// Runs the engine in every piece's directory, at most `jobs` at a time, in
// the pieces' order.  The first piece that fails ends the others.
class PieceRunner : public QObject {
  Q_OBJECT
 public:
  explicit PieceRunner(QObject* parent = nullptr);
  ~PieceRunner() override;

  // `names` are the user's, for messages.  `jobs` < 1: one per core.
  void start(const QString& engine, const QList<PieceJob>& pieces, const RunNames& names, int jobs);
  void cancel();
  const PiecesOutcome& outcome() const { return outcome_; }

 signals:
  // `done` samples of the whole analysis have finished; `line` is the
  // engine's console line with the sample's number in the whole analysis.
  void sampleDone(int done, const QString& line);
  void finished(const veltrasom::PiecesOutcome& outcome);

 private:
  void startNext();
  void pieceEnded(EngineProcess* process, int piece, const EngineEnd& end);
  void fail(int piece, const EngineEnd& end);
  void stopAll();

  QString engine_;
  QList<PieceJob> pieces_;
  RunNames names_;
  int jobs_ = 1;
  int next_ = 0;
  int done_ = 0;
  bool stopping_ = false;
  bool cancelled_ = false;
  QList<EngineProcess*> running_;
  QProcessEnvironment env_;
  PiecesOutcome outcome_;
};

}  // namespace veltrasom

Q_DECLARE_METATYPE(veltrasom::PiecesOutcome)
