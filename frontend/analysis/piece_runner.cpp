#include "frontend/analysis/piece_runner.h"

#include "frontend/basics/engine_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QTime>

#include "engine/core/run_files.h"
#include "frontend/analysis/engine_files.h"
#include "frontend/basics/interrupts.h"
#include "frontend/basics/output_guard.h"

namespace veltrasom {

namespace {

bool readAll(const QString& path, QByteArray* bytes, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *error =
        QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
    return false;
  }
  *bytes = f.readAll();
  return true;
}

bool saveAll(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile f(path);
  if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit()) return true;
  *error =
      QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
  return false;
}

}  // namespace

QString piecesFolder(const RunNames& names) {
  return QDir(names.dir).filePath(QStringLiteral("VELTRASOM_PIECES"));
}

QString pieceDir(const QString& root, int piece) {
  return QDir(root).filePath(QStringLiteral("piece-%1").arg(piece + 1));
}

bool cutIntoPieces(const RunNames& names, const QString& root, bool always, QList<PieceJob>* jobs,
                   QString* error) {
  jobs->clear();
  QByteArray files[std::size(kInputs)];
  for (size_t i = 0; i < std::size(kInputs); ++i)
    if (!readAll(names.convertedFile(kInputs[i]), &files[i], error)) return false;
  const QByteArray& metspec = files[0];
  const QByteArray& obs = files[1];
  const int samples = observedSamples(obs);
  if (samples <= kMaxPieceSamples && !always) return true;
  const QList<PieceRange> ranges = splitSamples(qMax(samples, 1));

  // One seed for the whole analysis: the clock is asked once, and every
  // piece derives from that value.  A seed the engine will refuse (or
  // cannot read) is left for the engine to report, in every piece alike.
  qint32 seed = 0;
  bool derive = readSeed(metspec, &seed) && seed != kGeneratorModulus && seed != -kGeneratorModulus;
  if (derive && seed == -1) {
    const QTime now = QTime::currentTime();
    seed = clockSeed(now.hour(), now.minute(), now.second());
  }

  // Only a folder that veltrasom made is emptied: never a user's folder,
  // nor one a link leads to.
  if (!renewOwnedFolder(root, error)) return false;
  for (int p = 0; p < ranges.size(); ++p) {
    PieceJob job{pieceDir(root, p), ranges[p],
                 derive ? pieceSeed(seed, p, static_cast<int>(ranges.size())) : seed};
    if (!makeOwnedFolder(job.dir, error)) return false;
    RunNames piece = names;
    piece.dir = job.dir;
    piece.log = QString::fromLatin1(kPieceLog);
    const QByteArray cut[] = {derive ? withSeed(metspec, job.seed) : metspec,
                              samplesOf(obs, job.range), standardisationOf(files[2], job.range),
                              standardisationOf(files[3], job.range), files[4]};
    for (size_t i = 0; i < std::size(kInputs); ++i)
      if (!saveAll(piece.convertedFile(kInputs[i]), cut[i], error)) return false;
    if (!writeControlFile(piece.controlFile(), piece, error)) return false;
    *jobs << job;
  }
  return true;
}

QString pieceHeading(const PieceJob& job, int piece, int pieces) {
  return QStringLiteral("Piece %1 of %2: samples %3 to %4, random number seed %5")
      .arg(piece + 1)
      .arg(pieces)
      .arg(job.range.first)
      .arg(job.range.last())
      .arg(job.seed);
}

PieceRunner::PieceRunner(QObject* parent) : QObject(parent) {}

PieceRunner::~PieceRunner() {
  for (Running* r : running_) {
    r->process->disconnect(this);
    r->process->kill();
    r->process->waitForFinished(5000);
    delete r;
  }
}

void PieceRunner::start(const QString& engine, const QList<PieceJob>& pieces, const RunNames& names,
                        int jobs) {
  engine_ = engine;
  pieces_ = pieces;
  names_ = names;
  const int cores = qMax(1, QThread::idealThreadCount());
  jobs_ = qMax(1, qMin(jobs < 1 ? cores : jobs, static_cast<int>(pieces.size())));
  next_ = 0;
  done_ = 0;
  stopping_ = cancelled_ = false;
  outcome_ = PiecesOutcome{};

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With a piece on every core, each engine keeps to one thread.
  if (jobs_ >= cores) env.insert(QStringLiteral("MONDRAKE_THREADS"), QStringLiteral("1"));
  env_ = env;
  for (int k = 0; k < jobs_; ++k) startNext();
}

void PieceRunner::startNext() {
  if (stopping_ || next_ >= pieces_.size()) return;
  const int piece = next_++;
  auto* r = new Running;
  r->piece = piece;
  r->process = new QProcess(this);
  running_ << r;
  QFile::remove(QDir(pieces_[piece].dir).filePath(QString::fromLatin1(mondrake::kMarkerFile)));
  r->process->setWorkingDirectory(pieces_[piece].dir);
  r->process->setStandardInputFile(QProcess::nullDevice());
  r->process->setProcessEnvironment(env_);
  endOnInterrupt(r->process, false);
  connect(r->process, &QProcess::readyReadStandardOutput, this,
          [this, r] { readOutput(*r, QProcess::StandardOutput); });
  connect(r->process, &QProcess::readyReadStandardError, this,
          [this, r] { readOutput(*r, QProcess::StandardError); });
  connect(r->process, &QProcess::finished, this,
          [this, piece](int code, QProcess::ExitStatus status) {
            pieceEnded(piece, code, status, false);
          });
  connect(r->process, &QProcess::errorOccurred, this, [this, piece](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) pieceEnded(piece, -1, QProcess::CrashExit, true);
  });
  r->process->start(engine_, {});
}

void PieceRunner::readOutput(Running& r, QProcess::ProcessChannel channel) {
  r.process->setReadChannel(channel);
  QByteArray& buffer = r.pending[channel == QProcess::StandardOutput ? 0 : 1];
  buffer += r.process->readAll();
  for (QString line : takeLines(buffer)) {
    const auto m = sampleLine().match(line);
    if (channel == QProcess::StandardOutput && m.hasMatch()) {
      // The engine counts the piece's samples; the user counts the analysis's.
      const int sample = pieces_[r.piece].range.first - 1 + m.captured(1).trimmed().toInt();
      line.replace(m.capturedStart(1), m.capturedLength(1),
                   QString::number(sample).rightJustified(m.capturedLength(1)));
      emit sampleDone(++done_, line);
    } else if (!line.trimmed().isEmpty()) {
      r.report << line;
    }
  }
}

void PieceRunner::pieceEnded(int piece, int exitCode, QProcess::ExitStatus status,
                             bool failedToStart) {
  Running* r = nullptr;
  for (Running* x : running_)
    if (x->piece == piece) r = x;
  if (!r) return;  // a process that failed to start also reports finished
  readOutput(*r, QProcess::StandardOutput);
  readOutput(*r, QProcess::StandardError);
  for (QByteArray& rest : r->pending) {
    const QString line = QString::fromLocal8Bit(rest).trimmed();
    if (!line.isEmpty()) r->report << line;
    rest.clear();
  }
  running_.removeOne(r);
  const int marker =
      readRunMarker(QDir(pieces_[piece].dir).filePath(QString::fromLatin1(mondrake::kMarkerFile)));
  const bool crashed = !failedToStart && status != QProcess::NormalExit;
  const bool completed = !failedToStart && !crashed && exitCode == 0 && marker == 0;
  if (!completed && !stopping_)
    fail(piece, *r, crashed ? -1 : exitCode, marker, crashed, failedToStart);
  r->process->deleteLater();
  delete r;
  if (!stopping_) startNext();
  if (!running_.isEmpty()) return;
  if (!stopping_ && next_ >= pieces_.size()) outcome_.completed = true;
  emit finished(outcome_);
}

void PieceRunner::fail(int piece, const Running& r, int exitCode, int marker, bool crashed,
                       bool failedToStart) {
  outcome_.failedPiece = piece;
  outcome_.exitCode = exitCode;
  outcome_.marker = marker;
  outcome_.engineReport = r.report;
  const PieceJob& job = pieces_[piece];
  QString why;
  if (failedToStart)
    why = QStringLiteral("The engine %1 could not be started: %2")
              .arg(engine_, r.process->errorString());
  else if (crashed)
    why = QStringLiteral("The engine crashed");
  else if (marker < 0)
    why = QStringLiteral("The engine ended without leaving its run marker");
  else
    why = QStringLiteral("Analysis could not be completed");
  // "mondrake: VELTRASOM_OBS.csv line 5: 'x' is not a number": the line of
  // the piece's file is the line of the user's workbook, its column is
  // moved by the piece's first sample.
  static const QRegularExpression kFailure(
      QStringLiteral("^mondrake: (\\S+) line (\\d+): '(.*)'(.*)$"));
  for (const QString& line : r.report) {
    const auto m = kFailure.match(line);
    if (!m.hasMatch()) continue;
    for (Role role : kInputs) {
      if (m.captured(1) != QString::fromLatin1(convertedName(role))) continue;
      QFile f(QDir(job.dir).filePath(m.captured(1)));
      if (!f.open(QIODevice::ReadOnly)) continue;
      const bool perSample = role == Role::Obs || ((role == Role::EZero || role == Role::EOne) &&
                                                   standardisationCode(f.peek(64)) == 1);
      const QString cell =
          workbookCell(f.readAll(), m.captured(2).toInt(), m.captured(3), perSample, job.range);
      if (cell.isEmpty()) continue;
      why = QStringLiteral("the %1 %2, cell %3: '%4'%5")
                .arg(roleNoun(role), QDir::toNativeSeparators(names_.input(role)), cell,
                     m.captured(3), m.captured(4));
    }
  }
  outcome_.reason = QStringLiteral("Samples %1 to %2 (piece %3 of %4) could not be completed: %5")
                        .arg(job.range.first)
                        .arg(job.range.last())
                        .arg(piece + 1)
                        .arg(pieces_.size())
                        .arg(why);
  stopAll();
}

void PieceRunner::stopAll() {
  stopping_ = true;
  for (Running* r : running_) r->process->kill();
}

void PieceRunner::cancel() {
  if (stopping_ || running_.isEmpty()) return;
  cancelled_ = true;
  outcome_.reason = QStringLiteral("The run was cancelled");
  stopAll();
}

}  // namespace veltrasom
