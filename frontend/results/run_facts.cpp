#include "frontend/results/run_facts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdlib>

#include "frontend/basics/file_roles.h"

namespace veltrasom {

QString programVersion() { return QStringLiteral(VELTRASOM_VERSION); }

QString runTimeText(const QDateTime& time) {
  if (!time.isValid()) return {};
  const int offset = time.offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
         QLatin1Char(offset < 0 ? '-' : '+') +
         QStringLiteral("%1:%2")
             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString fileSha256(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A block at a time: a workbook need not fit in memory.
  while (!f.atEnd()) {
    const QByteArray block = f.read(1 << 20);
    if (block.isEmpty() && f.error() != QFileDevice::NoError) return {};
    hash.addData(block);
  }
  return QString::fromLatin1(hash.result().toHex());
}

namespace {

// The whole number after `key` in `line`, up to `end` (or the line's end).
std::optional<qint32> numberAfter(const QByteArray& line, const QByteArray& key, char end = 0) {
  const qsizetype at = line.indexOf(key);
  if (at < 0) return std::nullopt;
  QByteArray rest = line.mid(at + key.size());
  if (end) {
    const qsizetype stop = rest.indexOf(end);
    if (stop < 0) return std::nullopt;
    rest.truncate(stop);
  }
  bool ok = false;
  const qint32 n = rest.trimmed().toInt(&ok);
  return ok ? std::optional<qint32>(n) : std::nullopt;
}

}  // namespace

LogFacts logFacts(const QString& path) {
  LogFacts facts;
  QFile log(path);
  if (!log.open(QIODevice::ReadOnly)) return facts;
  static const QByteArray kSimulations = "Number of simulations required =";
  static const QByteArray kSeed = "Integer random number seed =";
  static const QByteArray kClock = "(Clock-based random number seed =";
  static const QRegularExpression kPiece(QStringLiteral(R"(^Piece 1 of (\d+):)"));
  bool simulationsSeen = false;
  // The line after the seed's says whether the clock chose it.
  bool afterSeed = false;
  // The settings stand near the top: the rest of a long log is not read.
  while (!log.atEnd() && !(simulationsSeen && facts.seedAsked && !afterSeed)) {
    const QByteArray line = log.readLine(1 << 16);
    if (afterSeed) {
      afterSeed = false;
      if (const auto clock = numberAfter(line, kClock, ')')) {
        facts.seed = clock;
        continue;
      }
    }
    if (facts.pieces == 0 && line.startsWith("Piece 1 of ")) {
      const auto m = kPiece.match(QString::fromLatin1(line));
      if (m.hasMatch()) facts.pieces = m.captured(1).toInt();
    }
    if (!simulationsSeen && line.contains(kSimulations)) {
      simulationsSeen = true;
      const auto n = numberAfter(line, kSimulations);
      facts.simulations = n && *n > 0 ? *n : 0;
    }
    if (!facts.seedAsked && line.contains(kSeed)) {
      facts.seedAsked = numberAfter(line, kSeed);
      facts.seed = facts.seedAsked;
      afterSeed = true;
    }
  }
  return facts;
}

RunFacts runFacts(const RunNames& names, const QString& logFile) {
  RunFacts facts;
  facts.version = programVersion();
  const QDir dir(names.dir);
  facts.workingDirectory = names.dir.isEmpty() ? QString() : QDir::cleanPath(dir.absolutePath());
  for (Role role : kInputs) {
    const QString& name = names.input(role);
    if (name.isEmpty()) continue;
    InputFile input;
    input.role = roleNoun(role);
    input.path = QDir::cleanPath(dir.absoluteFilePath(name));
    input.sha256 = fileSha256(input.path);
    facts.inputs << input;
  }
  const LogFacts log = logFacts(logFile);
  facts.simulations = log.simulations;
  facts.seed = log.seed;
  facts.seedAsked = log.seedAsked;
  facts.pieces = log.pieces;
  const QFileInfo logInfo(logFile);
  facts.logFile = logFile.isEmpty() ? QString() : QDir::cleanPath(logInfo.absoluteFilePath());
  // The engine writes its log to its end; the log of an analysis in
  // pieces is written once the last piece has ended.
  facts.ended = logInfo.isFile() ? logInfo.lastModified() : QDateTime::currentDateTime();
  return facts;
}

bool namesBesideResults(const QString& resultsCsv, RunNames* names) {
  const QString folder = QFileInfo(resultsCsv).absolutePath();
  RunNames read;
  if (!readControlFile(RunNames::defaults(folder).controlFile(), &read)) return false;
  // The control file's folder is the run's: the engine's results file is
  // written beside it, whatever its first line says.
  read.dir = QDir::cleanPath(folder);
  *names = read;
  return true;
}

}  // namespace veltrasom
