/*
 * Runs one engine process and turns its console output into signals. start() resets what is left
 * of any earlier run, deletes the old run marker and launches the child. read() splits each
 * channel into lines, emitting sampleDone for the sample lines on standard output and collecting
 * all other text in the report. end() drains both channels once, fills in the EngineEnd and emits
 * ended. The helpers at the top turn an EngineEnd into the text shown for an end the engine did
 * not choose.
 */
#include "frontend/analysis/engine_process.h"

#include <QDir>
#include <QFile>

#include "engine/core/run_files.h"
#include "frontend/analysis/engine_files.h"
#include "frontend/basics/engine_output.h"
#include "frontend/basics/launcher.h"

namespace veltrasom {

QString engineEndProblem(const QString& engine, const EngineEnd& end) {
  // The checks go in order: a start failure, then a crash, then a missing marker. An exit that
  // left a marker gives empty text even with a nonzero code.
  if (end.failedToStart)
    return QStringLiteral("The engine %1 could not be started: %2").arg(engine, end.startProblem);
  if (end.crashed) return QStringLiteral("The engine crashed");
  if (end.marker < 0) return noRunMarkerText();
  return {};
}

QString cancelledText() { return QStringLiteral("The run was cancelled"); }

QString noRunMarkerText() {
  return QStringLiteral("The engine ended without leaving its run marker");
}

EngineProcess::EngineProcess(QObject* parent) : QObject(parent) {}

// A running engine is the child's: it is ended with it.
EngineProcess::~EngineProcess() = default;

QString EngineProcess::markerFile() const {
  return QDir(dir_).filePath(QString::fromLatin1(mondrake::kMarkerFile));
}

void EngineProcess::start(const QString& engine, const QString& dir) {
  engine_ = engine;
  dir_ = dir;
  ended_ = false;
  end_ = EngineEnd{};
  // Partial lines held from an earlier run must not be joined to this run's first output.
  pending_[0].clear();
  pending_[1].clear();
  // The marker of an earlier run must not answer for this one.
  QFile::remove(markerFile());
  delete child_;
  Launch launch;
  launch.program = engine;
  launch.dir = dir;
  if (ownEnv_) launch.env = env_;
  child_ = new Child(launch, this);
  QProcess* p = child_->process();
  connect(p, &QProcess::readyReadStandardOutput, this, [this] { read(QProcess::StandardOutput); });
  connect(p, &QProcess::readyReadStandardError, this, [this] { read(QProcess::StandardError); });
  connect(
      child_, &Child::ended, this,
      [this](bool failedToStart, int code, QProcess::ExitStatus status, const QString& problem) {
        // The start problem is stored before end() runs so that it is part of the EngineEnd that
        // end() emits.
        end_.startProblem = problem;
        end(failedToStart, code, status);
      });
  child_->start();
}

void EngineProcess::kill() {
  if (child_) child_->end();
}

void EngineProcess::read(QProcess::ProcessChannel channel) {
  QProcess* p = child_->process();
  p->setReadChannel(channel);
  // Each channel keeps its own buffer, so an unfinished line on one channel is never joined with
  // output from the other.
  QByteArray& buffer = pending_[channel == QProcess::StandardOutput ? 0 : 1];
  buffer += p->readAll();
  for (QString line : takeLines(buffer)) {
    const auto m = sampleLine().match(line);
    if (channel == QProcess::StandardOutput && m.hasMatch()) {
      // The engine counts its own samples; the user counts the analysis's.
      const int sample = first_ - 1 + m.captured(1).trimmed().toInt();
      if (first_ != 1)
        line.replace(m.capturedStart(1), m.capturedLength(1),
                     QString::number(sample).rightJustified(m.capturedLength(1)));
      emit sampleDone(sample, line);
    } else if (!line.trimmed().isEmpty()) {
      end_.report << line;
    }
  }
}

void EngineProcess::end(bool failedToStart, int exitCode, QProcess::ExitStatus status) {
  // A process that failed to start also reports finished.
  if (ended_) return;
  ended_ = true;
  // Output still unread when the process ended is taken here, so late sample lines are emitted
  // before ended.
  read(QProcess::StandardOutput);
  read(QProcess::StandardError);
  // What remains in a buffer is a last line without a newline, and it goes to the report even if
  // it looks like a sample line.
  for (QByteArray& rest : pending_) {
    const QString line = QString::fromLocal8Bit(rest).trimmed();
    if (!line.isEmpty()) end_.report << line;
    rest.clear();
  }
  end_.failedToStart = failedToStart;
  end_.crashed = !failedToStart && status != QProcess::NormalExit;
  end_.exitCode = failedToStart || end_.crashed ? -1 : exitCode;
  // The marker is read only after the process has gone; start() removed any older one, so -1 means
  // this run left none.
  end_.marker = readRunMarker(markerFile());
  emit ended(end_);
}

}  // namespace veltrasom
