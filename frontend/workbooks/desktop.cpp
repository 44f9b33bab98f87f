#include "frontend/workbooks/desktop.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <memory>

namespace veltrasom {

void openWithDesktop(const QString& path, QObject* context, std::function<void(bool opened)> done,
                     int timeoutMs) {
  auto* p = new QProcess(context);
  p->setStandardInputFile(QProcess::nullDevice());
  p->setStandardOutputFile(QProcess::nullDevice());
  p->setStandardErrorFile(QProcess::nullDevice());
  auto* timer = new QTimer(p);
  timer->setSingleShot(true);
  auto ended = std::make_shared<bool>(false);
  auto finish = [p, timer, ended, done](bool opened) {
    if (*ended) return;
    *ended = true;
    timer->stop();
    p->deleteLater();
    done(opened);
  };
  // An opener that hangs gives no answer; the file counts as not opened.
  QObject::connect(timer, &QTimer::timeout, p, [p, finish] {
    p->kill();
    finish(false);
  });
  QObject::connect(p, &QProcess::errorOccurred, p, [finish](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) finish(false);
  });
  QObject::connect(p, &QProcess::finished, p, [finish](int exitCode, QProcess::ExitStatus status) {
    finish(status == QProcess::NormalExit && exitCode == 0);
  });
  timer->start(timeoutMs);
  p->start(QStringLiteral("xdg-open"), {path});
}

void openLogInEditor(const QString& path, QObject* context, OpenDone done) {
  if (!QFileInfo(path).isFile())
    return done(false, QStringLiteral("The log file %1 does not exist").arg(path));
  openWithDesktop(path, context, [path, done](bool opened) {
    done(opened, opened
                     ? QString()
                     : QStringLiteral("The log file could not be opened in a text editor; it is %1")
                           .arg(path));
  });
}

void openWorkbook(const QString& workbook, const Office& office, QObject* context, OpenDone done) {
  openWithDesktop(workbook, context, [workbook, office, done](bool opened) {
    if (opened) return done(true, {});
    const QString program = office.resolvedProgram();
    // The spreadsheet program stays open for the user: it is not ours to wait for.
    if (!program.isEmpty() &&
        QProcess::startDetached(program, {QStringLiteral("--calc"), workbook}))
      return done(true, {});
    done(false, QStringLiteral("The results workbook could not be opened; it is %1").arg(workbook));
  });
}

}  // namespace veltrasom
