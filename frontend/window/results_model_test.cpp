// The window's table of results: what each column shows and sorts by, the
// filter of uncertain samples, and every level of one sample.
#include "frontend/window/results_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// Four samples, the overall level and one metric, in the engine's layout.
const QByteArray kResults =
    "Site/Waterbody Identifier,Multi-metric status (First Overall;then for each top level metric "
    "group (MG))\n"
    ",Overall,,,,,,,Metric 1,,,,,,,,,,,,,,\n"
    ",Status,%high,%good,%moderate,%poor,%bad,,Observed,E0,E1,EQR,St Dev,Lower 2.5%,Upper "
    "2.5%,Status,%high,%good,%moderate,%poor,%bad,\n"
    "Site A,good ,  10.0,  85.0,   5.0,   0.0,   0.0,,   5.000,   0.000,  10.000,   0.500,   "
    "0.100,   0.300,   0.700,good ,  20.0,  60.0,  20.0,   0.0,   0.0,\n"
    "Site B,high ,  97.0,   3.0,   0.0,   0.0,   0.0,,   9.000,   0.000,  10.000,   0.900,   "
    "0.050,   0.800,   1.000,high ,  90.0,  10.0,   0.0,   0.0,   0.0,\n"
    "Site C,none*,  -9.0,  -9.0,  -9.0,  -9.0,  -9.0,,  -9.000,   0.000,  10.000,  -9.000,  "
    "-9.000,  -9.000,  -9.000,none*,  -9.0,  -9.0,  -9.0,  -9.0,  -9.0,\n"
    "Site D,mod* ,   0.0,  20.0,  45.0,  35.0,   0.0,,   4.000,   0.000,  10.000,   0.400,   "
    "0.100,   0.200,   0.600,mod  ,   0.0,  20.0,  45.0,  35.0,   0.0,\n";

// Each test gets a fresh temporary directory holding kResults as VELTRASOM_OUT.csv, loaded with
// 1000 simulations. The directory goes when the fixture is destroyed.
class ResultsModelTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString file;
  ResultsModel model;

  void SetUp() override {
    file = QDir(tmp.path()).filePath(QStringLiteral("VELTRASOM_OUT.csv"));
    test::writeFile(file, kResults);
    QString error;
    // ASSERT inside SetUp stops the test before its body if the load fails, and prints the reason.
    ASSERT_TRUE(model.load(file, 1000, &error)) << error.toStdString();
  }
  // The DisplayRole text of one cell.
  QString shown(int row, int column) const { return model.index(row, column).data().toString(); }
};

// The expected figures follow from kResults. For Site A, good-or-better is 10 + 85 = 95.0 and risk
// is 100 - 85 = 15.0. For Site D, good-or-better is 0 + 20 = 20.0, risk is 100 - 45 = 55.0, and
// sqrt(0.2 x 0.8 / 1000) gives 1.26 points. Site B's good-or-better of 100 gives 0.00.
TEST_F(ResultsModelTest, EachColumnOfEachSample) {
  using C = ResultsModel::Column;
  struct Case {
    int row;
    int column;
    const char* text;
  } cases[] = {
      {0, C::Sample, "Site A"},
      {0, C::Observed, "good"},
      {0, C::MostProbable, "good (85.0 %)"},
      {0, C::GoodOrBetter, "95.0"},
      {0, C::StandardError, "0.69"},  // sqrt(0.95 x 0.05 / 1000) in points
      {0, C::Risk, "15.0"},
      {1, C::MostProbable, "high (97.0 %)"},
      {1, C::StandardError, "0.00"},
      {1, C::Risk, "3.0"},
      // Nothing calculated: the label as the engine wrote it, no figures.
      {2, C::Observed, "none*"},
      {2, C::MostProbable, ""},
      {2, C::GoodOrBetter, ""},
      {2, C::StandardError, ""},
      {2, C::Risk, ""},
      // Formed although a metric was missing: the star stays.
      {3, C::Observed, "moderate*"},
      {3, C::MostProbable, "moderate (45.0 %)"},
      {3, C::GoodOrBetter, "20.0"},
      {3, C::StandardError, "1.26"},
      {3, C::Risk, "55.0"},
  };
  ASSERT_EQ(model.rowCount(), 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shown(c.row, c.column), QString::fromLatin1(c.text));
  }
  // Site D's percentages come back in file order, high first. Site C's -9 values give no
  // percentages, so its list is empty.
  const QVariantList bar =
      model.index(3, C::Probabilities).data(ResultsModel::kPercentRole).toList();
  EXPECT_EQ(bar, (QVariantList{0.0, 20.0, 45.0, 35.0, 0.0}));
  EXPECT_TRUE(model.index(2, C::Probabilities).data(ResultsModel::kPercentRole).toList().isEmpty());
  EXPECT_EQ(model.headerData(C::GoodOrBetter, Qt::Horizontal).toString(),
            QStringLiteral("P(good or better) %"));
}

// Classes best first, numbers by value, the most certain class bar first;
// a sample without figures after the others when sorted up.
TEST_F(ResultsModelTest, SortsByAnyColumn) {
  using C = ResultsModel::Column;
  // The filter is off by default, so here the proxy only sorts all four rows.
  UncertainFilter view;
  view.setSourceModel(&model);
  auto samples = [&] {
    QStringList names;
    for (int r = 0; r < view.rowCount(); ++r) names << view.index(r, C::Sample).data().toString();
    return names.join(QLatin1Char(' '));
  };
  // Sort keys per sample. Good-or-better: D 20, A 95, B 100, C missing. Risk: B 3, A 15, D 55, C
  // missing. Observed class: B 1, A 2, D 3, C none. Certainty: B 97, A 85, D 45, C none.
  // Descending fully reverses the order, so Site C's kMissingLast comes first.
  struct Case {
    int column;
    Qt::SortOrder order;
    const char* samples;
  } cases[] = {
      {C::GoodOrBetter, Qt::AscendingOrder, "Site D Site A Site B Site C"},
      {C::GoodOrBetter, Qt::DescendingOrder, "Site C Site B Site A Site D"},
      {C::Observed, Qt::AscendingOrder, "Site B Site A Site D Site C"},
      {C::Risk, Qt::AscendingOrder, "Site B Site A Site D Site C"},
      {C::Probabilities, Qt::AscendingOrder, "Site B Site A Site D Site C"},
      {C::Sample, Qt::DescendingOrder, "Site D Site C Site B Site A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    // Each case re-sorts the same proxy. No case has tied keys, so the previous order never shows
    // through.
    view.sort(c.column, c.order);
    EXPECT_EQ(samples(), QString::fromLatin1(c.samples));
  }
}

// Certainties are A 85, B 97, C -1 and D 45. At 90 and at 97, A, C and D are strictly below,
// giving 3; at 97.1 all 4 are. At 85 only C and D are, and at 45 or 0 only C.
TEST_F(ResultsModelTest, TheUncertainFilter) {
  UncertainFilter view;
  view.setSourceModel(&model);
  EXPECT_EQ(view.threshold(), 90.0);
  EXPECT_EQ(view.rowCount(), 4);
  struct Case {
    double threshold;
    int rows;  // most probable class below the threshold, or no class at all
  } cases[] = {{90.0, 3}, {97.0, 3}, {97.1, 4}, {85.0, 2}, {45.0, 1}, {0.0, 1}};
  view.setOnlyUncertain(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    view.setThreshold(c.threshold);
    EXPECT_EQ(view.rowCount(), c.rows);
  }
  // Switching the filter off brings every row back whatever the threshold.
  view.setOnlyUncertain(false);
  EXPECT_EQ(view.rowCount(), 4);
}

// Metric 1 of Site A has percentages 20, 60, 20. Its most probable class is 2, its good-or-better
// is 20 + 60 = 80, and index 2, the third class, holds 20.
TEST_F(ResultsModelTest, EveryLevelOfOneSample) {
  QList<LevelFigures> levels;
  QString error;
  ASSERT_TRUE(model.levels(0, &levels, &error)) << error.toStdString();
  ASSERT_EQ(levels.size(), 2);
  EXPECT_EQ(levels[0].level, QStringLiteral("Overall"));
  EXPECT_EQ(levels[0].kind, QStringLiteral("overall"));
  EXPECT_EQ(levels[1].level, QStringLiteral("Metric 1"));
  EXPECT_EQ(levels[1].kind, QStringLiteral("metric"));
  EXPECT_EQ(levels[1].summary.mostProbable, 2);
  EXPECT_EQ(levels[1].summary.goodOrBetter, 80.0);
  ASSERT_TRUE(levels[1].summary.percent);
  EXPECT_EQ((*levels[1].summary.percent)[2], 20.0);
  // The same list is reused, since levels() empties it first. Site C reads, but its metric carries
  // no percentages.
  ASSERT_TRUE(model.levels(2, &levels, &error));
  EXPECT_FALSE(levels[1].summary.percent);
  // Row 4 is one past the four samples.
  EXPECT_FALSE(model.levels(4, &levels, &error));
}

// Each case uses a fresh model. The file without a table must give the exact message. For the
// missing file, only the path is checked, since the reason comes from ResultsFile.
TEST(ResultsModel, FilesWithoutResultsAreSaidAndLeaveItEmpty) {
  QTemporaryDir tmp;
  const QString empty = QDir(tmp.path()).filePath(QStringLiteral("empty.csv"));
  test::writeFile(empty, "no results here\n");
  struct Case {
    QString file;
    QString error;
  } cases[] = {
      {empty, QStringLiteral("The results file %1 holds no results table").arg(empty)},
      {QDir(tmp.path()).filePath(QStringLiteral("gone.csv")), QString()},
  };
  for (const Case& c : cases) {
    ResultsModel model;
    QString error;
    EXPECT_FALSE(model.load(c.file, 1000, &error));
    if (!c.error.isEmpty()) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_TRUE(error.contains(c.file)) << error.toStdString();
    }
    EXPECT_EQ(model.rowCount(), 0);
  }
}

}  // namespace
}  // namespace veltrasom
