#include "frontend/basics/interrupts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QRecursiveMutex>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <memory>

#include "frontend/basics/output_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace veltrasom {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler itself may touch: plain numbers only.  A process ended
// alone is kept as its id, the leader of a group as minus its id.
std::array<std::atomic<pid_t>, 64> g_processes{};
static_assert(std::atomic<pid_t>::is_always_lock_free);
int g_pipe[2] = {-1, -1};
std::atomic<int> g_pending{0};  // the first signal not yet acted on
static_assert(std::atomic<int>::is_always_lock_free);
bool g_installed = false;
// Main thread only: how many ReportBeforeInterrupt live, and whether an
// output they report is complete.
int g_reporting = 0;
bool g_outputComplete = false;
bool held() { return g_reporting > 0 && g_outputComplete; }

void killRegistered() {
  for (std::atomic<pid_t>& slot : g_processes) {
    const pid_t p = slot.load();
    if (p > 0) {
      ::kill(p, SIGKILL);
    } else if (p < 0) {
      ::kill(p, SIGKILL);   // the group
      ::kill(-p, SIGKILL);  // its leader, should it have left the group
    }
  }
}

[[noreturn]] void endBySignal(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // not reached: the signal's default is to end
}

void onSignal(int sig) {
  const int saved = errno;
  int first = 0;
  if (!g_pending.compare_exchange_strong(first, sig)) {
    // Asked again before the event loop could act: end now, leaving the
    // temporary files, rather than not at all.
    killRegistered();
    endBySignal(first);
  }
  const char byte = static_cast<char>(sig);
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

// What only the main thread touches, beside the handler's numbers.
struct Registry {
  QRecursiveMutex mutex;
  struct Process {
    QPointer<QProcess> process;
    bool group = false;
  };
  QList<Process> processes;
  QList<RemovedOnInterrupt*> removals;
};

Registry& registry() {
  static Registry r;
  return r;
}

void keepNumber(pid_t number) {
  for (std::atomic<pid_t>& slot : g_processes) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, number)) return;
  }
}

void dropNumber(pid_t number) {
  if (number == 0) return;
  for (std::atomic<pid_t>& slot : g_processes) {
    pid_t kept = number;
    if (slot.compare_exchange_strong(kept, 0)) return;
  }
}

// The staging folders made in the temporary folder: the only folders
// removed here without veltrasom's mark in them.
QStringList& stagingFolders() {
  static QStringList folders;
  return folders;
}

void removePath(const QString& path) {
  const QFileInfo info(path);
  if (!info.isDir() || info.isSymLink()) {
    QFile::remove(path);
  } else if (stagingFolders().contains(path)) {
    QDir(path).removeRecursively();
  } else {
    QString kept;  // a folder that is not veltrasom's own stays as it is
    removeOwnedFolder(path, &kept);
  }
}

// The work after a signal, on the event loop; ends the program.
[[noreturn]] void actOnSignal() {
  const int sig = g_pending.load();
  // A further signal must not cut the removal short.
  for (int s : kSignals) ::signal(s, SIG_IGN);
  Registry& r = registry();
  QList<Registry::Process> processes;
  QStringList paths;
  {
    QMutexLocker lock(&r.mutex);
    processes = r.processes;
    for (const RemovedOnInterrupt* removal : r.removals) paths += removal->paths();
  }
  killRegistered();
  for (const Registry::Process& p : processes) {
    if (!p.process) continue;
    const qint64 pid = p.process->processId();
    if (pid > 0 && p.group) ::kill(static_cast<pid_t>(-pid), SIGKILL);
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  // Reaped, so that none is left even as an entry in the process table;
  // silently, so that no handler of their end starts further work.
  for (const Registry::Process& p : processes) {
    if (!p.process || p.process->state() == QProcess::NotRunning) continue;
    p.process->blockSignals(true);
    p.process->waitForFinished(2000);
  }
  for (const QString& path : paths) removePath(path);
  endBySignal(sig);
}

}  // namespace

void installInterruptHandling() {
  if (g_installed) return;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier =
      new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char byte;
    while (::read(g_pipe[0], &byte, 1) > 0) {
    }
    if (g_pending != 0 && !held()) actOnSignal();
  });
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) {
    struct sigaction before = {};
    if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
  g_installed = true;
}

void endIfInterrupted() {
  if (g_pending != 0 && !held()) actOnSignal();
}

ReportBeforeInterrupt::ReportBeforeInterrupt() { ++g_reporting; }

ReportBeforeInterrupt::~ReportBeforeInterrupt() {
  if (--g_reporting == 0) g_outputComplete = false;
  endIfInterrupted();
}

void outputComplete() {
  if (g_reporting > 0) g_outputComplete = true;
}

bool interruptPending() { return g_pending != 0; }

void endOnInterrupt(QProcess* process, bool wholeGroup) {
  Registry& r = registry();
  {
    QMutexLocker lock(&r.mutex);
    r.processes.removeIf([](const Registry::Process& p) { return p.process.isNull(); });
    r.processes.append({process, wholeGroup});
  }
  // The number is kept from the start, once it is known, to the end,
  // before the process can be reaped and its number given to another.
  auto number = std::make_shared<pid_t>(0);
  QObject::connect(process, &QProcess::started, process, [process, wholeGroup, number] {
    const auto pid = static_cast<pid_t>(process->processId());
    if (pid <= 0) return;
    *number = wholeGroup ? -pid : pid;
    keepNumber(*number);
  });
  QObject::connect(process, &QProcess::stateChanged, process,
                   [number](QProcess::ProcessState state) {
                     if (state != QProcess::NotRunning) return;
                     dropNumber(*number);
                     *number = 0;
                   });
  QObject::connect(process, &QObject::destroyed, [number] { dropNumber(*number); });
}

RemovedOnInterrupt::RemovedOnInterrupt() {
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  r.removals.append(this);
}

RemovedOnInterrupt::RemovedOnInterrupt(const QStringList& paths) : RemovedOnInterrupt() {
  add(paths);
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  // A signal that waits for the event loop is acted on before these paths
  // are forgotten: the end of the work it interrupted may come first.
  endIfInterrupted();
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  r.removals.removeOne(this);
}

void RemovedOnInterrupt::add(const QString& path) { add(QStringList{path}); }

void RemovedOnInterrupt::add(const QStringList& paths) {
  QMutexLocker lock(&registry().mutex);
  for (const QString& p : paths)
    if (!p.isEmpty() && !paths_.contains(p)) paths_.append(p);
}

void RemovedOnInterrupt::clear() {
  endIfInterrupted();
  QMutexLocker lock(&registry().mutex);
  paths_.clear();
}

QStringList RemovedOnInterrupt::paths() const {
  QMutexLocker lock(&registry().mutex);
  return paths_;
}

StagingFolder::StagingFolder() {
  if (!isValid()) return;
  {
    QMutexLocker lock(&registry().mutex);
    stagingFolders().append(path());
  }
  removed_.add(path());
}

QString StagingFolder::problem() const {
  return QStringLiteral("Cannot make a temporary folder in %1: %2")
      .arg(QDir::toNativeSeparators(QDir::tempPath()), errorString());
}

StagingFolder::~StagingFolder() {
  removed_.clear();  // a signal still waiting is acted on while the folder counts as staging
  QMutexLocker lock(&registry().mutex);
  stagingFolders().removeOne(path());
}

}  // namespace veltrasom
