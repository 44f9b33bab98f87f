// The converted input files seen as the user's workbooks: every fault the
// front end can see before the engine starts, and the engine's own reports,
// told by workbook, cell (A1 notation), metric and sample.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "frontend/basics/run_names.h"
#include "frontend/workbooks/converted_inputs.h"

namespace veltrasom {

struct InputCheck {
  QString problem;    // the first fault, for the user; empty when none
  int samples = 0;    // the samples of the observed values workbook
  QStringList notes;  // said before the run: which sheet was read and the like
  // Cells the engine reads without a stop but not as the user may mean
  // (frontend/workbooks/metspec_checks.h): the run goes on, the log and
  // the run's warnings tell them.
  QStringList warnings;
};
// Checks the converted files before the engine reads them: the names of
// samples and selected metrics, the rows of the selected metrics in the
// observed values, E0 and E1 workbooks, the samples of the E0 and E1
// workbooks against the observed values and every value the engine will
// read.  Reports only what the engine would read wrongly or stop on, and
// what would cut samples off at a workbook format's edge: an input sheet
// that reaches its last column or row, results too large for the results
// workbook's format (frontend/workbooks/format_edges.h).
InputCheck checkConvertedInputs(const RunNames& names, const ConvertedInputs& inputs);

// The engine's report of a line it cannot read ("mondrake:
// VELTRASOM_OBS.csv line 3: '4.1G' is not a number") told in the user's
// terms, and its report of correlations that do not hold together told
// with the workbook and the metrics; empty when the line is no such report
// or names no known line.
QString explainEngineReport(const RunNames& names, const ConvertedInputs& inputs,
                            const QString& report);

}  // namespace veltrasom
