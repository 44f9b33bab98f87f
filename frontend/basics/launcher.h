// Every child process the front end waits for starts here, the same way:
// its standard input empty, the leader of a process group of its own, and
// ended with that whole group at its time limit, at an interruption
// (Ctrl-C, a kill, a closed terminal), by end(), and when its owner goes.
// Its end is told once, by ended().
#pragma once

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace veltrasom {

struct Launch {
  QString program;
  QStringList args;
  QString dir;                             // empty: the current directory
  std::optional<QProcessEnvironment> env;  // empty: the front end's own
  QProcess::ProcessChannelMode channels = QProcess::SeparateChannels;
  int timeoutMs = 0;  // 0: no time limit
};

class Child : public QObject {
  Q_OBJECT
 public:
  Child(Launch launch, QObject* parent);
  // A process still running is ended with its group and waited for.
  ~Child() override;

  void start();
  // Ends the whole group now; ended() follows.
  void end();

  bool running() const { return process_->state() != QProcess::NotRunning; }
  bool timedOut() const { return timedOut_; }
  QProcess* process() const { return process_; }
  const Launch& launch() const { return launch_; }

 signals:
  // Once: it could not be started (`failedToStart`, with the system's
  // reason in `problem`), or it ended (its exit code and status).
  void ended(bool failedToStart, int exitCode, QProcess::ExitStatus status, const QString& problem);

 private:
  void endGroup();
  void finish(bool failedToStart, int exitCode, QProcess::ExitStatus status);

  Launch launch_;
  QProcess* process_;
  bool timedOut_ = false;
  bool finished_ = false;
};

}  // namespace veltrasom
