#include "frontend/basics/launcher.h"

#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include "frontend/basics/interrupts.h"

namespace veltrasom {

Child::Child(Launch launch, QObject* parent)
    : QObject(parent), launch_(std::move(launch)), process_(new QProcess(this)) {
  if (!launch_.dir.isEmpty()) process_->setWorkingDirectory(launch_.dir);
  if (launch_.env) process_->setProcessEnvironment(*launch_.env);
  process_->setProcessChannelMode(launch_.channels);
  process_->setStandardInputFile(QProcess::nullDevice());
  // A program may hand its work to children of its own (the spreadsheet
  // program does); in a group of its own the whole of it ends at once.
  process_->setChildProcessModifier([] { ::setpgid(0, 0); });
  endOnInterrupt(process_, true);
  connect(process_, &QProcess::finished, this,
          [this](int code, QProcess::ExitStatus status) { finish(false, code, status); });
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    // The other errors end in finished().
    if (e == QProcess::FailedToStart) finish(true, -1, QProcess::CrashExit);
  });
}

Child::~Child() {
  if (!running()) return;
  process_->disconnect(this);
  endGroup();
  process_->kill();
  process_->waitForFinished(5000);
}

void Child::start() {
  if (launch_.timeoutMs > 0) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] {
      if (!running()) return;
      timedOut_ = true;
      end();
    });
    timer->start(launch_.timeoutMs);
  }
  process_->start(launch_.program, launch_.args);
}

void Child::end() {
  if (!running()) return;
  endGroup();
  process_->kill();  // finished() follows
}

void Child::endGroup() {
  const qint64 pid = process_->processId();
  if (pid > 0) ::kill(static_cast<pid_t>(-pid), SIGKILL);
}

void Child::finish(bool failedToStart, int exitCode, QProcess::ExitStatus status) {
  if (finished_) return;
  finished_ = true;
  emit ended(failedToStart, exitCode, status, failedToStart ? process_->errorString() : QString());
}

}  // namespace veltrasom
