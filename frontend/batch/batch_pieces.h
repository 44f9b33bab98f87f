// The batch mode's options for analyses in pieces: --jobs for the engines
// side by side on this machine, --prepare and --merge for running the
// pieces elsewhere (a cluster's job array, other hosts).
#pragma once

#include <QCommandLineParser>

#include "frontend/analysis/pipeline.h"
#include "frontend/analysis/results_merge.h"
#include "frontend/basics/run_names.h"
#include "frontend/results/results_change.h"
#include "frontend/workbooks/office.h"

namespace veltrasom {

void addPieceOptions(QCommandLineParser& parser);

// The --jobs value: 0 (one per core) when not given; -1 when it is not a
// whole number of at least 1.
int batchJobs(const QCommandLineParser& parser);

// --prepare DIR, once admitted: prepares the inputs as a run here does
// (conversion, every cell, the pairs against the samples), then writes the
// pieces' run directories, their manifest (with the inputs) and the job
// script under DIR, and says how to run them.
int prepareBatch(const AnalysisRequest& request, const Office& office);

// --merge DIR, once admitted with the `manifest` read from DIR: checks that
// every piece ended normally with its inputs as prepared and its results
// and log those of its samples and seed, and that the pairs (when asked
// for) name its samples; then writes the analysis's results file
// (`resultsCsv`, under DIR) and its log.  Returns the exit status: 0, or 1
// with nothing written.
int mergeBatch(const AnalysisRequest& request, const PiecesManifest& manifest,
               const Office& office, QList<SamplePair>* pairs, QString* resultsCsv);

// The job script of the pieces under `root`: piece N runs the engine in
// piece-N of the folder the script stands in (under sbatch, the folder it
// was submitted from), N from its argument or SLURM_ARRAY_TASK_ID, after
// restoring the piece's kept inputs; one engine thread per task.  `root`
// appears only in its comments.
QByteArray jobScript(const QString& root, int pieces, const QString& engine);

}  // namespace veltrasom
