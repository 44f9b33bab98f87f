#include "frontend/batch/batch_pieces.h"

#include <QDir>
#include <QFileDevice>
#include <QTextStream>

#include "frontend/analysis/piece_runner.h"
#include "frontend/analysis/results_merge.h"
#include "frontend/basics/console.h"
#include "frontend/basics/output_guard.h"
#include "frontend/results/results_workbook.h"
#include "frontend/workbooks/workbook_conversion.h"

namespace veltrasom {

namespace {

// A word for sh, in single quotes.
QString shellQuoted(const QString& s) {
  return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
         QLatin1Char('\'');
}

constexpr char kJobScript[] = "run-pieces.sh";

}  // namespace

void addPieceOptions(QCommandLineParser& parser) {
  parser.addOption(
      {QStringLiteral("jobs"),
       QStringLiteral("Engines run side by side when the analysis holds more than 300 samples and "
                      "runs in pieces (default: one per core)."),
       QStringLiteral("n")});
  parser.addOption(
      {QStringLiteral("prepare"),
       QStringLiteral("Only write the pieces of the analysis, their job script run-pieces.sh "
                      "(sbatch --array=1-K) and manifest into this folder."),
       QStringLiteral("folder")});
  parser.addOption(
      {QStringLiteral("merge"),
       QStringLiteral("Write the results workbook and the log from the pieces in this folder, "
                      "once every piece has run."),
       QStringLiteral("folder")});
}

int batchJobs(const QCommandLineParser& parser) {
  if (!parser.isSet(QStringLiteral("jobs"))) return 0;
  bool ok = false;
  const int n = parser.value(QStringLiteral("jobs")).toInt(&ok);
  return ok && n >= 1 ? n : -1;
}

QByteArray jobScript(const QString& root, int pieces, const QString& engine) {
  const QString dir = QDir(root).absolutePath();
  QString s;
  QTextStream t(&s);
  t << "#!/bin/sh\n"
    << "# Runs piece N of the analysis: the engine in " << dir << "/piece-N.\n"
    << "#   sbatch " << dir << "/" << kJobScript << "            (a Slurm job array of all "
    << pieces << " pieces)\n"
    << "#   " << dir << "/" << kJobScript
    << " N                (piece N here, or through GNU parallel)\n"
    << "# MONDRAKE names another engine program.  When every piece has run:\n"
    << "#   veltrasom --batch --merge " << dir << " --out RESULTS.xlsx --log RESULTS.LOG\n"
    << "#SBATCH --job-name=veltrasom\n"
    << "#SBATCH --array=1-" << pieces << "\n"
    << "#SBATCH --cpus-per-task=1\n"
    << "#SBATCH --output=" << dir << "/piece-%a/slurm.out\n"
    << "set -eu\n"
    << "piece=${1:-${SLURM_ARRAY_TASK_ID:?give the piece number 1-" << pieces << "}}\n"
    << "cd " << shellQuoted(dir) << "/piece-\"$piece\"\n"
    << "exec \"${MONDRAKE:-" << engine << "}\"\n";
  t.flush();
  return s.toUtf8();
}

int prepareBatch(const QCommandLineParser& parser, const RunNames& names, const QString& engine,
                 const Office& office) {
  const QString root = QDir::current().absoluteFilePath(parser.value(QStringLiteral("prepare")));
  out() << "Working directory: " << names.dir << Qt::endl;
  out() << "Converting the input workbooks ..." << Qt::endl;
  const ConversionResult converted = convertInputWorkbooks(names, office);
  if (!converted.ok()) {
    err() << "veltrasom: the analysis could not be prepared: " << converted.message << Qt::endl;
    return 1;
  }
  QList<PieceJob> jobs;
  PiecesManifest manifest;
  QString error;
  const bool cut = QDir().mkpath(root) && cutIntoPieces(names, root, true, &jobs, &error) &&
                   describePieces(jobs, &manifest, &error);
  deleteConvertedFiles(names);
  if (cut && writeManifest(root, manifest, &error)) {
    const QString script = QDir(root).filePath(QString::fromLatin1(kJobScript));
    if (saveFile(script, jobScript(root, static_cast<int>(jobs.size()), engine), &error) &&
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther)) {
      for (int p = 0; p < jobs.size(); ++p)
        out() << pieceHeading(jobs[p], p, static_cast<int>(jobs.size())) << Qt::endl;
      out() << "Pieces: " << QDir::toNativeSeparators(root) << Qt::endl;
      out() << "Run them with: sbatch " << QDir::toNativeSeparators(script) << Qt::endl;
      out() << "Then: veltrasom --batch --merge " << QDir::toNativeSeparators(root)
            << " --out RESULTS --log LOG" << Qt::endl;
      return 0;
    }
    if (error.isEmpty())
      error = QStringLiteral("Cannot make %1 executable").arg(QDir::toNativeSeparators(script));
  }
  if (error.isEmpty())
    error = QStringLiteral("Cannot make the folder %1").arg(QDir::toNativeSeparators(root));
  err() << "veltrasom: the analysis could not be prepared: " << error << Qt::endl;
  return 1;
}

int mergeBatch(const QCommandLineParser& parser, const RunNames& names, QList<SamplePair>* pairs,
               const QString& pairsName, QString* resultsCsv, int* indices) {
  const QString root = QDir::current().absoluteFilePath(parser.value(QStringLiteral("merge")));
  const QString logFile = QDir(names.dir).absoluteFilePath(names.log);
  *resultsCsv = QDir(root).filePath(QStringLiteral("VELTRASOM_OUT.csv"));
  PiecesManifest manifest;
  QString error;
  bool ok = readManifest(root, &manifest, &error) && checkPieces(manifest, &error);
  if (ok && pairs) {
    QStringList samples;
    headerNames(QString::fromUtf8("," + manifest.names.join(',')), &samples);
    ok = matchPairs(pairs, samples, pairsName, &error);
  }
  if (!ok || !mergePieces(manifest.jobs, *resultsCsv, logFile, names.out, names.log, &error)) {
    err() << "veltrasom: the pieces could not be merged: " << error << Qt::endl;
    return 1;
  }
  *indices = manifest.indices;
  return 0;
}

}  // namespace veltrasom
