// What the results workbook says about the run it comes from: when it
// ended, which program made it, the seed and the number of simulations,
// the user's input workbooks with their SHA-256, and the options.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

#include "frontend/basics/run_names.h"

namespace veltrasom {

// One of the user's input workbooks, as the user named it.
struct InputFile {
  QString role;    // "metric specification workbook", ...
  QString path;    // as the user named it, absolute
  QString sha256;  // lower-case hex; empty when the file cannot be read
  bool operator==(const InputFile&) const = default;
};

// Every fact is optional: one not known is written as an empty cell.
struct RunFacts {
  QDateTime ended;                  // when the run ended; invalid: not known
  QString version;                  // the program's version ("1.1.0")
  std::optional<qint32> seed;       // the seed the simulations started from
  std::optional<qint32> seedAsked;  // the metric specification's (-1: from the clock)
  int simulations = 0;              // per sample; 0: not known
  std::optional<bool> samplesInRows;
  QString engine;  // the engine program
  int pieces = 0;  // engine runs the analysis was cut into; 0: not known
  int jobs = 0;    // engines run side by side; 0: not known
  QString workingDirectory;
  QString logFile;
  QList<InputFile> inputs;  // in the order of the control file
  bool operator==(const RunFacts&) const = default;
};

// This program's version, the one the About box and --version show.
QString programVersion();

// A time as the workbook shows it, with its offset from UTC:
// "2026-12-13 16:50:00 +01:00"; empty for an invalid time.
QString runTimeText(const QDateTime& time);

// The SHA-256 of a file in lower-case hex, read in blocks; empty when it
// cannot be read.
QString fileSha256(const QString& path);

// What a run's log says of the run: the number of simulations, the seed
// asked for and the one used (the clock's when -1 was asked for), and the
// pieces an analysis too large for one engine run was cut into.  The first
// of each line counts: in the log of an analysis in pieces the first
// piece's seed is the analysis's.
struct LogFacts {
  int simulations = 0;
  std::optional<qint32> seed, seedAsked;
  int pieces = 0;
};
LogFacts logFacts(const QString& path);

// The facts of the run of `names` (the user's names; relative ones are
// taken in its working directory) from its log `logFile`: the input
// workbooks and their SHA-256, the seed and simulations, and as the time
// the run ended the time its log was last written (now when there is no
// log).  The engine, the jobs and, where `names` do not say, whether the
// samples are in rows are left for the caller.
RunFacts runFacts(const RunNames& names, const QString& logFile);

// The names of the run whose results file is `resultsCsv`: the control
// file in its folder, its working directory made absolute there.  False
// when there is none.
bool namesBesideResults(const QString& resultsCsv, RunNames* names);

}  // namespace veltrasom
