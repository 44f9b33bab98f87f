#include "frontend/workbooks/office.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <memory>

#include <signal.h>
#include <unistd.h>

#include "frontend/basics/interrupts.h"
#include "frontend/basics/local_wait.h"

namespace veltrasom {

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
  auto fail = [&done](QString error) {
    OfficeResult r;
    r.error = std::move(error);
    done(r);
  };
  const QString program = office.resolvedProgram();
  if (program.isEmpty()) return fail(QStringLiteral("LibreOffice (soffice) is not installed"));
  // The profile must outlive the program; the call's handlers share it.
  auto profile = std::make_shared<StagingFolder>();
  if (!profile->isValid())
    return fail(QStringLiteral("Cannot make a temporary folder: %1").arg(profile->errorString()));
  QStringList args{
      QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile->path()).toString(),
      QStringLiteral("--headless"),
      QStringLiteral("--invisible"),
      QStringLiteral("--norestore"),
      QStringLiteral("--nologo"),
      QStringLiteral("--nodefault"),
      QStringLiteral("--nolockcheck")};
  if (!inFilter.isEmpty()) args << QStringLiteral("--infilter=") + inFilter;
  args << QStringLiteral("--convert-to") << target << QStringLiteral("--outdir") << outDir;
  args << files;

  // The program's scratch files go into the profile too, so that they go
  // with it even when the program is ended by force (time limit, signal).
  const QString scratch = QDir(profile->path()).filePath(QStringLiteral("tmp"));
  if (!QDir().mkpath(scratch))
    return fail(QStringLiteral("Cannot make the folder %1").arg(QDir::toNativeSeparators(scratch)));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TMPDIR"), scratch);
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  env.remove(QStringLiteral("LANGUAGE"));
  env.remove(QStringLiteral("LC_NUMERIC"));

  auto* p = new QProcess(context);
  p->setProcessEnvironment(env);
  p->setWorkingDirectory(profile->path());
  p->setProcessChannelMode(QProcess::MergedChannels);
  p->setStandardInputFile(QProcess::nullDevice());
  // The program hands the work to a child process; in a group of its own,
  // the whole of it can be ended at once.
  p->setChildProcessModifier([] { ::setpgid(0, 0); });
  endOnInterrupt(p, true);

  // What the program says, kept for a failure message.
  auto said = std::make_shared<QByteArray>();
  auto timedOut = std::make_shared<bool>(false);
  auto ended = std::make_shared<bool>(false);
  // Ends the program and every process it started.
  auto endGroup = [p, ended] {
    const qint64 pid = p->processId();
    if (*ended || pid <= 0) return;
    ::kill(static_cast<pid_t>(-pid), SIGKILL);
  };
  auto* timer = new QTimer(p);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, p, [p, timedOut, endGroup] {
    *timedOut = true;
    endGroup();
    p->kill();  // finished() follows
  });
  // The caller gave the work up: the program goes with it.
  QObject::connect(context, &QObject::destroyed, p, endGroup);
  QObject::connect(p, &QProcess::readyRead, p, [p, said] { *said += p->readAll(); });
  // Exactly one of these ends the call; the process is deleted after it.
  auto finish = [p, timer, profile, ended, done](OfficeResult r) {
    if (*ended) return;
    *ended = true;
    timer->stop();
    p->deleteLater();
    done(std::move(r));
  };
  QObject::connect(p, &QProcess::errorOccurred, p, [p, program, finish](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;  // the others end in finished()
    OfficeResult r;
    r.error =
        QStringLiteral("LibreOffice (%1) could not be started: %2").arg(program, p->errorString());
    finish(r);
  });
  const int timeoutMs = office.timeoutMs;
  QObject::connect(
      p, &QProcess::finished, p,
      [p, said, timedOut, timeoutMs, finish](int exitCode, QProcess::ExitStatus status) {
        *said += p->readAll();
        OfficeResult r;
        if (*timedOut) {
          r.error = QStringLiteral("LibreOffice did not finish within %1 s").arg(timeoutMs / 1000);
        } else if (status != QProcess::NormalExit || exitCode != 0) {
          const QString out = QString::fromLocal8Bit(*said).trimmed();
          r.error = QStringLiteral("LibreOffice failed (exit status %1)%2")
                        .arg(exitCode)
                        .arg(out.isEmpty() ? QString() : QStringLiteral(": ") + out);
        } else {
          r.ok = true;
        }
        finish(r);
      });
  timer->start(timeoutMs);
  p->start(program, args);
}

OfficeResult convertWithOffice(const Office& office, const QStringList& files,
                               const QString& target, const QString& outDir,
                               const QString& inFilter) {
  return waitForResult<OfficeResult>([&](QObject* context, std::function<void(OfficeResult)> done) {
    convertWithOffice(office, files, target, outDir, inFilter, context, std::move(done));
  });
}

}  // namespace veltrasom
