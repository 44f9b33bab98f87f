// Class change between two samples: pairs of samples named in a pairs
// workbook (earlier, later, optional label), matched to the samples of the
// observed values workbook, and for each pair and reported level the
// probabilities that the later sample's class is worse, the same or better.
//
// The engine draws each sample's sampling errors independently, so the
// probability of a pair of classes is the product of the two samples'
// class probabilities:
//   P(same)  = sum over i of p1(i) p2(i)
//   P(worse) = sum over i < j of p1(i) p2(j)   (classes high ... bad)
//   P(better)= sum over i > j of p1(i) p2(j)
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "frontend/basics/cell_names.h"
#include "frontend/results/results_file.h"
#include "frontend/results/results_summary.h"
// readSampleNames: the samples the pairs are matched to.
#include "frontend/workbooks/converted_inputs.h"
// sameName: the engine's comparison of names (ISTRSAME), on the composed
// form the converted files hold.
#include "frontend/workbooks/name_checks.h"

namespace veltrasom {

struct SamplePair {
  QString earlier, later, label;             // as written in the pairs workbook
  QString earlierCell, laterCell;            // where, for messages ("A4")
  int earlierSample = -1, laterSample = -1;  // positions in the sample list, from 0
};

// Reads the pairs from a comma-separated file (a pairs workbook converted,
// or a .csv), a record at a time as RFC 4180 lays them out (a quoted label
// may hold line breaks): a header row that names the columns earlier and
// later and optionally label (letter case and blanks around them do not
// count), then one pair a row; empty rows are skipped.  `shownName` names the user's
// file in messages ("pairs.xlsx, cell A3: ...").
bool readPairs(const QString& csv, const QString& shownName, QList<SamplePair>* pairs,
               QString* error);

// Finds each pair's samples among `samples` (the observed values
// workbook's, in their order).  An unknown or repeated name is an error
// naming the pairs workbook's cell.
bool matchPairs(QList<SamplePair>* pairs, const QStringList& samples, const QString& shownName,
                QString* error);

struct ClassChange {
  double worse = 0, same = 0, better = 0;  // percent
  int earlier = 0, later = 0;              // the most probable pair of classes, 1 ... 5
  double pairProbability = 0;              // percent
};
// From the two samples' class percentages (high ... bad).  Of pairs of
// equal probability the first (better earlier class, then better later
// class) is the most probable.
ClassChange classChange(const double earlier[kClassCount], const double later[kClassCount]);

struct ChangeRow {
  int pair = 0;                        // index into the pairs
  int level = 0;                       // index into the layout's levels
  QString earlierSample, laterSample;  // the results' identifiers
  Cell earlierStatus, laterStatus;     // the observed status cells
  std::optional<ClassChange> change;   // figures rounded to one decimal; none when a
                                       // sample has no percentages at this level
};
// The rows of pair `pair`, one for every reported level in the layout's
// order, from its two samples' rows of the results (`rows` read through
// once already, for the layout).  False and a message when a sample of the
// pair has no row in the results.
bool pairChangeRows(ResultsRows& rows, const ResultsLayout& layout, const QList<SamplePair>& pairs,
                    int pair, QList<ChangeRow>* changes, QString* error);

// The comma-separated form: header and rows.
QStringList changeHeader();
QList<QStringList> changeTable(const QList<ChangeRow>& rows, const QList<SamplePair>& pairs,
                               const ResultsLayout& layout);
// Writes the comma-separated form a pair at a time, reading each pair's two
// rows of the results (`rows` read through once already, for the layout).
bool writeChangeTable(ResultsRows& rows, const ResultsLayout& layout,
                      const QList<SamplePair>& pairs, const QString& path, QString* error);

// "results-change.csv" for "results.csv".
QString changeTablePath(const QString& tidyPath);

// What the Change sheet and the documentation say about the assumption.
QString changeAssumptionNote();

}  // namespace veltrasom
