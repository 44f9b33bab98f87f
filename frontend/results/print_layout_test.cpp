/*
 * Table-driven tests of the print layout functions and of standardErrorPoints. Each case runs
 * under SCOPED_TRACE, so a failure names the case that broke it. The environment test writes
 * LC_ALL, LC_PAPER and LANG itself and sets them back to their saved values afterwards.
 */
#include "frontend/results/print_layout.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "frontend/results/results_summary.h"

namespace veltrasom {
namespace {

// The territory is upper-cased before the lookup, so "en_us.utf8" still gives Letter. "en_USA"
// falls to A4 because exactly two letters must follow the underscore, then '.', '@' or the end.
// "US" falls to A4 because it has no language part.
TEST(PaperOfLocale, LetterWhereTheTerritoryPrintsOnLetter) {
  struct Case {
    const char* name;
    Paper paper;
  } cases[] = {
      {"en_US.UTF-8", Paper::Letter},
      {"en_US", Paper::Letter},
      {"es_US.UTF-8", Paper::Letter},
      {"en_CA.UTF-8", Paper::Letter},
      {"fr_CA", Paper::Letter},
      {"es_MX.UTF-8", Paper::Letter},
      {"en_PH.UTF-8", Paper::Letter},
      {"fil_PH", Paper::Letter},
      {"es_CL.UTF-8", Paper::Letter},
      {"es_CO", Paper::Letter},
      {"es_VE", Paper::Letter},
      {"es_PR", Paper::Letter},
      {"en_us.utf8", Paper::Letter},
      {"en_GB.UTF-8", Paper::A4},
      {"de_DE@euro", Paper::A4},
      {"fr_FR.UTF-8", Paper::A4},
      {"es_ES", Paper::A4},
      {"en_AU.UTF-8", Paper::A4},
      {"pt_BR.UTF-8", Paper::A4},
      {"C", Paper::A4},
      {"C.UTF-8", Paper::A4},
      {"POSIX", Paper::A4},
      {"", Paper::A4},
      {"en", Paper::A4},
      {"US", Paper::A4},
      {"en_USA", Paper::A4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paperOfLocale(QString::fromLatin1(c.name)), c.paper);
  }
}

TEST(PaperOfLocale, TheVariablesInTheirOrder) {
  // qputenv changes the whole process's environment, so the values are saved here and written back
  // at the end for the tests that run later.
  const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_PAPER"), qgetenv("LANG")};
  struct Case {
    // The last case sets all three variables to empty strings; paperLocaleName skips empty values,
    // so it returns an empty QString.
    const char *all, *paper, *lang, *expected;
  } cases[] = {
      {"de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"},
      {"", "en_US.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"},
      {"", "", "en_CA.UTF-8", "en_CA.UTF-8"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    qputenv("LC_ALL", c.all);
    qputenv("LC_PAPER", c.paper);
    qputenv("LANG", c.lang);
    EXPECT_EQ(paperLocaleName(), QString::fromLatin1(c.expected));
  }
  const char* names[] = {"LC_ALL", "LC_PAPER", "LANG"};
  for (int k = 0; k < 3; ++k) qputenv(names[k], saved[k]);
}

TEST(PrintableWidth, LandscapePagesLessTheirMargins) {
  // A4 297 mm, Letter 11 in across; 96 pixels an inch; 0.8 in of margins.
  EXPECT_NEAR(printableWidth(Paper::A4, 0.8, 100), (297 / 25.4 - 0.8) * 96, 1e-9);
  // 11 in less 0.8 in is 10.2 in, times 96 gives 979.2 pixels; at 50 percent the same paper holds
  // twice as many sheet pixels.
  EXPECT_NEAR(printableWidth(Paper::Letter, 0.8, 100), 10.2 * 96, 1e-9);
  EXPECT_NEAR(printableWidth(Paper::Letter, 0.8, 50), 2 * 10.2 * 96, 1e-9);
  // 8.43 x 9.5 + 5 = 85.085, floored to 85; 12 x 9.5 + 5 = 119 exactly; a width of zero or less
  // gives 0.
  EXPECT_EQ(columnPixels(8.43), 85);
  EXPECT_EQ(columnPixels(12), 119);
  EXPECT_EQ(columnPixels(0), 0);
}

// Column 0 (on every page) 100 pixels, a page 400: 300 for the blocks.
// A4 upright holds 716.9 pixels by 755.5 points within margins of 0.8 and
// 1.2 inches; Letter across 979.2 pixels by 525.6 points.
TEST(OnePageScale, TheSideThatNeedsTheMostShrinking) {
  // A4 landscape swaps the sides: the height becomes 210/25.4 - 1.2 = 7.068 in, or 508.9 points,
  // and 508.9 / 755.5 gives 67.36. For Letter upright, (8.5 - 0.8) x 96 = 739.2 pixels, and 739.2
  // / 979.2 gives 75.49. A zero width or height counts as fitting, so the last case gives 100.
  struct Case {
    Paper paper;
    Orientation orientation;
    double widthPixels, heightPoints;
    double scale;
  } cases[] = {
      {Paper::A4, Orientation::Portrait, 500, 500, 100},
      {Paper::A4, Orientation::Portrait, 716.9, 755.5, 100},
      {Paper::A4, Orientation::Portrait, 2 * 716.9, 500, 50},
      {Paper::A4, Orientation::Portrait, 500, 2 * 755.5, 50},
      {Paper::A4, Orientation::Portrait, 4 * 716.9, 2 * 755.5, 25},
      {Paper::A4, Orientation::Landscape, 500, 755.5, 67.36},
      {Paper::Letter, Orientation::Landscape, 2 * 979.2, 525.6, 50},
      {Paper::Letter, Orientation::Portrait, 979.2, 500, 75.49},
      {Paper::A4, Orientation::Portrait, 0, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.widthPixels << " x " << c.heightPoints);
    EXPECT_NEAR(onePageScale(c.paper, c.orientation, c.widthPixels, c.heightPoints, 0.8, 1.2),
                c.scale, 0.02);
  }
}

// With a page of 400 and column 0 at 100, 300 pixels remain for the blocks. In the wide-block case
// the borders are 1, 2, 5 and 6. Column 1 uses 50. The block from 2 to 4 (600) does not fit, so
// the page breaks at 2. Being wider than a page, it then breaks again at 3 and at 4. Column 5 (50)
// joins the last 200 to make 250.
TEST(BlockPageBreaks, WholeBlocksOnEachPage) {
  struct Case {
    const char* what;
    QList<double> widths;
    QList<int> starts;
    QList<int> breaks;
  } cases[] = {
      {"all on one page", {100, 100, 100, 100}, {1, 2, 3}, {}},
      {"a page full exactly", {100, 150, 150, 50}, {1, 2, 3}, {3}},
      {"blocks of two columns", {100, 50, 50, 50, 50, 50, 50, 50, 50}, {1, 3, 5, 7}, {7}},
      {"a block that would cross the border moves", {100, 100, 100, 60, 60, 60}, {1, 3}, {3}},
      {"a block wider than a page is cut where it fills one",
       {100, 50, 200, 200, 200, 50},
       {1, 2, 5},
       {2, 3, 4}},
      {"columns before the first block are a block", {100, 100, 100, 150, 150}, {2, 3, 4}, {3}},
      {"starts out of order or beyond the sheet are left", {100, 200, 200}, {2, 1, 2, 9}, {2}},
      {"one column", {100}, {}, {}},
      {"no room beside column 0", {500, 10, 10}, {1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(blockPageBreaks(c.widths, c.starts, 400), c.breaks);
  }
}

// sqrt(p (1 - p) / N) in percentage points, to two decimals.
TEST(StandardErrorPoints, OfAPercentageOfTheSimulations) {
  // A missing percent or zero simulations gives no value. The results are compared exactly, so
  // they are expected already rounded to two decimals.
  struct Case {
    std::optional<double> percent;
    int simulations;
    std::optional<double> points;
  } cases[] = {
      {0.0, 10000, 0.0},   {100.0, 10000, 0.0},     {50.0, 10000, 0.5},
      {50.0, 5000, 0.71},   // 0.7071
      {50.0, 1000, 1.58},   // 1.5811
      {25.0, 5000, 0.61},   // 0.6124
      {99.9, 10000, 0.03},  // 0.0316
      {90.0, 100, 3.0},     // 3.0000
      {85.4, 10000, 0.35},  // 0.3531
      {2.5, 10000, 0.16},   // 0.1561
      {50.0, 1, 50.0},     {50.0, 0, std::nullopt}, {std::nullopt, 10000, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.percent.value_or(-1) << " of " << c.simulations);
    const std::optional<double> se = standardErrorPoints(c.percent, c.simulations);
    // Asserting on presence first keeps the dereference below from reading an empty optional.
    ASSERT_EQ(se.has_value(), c.points.has_value());
    if (se) {
      EXPECT_DOUBLE_EQ(*se, *c.points);
    }
  }
}

}  // namespace
}  // namespace veltrasom
