#include "frontend/workbooks/workbook_conversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>

#include "frontend/basics/files.h"
#include "frontend/basics/interrupts.h"
#include "frontend/basics/local_wait.h"
#include "frontend/basics/output_guard.h"
#include "frontend/workbooks/converted_inputs.h"
#include "frontend/workbooks/flat_workbook.h"
#include "frontend/workbooks/metspec_checks.h"
#include "frontend/workbooks/name_checks.h"

namespace veltrasom {

namespace {

ConversionResult fail(ConversionResult::Failure f, QString message) {
  ConversionResult r;
  r.failure = f;
  r.message = std::move(message);
  return r;
}

bool isCsv(const QString& path) {
  return QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// What makes a comma-separated input unfit for the engine as it is: bytes
// that are no text, or another separator than the comma.
QString csvProblem(const QByteArray& bytes, const QString& label) {
  if (bytes.contains('\0') || !QUtf8StringView(bytes).isValidUtf8())
    return QStringLiteral(
               "%1 is not a text file (it holds bytes that are no UTF-8 text): save it again as "
               "comma-separated text, or choose the workbook itself")
        .arg(label);
  const QByteArray first = bytes.left(bytes.indexOf('\n'));
  if (!first.contains(',')) {
    if (first.contains(';'))
      return QStringLiteral(
                 "%1 is separated by semicolons, but the engine reads commas: save it again with "
                 "commas between the fields, or choose the workbook itself")
          .arg(label);
    if (first.contains('\t'))
      return QStringLiteral(
                 "%1 is separated by tabs, but the engine reads commas: save it again with "
                 "commas between the fields, or choose the workbook itself")
          .arg(label);
  }
  return {};
}

// Copies a comma-separated input for the engine, without a byte-order mark
// (the engine would take it for part of the first field).
QString copyCsvInput(const QString& source, const QString& to, const QString& label) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    return QStringLiteral("%1 cannot be read: %2").arg(label, in.errorString());
  QByteArray bytes = in.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  if (QString p = csvProblem(bytes, label); !p.isEmpty()) return p;
  // Names written with combining marks become the engine's one form.
  bytes = composedText(bytes);
  dropLink(to);
  QSaveFile out(to);
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    return QStringLiteral("Cannot write %1: %2").arg(to, out.errorString());
  return {};
}

// The first visible sheet of a workbook the spreadsheet program saved as
// flat OpenDocument (`fods`), written as the comma-separated `csv`.  Empty
// on success, else the reason, naming the workbook by `label`.  When the
// workbook has more than one sheet, `note` says which one was read.
QString flatToCsv(const QString& fods, const QString& csv, const QString& workbook,
                  const QString& label, QString* note) {
  QFile in(fods);
  if (!in.open(QIODevice::ReadOnly))
    return QStringLiteral("LibreOffice could not convert %1").arg(label);
  FlatWorkbook wb;
  QString error;
  if (!readFlatWorkbook(in.readAll(), &wb, &error))
    return QStringLiteral("LibreOffice could not convert %1 (%2)").arg(label, error);
  if (wb.read < 0)
    return QStringLiteral("%1 has no visible sheet: show the sheet that holds the data").arg(label);
  const QString sheet = wb.sheets[wb.read];
  if (wb.rows.isEmpty())
    return QStringLiteral(
               "%1: the first visible sheet \"%2\" %3: put the data on the first visible sheet "
               "(or hide the sheets before it)")
        .arg(label, sheet,
             wb.drawingsOnly ? QStringLiteral("holds only a chart or drawing")
                             : QStringLiteral("is empty"));
  if (wb.sheets.size() > 1)
    *note = QStringLiteral("%1: read sheet \"%2\" (of %3)")
                .arg(QFileInfo(workbook).fileName(), sheet)
                .arg(wb.sheets.size());
  dropLink(csv);
  QSaveFile out(csv);
  out.setDirectWriteFallback(false);
  // Names written with combining marks become the engine's one form.
  const QByteArray bytes = composedText(sheetCsv(wb.rows));
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    return QStringLiteral("Cannot write %1: %2").arg(csv, out.errorString());
  return {};
}

// The converted file `csv` of `input` turned into the engine's one column
// per sample when the user laid it out with one row per sample; empty on
// success (or when it stays as it is), else the reason.
QString turnSamplesIntoColumns(const RunNames& names, Role input, const QString& csv) {
  if (!names.samplesInRows) return {};
  QFile in(csv);
  if (!in.open(QIODevice::ReadOnly))
    return QStringLiteral("Cannot read %1 (from the %2 %3): %4")
        .arg(csv, roleNoun(input), native(names.input(input)), in.errorString());
  if (!laidOutInRows(names, input, firstSheetRow(&in).value(0))) return {};
  // Turned in passes over the file rather than held: a sheet of a row per
  // sample grows with the samples.
  QSaveFile out(csv);
  out.setDirectWriteFallback(false);
  const bool written = out.open(QIODevice::WriteOnly) && writeTransposedCsv(&in, &out);
  const QString readError = in.error() == QFileDevice::NoError ? QString() : in.errorString();
  in.close();
  if (!readError.isEmpty())
    return QStringLiteral("Cannot read %1 (from the %2 %3): %4")
        .arg(csv, roleNoun(input), native(names.input(input)), readError);
  if (!written || !out.commit())
    return QStringLiteral("Cannot write %1 (from the %2 %3): %4")
        .arg(csv, roleNoun(input), native(names.input(input)), out.errorString());
  return {};
}

}  // namespace

void deleteConvertedFiles(const RunNames& names) {
  for (Role in : kInputs) QFile::remove(names.convertedFile(in));
}

void convertInputWorkbooks(const RunNames& names, const Office& office, QObject* context,
                           std::function<void(ConversionResult)> done) {
  using F = ConversionResult::Failure;
  // Converted files of an earlier run must not pass for this run's.
  deleteConvertedFiles(names);

  for (Role in : kInputs) {
    const QFileInfo info(names.input(in));
    if (names.input(in).trimmed().isEmpty())
      return done(fail(F::MissingInput, QStringLiteral("No %1 is named").arg(roleNoun(in))));
    if (!info.isFile())
      return done(
          fail(F::MissingInput,
               QStringLiteral("The %1 %2 does not exist").arg(roleNoun(in), names.input(in))));
  }
  // The spreadsheet program would read a correlations file of any other
  // format (a tab-separated one) as one column, and the engine skip it all.
  if (const QString p = correlationsFormatProblem(names.input(Role::Corr)); !p.isEmpty())
    return done(fail(F::Unreadable, p));

  // The staging folder lives until the last step has run.
  auto work = std::make_shared<StagingFolder>();
  if (!work->isValid())
    return done(fail(
        F::Write, work->problem()));
  const QDir workDir(work->path());
  workDir.mkdir(QStringLiteral("in"));
  workDir.mkdir(QStringLiteral("out"));

  // Every workbook goes in under a name of its own, so two workbooks with
  // one base name cannot overwrite each other's converted file; the copy
  // also keeps the spreadsheet program's lock files out of the user's
  // folders.
  QStringList toConvert;
  QList<Role> converted;
  auto staged = [workDir](Role in) {
    return workDir.filePath(QStringLiteral("out/%1.csv").arg(static_cast<int>(in)));
  };
  for (Role in : kInputs) {
    const QString source = names.input(in);
    QString copyError;
    if (isCsv(source)) {
      // A comma-separated input is already in the engine's form; the
      // spreadsheet program would rewrite its fields.
      const QString problem = copyCsvInput(
          source, staged(in), QStringLiteral("The %1 %2").arg(roleNoun(in), native(source)));
      if (!problem.isEmpty()) return done(fail(F::Unreadable, problem));
      continue;
    }
    const QString suffix = QFileInfo(source).suffix();
    const QString copy =
        workDir.filePath(QStringLiteral("in/%1%2")
                             .arg(static_cast<int>(in))
                             .arg(suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix));
    if (!replaceWith(source, copy, &copyError))
      return done(fail(
          F::MissingInput,
          QStringLiteral("The %1 %2 cannot be read: %3").arg(roleNoun(in), source, copyError)));
    toConvert << copy;
    converted << in;
  }

  // Once the program has made its files: each under the engine's name.
  auto place = [names, work, converted, staged, done] {
    // The program names each file after its workbook and sheet.
    const QDir flatDir(QDir(work->path()).filePath(QStringLiteral("flat")));
    QStringList notes;
    for (Role in : converted) {
      const QString fods = flatDir.filePath(QStringLiteral("%1.fods").arg(static_cast<int>(in)));
      const QString label = QStringLiteral("the %1 %2").arg(roleNoun(in), native(names.input(in)));
      QString note;
      const QString problem = flatToCsv(fods, staged(in), names.input(in), label, &note);
      if (!problem.isEmpty()) {
        QString message = problem;
        message[0] = message[0].toUpper();
        return done(fail(QFileInfo(fods).isFile() ? F::Unreadable : F::NotProduced, message));
      }
      if (!note.isEmpty()) notes << note;
    }
    // Samples in rows: the engine reads them in columns.
    for (Role in : kInputs)
      if (const QString problem = turnSamplesIntoColumns(names, in, staged(in)); !problem.isEmpty())
        return done(fail(F::Write, problem));
    for (Role in : kInputs) {
      QString error;
      if (!replaceWith(staged(in), names.convertedFile(in), &error)) {
        deleteConvertedFiles(names);
        return done(fail(F::Write,
                         QStringLiteral("Cannot write %1 (from the %2 %3): %4")
                             .arg(names.convertedFile(in), roleNoun(in), names.input(in), error)));
      }
    }
    ConversionResult r;
    r.notes = notes;
    done(r);
  };

  if (toConvert.isEmpty()) return place();
  // One call converts them all, to flat OpenDocument: it tells which
  // sheets are hidden and holds every cell's value rather than its display.
  workDir.mkdir(QStringLiteral("flat"));
  convertWithOffice(
      office, toConvert, flatExportFilter(), workDir.filePath(QStringLiteral("flat")), {}, context,
      [names, converted, place, done](const OfficeResult& r) {
        if (r.ok) return place();
        QStringList workbooks;
        for (Role in : converted) workbooks << names.input(in);
        done(fail(F::Office, QStringLiteral("The workbooks could not be converted (%1): %2")
                                 .arg(workbooks.join(QStringLiteral(", ")), r.error)));
      });
}

ConversionResult convertInputWorkbooks(const RunNames& names, const Office& office) {
  return waitForResult<ConversionResult>(
      [&](QObject* context, std::function<void(ConversionResult)> done) {
        convertInputWorkbooks(names, office, context, std::move(done));
      });
}

ConversionResult convertWorkbookToCsv(const QString& workbook, const QString& csv,
                                      const Office& office) {
  using F = ConversionResult::Failure;
  if (!QFileInfo(workbook).isFile())
    return fail(F::MissingInput, QStringLiteral("The workbook %1 does not exist").arg(workbook));
  QString error;
  if (isCsv(workbook)) {
    const QString problem =
        copyCsvInput(workbook, csv, QStringLiteral("The workbook %1").arg(native(workbook)));
    if (!problem.isEmpty()) return fail(F::Unreadable, problem);
    return {};
  }
  StagingFolder work;
  if (!work.isValid())
    return fail(F::Write,
                work.problem());
  const QDir dir(work.path());
  dir.mkdir(QStringLiteral("in"));
  dir.mkdir(QStringLiteral("out"));
  const QString suffix = QFileInfo(workbook).suffix();
  const QString copy = dir.filePath(QStringLiteral("in/pairs") +
                                    (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix));
  if (!replaceWith(workbook, copy, &error))
    return fail(F::MissingInput,
                QStringLiteral("The workbook %1 cannot be read: %2").arg(workbook, error));
  const OfficeResult r =
      convertWithOffice(office, {copy}, flatExportFilter(), dir.filePath(QStringLiteral("out")));
  if (!r.ok)
    return fail(
        F::Office,
        QStringLiteral("The workbook %1 could not be converted: %2").arg(workbook, r.error));
  const QString fods = dir.filePath(QStringLiteral("out/pairs.fods"));
  QString note;
  QString problem = flatToCsv(fods, csv, workbook,
                              QStringLiteral("the workbook %1").arg(native(workbook)), &note);
  if (!problem.isEmpty()) {
    problem[0] = problem[0].toUpper();
    return fail(QFileInfo(fods).isFile() ? F::Unreadable : F::NotProduced, problem);
  }
  ConversionResult done;
  if (!note.isEmpty()) done.notes << note;
  return done;
}

}  // namespace veltrasom
