// The batch mode's options for analyses in pieces: --jobs for the engines
// side by side on this machine, --prepare and --merge for running the
// pieces elsewhere (a cluster's job array, other hosts).
#pragma once

#include <QCommandLineParser>

#include "frontend/basics/run_names.h"
#include "frontend/results/results_change.h"
#include "frontend/workbooks/office.h"

namespace veltrasom {

void addPieceOptions(QCommandLineParser& parser);

// The --jobs value: 0 (one per core) when not given; -1 when it is not a
// whole number of at least 1.
int batchJobs(const QCommandLineParser& parser);

// --prepare DIR: makes every check of an analysis run here (the names, the
// converted workbooks' cells, `pairs` when given, named `pairsName`
// against the samples), then writes the pieces' run directories, their
// manifest and the job script under DIR, and says how to run them.
int prepareBatch(const QCommandLineParser& parser, const RunNames& names, const QString& engine,
                 const Office& office, const QList<SamplePair>* pairs = nullptr,
                 const QString& pairsName = {});

// --merge DIR: checks the manifest, that every piece ended normally with
// its inputs as prepared and its results and log those of its samples and
// seed, and that `pairs` (when given; named `pairsName`) name its samples;
// then writes the analysis's results file (`resultsCsv`, under DIR) and its
// log, and gives the index rows the manifest records (`indices`, -1 when
// it records none).  Returns the exit status: 0, or 1 with nothing written.
int mergeBatch(const QCommandLineParser& parser, const RunNames& names, QList<SamplePair>* pairs,
               const QString& pairsName, QString* resultsCsv, int* indices);

// The job script of the pieces under `root`: piece N runs the engine in
// piece-N of the folder the script stands in (under sbatch, the folder it
// was submitted from), N from its argument or SLURM_ARRAY_TASK_ID, after
// restoring the piece's kept inputs; one engine thread per task.  `root`
// appears only in its comments.
QByteArray jobScript(const QString& root, int pieces, const QString& engine);

}  // namespace veltrasom
