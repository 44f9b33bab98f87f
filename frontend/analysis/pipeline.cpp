#include "frontend/analysis/pipeline.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "engine/core/run_files.h"
#include "frontend/analysis/engine_files.h"
#include "frontend/analysis/run_checks.h"
#include "frontend/basics/files.h"
#include "frontend/basics/output_guard.h"
#include "frontend/results/results_tidy.h"
#include "frontend/workbooks/input_checks.h"
#include "frontend/workbooks/metspec_checks.h"
#include "frontend/workbooks/workbook_conversion.h"

namespace veltrasom {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Which of the analysis's own outputs the request writes.
QList<Role> writtenRoles(const AnalysisRequest& r) {
  if (!r.prepareFolder.isEmpty()) return {};
  if (r.runsEngine || !r.mergeFolder.isEmpty()) return {Role::Out, Role::Log};
  if (r.writesWorkbook) return {Role::Out};
  return {};
}

// Every file and folder the request writes, claimed in one guard against
// what it reads and against each other.
QString claimOutputs(const AnalysisRequest& r) {
  const RunNames& names = r.names;
  const QDir working(names.dir);
  OutputGuard guard;
  for (Role in : kInputs) guard.addInput(working.absoluteFilePath(names.input(in)), roleNoun(in));
  for (const QString& in : r.preparedInputs)
    guard.addInput(in, QStringLiteral("input workbook of the prepared analysis"));
  if (!r.pairs.isEmpty()) guard.addInput(r.pairs, QStringLiteral("pairs workbook"));

  if (!r.mergeFolder.isEmpty()) {
    // What the pieces left is read; the merged results file is written
    // beside them.
    const QString merged =
        QDir(r.mergeFolder).filePath(QString::fromLatin1(mondrake::kResultsFile));
    QDirIterator it(r.mergeFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
      if (const QString f = it.next(); f != merged)
        guard.addInput(f, QStringLiteral("file of the pieces"));
    if (QString refused = guard.claimRunFile(merged, r.mergeFolder); !refused.isEmpty())
      return refused;
  } else {
    for (const QString& f : names.runFiles())
      if (QString refused = guard.claimRunFile(f, names.dir); !refused.isEmpty()) return refused;
  }

  if (!r.prepareFolder.isEmpty())
    return guard.claimFolder(r.prepareFolder, QStringLiteral("folder of the pieces"));
  for (Role written : writtenRoles(r))
    if (QString refused =
            guard.claimFile(working.absoluteFilePath(names.name(written)), roleNoun(written));
        !refused.isEmpty())
      return refused;
  if (!r.tidy.isEmpty()) {
    if (QString refused = guard.claimFile(r.tidy, QStringLiteral("tidy results table"));
        !refused.isEmpty())
      return refused;
    if (!r.pairs.isEmpty())
      return guard.claimFile(changeTablePath(r.tidy), QStringLiteral("class change table"));
  }
  return {};
}

// The folder that `path` is to be written into, and the nearest one of its
// parents that exists (a new folder is made there).
QString nearestFolder(const QString& path) {
  QFileInfo folder(QFileInfo(path).absolutePath());
  while (!folder.exists() && !folder.isRoot()) folder.setFile(folder.absolutePath());
  return folder.absoluteFilePath();
}

// The first line of `path` that says something, without the blanks, a
// byte-order mark or the line end around it; empty for an empty file.
QString firstLine(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  while (!f.atEnd()) {
    QString line = QString::fromUtf8(f.readLine(4096));
    if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
    line = line.trimmed();
    if (!line.isEmpty()) return line;
  }
  return {};
}

// Whether the file at `path` is one that veltrasom or the engine wrote,
// by what it holds: an earlier output may be replaced, a file of the
// user's that merely carries the name may not.  No file, or an empty one,
// holds nothing to lose.
QString notOurs(const QString& path, const QString& noun, const QString& kind) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() == 0) return {};
  const QString first = firstLine(path);
  static const QRegularExpression kPieceHeading(
      QStringLiteral("^Piece \\d+ of \\d+: samples \\d+ to \\d+"));
  bool ours = false;
  QString expected;
  if (kind == QLatin1String("log")) {
    // The engine's banner; a merged log opens with the clock's seed or
    // its first piece.
    ours = first == QLatin1String("Program VELTRASOM :") ||
           first.startsWith(QLatin1String("Integer random number seed =")) ||
           kPieceHeading.match(first).hasMatch();
    expected = QStringLiteral("it does not begin as the engine's log does");
  } else {
    const QString header =
        (kind == QLatin1String("tidy") ? tidyHeader() : changeHeader()).join(QLatin1Char(','));
    ours = first == header;
    expected = QStringLiteral("its first line is not the table's header");
  }
  if (ours) return {};
  return QStringLiteral(
             "The %1 %2 is a file that veltrasom did not write (%3): the analysis would replace "
             "it. Choose another name, or move that file away")
      .arg(noun, native(path), expected);
}

// Every output that would replace a file holds one that the programs
// wrote themselves.
QString checkReplaced(const AnalysisRequest& r) {
  const QDir working(r.names.dir);
  if (writtenRoles(r).contains(Role::Log))
    if (QString p = notOurs(working.absoluteFilePath(r.names.log), roleNoun(Role::Log),
                            QStringLiteral("log"));
        !p.isEmpty())
      return p;
  if (!r.tidy.isEmpty()) {
    if (QString p = notOurs(r.tidy, QStringLiteral("tidy results table"), QStringLiteral("tidy"));
        !p.isEmpty())
      return p;
    if (!r.pairs.isEmpty())
      return notOurs(changeTablePath(r.tidy), QStringLiteral("class change table"),
                     QStringLiteral("change"));
  }
  return {};
}

// Each output's folder takes a new file: an output that cannot be written
// is told now, not after the analysis has run.
QString checkWritable(const AnalysisRequest& r) {
  const QDir working(r.names.dir);
  QList<std::pair<QString, QString>> outputs;  // path, noun
  if (!r.prepareFolder.isEmpty()) {
    // Its own name with a separator: the folder is what is made.
    outputs.append({r.prepareFolder + QLatin1Char('/'), QStringLiteral("folder of the pieces")});
  }
  for (Role written : writtenRoles(r))
    outputs.append({working.absoluteFilePath(r.names.name(written)), roleNoun(written)});
  if (!r.tidy.isEmpty()) {
    outputs.append({r.tidy, QStringLiteral("tidy results table")});
    if (!r.pairs.isEmpty())
      outputs.append({changeTablePath(r.tidy), QStringLiteral("class change table")});
  }
  for (const auto& [path, noun] : outputs) {
    const QString folder = nearestFolder(path);
    if (const int error = folderWriteError(folder))
      return QStringLiteral("The folder %1 takes no new file, so the %2 %3 cannot be written: %4")
          .arg(native(folder), noun, native(QDir::cleanPath(path)), systemErrorText(error));
  }
  return {};
}

}  // namespace

Admission::Admission() = default;
Admission::~Admission() { release(); }

void Admission::release() {
  lock_.reset();
  lockFile_.clear();
}

bool isResultsWorkbookName(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("xlsx") || suffix == QLatin1String("ods") ||
         suffix == QLatin1String("xls");
}

// A name the system gave as bytes that are not UTF-8 arrives with U+FFFD
// in their place: it names no file there is, and would read as missing.
QString undecodedName(const AnalysisRequest& r) {
  QList<std::pair<QString, QString>> named;  // path, noun
  for (const FileRole& role : kFileRoles)
    named.append({r.names.name(role.role), roleNoun(role.role)});
  named.append({r.names.dir, QStringLiteral("working directory")});
  named.append({r.tidy, QStringLiteral("tidy results table")});
  named.append({r.pairs, QStringLiteral("pairs workbook")});
  named.append({r.prepareFolder, QStringLiteral("folder of the pieces")});
  named.append({r.mergeFolder, QStringLiteral("folder of the pieces")});
  for (const auto& [path, noun] : named)
    if (path.contains(QChar::ReplacementCharacter))
      return QStringLiteral(
                 "The name of the %1 %2 is not valid UTF-8 (\uFFFD marks a byte that is not): "
                 "rename the file or folder")
          .arg(noun, native(path));
  return {};
}

QString admissionProblem(const AnalysisRequest& r) {
  const RunNames& names = r.names;
  if (const QString problem = undecodedName(r); !problem.isEmpty()) return problem;
  if (const QString refused = claimOutputs(r); !refused.isEmpty()) return refused;
  if (const QString problem = checkWorkingDirectory(names.dir); !problem.isEmpty()) return problem;
  // The engine opens its log under this name without looking at it.
  if (names.log.trimmed().isEmpty()) return QStringLiteral("No log file is named");
  if (r.runsEngine) {
    if (r.engine.isEmpty())
      return QStringLiteral(
          "The engine program mondrake was found neither beside veltrasom nor on the search path");
    if (!QFileInfo(r.engine).isExecutable())
      return QStringLiteral("The engine program %1 was not found").arg(r.engine);
  }
  // The names of an analysis that converts its inputs; a merge's were
  // checked when it was prepared, and the window's File menu works on the
  // outputs of a run that has ended.
  if (r.runsEngine || !r.prepareFolder.isEmpty())
    if (const QString problem = checkRunNames(names); !problem.isEmpty()) return problem;
  if (writtenRoles(r).contains(Role::Out)) {
    const QString workbook = QDir(names.dir).absoluteFilePath(names.out);
    if (!isResultsWorkbookName(workbook))
      return QStringLiteral(
                 "The results workbook %1 must end in .xlsx, .ods or .xls: add the extension of "
                 "the format you want")
          .arg(native(workbook));
  }
  if (const QString problem = checkReplaced(r); !problem.isEmpty()) return problem;
  return checkWritable(r);
}

std::optional<Failure> admit(const AnalysisRequest& request, Admission* admission) {
  if (const QString problem = admissionProblem(request); !problem.isEmpty())
    return Failure{Stage::Admit, problem, {}, {}};
  // One analysis at a time in a working directory: the run files are
  // shared.  A lock left by a process that has gone is taken over.
  QString error;
  if (!lockWorkingDirectory(request.names.dir, &admission->lock_, &error))
    return Failure{Stage::Admit, error, {}, {}};
  admission->lockFile_.add(request.names.lockFile());
  return std::nullopt;
}

std::optional<Failure> checkPreparedInputs(const RunNames& names, QList<SamplePair>* pairs,
                                           const QString& pairsName, PreparedInputs* prepared) {
  const auto refuse = [&](const QString& why) {
    deleteConvertedFiles(names);
    return Failure{Stage::Prepare, why, {}, {}};
  };
  // What the front end can see in the converted files is said now, with
  // the cell, rather than by the engine's stop without one; a workbook cut
  // at its sheet's edge before anything is matched against its samples.
  prepared->inputs = readConvertedInputs(names);
  const InputCheck checked = checkConvertedInputs(names, prepared->inputs);
  if (!checked.problem.isEmpty()) return refuse(checked.problem);
  if (pairs) {
    QStringList samples;
    QString error;
    if (!readSampleNames(names, &samples, &error) || !matchPairs(pairs, samples, pairsName, &error))
      return refuse(error);
  }
  prepared->samples = checked.samples;
  prepared->warnings = checked.warnings;
  // The converted files are gone after the run; the tidy table needs this.
  prepared->indices = indexCount(prepared->inputs.of(Role::Metspec));
  return std::nullopt;
}

std::optional<Failure> readPairsWorkbook(const QString& path, const Office& office,
                                         QList<SamplePair>* pairs, QStringList* notes) {
  StagingFolder work;
  if (!work.isValid()) return Failure{Stage::Prepare, work.problem(), {}, {}};
  const QString csv = QDir(work.path()).filePath(QStringLiteral("pairs.csv"));
  const ConversionResult converted = convertWorkbookToCsv(path, csv, office);
  if (!converted.ok()) return Failure{Stage::Prepare, converted.message, {}, {path}};
  if (notes) *notes << converted.notes;
  QString error;
  if (!readPairs(csv, QFileInfo(path).fileName(), pairs, &error))
    return Failure{Stage::Prepare, error, {}, {path}};
  return std::nullopt;
}

}  // namespace veltrasom
