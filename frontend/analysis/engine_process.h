// One engine process in one run directory: its start, its console read
// line by line (the sample lines apart from everything else it says), its
// run marker, and the reasons for an end that is no success.  The run of a
// whole analysis and each piece of an analysis in pieces run through it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "frontend/basics/launcher.h"

namespace veltrasom {

// How an engine process ended.
struct EngineEnd {
  bool failedToStart = false;
  bool crashed = false;
  int exitCode = -1;     // -1 when it did not exit normally
  int marker = -1;       // the run marker's number, -1 when there was none
  QStringList report;    // what it wrote besides its sample lines
  QString startProblem;  // why it could not be started
  bool completed() const { return !failedToStart && !crashed && exitCode == 0 && marker == 0; }
};

// The reason for an end that no engine of any run leaves normally: it
// could not be started, it crashed, it left no run marker.  Empty for an
// end the engine chose (its exit status and marker say why).
QString engineEndProblem(const QString& engine, const EngineEnd& end);

// What a cancelled run says, and a run whose engine left no run marker.
QString cancelledText();
QString noRunMarkerText();

class EngineProcess : public QObject {
  Q_OBJECT
 public:
  explicit EngineProcess(QObject* parent = nullptr);
  // A process still running is ended and waited for.
  ~EngineProcess() override;

  // Without it the engine gets the front end's environment as it is at
  // the start.
  void setEnvironment(const QProcessEnvironment& env) {
    env_ = env;
    ownEnv_ = true;
  }
  // The number the engine gives its first sample stands for sample
  // `first` of the analysis (a piece's samples are counted from its
  // first); the sample lines are renumbered to match.
  void setFirstSample(int first) { first_ = first; }

  // Starts `engine` in `dir`, its run marker removed first; ended()
  // follows, also when it cannot be started.
  void start(const QString& engine, const QString& dir);
  void kill();
  bool running() const { return child_ && child_->running(); }
  // The run marker's path in the run directory.
  QString markerFile() const;

 signals:
  // One sample finished: its number in the analysis and the console line
  // with that number.
  void sampleDone(int sample, const QString& line);
  void ended(const veltrasom::EngineEnd& end);

 private:
  void read(QProcess::ProcessChannel channel);
  void end(bool failedToStart, int exitCode, QProcess::ExitStatus status);

  Child* child_ = nullptr;
  QProcessEnvironment env_;
  bool ownEnv_ = false;
  QString engine_;
  QString dir_;
  int first_ = 1;
  bool ended_ = false;
  QByteArray pending_[2];
  EngineEnd end_;
};

}  // namespace veltrasom

Q_DECLARE_METATYPE(veltrasom::EngineEnd)
