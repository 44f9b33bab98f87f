/*
 * Writes the batch mode's messages on the console streams. progress, outcome and warnings go to
 * out(). problem writes the reason to err() after "veltrasom: " and then each detail line as it
 * is. report reshapes a multi-line report into a reason and details, then hands them to problem.
 */
#include "frontend/batch/batch_printer.h"

#include "frontend/basics/console.h"

namespace veltrasom::print {

void progress(const QString& line) { out() << line << Qt::endl; }

void outcome(const QString& what, const QString& path) {
  out() << what << ": " << path << Qt::endl;
}

void warnings(const QStringList& warnings, bool counted) {
  for (const QString& warning : warnings) out() << "Warning: " << warning << Qt::endl;
  if (counted && !warnings.isEmpty())
    out() << warnings.size() << (warnings.size() == 1 ? " warning" : " warnings") << " in the log"
          << Qt::endl;
}

void problem(const QString& reason, const QStringList& details) {
  err() << "veltrasom: " << reason << Qt::endl;
  for (const QString& line : details) err() << line << Qt::endl;
}

void report(const QString& windowReport) {
  QStringList lines = windowReport.split(QLatin1Char('\n'));
  QString first = lines.takeFirst();
  // The first line follows "veltrasom: ", so its first letter is lowered: "The analysis…" becomes
  // "the analysis…". split always yields at least one element, so takeFirst has one to take, and
  // an empty first line is left empty.
  if (!first.isEmpty()) first[0] = first[0].toLower();
  problem(first, lines);
}

}  // namespace veltrasom::print
