// Between the user's workbooks and the engine's comma-separated files.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "frontend/basics/run_names.h"
#include "frontend/workbooks/office.h"

namespace veltrasom {

struct ConversionResult {
  enum class Failure {
    None,
    MissingInput,  // an input workbook or the results file does not exist
    Office,        // the spreadsheet program is missing or failed
    NotProduced,   // a converted file did not appear
    Unreadable,    // a workbook gives nothing the engine can read (no visible sheet, an empty one,
                   // not text)
    OutputHeld,    // the results workbook is open elsewhere or write-protected
    TooManyColumns,  // the results do not fit the chosen workbook format
    Write,           // any other file that could not be written or moved
  };
  Failure failure = Failure::None;
  QString message;
  QStringList notes;  // which sheet of a workbook of several was read
  bool ok() const { return failure == Failure::None; }
};

// Converts the five input workbooks of `names` into the converted files in
// the working directory: a .csv input is copied as it is (once it is known
// to be comma-separated text; without a byte-order mark), every other
// workbook is converted by one call of the spreadsheet program.  The sheet
// read is the first visible one, the one the user sees first; a hidden
// sheet is never read.  Each cell gives the value it holds, not its
// display (a percentage as its fraction, a date as its day number).  Workbooks laid out with one
// row per sample (`names.samplesInRows`, laidOutInRows) are turned into the engine's one column
// per sample, so that the checks and the engine read one layout.  On failure no converted file
// of this run is left behind, and the message names the workbook.  `done` follows once the
// spreadsheet program has ended (it runs under `context`); when no call is needed, or a check fails
// first, `done` comes before this returns.
void convertInputWorkbooks(const RunNames& names, const Office& office, QObject* context,
                           std::function<void(ConversionResult)> done);
// The same, waiting in a local event loop (no window).
ConversionResult convertInputWorkbooks(const RunNames& names, const Office& office);

// Deletes the converted files of `names` that exist.
void deleteConvertedFiles(const RunNames& names);

// Converts one workbook's first visible sheet into the comma-separated file
// `csv` (a .csv workbook is copied as it is), waiting in a local event
// loop.  The message names the workbook.
ConversionResult convertWorkbookToCsv(const QString& workbook, const QString& csv,
                                      const Office& office);

}  // namespace veltrasom
