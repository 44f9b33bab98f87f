#include "frontend/results/results_workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include "frontend/basics/files.h"
#include "frontend/basics/interrupts.h"
#include "frontend/basics/local_wait.h"
#include "frontend/results/results_xlsx.h"
#include "frontend/workbooks/workbook_lock.h"

namespace veltrasom {

namespace {

ConversionResult fail(ConversionResult::Failure f, QString message) {
  ConversionResult r;
  r.failure = f;
  r.message = std::move(message);
  return r;
}

}  // namespace

ConversionResult workbookWriteFailure(const QString& workbook, int folderError,
                                      const QString& fileError) {
  using F = ConversionResult::Failure;
  const QString shown = QDir::toNativeSeparators(workbook);
  if (folderError == 0)
    return fail(F::Write,
                QStringLiteral("Cannot write the results workbook %1: %2").arg(shown, fileError));
  // A folder without write permission, or on a read-only disk, refuses the
  // workbook as a workbook open elsewhere does.
  const bool denied = folderError == EACCES || folderError == EPERM || folderError == EROFS;
  return fail(denied ? F::OutputHeld : F::Write,
              QStringLiteral("Cannot write the results workbook %1 into its folder %2: %3")
                  .arg(shown, QDir::toNativeSeparators(QFileInfo(workbook).absolutePath()),
                       systemErrorText(folderError)));
}

void writeResultsWorkbook(const QString& resultsCsv, const QString& workbook, const Office& office,
                          QObject* context, std::function<void(ConversionResult)> done,
                          const QList<SamplePair>* pairs, const QString& logFile,
                          const RunFacts* facts) {
  using F = ConversionResult::Failure;
  if (!QFileInfo(resultsCsv).isFile())
    return done(fail(F::MissingInput,
                     QStringLiteral("The results file %1 does not exist").arg(resultsCsv)));

  const QFileInfo target(workbook);
  const QString suffix = target.suffix().toLower();
  if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("ods") &&
      suffix != QLatin1String("xls"))
    return done(fail(
        F::Write,
        QStringLiteral("The results workbook %1 must end in .xlsx, .ods or .xls").arg(workbook)));

  // The spreadsheet program marks a workbook it has open with a lock file
  // beside it; the user may have opened it while the analysis ran.
  // Write-protection is the other way a workbook resists.
  if (const HeldWorkbook held = heldWorkbook(workbook); held.held)
    return done(fail(F::OutputHeld, held.message));
  if (target.exists() && !target.isWritable()) {
    QFile probe(workbook);
    // Opened to change nothing: only the system's reason is wanted.
    if (probe.open(QIODevice::ReadWrite)) probe.close();
    return done(
        fail(F::OutputHeld, QStringLiteral("The results workbook %1 is write-protected: %2")
                                .arg(QDir::toNativeSeparators(workbook), probe.errorString())));
  }

  // Read a row at a time as the workbook is written: the results of a
  // large analysis do not fit in memory.
  ResultsFile rows;
  QString error;
  if (!rows.open(resultsCsv, &error)) return done(fail(F::MissingInput, error));

  const QString log = logFile.isEmpty() ? logBesideResults(resultsCsv) : logFile;
  const int simulations = simulationsInLog(log);
  RunFacts found;
  if (!facts) {
    RunNames names;
    namesBesideResults(resultsCsv, &names);
    found = runFacts(names, log);
    facts = &found;
  }

  auto work = std::make_shared<StagingFolder>();
  if (!work->isValid()) return done(fail(F::Write, work->problem()));
  const QString made = QDir(work->path()).filePath(QStringLiteral("results.") + suffix);

  // Once the workbook is made: in place of the user's.
  auto place = [work, made, workbook, target, done] {
    // An interruption that came while the workbook was made ends the
    // program here, before the user's earlier workbook is replaced.
    endIfInterrupted();
    QString error;
    if (!replaceWith(made, workbook, &error))
      return done(workbookWriteFailure(workbook, folderWriteError(target.absolutePath()), error));
    outputComplete();
    done({});
  };

  if (suffix == QLatin1String("xlsx")) {
    if (!writeXlsx(rows, made, &error, pairs, nullptr, simulations, facts))
      return done(fail(F::Write, error));
    return place();
  }
  // The complete workbook first, then the spreadsheet program's copy of it
  // in the other format.
  const QString xlsx = QDir(work->path()).filePath(QStringLiteral("results.xlsx"));
  int columns = 0;
  const bool written = writeXlsx(rows, xlsx, &error, pairs, &columns, simulations, facts);
  if (suffix == QLatin1String("xls") && columns > 256)
    return done(fail(F::TooManyColumns,
                     QStringLiteral("The results have %1 columns, more than the 256 that an .xls "
                                    "workbook holds. Choose an .xlsx or .ods results workbook; the "
                                    "results are in %2")
                         .arg(columns)
                         .arg(resultsCsv)));
  if (!written) return done(fail(F::Write, error));
  const QString targetFilter = suffix == QLatin1String("xls") ? QStringLiteral("xls:MS Excel 97")
                                                              : QStringLiteral("ods:calc8");
  Office patient = office;
  patient.timeoutMs = resultsConversionTimeoutMs(office.timeoutMs, QFileInfo(xlsx).size());
  convertWithOffice(
      patient, {xlsx}, targetFilter, work->path(), {}, context,
      [made, workbook, resultsCsv, place, done](const OfficeResult& r) {
        if (!r.ok)
          return done(fail(F::Office, QStringLiteral("%1; the results are in %2")
                                          .arg(r.error, QDir::toNativeSeparators(resultsCsv))));
        if (!QFileInfo(made).isFile())
          return done(fail(
              F::NotProduced,
              QStringLiteral("LibreOffice did not make the results workbook %1").arg(workbook)));
        place();
      });
}

ConversionResult writeResultsWorkbook(const QString& resultsCsv, const QString& workbook,
                                      const Office& office, const QList<SamplePair>* pairs,
                                      const QString& logFile, const RunFacts* facts) {
  return waitForResult<ConversionResult>(
      [&](QObject* context, std::function<void(ConversionResult)> done) {
        writeResultsWorkbook(resultsCsv, workbook, office, context, std::move(done), pairs, logFile,
                             facts);
      });
}

int resultsConversionTimeoutMs(int baseMs, qint64 bytes) {
  constexpr qint64 kMiB = 1 << 20;
  constexpr qint64 kPerMiBMs = 30000;
  const qint64 mebibytes = std::max<qint64>(bytes, 0) / kMiB + (bytes % kMiB > 0 ? 1 : 0);
  const qint64 limit = std::numeric_limits<int>::max();
  if (mebibytes > (limit - baseMs) / kPerMiBMs) return static_cast<int>(limit);
  return static_cast<int>(baseMs + mebibytes * kPerMiBMs);
}

QString resultsFailureText(const ConversionResult& r) {
  using F = ConversionResult::Failure;
  int number = 0;
  switch (r.failure) {
    case F::None:
      return {};
    case F::OutputHeld:
      return QStringLiteral(
          "Output File is already open in EXCEL.  Press OK.  Close the EXCEL file and re-run "
          "VELTRASOM");
    case F::TooManyColumns:
      return r.message;
    case F::MissingInput:
      number = 53;
      break;
    case F::Office:
      number = 429;
      break;
    case F::NotProduced:
    case F::Unreadable:
    case F::Write:
      number = 75;
      break;
  }
  // Named for what failed: the results workbook (a full disk, the
  // spreadsheet program), never the input files, which the run has read.
  return QStringLiteral("The results workbook could not be written (error %1): %2")
      .arg(number)
      .arg(r.message);
}

QString resultsFailureDetails(const ConversionResult& r) {
  if (r.ok() || resultsFailureText(r).contains(r.message)) return {};
  return r.message;
}

QString resultsFailureTitle(const ConversionResult& r) {
  return r.failure == ConversionResult::Failure::OutputHeld
             ? QStringLiteral("Problem with Output file")
             : QStringLiteral("Problem with the Output file");
}

}  // namespace veltrasom
