// The results of a run as the window shows them: one row per sample with
// the overall level's observed and most probable class, P(good or better)
// with its standard error, the risk of misclassification and the five class
// probabilities; every level of one sample on request; and the filter that
// keeps the samples whose class is uncertain.  All of it read through the
// results file's one reader.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <array>
#include <optional>

#include "frontend/results/results_file.h"
#include "frontend/results/results_summary.h"

namespace veltrasom {

// One level of one sample: its summary (the five class percentages in it)
// and the standard error of P(good or better).
struct LevelFigures {
  QString level;  // "Overall", a group's, a metric's or an index's name
  QString kind;   // "overall", "group", "metric" or "index"
  LevelSummary summary;
  std::optional<double> standardError;  // of P(good or better), in points
};

// The figures of `level` in a sample's row.
LevelFigures levelFigures(const QList<Cell>& row, const ResultsLevel& level, int simulations);

class ResultsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column {
    Sample,
    Observed,
    MostProbable,
    GoodOrBetter,
    StandardError,
    Risk,
    Probabilities,
    ColumnCount
  };
  // The five class percentages (a list of doubles, high first; empty when
  // there are none), for the bar of the Probabilities column.
  static constexpr int kPercentRole = Qt::UserRole + 1;
  // What a column sorts by: the name, the class (1 best), the number;
  // missing values last.
  static constexpr int kSortRole = Qt::UserRole + 2;
  // The percentage of the most probable class (a double, -1 when none).
  static constexpr int kCertaintyRole = Qt::UserRole + 3;

  using QAbstractTableModel::QAbstractTableModel;

  // Reads the results file of a run of `simulations` simulations per
  // sample (0: unknown; no standard errors then).  False and why when the
  // file cannot be read or holds no results table; the model is empty then.
  bool load(const QString& resultsFile, int simulations, QString* error);
  void clear();

  const QString& resultsFile() const { return file_; }
  const ResultsLayout& layout() const { return layout_; }
  // Every level of the sample in row `row`, read again from the file.
  bool levels(int row, QList<LevelFigures>* levels, QString* error) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  struct Row {
    QString sample;
    LevelFigures overall;
  };
  QString file_;
  int simulations_ = 0;
  ResultsLayout layout_;
  QList<Row> rows_;
};

// Keeps every sample, or with onlyUncertain the samples whose most
// probable class has a probability below the threshold (a sample without
// probabilities counts as uncertain); sorts by ResultsModel::kSortRole.
class UncertainFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit UncertainFilter(QObject* parent = nullptr);
  void setOnlyUncertain(bool only);
  void setThreshold(double percent);
  bool onlyUncertain() const { return only_; }
  double threshold() const { return threshold_; }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  bool only_ = false;
  double threshold_ = 90.0;
};

}  // namespace veltrasom
