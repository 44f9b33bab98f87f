/*
 * Runs the spreadsheet program headless to convert workbooks. resolvedProgram picks the
 * executable. The asynchronous convertWithOffice builds the arguments and environment around a
 * fresh StagingFolder profile, starts a Child under the caller's context, and turns the child's
 * end into an OfficeResult handed to done. The ended handler holds the profile and the collected
 * output by shared pointer, so both live until that handler has run. The blocking overload wraps
 * the asynchronous one in waitForResult.
 */
#include "frontend/workbooks/office.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>
#include <memory>

#include "frontend/basics/interrupts.h"
#include "frontend/basics/launcher.h"
#include "frontend/basics/local_wait.h"

namespace veltrasom {

// A program containing a slash is returned as a path as it stands. A bare name is looked up on the
// search path, which yields empty when it is not found.
QString Office::resolvedProgram() const {
  if (!program.isEmpty()) {
    if (program.contains(QLatin1Char('/'))) return program;
    return QStandardPaths::findExecutable(program);
  }
  for (const char* name : {"soffice", "libreoffice"}) {
    QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return found;
  }
  return {};
}

QString flatExportFilter() { return QStringLiteral("fods:OpenDocument Spreadsheet Flat XML"); }

void convertWithOffice(const Office& office, const QStringList& files, const QString& target,
                       const QString& outDir, const QString& inFilter, QObject* context,
                       std::function<void(OfficeResult)> done) {
  // Reports an error by calling done at once, before convertWithOffice returns; it is used only
  // for failures that come before anything is started.
  auto fail = [&done](QString error) {
    OfficeResult r;
    r.error = std::move(error);
    done(r);
  };
  const QString program = office.resolvedProgram();
  if (program.isEmpty()) return fail(QStringLiteral("LibreOffice (soffice) is not installed"));
  // The profile must outlive the program; the call's handlers share it.
  auto profile = std::make_shared<StagingFolder>();
  if (!profile->isValid()) return fail(profile->problem());
  // The profile is given as a file URL, hence QUrl::fromLocalFile. Every call gets its own folder.
  QStringList args{
      QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile->path()).toString(),
      QStringLiteral("--headless"),
      QStringLiteral("--invisible"),
      QStringLiteral("--norestore"),
      QStringLiteral("--nologo"),
      QStringLiteral("--nodefault"),
      QStringLiteral("--nolockcheck")};
  // The input filter is passed only when one is given.
  if (!inFilter.isEmpty()) args << QStringLiteral("--infilter=") + inFilter;
  args << QStringLiteral("--convert-to") << target << QStringLiteral("--outdir") << outDir;
  // The files come last, after every option.
  args << files;

  // The program's scratch files go into the profile too, so that they go
  // with it even when the program is ended by force (time limit, signal).
  const QString scratch = QDir(profile->path()).filePath(QStringLiteral("tmp"));
  if (!QDir().mkpath(scratch))
    return fail(QStringLiteral("Cannot make the folder %1").arg(QDir::toNativeSeparators(scratch)));

  // Forces the C.UTF-8 locale and drops LANGUAGE and LC_NUMERIC, so the run's locale is C.UTF-8
  // whatever the user's settings.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TMPDIR"), scratch);
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  env.remove(QStringLiteral("LANGUAGE"));
  env.remove(QStringLiteral("LC_NUMERIC"));

  Launch launch;
  launch.program = program;
  launch.args = args;
  launch.dir = profile->path();
  launch.env = env;
  // Merging the channels lets the one readyRead handler collect both standard output and standard
  // error into `said`.
  launch.channels = QProcess::MergedChannels;
  launch.timeoutMs = office.timeoutMs;
  // Under the caller's context: the program and every process it started
  // go when the caller gives the work up.
  auto* child = new Child(launch, context);
  // What the program says, kept for a failure message.
  auto said = std::make_shared<QByteArray>();
  QProcess* p = child->process();
  // Output is appended as it arrives; the buffer is shared with the ended handler, which reads it
  // after the child ends.
  QObject::connect(p, &QProcess::readyRead, child, [p, said] { *said += p->readAll(); });
  const int timeoutMs = office.timeoutMs;
  QObject::connect(
      child, &Child::ended, child,
      [child, p, said, timeoutMs, program, profile, done](
          bool failedToStart, int exitCode, QProcess::ExitStatus status, const QString& problem) {
        *said += p->readAll();
        OfficeResult r;
        // The time limit is checked before the exit status because a killed program also ends
        // abnormally. The seconds come from integer division: 1000 ms gives "1 s", and so does
        // 1500 ms.
        if (failedToStart) {
          r.error =
              QStringLiteral("LibreOffice (%1) could not be started: %2").arg(program, problem);
        } else if (child->timedOut()) {
          r.error = QStringLiteral("LibreOffice did not finish within %1 s").arg(timeoutMs / 1000);
        } else if (status != QProcess::NormalExit || exitCode != 0) {
          // The output is decoded in the local 8-bit encoding and trimmed; it is appended after a
          // colon only when something is left.
          const QString out = QString::fromLocal8Bit(*said).trimmed();
          r.error = QStringLiteral("LibreOffice failed (exit status %1)%2")
                        .arg(exitCode)
                        .arg(out.isEmpty() ? QString() : QStringLiteral(": ") + out);
        } else {
          r.ok = true;
        }
        // deleteLater rather than delete, because this runs inside the child's own signal.
        child->deleteLater();
        done(std::move(r));
      });
  // Starts only after both connections are made, so neither output nor the end can be missed.
  child->start();
}

OfficeResult convertWithOffice(const Office& office, const QStringList& files,
                               const QString& target, const QString& outDir,
                               const QString& inFilter) {
  // waitForResult supplies the context and the done callback; its result is whatever the
  // asynchronous call passes to done.
  return waitForResult<OfficeResult>([&](QObject* context, std::function<void(OfficeResult)> done) {
    convertWithOffice(office, files, target, outDir, inFilter, context, std::move(done));
  });
}

}  // namespace veltrasom
