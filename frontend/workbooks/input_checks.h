// The converted input files seen as the user's workbooks: every fault the
// front end can see before the engine starts, and the engine's own reports,
// told by workbook, cell (A1 notation), metric and sample.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "frontend/basics/cell_names.h"
#include "frontend/basics/run_names.h"

namespace veltrasom {

// One row of a sheet as the converted file holds it: its fields, and the
// line of the file where it begins (a quoted field may hold line breaks).
struct SheetRow {
  int line = 0;
  QStringList fields;
};
// The rows of a converted file, row 1 of the sheet first.  A byte-order
// mark at its start is not part of the first field.
QList<SheetRow> readSheetRows(const QByteArray& bytes);

// What is wrong with a value cell's text for the engine, or empty when the
// engine reads it as meant (a number, an empty cell, "Not Calculated").
QString valueProblem(const QString& text);

// The converted files of one analysis, held for the messages.
struct ConvertedInputs {
  QList<SheetRow> rows[5];  // by input, in the order of kInputs
  const QList<SheetRow>& of(Role input) const { return rows[static_cast<int>(input)]; }
};

// Reads the converted files of `names` from the working directory.
ConvertedInputs readConvertedInputs(const RunNames& names);

// A place in one of the user's workbooks, for a message.
struct CellPlace {
  Role input = Role::Obs;
  int row = 0, column = 0;  // from 1; 0 when unknown
  QString metric, sample;   // where the row and the column say so
};
// "gb-observed.ods, cell T3 (metric ASPT, sample TST-GB-01-D)"
QString describePlace(const RunNames& names, const CellPlace& place);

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
// read.  Reports only what the engine would read wrongly or stop on.
InputCheck checkConvertedInputs(const RunNames& names, const ConvertedInputs& inputs);

// The engine's report of a line it cannot read ("mondrake:
// VELTRASOM_OBS.csv line 3: '4.1G' is not a number") told in the user's
// terms; empty when the line is no such report or names no known line.
QString explainEngineReport(const RunNames& names, const ConvertedInputs& inputs,
                            const QString& report);

}  // namespace veltrasom
