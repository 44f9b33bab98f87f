/*
 * Runs a viewer program detached under /bin/sh, which writes the program's exit status to a file
 * in a temporary folder, and polls that file every 50 ms until a whole status is found or the
 * grace time passes; then `done` gets the outcome. openWithDesktop runs xdg-open this way, and
 * openLogInEditor first checks that the log exists and words the message. openWorkbook tries
 * xdg-open, then the resolved spreadsheet program with --calc; when both fail, it removes a lock
 * file that appeared in the meantime and is owned here.
 */
#include "frontend/workbooks/desktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "frontend/workbooks/workbook_lock.h"

namespace veltrasom {

namespace {

// Paths in messages are shown with the platform's separators.
QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

void startViewer(const QString& program, const QStringList& args, QObject* context,
                 std::function<void(bool opened)> done, int graceMs) {
  // The program runs detached under a shell that notes its exit status in
  // a file of ours: its end is seen without holding it as a child, which
  // would end it with veltrasom.  Once the file is gone nothing is noted.
  auto folder = std::make_shared<QTemporaryDir>();
  const QString status = QDir(folder->path()).filePath(QStringLiteral("status"));
  QProcess viewer;
  viewer.setProgram(QStringLiteral("/bin/sh"));
  // The script takes the status path as $1 and shifts it off, then runs the program with its
  // arguments and writes its status. Errors of that write are discarded, since the folder may
  // already be gone; "sh" fills $0.
  viewer.setArguments(QStringList{QStringLiteral("-c"),
                                  QStringLiteral("status=$1; shift; \"$@\"; s=$?; "
                                                 "{ echo \"$s\" > \"$status\"; } 2>/dev/null"),
                                  QStringLiteral("sh"), status, program} +
                      args);
  // The detached program's input, output and error all go to the null device.
  viewer.setStandardInputFile(QProcess::nullDevice());
  viewer.setStandardOutputFile(QProcess::nullDevice());
  viewer.setStandardErrorFile(QProcess::nullDevice());
  // When the folder could not be made or the start failed, the first tick reports false.
  const bool started = folder->isValid() && viewer.startDetached();

  // The timer is a child of `context` and dies with it, so `done` never comes after it.
  auto* timer = new QTimer(context);
  timer->setInterval(50);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, context, [=]() mutable {
    bool opened = true;
    if (started) {
      QFile noted(status);
      if (noted.open(QIODevice::ReadOnly)) {
        const QByteArray code = noted.readAll();
        // The shell's echo ends the status with a newline; a partial read is tried again on the
        // next tick.
        if (!code.endsWith('\n')) return;  // not written whole yet
        opened = code.trimmed() == "0";
      } else if (clock->elapsed() < graceMs) {
        return;  // still running: watched a while longer
      }
    } else {
      opened = false;
    }
    timer->stop();
    timer->deleteLater();
    // This drops the only holder of the temporary folder and so removes it; a later write by the
    // shell fails silently.
    folder.reset();
    done(opened);
  });
  timer->start();
}

void openWithDesktop(const QString& path, QObject* context, std::function<void(bool opened)> done,
                     int graceMs) {
  startViewer(QStringLiteral("xdg-open"), {path}, context, std::move(done), graceMs);
}

void openLogInEditor(const QString& path, QObject* context, OpenDone done) {
  if (!QFileInfo(path).isFile())
    return done(false, QStringLiteral("The log file %1 does not exist").arg(native(path)));
  openWithDesktop(path, context, [path, done](bool opened) {
    done(opened, opened
                     ? QString()
                     : QStringLiteral("The log file could not be opened in a text editor; it is %1")
                           .arg(native(path)));
  });
}

void openWorkbook(const QString& workbook, const Office& office, QObject* context, OpenDone done,
                  int graceMs) {
  const QString lock = officeLockFile(workbook);
  // Checked before any attempt, so a lock that was already there is never removed.
  const bool lockedBefore = QFileInfo(lock).isFile();
  auto failed = [workbook, lock, lockedBefore, done] {
    QString message =
        QStringLiteral("The results workbook could not be opened; it is %1").arg(native(workbook));
    // The viewer that failed has ended: a lock it left behind holds nothing.
    if (!lockedBefore && QFileInfo(lock).isFile() && ownedHere(lockOwner(lock)) &&
        QFile::remove(lock))
      message += QStringLiteral(" (the lock file %1 that the failed attempt left is removed)")
                     .arg(native(lock));
    done(false, message);
  };
  QPointer<QObject> guard(context);
  openWithDesktop(
      workbook, context,
      [=](bool opened) {
        if (opened) return done(true, {});
        const QString program = office.resolvedProgram();
        // With no spreadsheet program, or once the context has gone, no second attempt is made.
        if (program.isEmpty() || !guard) return failed();
        startViewer(
            program, {QStringLiteral("--calc"), workbook}, guard,
            [=](bool shown) {
              if (shown) return done(true, {});
              failed();
            },
            graceMs);
      },
      graceMs);
}

}  // namespace veltrasom
