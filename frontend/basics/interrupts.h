// The program's end on an interruption (SIGINT, SIGTERM, SIGHUP): every
// process it started is ended (the spreadsheet program with its whole
// process group), its staging folders in the temporary folder and the run
// files of an analysis under way are removed, and the program then ends by
// the signal itself, so that the shell sees 128 + its number.
//
// The handler only notes the signal (a byte into a pipe); the work is done
// on the event loop, by whichever loop turns, the local loops of the batch
// mode included.  A second signal before that work starts ends the
// registered processes from the handler itself and the program at once.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

namespace veltrasom {

// Installs the handlers; once, in the main thread, after the
// QCoreApplication is made.  A signal ignored when the program started
// (nohup, a background job) stays ignored.
void installInterruptHandling();

// When a signal came but was not acted on yet (no event loop has turned
// since): does the work now and ends the program by the signal.  Returns
// otherwise.
void endIfInterrupted();

// Keeps `process` ended at an interruption from its start to its end.
// `wholeGroup`: the process is started as the leader of a process group of
// its own, and every process in that group is ended with it.
void endOnInterrupt(QProcess* process, bool wholeGroup);

// Files and folders removed at an interruption while this lives (a folder
// with everything in it; a link as the link).
class RemovedOnInterrupt {
 public:
  RemovedOnInterrupt();
  explicit RemovedOnInterrupt(const QStringList& paths);
  ~RemovedOnInterrupt();
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

  void add(const QString& path);
  void add(const QStringList& paths);
  // The paths are kept after all (the work they hold is done).
  void clear();
  QStringList paths() const;

 private:
  QStringList paths_;
};

// A throw-away folder in the temporary folder, removed when it goes and at
// an interruption.
class StagingFolder : public QTemporaryDir {
 public:
  StagingFolder();
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

 private:
  RemovedOnInterrupt removed_;
};

}  // namespace veltrasom
