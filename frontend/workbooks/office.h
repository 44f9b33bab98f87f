// The spreadsheet program, run headless for conversions.
//
// Every call gets a private, throw-away user profile, so it neither hands
// its work to nor closes a spreadsheet the user has open, and runs in the
// C locale.  The input workbooks are saved as flat OpenDocument, which
// holds each cell's value whatever the user's number format or decimal
// comma.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace veltrasom {

struct Office {
  QString program;         // empty: look for soffice, then libreoffice
  int timeoutMs = 180000;  // for one call, whatever it converts

  // The program to run, or empty when none is installed.
  QString resolvedProgram() const;
};

// Export as flat OpenDocument (.fods): one XML file with every sheet, its
// visibility and each cell's value, which the front end reads itself
// (frontend/workbooks/flat_workbook.h).
QString flatExportFilter();

struct OfficeResult {
  bool ok = false;
  QString error;  // why the call failed, for a message
};

// Runs `program --headless … --convert-to <target> --outdir <outDir> files`
// without waiting: `done` follows once the program has ended, failed to
// start or run past the time limit (it is then killed).  `inFilter` may be
// empty.  Success means the program ran and ended normally; whether it
// produced each file is for the caller to check.  The program runs under
// `context`; when that goes, the program is ended and `done` never called.
// `done` may come before this returns when the program cannot be started.
void convertWithOffice(const Office& office, const QStringList& files, const QString& target,
                       const QString& outDir, const QString& inFilter, QObject* context,
                       std::function<void(OfficeResult)> done);

// The same, waiting in a local event loop (no window).
OfficeResult convertWithOffice(const Office& office, const QStringList& files,
                               const QString& target, const QString& outDir,
                               const QString& inFilter = {});

}  // namespace veltrasom
