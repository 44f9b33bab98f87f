// Pieces prepared here and run elsewhere: what is recorded of them when
// they are written (their manifest), the checks of what they left against
// it, and their results and logs put together as one run's.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include "frontend/analysis/piece_runner.h"
#include "frontend/basics/run_names.h"

namespace veltrasom {

// The names of the files in a piece's run directory that its engine reads,
// in the manifest's order: the control file, then the converted files.
QStringList pieceInputNames();

// What the merge needs to know of the prepared pieces: each piece's
// samples and seed, the SHA-256 (hex) of each of its input files, and the
// names of all samples of the analysis in their order.
struct PiecesManifest {
  QList<PieceJob> jobs;
  QList<QByteArrayList> digests;  // per piece, in the order of pieceInputNames()
  QByteArrayList names;
  // The metric specification's index rows (use flag 6), for the tidy table
  // of the merged results; -1 when not known (a manifest without the line).
  int indices = -1;
  // The workbooks the analysis was prepared from (absolute paths), so that
  // the merge writes over none of them.
  QStringList inputs;
  bool operator==(const PiecesManifest&) const = default;
};

// The manifest of pieces just written: digests and sample names read from
// their run directories.
bool describePieces(const QList<PieceJob>& jobs, PiecesManifest* manifest, QString* error);

// The manifest's text and its reading.  Reading checks its consistency:
// the pieces follow one another from sample 1 to the last sample, each
// seed derives from the first piece's, a name for every sample.  `path`
// names the file in messages; the pieces' folders are taken under `root`.
QByteArray manifestText(const PiecesManifest& manifest);
bool parseManifest(const QByteArray& text, const QString& path, const QString& root,
                   PiecesManifest* manifest, QString* error);

// pieces.csv under `root`.
bool writeManifest(const QString& root, const PiecesManifest& manifest, QString* error);
bool readManifest(const QString& root, PiecesManifest* manifest, QString* error);

// What is wrong with a piece's results file `results` for the samples
// `names` (in order), or an empty text: its last line must be complete,
// its heading rows in place, then one row per sample in order, each with
// as many fields as `fields` (-1: as many as the first sample row).
QString resultsProblem(const QByteArray& results, const QByteArrayList& names, int fields = -1);

// What is wrong with the seed a piece's log reports, or an empty text.
QString logSeedProblem(const QByteArray& log, qint32 seed);

// Checks that every piece ended normally, with its inputs as prepared (the
// control file, and any converted file the engine has not yet removed) and
// its results and log those of its samples and seed.  The message names
// the piece, its folder and what is wrong.
bool checkPieces(const PiecesManifest& manifest, QString* error);

// The results file of the whole analysis from the pieces' results texts (in
// the pieces' order): the heading block of the first piece once, its
// results and log rows naming `out` and `log` as one run would, then every
// piece's sample rows.  False and a message when a piece's file does not
// hold its samples.
bool mergeResultsText(const QList<QByteArray>& pieceResults, const QList<PieceJob>& jobs,
                      const QString& out, const QString& log, QByteArray* merged, QString* error);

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
