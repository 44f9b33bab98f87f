/*
 * Presents a run's results file as a flat table model, one row per sample. load() reads the file
 * once through ResultsFile and finds its layout with resultsLayout(). It keeps only each sample's
 * name and the figures of the layout's first level. levels() reopens the file named by file_ and
 * reads forward to one sample's row to work out every level, so it depends on file_, layout_ and
 * simulations_ as load() left them. data() turns the stored LevelSummary into text, sort keys,
 * certainty, percentages, tooltips, alignment and colours. UncertainFilter sits on top: it sorts
 * by kSortRole and, when switched on, keeps rows by their kCertaintyRole value.
 */
#include "frontend/window/results_model.h"

#include <QColor>
#include <QDir>
#include <QVariantList>

#include "frontend/basics/class_palette.h"
#include "frontend/results/results_tidy.h"

namespace veltrasom {

namespace {

// One decimal place, or an empty string when there is no value: 95 gives "95.0".
QString percentText(const std::optional<double>& value) {
  return value ? QString::number(*value, 'f', 1) : QString();
}

// Sorted, a missing value comes after every value.
constexpr double kMissingLast = 1e300;

}  // namespace

// The name, kind and summary come from the level itself and its status column in the row. The
// standard error comes from P(good or better) and the simulation count: for 95 % over 1000
// simulations the tests expect 0.69 points.
LevelFigures levelFigures(const QList<Cell>& row, const ResultsLevel& level, int simulations) {
  LevelFigures f;
  f.level = level.name;
  f.kind = levelKindName(level);
  f.summary = summariseLevel(row, level.statusColumn);
  f.standardError = standardErrorPoints(f.summary.goodOrBetter, simulations);
  return f;
}

bool ResultsModel::load(const QString& resultsFile, int simulations, QString* error) {
  // The reset brackets every change below and ends at endResetModel() on both the success and the
  // failure path, so views see exactly one reset per load.
  beginResetModel();
  file_ = resultsFile;
  simulations_ = simulations;
  // Old rows and layout go before the new file is opened, so a failed load leaves the model with
  // no rows.
  rows_.clear();
  layout_ = ResultsLayout{};
  ResultsFile rows;
  bool ok = rows.open(resultsFile, error);
  if (ok) {
    layout_ = resultsLayout(rows);
    // A layout that is found but names no level counts as having no results table too.
    if (!layout_.found() || layout_.levels.isEmpty()) {
      ok = false;
      *error = QStringLiteral("The results file %1 holds no results table")
                   .arg(QDir::toNativeSeparators(resultsFile));
    }
  }
  if (ok) {
    QList<Cell> row;
    // Records that rowAt() cannot give are skipped; column 0, trimmed, is the sample's name.
    for (int r : layout_.sampleRows) {
      if (!rows.rowAt(r, &row)) continue;
      rows_.append(
          {row.value(0).text.trimmed(), levelFigures(row, layout_.levels.first(), simulations)});
    }
  } else {
    // On failure layout() reports an empty layout rather than one read in part.
    layout_ = ResultsLayout{};
  }
  endResetModel();
  return ok;
}

void ResultsModel::clear() {
  beginResetModel();
  rows_.clear();
  layout_ = ResultsLayout{};
  file_.clear();
  endResetModel();
}

// The output list is emptied first, so it is empty whenever this returns false. A row out of range
// returns false without setting `error`.
bool ResultsModel::levels(int row, QList<LevelFigures>* levels, QString* error) const {
  levels->clear();
  if (row < 0 || row >= rows_.size()) return false;
  ResultsFile rows;
  if (!rows.open(file_, error)) return false;
  // The file is read up to the sample's row: rowAt() gives only rows passed.
  const int wanted = layout_.sampleRows.value(row);
  QList<Cell> cells;
  for (int r = 0; r <= wanted; ++r)
    if (!rows.next(&cells)) {
      *error = QStringLiteral("The results file %1 has changed since it was read")
                   .arg(QDir::toNativeSeparators(file_));
      return false;
    }
  // Every level is worked out in layout order from that one row.
  for (const ResultsLevel& level : layout_.levels)
    levels->append(levelFigures(cells, level, simulations_));
  return true;
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
  // A flat table: valid parents have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  // Invalid indexes and rows past the end give a null variant.
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& r = rows_[index.row()];
  const LevelSummary& s = r.overall.summary;
  const auto classText = [](int cls) { return cls > 0 ? className(cls) : QString(); };
  const auto classSort = [](int cls) { return cls > 0 ? double(cls) : kMissingLast; };
  const auto numberSort = [](const std::optional<double>& v) { return v ? *v : kMissingLast; };
  // Classes are numbered from 1, hence the minus 1. Site A's percentages 10, 85, 5, 0, 0 with most
  // probable class 2 give 85. Without percentages the certainty stays -1.
  double certainty = -1;
  if (s.percent) certainty = (*s.percent)[s.mostProbable - 1];

  // kCertaintyRole and kPercentRole give the same value for every column of a row.
  if (role == kCertaintyRole) return certainty;
  if (role == kPercentRole) {
    QVariantList list;
    if (s.percent)
      for (double p : *s.percent) list << p;
    return list;
  }
  const int column = index.column();
  // A class of 0 or less, or a missing number, sorts as kMissingLast, after every real key in
  // ascending order. Classes sort by number, so class 1 comes first.
  if (role == kSortRole) {
    switch (column) {
      case Sample:
        return r.sample;
      case Observed:
        return classSort(s.observedClass);
      case MostProbable:
        return classSort(s.mostProbable);
      case GoodOrBetter:
        return numberSort(s.goodOrBetter);
      case StandardError:
        return numberSort(r.overall.standardError);
      case Risk:
        return numberSort(s.risk);
      // Negating puts higher certainty first: 97 becomes -97, which sorts before 85's -85.
      case Probabilities:
        // The most certain first when sorted up: the class bar reads best so.
        return certainty < 0 ? kMissingLast : -certainty;
    }
    // A column outside the enum has no sort key.
    return {};
  }
  if (role == Qt::DisplayRole) {
    switch (column) {
      case Sample:
        return r.sample;
      // When no class was formed, the engine's own label is shown trimmed: "none*" stays "none*",
      // while "mod* " with class 3 shows as "moderate*".
      case Observed:
        // A class formed although a metric was missing keeps its star.
        return s.observedClass > 0
                   ? className(s.observedClass) +
                         (s.observed.contains(QLatin1Char('*')) ? QStringLiteral("*") : QString())
                   : s.observed.trimmed();
      // Empty when there are no percentages, otherwise for example "good (85.0 %)".
      case MostProbable:
        return certainty < 0 ? QString()
                             : QStringLiteral("%1 (%2 %)")
                                   .arg(classText(s.mostProbable))
                                   .arg(certainty, 0, 'f', 1);
      case GoodOrBetter:
        return percentText(s.goodOrBetter);
      case StandardError:
        // Two decimals, so 0.0069 as a fraction, held as 0.69 points, shows as "0.69".
        return r.overall.standardError ? QString::number(*r.overall.standardError, 'f', 2)
                                       : QString();
      case Risk:
        return percentText(s.risk);
      case Probabilities:
        return {};  // drawn as a bar
    }
  }
  // Lists all kClassCount classes in class order, each with one decimal, joined by commas.
  if (role == Qt::ToolTipRole && column == Probabilities && s.percent) {
    QStringList parts;
    for (int k = 0; k < kClassCount; ++k)
      parts << QStringLiteral("%1 %2 %").arg(className(k + 1)).arg((*s.percent)[k], 0, 'f', 1);
    return parts.join(QStringLiteral(", "));
  }
  // This relies on enum order: GoodOrBetter through Risk are the right-aligned numeric columns.
  // Sample falls through to the default alignment.
  if (role == Qt::TextAlignmentRole && column != Sample)
    return column >= GoodOrBetter && column <= Risk ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                    : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  // The class colour comes from palette index cls - 1, with alpha set to 110 of 255.
  if (role == Qt::BackgroundRole && (column == Observed || column == MostProbable)) {
    const int cls = column == Observed ? s.observedClass : s.mostProbable;
    if (cls > 0) {
      QColor colour(QRgb(kClassPalette.classes[cls - 1]));
      colour.setAlpha(110);
      return colour;
    }
  }
  return {};
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers get nothing; tooltips exist only for the four columns listed.
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::ToolTipRole) {
    switch (section) {
      case GoodOrBetter:
        return QStringLiteral("Probability that the sample is good or better, in %");
      case StandardError:
        return QStringLiteral(
            "Monte Carlo standard error of P(good or better), in percentage points");
      case Risk:
        return QStringLiteral(
            "Risk of misclassification: 100 % less the probability of the "
            "observed class");
      case Probabilities:
        return QStringLiteral("Probability of each class: high, good, moderate, poor, bad");
      default:
        return {};
    }
  }
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case Sample:
      return QStringLiteral("Sample");
    case Observed:
      return QStringLiteral("Observed class");
    case MostProbable:
      return QStringLiteral("Most probable class");
    case GoodOrBetter:
      return QStringLiteral("P(good or better) %");
    case StandardError:
      return QStringLiteral("Standard error");
    case Risk:
      return QStringLiteral("Risk of misclassification %");
    case Probabilities:
      return QStringLiteral("Class probabilities");
  }
  return {};
}

UncertainFilter::UncertainFilter(QObject* parent) : QSortFilterProxyModel(parent) {
  // Sorting uses kSortRole, not the display text, so numbers sort by value and missing values sort
  // last. Case-insensitivity matters only for sample names.
  setSortRole(ResultsModel::kSortRole);
  setSortCaseSensitivity(Qt::CaseInsensitive);
}

void UncertainFilter::setOnlyUncertain(bool only) {
  // An unchanged setting does not re-run the filter.
  if (only == only_) return;
  only_ = only;
  invalidateFilter();
}

void UncertainFilter::setThreshold(double percent) {
  if (percent == threshold_) return;
  threshold_ = percent;
  invalidateFilter();
}

// Row filtering reads certainty from column 0. A row without percentages has -1, which is below
// any threshold above -1, so it counts as uncertain. The test is strict: at threshold 97, a
// certainty of 97 is hidden.
bool UncertainFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
  if (!only_) return true;
  const double certainty =
      sourceModel()->index(row, 0, parent).data(ResultsModel::kCertaintyRole).toDouble();
  return certainty < threshold_;
}

}  // namespace veltrasom
