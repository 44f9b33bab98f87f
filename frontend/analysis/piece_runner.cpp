#include "frontend/analysis/piece_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <QTime>

#include "frontend/analysis/engine_files.h"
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

}  // namespace

QString piecesFolder(const RunNames& names) { return names.piecesFolder(); }

QString pieceDir(const QString& root, int piece) {
  return QDir(root).filePath(QStringLiteral("piece-%1").arg(piece + 1));
}

bool cutIntoPieces(const RunNames& names, const QString& root, bool elsewhere,
                   QList<PieceJob>* jobs, QString* error) {
  jobs->clear();
  QByteArray files[std::size(kInputs)];
  for (size_t i = 0; i < std::size(kInputs); ++i)
    if (!readAll(names.convertedFile(kInputs[i]), &files[i], error)) return false;
  const QByteArray& metspec = files[0];
  const QByteArray& obs = files[1];
  const int samples = observedSamples(obs);
  if (samples <= kMaxPieceSamples && !elsewhere) return true;
  const QList<PieceRange> ranges = splitSamples(qMax(samples, 1));

  // One seed for the whole analysis: the clock is asked once, and every
  // piece derives from that value.  A seed the engine will refuse (or
  // cannot read) is left for the engine to report, in every piece alike.
  qint32 seed = 0;
  bool derive = readSeed(metspec, &seed) && seed != kGeneratorModulus && seed != -kGeneratorModulus;
  const bool fromClock = derive && seed == -1;
  if (fromClock) {
    const QTime now = QTime::currentTime();
    seed = clockSeed(now.hour(), now.minute(), now.second());
  }

  // Only a folder that veltrasom made is emptied: never a user's folder,
  // nor one a link leads to.
  if (!renewOwnedFolder(root, error)) return false;
  // The per-sample files are cut piece after piece, each line read on
  // from where the previous piece ended.
  const bool perSampleE[] = {standardisationCode(files[2]) == 1,
                             standardisationCode(files[3]) == 1};
  SampleCutter obsCut(obs), ezeroCut(files[2]), eoneCut(files[3]);
  for (int p = 0; p < ranges.size(); ++p) {
    PieceJob job{pieceDir(root, p), ranges[p],
                 derive ? pieceSeed(seed, p, static_cast<int>(ranges.size())) : seed, fromClock};
    if (!makeOwnedFolder(job.dir, error)) return false;
    RunNames piece = names;
    piece.dir = job.dir;
    piece.log = QString::fromLatin1(kPieceLog);
    const QByteArray cut[] = {derive ? withSeed(metspec, job.seed) : metspec,
                              obsCut.next(job.range),
                              perSampleE[0] ? ezeroCut.next(job.range) : files[2],
                              perSampleE[1] ? eoneCut.next(job.range) : files[3], files[4]};
    const QString kept = QDir(job.dir).filePath(QString::fromLatin1(kKeptInputs));
    if (elsewhere && !makeOwnedFolder(kept, error)) return false;
    for (size_t i = 0; i < std::size(kInputs); ++i) {
      if (!saveFile(piece.convertedFile(kInputs[i]), cut[i], error)) return false;
      const QString name = QString::fromLatin1(convertedName(kInputs[i]));
      if (elsewhere && !saveFile(QDir(kept).filePath(name), cut[i], error)) return false;
    }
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

// The engine processes are the runner's children: they end with it.
PieceRunner::~PieceRunner() = default;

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
  // The engines share the cores: each takes its part of them (one thread
  // with a piece on every core), so that pieces side by side never ask for
  // more threads than the machine has.  A setting of the user's stands.
  if (!env.contains(QStringLiteral("MONDRAKE_THREADS")))
    env.insert(QStringLiteral("MONDRAKE_THREADS"), QString::number(qMax(1, cores / jobs_)));
  env_ = env;
  for (int k = 0; k < jobs_; ++k) startNext();
}

void PieceRunner::startNext() {
  if (stopping_ || next_ >= pieces_.size()) return;
  const int piece = next_++;
  auto* process = new EngineProcess(this);
  running_ << process;
  process->setEnvironment(env_);
  process->setFirstSample(pieces_[piece].range.first);
  connect(process, &EngineProcess::sampleDone, this,
          [this](int, const QString& line) { emit sampleDone(++done_, line); });
  connect(process, &EngineProcess::ended, this,
          [this, process, piece](const EngineEnd& end) { pieceEnded(process, piece, end); });
  process->start(engine_, pieces_[piece].dir);
}

void PieceRunner::pieceEnded(EngineProcess* process, int piece, const EngineEnd& end) {
  if (!running_.removeOne(process)) return;
  if (!end.completed() && !stopping_) fail(piece, end);
  process->deleteLater();
  if (!stopping_) startNext();
  if (!running_.isEmpty()) return;
  if (!stopping_ && next_ >= pieces_.size()) outcome_.completed = true;
  emit finished(outcome_);
}

void PieceRunner::fail(int piece, const EngineEnd& end) {
  outcome_.failedPiece = piece;
  outcome_.exitCode = end.exitCode;
  outcome_.marker = end.marker;
  outcome_.engineReport = end.report;
  const PieceJob& job = pieces_[piece];
  QString why = engineEndProblem(engine_, end);
  if (why.isEmpty()) why = QStringLiteral("Analysis could not be completed");
  // "mondrake: VELTRASOM_OBS.csv line 5: 'x' is not a number": the line of
  // the piece's file is the line of the user's workbook, its column is
  // moved by the piece's first sample.
  static const QRegularExpression kFailure(
      QStringLiteral("^mondrake: (\\S+) line (\\d+): '(.*)'(.*)$"));
  for (const QString& line : end.report) {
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
  for (EngineProcess* process : running_) process->kill();
}

void PieceRunner::cancel() {
  if (stopping_ || running_.isEmpty()) return;
  cancelled_ = true;
  outcome_.reason = cancelledText();
  stopAll();
}

}  // namespace veltrasom
