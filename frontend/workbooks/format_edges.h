// The edges of a workbook format, so that no sample is cut off without a
// word: an input workbook whose used area reaches the last column or row
// that its format (or LibreOffice, which reads it) holds has lost what lay
// beyond, and results that need more rows or columns than the results
// workbook's format holds would be cut when written.  Both are refused
// before the engine starts.
#pragma once

#include <QList>
#include <QString>

#include "frontend/basics/run_names.h"
#include "frontend/workbooks/converted_inputs.h"

namespace veltrasom {

// The rows and columns of one sheet in the format of a workbook, by the
// extension of its name; 0 for both when there is no edge (.csv, which is
// read as text).
struct SheetEdge {
  qint64 rows = 0;
  int columns = 0;
  QString sheet;  // "an .xls sheet", for the messages
};
// The sheet an input workbook is read from: .xls 65536 × 256, every other
// workbook as LibreOffice reads it (1048576 × 16384; .xlsx holds no more).
SheetEdge inputSheetEdge(const QString& workbook);
// The sheet a results workbook is written in: .xls 65536 × 256, .xlsx
// 1048576 × 16384, .ods as LibreOffice writes it (1048576 × 16384).
SheetEdge resultsSheetEdge(const QString& workbook);

// The first input workbook whose used area reaches its sheet's last
// column or row, told with the limit and the way out; empty when none.
// The area is the user's own (a workbook with one row per sample counts
// its rows as rows).
QString inputEdgeProblem(const RunNames& names, const ConvertedInputs& inputs);

// The size of the results of an analysis, as the engine lays them out:
// the block of file names and the three heading rows, then a row per
// sample; the sample's identifier and the overall status, seven columns
// per reported group, an empty column, and fourteen per reported metric
// and index (the last of them empty).
struct ResultsShape {
  int reportedGroups = 0;  // top-level groups with a member that takes part
  int reportedSlots = 0;   // metrics, and indices that get a value
  qint64 rows = 0;
  qint64 columns = 0;
};
// The shape for `samples` samples and the metric specification's rows, by
// the engine's rules: every metric is reported (one gathered into an index
// too); an index is reported when it is the first index row of a group of
// rule type 6; a top-level group when a metric not gathered into an index,
// or a reported index, belongs to it.
ResultsShape resultsShape(int samples, const QList<SheetRow>& metspec);

// What keeps the results of `samples` samples out of the results workbook
// of `names`, told with the limit and the way out; empty when they fit.
QString resultsEdgeProblem(const RunNames& names, int samples, const QList<SheetRow>& metspec);

}  // namespace veltrasom
