// The batch mode's one printer of progress and outcome: what happens goes
// to standard output a line at a time; what went wrong goes to standard
// error, its first line after the program's name, in the words the window
// shows in its messages and its failure report.
#pragma once

#include <QString>
#include <QStringList>

namespace veltrasom::print {

// A line of progress, or a note of what was read.
void progress(const QString& line);
// Where an output went: "Results workbook: /w/results.xlsx".
void outcome(const QString& what, const QString& path);
// The log's and the input checks' warnings, a line each; with `counted`,
// then how many there are.
void warnings(const QStringList& warnings, bool counted);
// What went wrong: "veltrasom: " and the reason, then its further lines
// as they are.
void problem(const QString& reason, const QStringList& details = {});
// A failure report as the window shows it (failureReport()), its first
// line in the console's words.
void report(const QString& windowReport);

}  // namespace veltrasom::print
