// What the engine leaves in its run directory, as the front end reads it:
// the run marker, the log's warnings, the results file's sample rows; and
// where the engine program is.
#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>

#include "frontend/basics/run_names.h"

namespace veltrasom {

// The engine program the front end at `programPath` uses: the one beside
// it, else the first on the search path; empty when there is none.
QString findEngine(const QString& programPath);

// The lines of a log that warn of a result to look at (a correlation that
// names no metric, E0 equal to E1).
QStringList logWarnings(const QString& logFile);

// The last `count` lines of the log that say something, each without the
// blanks around it; the log may be long, only its end is read.
QStringList logTail(const QString& logFile, int count);

// The number of sample rows of a results file; -1 when it cannot be read.
int resultsSampleCount(const QString& resultsFile);

// Takes the run lock of the working directory `dir` into `lock`, as a run
// takes it (a lock left by a process that has gone is taken over).  False
// and the reason when another analysis holds it or it cannot be made.
bool lockWorkingDirectory(const QString& dir, std::unique_ptr<QLockFile>* lock, QString* error);

// Reads the run marker's first field as a number; -1 when the file does
// not exist or holds no number.
int readRunMarker(const QString& path);

}  // namespace veltrasom
