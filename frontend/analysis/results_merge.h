// The results and the log of a pieced analysis, put together as one run's.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "frontend/analysis/piece_runner.h"
#include "frontend/basics/run_names.h"

namespace veltrasom {

// The results file of the whole analysis from the pieces' results texts (in
// the pieces' order): the heading block of the first piece once, its
// results and log rows naming `out` and `log` as one run would, then every
// piece's sample rows.  False and a message when a piece's file does not
// hold its samples.
bool mergeResultsText(const QList<QByteArray>& pieceResults, const QList<PieceJob>& jobs,
                      const QString& out, const QString& log, QByteArray* merged, QString* error);

// Checks that every piece ended normally (run marker 0, results present).
bool piecesCompleted(const QList<PieceJob>& jobs, QString* error);

// Writes the whole analysis's results file `resultsCsv` and its log `logFile`
// from the pieces' run directories; `out` and `log` are the names the
// results' heading shows.
bool mergePieces(const QList<PieceJob>& jobs, const QString& resultsCsv, const QString& logFile,
                 const QString& out, const QString& log, QString* error);

// Writes the log of the analysis from the logs of pieces 1 … `upTo` (from
// 0), each after its heading line.
bool writeAnalysisLog(const QList<PieceJob>& jobs, int upTo, const QString& logFile,
                      QString* error);

}  // namespace veltrasom
