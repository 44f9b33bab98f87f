// The results workbook in the format its name asks for.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "frontend/results/results_change.h"
#include "frontend/results/run_facts.h"
#include "frontend/workbooks/office.h"
#include "frontend/workbooks/workbook_conversion.h"

namespace veltrasom {

// Writes the engine's results file `resultsCsv` as the workbook `workbook`,
// in the format of its extension: .xlsx natively; .ods and .xls (at most
// 256 columns) by the spreadsheet program from the finished .xlsx, so that
// all three carry the same sheets, colours, chart and print setup.  With
// `pairs` (matched to the samples) the workbook also gets the Change
// sheet.  Replaces an earlier workbook; `resultsCsv` is never touched.
// Like convertInputWorkbooks, `done` comes at once when the spreadsheet
// program is not needed (.xlsx).  The number of simulations behind the
// Summary's standard errors is read from the run's log `logFile`; without
// one, from the log that the results file names, in its folder.  The
// Overview and Run sheets show `facts`; without them, what the log and the
// control file beside the results file say (runFacts).
void writeResultsWorkbook(const QString& resultsCsv, const QString& workbook, const Office& office,
                          QObject* context, std::function<void(ConversionResult)> done,
                          const QList<SamplePair>* pairs = nullptr, const QString& logFile = {},
                          const RunFacts* facts = nullptr);

// The same, waiting in a local event loop (no window).
ConversionResult writeResultsWorkbook(const QString& resultsCsv, const QString& workbook,
                                      const Office& office,
                                      const QList<SamplePair>* pairs = nullptr,
                                      const QString& logFile = {}, const RunFacts* facts = nullptr);

// The time the spreadsheet program gets to turn a finished .xlsx of
// `bytes` into an .ods or .xls: `baseMs` (what any call gets) and half a
// minute more for each mebibyte begun, so a large analysis is not cut off
// at the time that suits a small one.  At most INT_MAX.
int resultsConversionTimeoutMs(int baseMs, qint64 bytes);

// The message the user sees for a failure of writeResultsWorkbook, and its
// title.
QString resultsFailureText(const ConversionResult& r);
QString resultsFailureTitle(const ConversionResult& r);
// What happened, with the path and the system's reason, where the message
// (kept as the users know it) does not say it: empty when it does.
QString resultsFailureDetails(const ConversionResult& r);

// The failure of putting the finished results workbook in place of
// `workbook`: `folderError` is the system's error number for making a new
// file in its folder (0 when it can), `fileError` the system's text for
// the workbook itself.  A folder that refuses for want of permission (or a
// read-only disk) gives OutputHeld, anything else Write.
ConversionResult workbookWriteFailure(const QString& workbook, int folderError,
                                      const QString& fileError);

}  // namespace veltrasom
