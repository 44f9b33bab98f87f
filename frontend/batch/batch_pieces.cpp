/*
 * Gives the batch mode its options for analyses in pieces and carries out both halves of running
 * those pieces elsewhere. prepareBatch converts and checks the inputs as a run here would, cuts
 * the analysis into pieces under the chosen folder, writes their manifest and the shell job script
 * that jobScript builds, and then removes the converted files from the working directory.
 * mergeBatch checks the pieces against the manifest read from that folder and, when asked, reads
 * the sample pairs and matches them against the manifest's names. It then merges the pieces'
 * results and logs into one results file and one log. Both functions report through print:: and
 * return the exit status, 0 or 1.
 */
#include "frontend/batch/batch_pieces.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QTextStream>
#include <optional>

#include "frontend/analysis/engine_files.h"
#include "frontend/analysis/piece_runner.h"
#include "frontend/analysis/results_merge.h"
#include "frontend/analysis/run_checks.h"
#include "frontend/basics/files.h"
#include "frontend/basics/output_guard.h"
#include "frontend/batch/batch_printer.h"
#include "frontend/results/results_workbook.h"
#include "frontend/workbooks/converted_inputs.h"
#include "frontend/workbooks/input_checks.h"
#include "frontend/workbooks/workbook_conversion.h"

namespace veltrasom {

namespace {

// The job script's file name: it is written under the prepare folder, named inside the script's
// own text and in the instructions printed after a successful prepare.
constexpr char kJobScript[] = "run-pieces.sh";

}  // namespace

// Each option is given a value name (n or folder), so the parser expects a value after it;
// batchJobs and the prepare and merge paths read those values.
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

// Absent gives 0; a value that does not parse as an int, or is below 1, gives -1. For example "4"
// gives 4, while "0" and "two" both give -1, so callers must tell 0 apart from -1.
int batchJobs(const QCommandLineParser& parser) {
  if (!parser.isSet(QStringLiteral("jobs"))) return 0;
  bool ok = false;
  const int n = parser.value(QStringLiteral("jobs")).toInt(&ok);
  return ok && n >= 1 ? n : -1;
}

// The script finds its pieces at run time from its own location, so the absolute root placed in
// its text only serves the usage lines. `converted` gathers the bare converted names for rm, and
// `restore` gathers the same names under kKeptInputs for cp.
QByteArray jobScript(const QString& root, int pieces, const QString& engine) {
  // shellWord with true quotes the path for the shell, as the test's expected script shows:
  // /data/my pieces becomes '/data/my pieces'.
  const QString dir = shellWord(QDir::toNativeSeparators(QDir(root).absolutePath()), true);
  const QString script = QString::fromLatin1(kJobScript);
  const QString count = QString::number(pieces);
  QString restore, converted;
  // Each word gets a leading space so that the lists can follow "rm -f --" and "cp --" directly.
  // With the five inputs this gives "rm -f -- VELTRASOM_METSPEC.csv …" and "cp --
  // inputs/VELTRASOM_METSPEC.csv … .".
  for (Role input : kInputs) {
    converted += QLatin1Char(' ') + QString::fromLatin1(convertedName(input));
    restore += QLatin1Char(' ') + QString::fromLatin1(kKeptInputs) + QLatin1Char('/') +
               QString::fromLatin1(convertedName(input));
  }
  QString s;
  QTextStream t(&s);
  // The piece number comes from $1, otherwise from SLURM_ARRAY_TASK_ID, and ${…:?} stops the
  // script if neither is set. The folder is the script's own directory, and $PWD is tried when no
  // pieces.csv stands there. The converted inputs are removed before the kept copies are brought
  // back, so every run starts from the same files. The default engine "mondrake" is used when
  // `engine` is empty, and a non-empty $MONDRAKE overrides both.
  t << "#!/bin/sh\n"
    << "# Runs piece N of the analysis: the engine in the folder piece-N beside\n"
    << "# this script.\n"
    << "#   cd " << dir << " && sbatch " << script << "   (a Slurm job array of all " << count
    << " pieces)\n"
    << "#   " << dir << "/" << script << " N   (piece N here, or through GNU parallel)\n"
    << "# The folder may be moved: the script runs the pieces beside itself, and\n"
    << "# under sbatch (which runs a copy of it) those of the folder it was\n"
    << "# submitted from.  Each run starts from the piece's kept inputs, so the\n"
    << "# array may be submitted again.  MONDRAKE names another engine program.\n"
    << "# When every piece has run:\n"
    << "#   veltrasom --batch --merge " << dir << " --out RESULTS.xlsx --log RESULTS.LOG\n"
    << "#SBATCH --job-name=veltrasom\n"
    << "#SBATCH --array=1-" << count << "\n"
    << "#SBATCH --cpus-per-task=1\n"
    << "#SBATCH --output=\"piece-%a/" << kPieceSlurmOutput << "\"\n"
    << "set -eu\n"
    << "piece=${1:-${SLURM_ARRAY_TASK_ID:?give the piece number 1-" << count << "}}\n"
    << "folder=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd)\n"
    << "[ -f \"$folder/pieces.csv\" ] || folder=$PWD\n"
    << "if [ ! -f \"$folder/pieces.csv\" ]; then\n"
    << "  echo \"" << script << ": no pieces beside the script nor in $folder: submit it from "
    << "its folder (cd FOLDER && sbatch " << script << ")\" >&2\n"
    << "  exit 1\n"
    << "fi\n"
    << "cd -- \"$folder/piece-$piece\"\n"
    << "# The engine removes its inputs at a normal end.  Whatever stands under\n"
    << "# their names goes first: a link there is never written through.\n"
    << "rm -f --" << converted << "\n"
    << "cp --" << restore << " .\n"
    << "# One engine thread per task: the array spreads the pieces over the cores.\n"
    << "MONDRAKE_THREADS=1\n"
    << "export MONDRAKE_THREADS\n"
    << "engine=" << shellWord(engine.isEmpty() ? QStringLiteral("mondrake") : engine, true) << "\n"
    << "[ -z \"${MONDRAKE:-}\" ] || engine=$MONDRAKE\n"
    << "exec \"$engine\"\n";
  // QTextStream buffers its output; without this flush `s` could still lack the script's last
  // lines when it is encoded.
  t.flush();
  return s.toUtf8();
}

// The inputs are checked in full before any piece exists. A failed conversion, pairs read or cell
// check returns 1 before the folder is made.
int prepareBatch(const AnalysisRequest& request, const Office& office) {
  const RunNames& names = request.names;
  const QString& root = request.prepareFolder;
  // Every failure path goes through this lambda, which prints one problem line with the same
  // prefix and gives the exit status 1.
  const auto refuse = [](const QString& why) {
    print::problem(QStringLiteral("the analysis could not be prepared: ") + why);
    return 1;
  };
  // The inputs are prepared as for a run here, so that a fault is told in
  // the user's terms before any piece is written.
  print::outcome(QStringLiteral("Working directory"), names.dir);
  print::progress(QStringLiteral("Converting the input workbooks ..."));
  const ConversionResult converted = convertInputWorkbooks(names, office);
  if (!converted.ok()) return refuse(converted.message);
  for (const QString& note : converted.notes) print::progress(note);
  // `pairs` stays empty when no pairs workbook was named. checkPreparedInputs then gets a null
  // pointer and has no pairs to check against the samples.
  std::optional<QList<SamplePair>> pairs;
  if (!request.pairs.isEmpty()) {
    pairs.emplace();
    QStringList notes;
    if (const std::optional<Failure> failed =
            readPairsWorkbook(request.pairs, office, &*pairs, &notes)) {
      deleteConvertedFiles(names);
      return refuse(failed->message);
    }
    for (const QString& note : notes) print::progress(note);
  }
  PreparedInputs prepared;
  if (const std::optional<Failure> failed = checkPreparedInputs(
          names, pairs ? &*pairs : nullptr, QFileInfo(request.pairs).fileName(), &prepared))
    return refuse(failed->message);
  // Cells read, but perhaps not as meant: the pieces run with them, and as
  // the merge does not see them they are said now.
  print::warnings(prepared.warnings, false);

  // The steps short-circuit in order: make the folder, cut the analysis into jobs, then describe
  // them in the manifest. Whichever step fails stops the chain and may leave its message in
  // `error`.
  QList<PieceJob> jobs;
  PiecesManifest manifest;
  QString error;
  const bool cut = QDir().mkpath(root) && cutIntoPieces(names, root, true, &jobs, &error) &&
                   describePieces(jobs, &manifest, &error);
  // The converted files are removed whether or not the cut succeeded; the pieces run from what
  // cutIntoPieces wrote under the root.
  deleteConvertedFiles(names);
  // The manifest records the user's input workbooks as absolute paths, plus the pairs workbook as
  // it was given. This lets a later merge refuse an output name that would write over one of them.
  for (Role in : kInputs) manifest.inputs << QDir(names.dir).absoluteFilePath(names.input(in));
  if (!request.pairs.isEmpty()) manifest.inputs << request.pairs;
  if (cut && writeManifest(root, manifest, &error)) {
    const QString script = QDir(root).filePath(QString::fromLatin1(kJobScript));
    // The permissions give the owner read, write and execute, and give group and others read and
    // execute (mode 0755), so the script can be run directly as well as through sbatch.
    if (saveFile(script, jobScript(root, static_cast<int>(jobs.size()), request.engine), &error) &&
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther)) {
      for (int p = 0; p < jobs.size(); ++p)
        print::progress(pieceHeading(jobs[p], p, static_cast<int>(jobs.size())));
      // The folder is quoted the same way as in the script, so the printed commands can be pasted
      // into a shell even when the path holds spaces or quotes.
      const QString shown = shellWord(QDir::toNativeSeparators(root), true);
      print::outcome(QStringLiteral("Pieces"), QDir::toNativeSeparators(root));
      print::progress(QStringLiteral("Run them with: cd %1 && sbatch %2")
                          .arg(shown, QString::fromLatin1(kJobScript)));
      print::progress(
          QStringLiteral("Then: veltrasom --batch --merge %1 --out RESULTS --log LOG").arg(shown));
      return 0;
    }
    // This point is reached when saveFile or setPermissions failed. setPermissions sets no
    // message, so an empty `error` is taken to mean the permissions step failed.
    if (error.isEmpty())
      error = QStringLiteral("Cannot make %1 executable").arg(QDir::toNativeSeparators(script));
  }
  // This point is reached when the cut chain or writeManifest failed. mkpath sets no message, so
  // an empty `error` blames the folder.
  if (error.isEmpty())
    error = QStringLiteral("Cannot make the folder %1").arg(QDir::toNativeSeparators(root));
  return refuse(error);
}

// `*resultsCsv` is set before any check, so the caller gets the file name under the merge folder
// even when the merge is refused. The log path is the log name made absolute against the working
// directory.
int mergeBatch(const AnalysisRequest& request, const PiecesManifest& manifest, const Office& office,
               QList<SamplePair>* pairs, QString* resultsCsv) {
  const RunNames& names = request.names;
  const QString& root = request.mergeFolder;
  const QString logFile = QDir(names.dir).absoluteFilePath(names.log);
  *resultsCsv = QDir(root).filePath(QStringLiteral("VELTRASOM_OUT.csv"));
  QString error;
  // The pieces are checked first; the pairs workbook is read only when every piece passed, so a
  // bad piece is reported before any problem in the pairs.
  bool ok = checkPieces(manifest, &error);
  if (ok && !request.pairs.isEmpty()) {
    QStringList notes;
    if (const std::optional<Failure> failed =
            readPairsWorkbook(request.pairs, office, pairs, &notes)) {
      ok = false;
      error = failed->message;
    } else {
      for (const QString& note : notes) print::progress(note);
      // The names as the engine took them, each as it holds a name.
      QStringList samples;
      // Each name is cut to mondrake::kNameLength bytes, the length the engine keeps. A longer
      // name in the pairs then matches the truncated name the results carry, and QByteArray::left
      // returns a shorter name whole.
      for (const QByteArray& name : manifest.names)
        samples << QString::fromUtf8(name.left(mondrake::kNameLength));
      ok = matchPairs(pairs, samples, QFileInfo(request.pairs).fileName(), &error);
    }
  }
  // mergePieces runs only when every check passed. Its own failure is reported with the same
  // prefix and exit status as a failed check.
  if (!ok || !mergePieces(manifest.jobs, *resultsCsv, logFile, names.out, names.log, &error)) {
    print::problem(QStringLiteral("the pieces could not be merged: ") + error);
    return 1;
  }
  return 0;
}

}  // namespace veltrasom
