// Writes a results file as the results workbook, the way a run does:
//   veltrasom_results_workbook RESULTS.csv WORKBOOK.xlsx [PAIRS.csv]
// With PAIRS.csv (columns earlier, later, label) the workbook gets the
// Change sheet; the pairs are matched to the samples of the results.
#include <cstdio>

#include <QCoreApplication>
#include <QFileInfo>

#include "frontend/results/results_change.h"
#include "frontend/results/results_summary.h"
#include "frontend/results/results_workbook.h"
#include "frontend/workbooks/workbook_conversion.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3 && args.size() != 4) {
    std::fprintf(stderr,
                 "usage: veltrasom_results_workbook RESULTS.csv WORKBOOK.xlsx [PAIRS.csv]\n");
    return 2;
  }
  QList<veltrasom::SamplePair> pairs;
  if (args.size() == 4) {
    veltrasom::ResultsFile rows;
    QString error;
    QStringList samples;
    if (rows.open(args[1], &error)) {
      veltrasom::ResultsLayoutBuilder builder(veltrasom::headingLayout(rows));
      rows.rewind();
      QList<veltrasom::Cell> row;
      for (qsizetype r = 0; rows.next(&row); ++r)
        if (builder.add(r, row)) samples << row.first().text;
    }
    const QString shown = QFileInfo(args[3]).fileName();
    if (error.isEmpty() && veltrasom::readPairs(args[3], shown, &pairs, &error))
      veltrasom::matchPairs(&pairs, samples, shown, &error);
    if (!error.isEmpty()) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
  }
  const veltrasom::ConversionResult r = veltrasom::writeResultsWorkbook(
      args[1], args[2], veltrasom::Office{}, args.size() == 4 ? &pairs : nullptr);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", qPrintable(veltrasom::resultsFailureText(r)));
    if (const QString details = veltrasom::resultsFailureDetails(r); !details.isEmpty())
      std::fprintf(stderr, "%s\n", qPrintable(details));
    return 1;
  }
  return 0;
}
