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

// While one lives, an interruption that comes after outputComplete() is
// held until its end: an output that already replaced the user's earlier
// file is reported before the program ends by the signal.  Before
// outputComplete() an interruption is acted on as always, so the user's
// earlier file stays.
class ReportBeforeInterrupt {
 public:
  ReportBeforeInterrupt();
  // Acts on an interruption held so far (the program then ends).
  ~ReportBeforeInterrupt();
  ReportBeforeInterrupt(const ReportBeforeInterrupt&) = delete;
  ReportBeforeInterrupt& operator=(const ReportBeforeInterrupt&) = delete;
};

// Said by a writer once its output is complete and in place; from then on a
// ReportBeforeInterrupt that lives holds an interruption back.
void outputComplete();

// Whether a signal came that is held back, not yet acted on.
bool interruptPending();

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
  // Why it could not be made, naming the temporary folder ($TMPDIR).
  QString problem() const;

 private:
  RemovedOnInterrupt removed_;
};

}  // namespace veltrasom
