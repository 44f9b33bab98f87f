// The metric specification and the sampling correlations as the engine
// reads them: every cell it reads as a number judged by the number rules
// of the values (engine/rules), and the settings that run but give a
// result the user did not mean, told as warnings with the workbook and
// cell.
#pragma once

#include <QString>
#include <QStringList>

#include "frontend/basics/run_names.h"
#include "frontend/workbooks/converted_inputs.h"

namespace veltrasom {

// How the engine reads one cell of the metric specification.
enum class CellNumber { Real, Short, Whole };  // a real, a 16-bit or a 32-bit whole number

// What is wrong with a cell's text for the engine when it reads the cell
// as `kind`; empty when it reads it as meant (a number or an empty cell).
QString numberCellProblem(const QString& text, CellNumber kind);

// The seeds the engine takes, as the check, the Guide sheet and
// docs/input-workbooks.md state them: "-2147483648 to 2147483646, except
// -2147483647".
QString seedRange();

struct SpecificationCheck {
  QString problem;       // the first cell the engine would read wrongly or stop on
  QStringList warnings;  // runs, but look at these
};
// Checks the metric specification as the engine reads it: its heading
// rows free of line breaks and the first cells of rows 7 to 16 free of
// commas (the engine finds them by counting); the numeric cells (the rule
// table, the number of simulations, the seed, the rows of used metrics and
// indices); the labels of the rule table, which the engine would cut; and
// the engine's capacities (metrics, indices, simulations) and the seeds it
// refuses.  It warns, in the metric specification and the correlations,
// of: a used metric with no class limits outside an index group, group
// codes that leave the overall class, class limits neither falling nor
// rising, no simulations, and every correlation record the engine skips.
SpecificationCheck checkSpecification(const RunNames& names, const ConvertedInputs& inputs);

// The workbooks of the correlations are read in these formats only; the
// spreadsheet program would take any other (a tab-separated file) as one
// column, and the engine would skip every record.  Empty when `path` is one.
QString correlationsFormatProblem(const QString& path);

// How many rows of the metric specification are indices (use flag 6);
// -1 when it holds no metric rows.
int indexCount(const QList<SheetRow>& metspec);

}  // namespace veltrasom
