#include "frontend/analysis/results_merge.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "engine/core/run_files.h"
#include "frontend/analysis/engine_files.h"

namespace veltrasom {

namespace {

// The engine pads a control name to 200 characters and a file-name row to
// the 5000 of its record.
constexpr qsizetype kControlNameLength = 200;
constexpr qsizetype kRecordLength = 5000;
constexpr int kResultsRow = 6, kLogRow = 7;  // rows of the file-name block, from 1

QByteArray fileNameRow(const char* label, const QString& name) {
  QByteArray n = name.toUtf8();
  if (n.size() < kControlNameLength) n.append(kControlNameLength - n.size(), ' ');
  QByteArray row = QByteArray(label) + n;
  if (row.size() < kRecordLength) row.append(kRecordLength - row.size(), ' ');
  return row;
}

// Lines with their line ends.
QList<QByteArray> linesWithEnds(const QByteArray& text) {
  QList<QByteArray> lines;
  qsizetype from = 0;
  while (from < text.size()) {
    qsizetype nl = text.indexOf('\n', from);
    qsizetype end = nl < 0 ? text.size() : nl + 1;
    lines << text.mid(from, end - from);
    from = end;
  }
  return lines;
}

QByteArray lineEnd(const QByteArray& line) {
  return line.endsWith("\r\n") ? QByteArray("\r\n")
         : line.endsWith('\n') ? QByteArray("\n")
                               : QByteArray();
}

bool save(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile f(path);
  if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit()) return true;
  *error =
      QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
  return false;
}

QString inPiece(const PieceJob& job, const char* name) {
  return QDir(job.dir).filePath(QString::fromLatin1(name));
}

}  // namespace

bool mergeResultsText(const QList<QByteArray>& pieceResults, const QList<PieceJob>& jobs,
                      const QString& out, const QString& log, QByteArray* merged, QString* error) {
  merged->clear();
  for (qsizetype p = 0; p < jobs.size(); ++p) {
    const QList<QByteArray> lines = linesWithEnds(pieceResults.value(p));
    const qsizetype heading = lines.size() - jobs[p].range.count;
    if (heading < kLogRow) {
      *error = QStringLiteral(
                   "The results of samples %1 to %2 (%3) hold %4 lines, too few for %5 samples")
                   .arg(jobs[p].range.first)
                   .arg(jobs[p].range.last())
                   .arg(QDir::toNativeSeparators(inPiece(jobs[p], mondrake::kResultsFile)))
                   .arg(lines.size())
                   .arg(jobs[p].range.count);
      return false;
    }
    if (p == 0) {
      for (qsizetype i = 0; i < heading; ++i) {
        // Each piece kept its own log; the heading names the analysis's.
        if (i == kResultsRow - 1)
          *merged += fileNameRow("Results Output file : ,", out) + lineEnd(lines[i]);
        else if (i == kLogRow - 1)
          *merged += fileNameRow("Log Output file : ,", log) + lineEnd(lines[i]);
        else
          *merged += lines[i];
      }
    }
    for (qsizetype i = heading; i < lines.size(); ++i) *merged += lines[i];
  }
  return true;
}

bool piecesCompleted(const QList<PieceJob>& jobs, QString* error) {
  for (qsizetype p = 0; p < jobs.size(); ++p) {
    const int marker = readRunMarker(inPiece(jobs[p], mondrake::kMarkerFile));
    const QString what = QStringLiteral("Samples %1 to %2 (piece %3 of %4, %5)")
                             .arg(jobs[p].range.first)
                             .arg(jobs[p].range.last())
                             .arg(p + 1)
                             .arg(jobs.size())
                             .arg(QDir::toNativeSeparators(jobs[p].dir));
    if (marker < 0) {
      *error = what + QStringLiteral(" have not been run: there is no run marker");
      return false;
    }
    if (marker != 0) {
      *error = what + QStringLiteral(" did not end normally: see %1")
                          .arg(QDir::toNativeSeparators(inPiece(jobs[p], kPieceLog)));
      return false;
    }
    if (!QFile::exists(inPiece(jobs[p], mondrake::kResultsFile))) {
      *error = what + QStringLiteral(" left no results file");
      return false;
    }
  }
  return true;
}

bool writeAnalysisLog(const QList<PieceJob>& jobs, int upTo, const QString& logFile,
                      QString* error) {
  QByteArray text;
  for (int p = 0; p <= upTo && p < jobs.size(); ++p) {
    text += pieceHeading(jobs[p], p, static_cast<int>(jobs.size())).toUtf8() + '\n';
    QFile f(inPiece(jobs[p], kPieceLog));
    if (f.open(QIODevice::ReadOnly)) text += f.readAll();
    if (!text.endsWith('\n')) text += '\n';
  }
  return save(logFile, text, error);
}

bool mergePieces(const QList<PieceJob>& jobs, const QString& resultsCsv, const QString& logFile,
                 const QString& out, const QString& log, QString* error) {
  QList<QByteArray> results;
  for (const PieceJob& job : jobs) {
    QFile f(inPiece(job, mondrake::kResultsFile));
    if (!f.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("Cannot read %1: %2")
                   .arg(QDir::toNativeSeparators(f.fileName()), f.errorString());
      return false;
    }
    results << f.readAll();
  }
  QByteArray merged;
  return mergeResultsText(results, jobs, out, log, &merged, error) &&
         save(resultsCsv, merged, error) &&
         writeAnalysisLog(jobs, static_cast<int>(jobs.size()) - 1, logFile, error);
}

}  // namespace veltrasom
