/*
 * Before a batch command writes anything, finds the first reason it may not run. Every input of
 * the analysis, and the --compare workbook when given, is registered with an OutputGuard, and each
 * path the command would write is then claimed in turn. With --merge, every file under the merge
 * folder except the merged results file is an input, and only that file is claimed as a run file.
 * Otherwise the engine's control, marker, results, lock and converted files are claimed. --prepare
 * then claims only its folder; without it the results workbook, the log and the optional tidy and
 * change tables are claimed.
 */
#include "frontend/batch/batch_guard.h"

#include <QDir>
#include <QDirIterator>

#include "engine/core/run_files.h"
#include "frontend/analysis/engine_files.h"
#include "frontend/basics/output_guard.h"
#include "frontend/results/results_change.h"

namespace veltrasom {

QString checkBatchOutputs(const QCommandLineParser& parser, const RunNames& names,
                          const QString& currentDir) {
  const QDir current(currentDir);
  const QDir working(names.dir);
  // Option paths are made absolute against `currentDir`, not the working directory; an unset
  // option gives an empty string, which each caller tests to skip that claim.
  const auto option = [&](const char* name) {
    const QString o = QString::fromLatin1(name);
    return parser.isSet(o) ? current.absoluteFilePath(parser.value(o)) : QString();
  };
  OutputGuard guard;
  // Inputs are registered before any claim, so that a claimed path can be refused for being one of
  // them.
  for (Role in : kInputs) guard.addInput(working.absoluteFilePath(names.input(in)), roleNoun(in));
  const QString pairs = option("compare");
  if (!pairs.isEmpty()) guard.addInput(pairs, QStringLiteral("pairs workbook"));

  const QString merge = option("merge");
  if (!merge.isEmpty()) {
    // What the pieces left is read; the merged results file is written
    // beside them.
    const QString merged = QDir(merge).filePath(QString::fromLatin1(mondrake::kResultsFile));
    QDirIterator it(merge, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
      if (const QString f = it.next(); f != merged)
        guard.addInput(f, QStringLiteral("file of the pieces"));
    // The first refusal is returned at once, so only one reason is ever reported even when several
    // paths clash.
    if (QString refused = guard.claimRunFile(merged, merge); !refused.isEmpty()) return refused;
  } else {
    // The engine's files in the working directory.
    QStringList runFiles{names.controlFile(), names.markerFile(), names.resultsFile(),
                         working.filePath(QString::fromLatin1(kRunLockFile))};
    for (Role in : kInputs) runFiles << names.convertedFile(in);
    for (const QString& f : runFiles)
      if (QString refused = guard.claimRunFile(f, names.dir); !refused.isEmpty()) return refused;
  }

  const QString prepare = option("prepare");
  if (!prepare.isEmpty()) return guard.claimFolder(prepare, QStringLiteral("folder of the pieces"));
  for (Role written : {Role::Out, Role::Log})
    if (QString refused =
            guard.claimFile(working.absoluteFilePath(names.name(written)), roleNoun(written));
        !refused.isEmpty())
      return refused;
  const QString tidy = option("tidy");
  if (!tidy.isEmpty()) {
    if (QString refused = guard.claimFile(tidy, QStringLiteral("tidy results table"));
        !refused.isEmpty())
      return refused;
    // The class change table is claimed only when both --tidy and --compare are set, at the path
    // derived from the tidy table's.
    if (!pairs.isEmpty())
      return guard.claimFile(changeTablePath(tidy), QStringLiteral("class change table"));
  }
  return {};
}

}  // namespace veltrasom
