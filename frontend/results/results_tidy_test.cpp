// The tidy results table and the class change between two samples.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "frontend/basics/csv_text.h"
#include "frontend/results/results_change.h"
#include "frontend/results/results_tidy.h"
#include "frontend/results/results_workbook.h"
#include "frontend/results/results_xlsx.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// The engine's expected output for the bundled example run; every TidyExample test reads it.
const QString kExample =
    QStringLiteral(MONDRAKE_SOURCE_DIR "/engine/run/testdata/example/expected/VELTRASOM_OUT.csv");

// The change rows of every pair, from the whole table in memory.
bool changeRowsOf(const ResultsTable& table, const ResultsLayout& layout,
                  const QList<SamplePair>& pairs, QList<ChangeRow>* rows, QString* error) {
  // The empty loop reads every row before any pair is worked, so each sample's row has been
  // passed; a reader gives no row it has not yet reached, as the ResultsFile test below checks.
  TableRows all(table);
  QList<Cell> row;
  while (all.next(&row)) {
  }
  rows->clear();
  QList<ChangeRow> pair;
  // Pairs are worked in order and their rows appended; the first pair that fails ends the loop,
  // leaving pairChangeRows's error.
  for (int p = 0; p < pairs.size(); ++p) {
    if (!pairChangeRows(all, layout, pairs, p, &pair, error)) return false;
    *rows += pair;
  }
  return true;
}

// A header and rows as the one writer of records writes them.
QByteArray csvText(const QStringList& header, const QList<QStringList>& rows) {
  // Built with the same record writer as the files, so a written file can be compared with it byte
  // for byte.
  QByteArray text = csvRecord(header).toUtf8();
  for (const QStringList& row : rows) text += csvRecord(row).toUtf8();
  return text;
}

class TidyExample : public ::testing::Test {
 protected:
  // Each test gets the example table and the layout found in it; a failed assertion here stops the
  // test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(readResultsTable(kExample, &table, nullptr));
    layout = resultsLayout(table);
    ASSERT_TRUE(layout.found());
  }
  // A fresh folder for each test's written files, removed along with the fixture.
  QTemporaryDir tmp;
  ResultsTable table;
  ResultsLayout layout;
};

// A few samples and levels, worked by hand from the example's results
// file and its 10000 simulations per sample.
TEST_F(TidyExample, RowsOfChosenSamplesAndLevels) {
  // 10000 simulations per sample, so the standard error column is filled.
  const QList<QStringList> rows = tidyRows(table, layout, 10000);
  ASSERT_EQ(rows.size(), 24 * 21);  // 24 samples; overall, 3 groups, 15 metrics, 2 indices
  EXPECT_EQ(tidyHeader().join(QLatin1Char(',')),
            QStringLiteral(
                "sample,level,name,observed,e0,e1,eqr,sd,lower_2_5,upper_97_5,class,flagged,p_high,"
                "p_good,p_moderate,p_poor,p_bad,most_probable,p_good_or_better,"
                "risk_of_misclassification,se_good_or_better"));
  // The rows are ordered by sample, each sample's 21 levels before the next sample's. So row 0 is
  // the first sample's overall level, 1 its first group, 4 its first metric (after overall and
  // three groups), 19 and 20 its two indices, and 10 * 21 the eleventh sample's overall level.
  struct Expect {
    int row;
    // The expected row joined with commas. The risk is 100 minus the percentage of the reported
    // class: 100 - 85.4 = 14.6 overall. A metric that was not calculated keeps its E0 and E1 and
    // is flagged, but has no class and no percentages.
    const char* fields;
  } expected[] = {
      {0,
       "Tarrow "
       "Headwaters,overall,Overall,,,,,,,,high,FALSE,85.4,14.5,0.1,0.0,0.0,high,99.9,14.6,0.03"},
      {1,
       "Tarrow "
       "Headwaters,group,Tolerance,,,,,,,,high,FALSE,95.5,4.5,0.0,0.0,0.0,high,100.0,4.5,0.00"},
      {4,
       "Tarrow "
       "Headwaters,metric,ASPT,6.750,2.000,6.750,1.000,0.037,0.874,1.000,high,FALSE,99.1,0.9,0.0,0."
       "0,"
       "0.0,high,100.0,0.9,0.00"},
      // Given as an EQR: no E0 and E1.
      {7,
       "Tarrow Headwaters,metric,Acidity index "
       "EQR,0.910,,,0.910,0.060,0.792,1.029,high,FALSE,96.6,3.4,0.0,"
       "0.0,0.0,high,100.0,3.4,0.00"},
      {18,
       "Tarrow Headwaters,metric,Sensitive taxa "
       "abundance,950.000,0.000,1126.000,0.844,0.279,0.427,1.507,"
       "high,FALSE,71.2,22.7,6.0,0.2,0.0,high,93.9,28.8,0.24"},
      {19,
       "Tarrow Headwaters,index,Organic pollution "
       "MMI,,,,0.980,0.029,0.889,1.000,high,FALSE,99.8,0.2,0.0,"
       "0.0,0.0,high,100.0,0.2,0.00"},
      {20,
       "Tarrow Headwaters,index,Composition "
       "MMI,,,,0.935,0.047,0.823,1.000,high,FALSE,99.2,0.8,0.0,0.0,0.0,"
       "high,100.0,0.8,0.00"},
      // Aldwater Town: the sensitive taxa abundance was not calculated,
      // and the classes above it are flagged.
      {10 * 21,
       "Aldwater Town,overall,Overall,,,,,,,,poor,TRUE,0.0,0.0,0.1,90.1,9.7,poor,0.0,9.9,0.00"},
      {10 * 21 + 18,
       "Aldwater Town,metric,Sensitive taxa abundance,,0.000,780.000,,,,,,TRUE,,,,,,,,,"},
  };
  // Names the checked row in any failure.
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.row);
    EXPECT_EQ(rows[e.row].join(QLatin1Char(',')), QString::fromLatin1(e.fields));
  }
}

// The metric specification's use flags say which slots are indices: a
// metric without an observed value in any sample stays a metric, and a
// count of -1 (no metric specification read) keeps the guess.
TEST_F(TidyExample, IndicesAsTheUseFlagsSay) {
  // Copies the fixture's layout, applies the count and gives the first letters of the last three
  // levels' kinds: m for metric, i for index.
  auto kinds = [&](int indices) {
    ResultsLayout l = layout;
    takeIndicesFrom(indices, &l);
    QString text;
    for (const ResultsLevel& level : l.levels.mid(l.levels.size() - 3))
      text += levelKindName(level).left(1);
    return text;
  };
  // -1 leaves the layout's own guess, which has two indices.
  EXPECT_EQ(kinds(-1), QStringLiteral("mii"));
  // Worked: 2 marks the last two slots, 1 only the last, 3 all three, and 0 none.
  EXPECT_EQ(kinds(2), QStringLiteral("mii"));
  EXPECT_EQ(kinds(1), QStringLiteral("mmi"));
  EXPECT_EQ(kinds(3), QStringLiteral("iii"));
  EXPECT_EQ(kinds(0), QStringLiteral("mmm"));
  // Only slots: the overall class and the groups keep their kinds.
  ResultsLayout all = layout;
  // A count beyond the number of slots marks every slot, but the walk stops at the last group. So
  // levels 0 and 1 keep their kinds, and level 4, the first metric, becomes an index.
  takeIndicesFrom(1000, &all);
  EXPECT_EQ(levelKindName(all.levels[0]), QStringLiteral("overall"));
  EXPECT_EQ(levelKindName(all.levels[1]), QStringLiteral("group"));
  EXPECT_EQ(levelKindName(all.levels[4]), QStringLiteral("index"));

  const QString path = QDir(tmp.path()).filePath(QStringLiteral("tidy.csv"));
  QString error;
  // Written with one index. Record 0 is the header, so records 1 + 19 and 1 + 20 are the first
  // sample's last two levels, and the first of them is now a metric.
  ASSERT_TRUE(writeTidyResults(table, path, &error, 1)) << error.toStdString();
  const QList<QStringList> records = test::parseRfc4180(QString::fromUtf8(test::readFile(path)));
  ASSERT_EQ(records.size(), 1 + 24 * 21);
  EXPECT_EQ(records[1 + 19].value(1), QStringLiteral("metric"));  // Organic pollution MMI
  EXPECT_EQ(records[1 + 20].value(1), QStringLiteral("index"));
}

// The whole file, read back: every value equals the results file's field.
TEST_F(TidyExample, WholeFileEqualsTheResultsFileValueForValue) {
  const QString path = QDir(tmp.path()).filePath(QStringLiteral("tidy.csv"));
  QString error;
  // The default count and no simulations: the layout's own indices and an empty standard error.
  ASSERT_TRUE(writeTidyResults(table, path, &error)) << error.toStdString();
  const QByteArray bytes = test::readFile(path);
  EXPECT_FALSE(
      bytes.startsWith("\xEF\xBB\xBF"));  // no byte-order mark: R would read it into the first name
  // The missing value is never copied through; it becomes an empty field.
  EXPECT_FALSE(bytes.contains("-9"));
  const QList<QStringList> records = test::parseRfc4180(QString::fromUtf8(bytes));
  ASSERT_EQ(records.size(), 1 + 24 * 21);
  EXPECT_EQ(records.first(), tidyHeader());

  // The results file's own fields, without their blanks.
  QStringList lines = QString::fromUtf8(test::readFile(kExample)).split(QLatin1Char('\n'));
  const QStringList levelNames = splitCsvLine(lines[9]);
  const QStringList columnNames = splitCsvLine(lines[10]);
  int record = 1;
  for (int s = 0; s < 24; ++s) {
    const QStringList raw = splitCsvLine(lines[11 + s]);
    int slotCount = 0;
    // Every Status column is one level, in column order, so one record is taken per status column,
    // matching the tidy rows' level order.
    for (int c = 0; c < columnNames.size(); ++c) {
      if (columnNames[c] != QLatin1String("Status")) continue;
      const QStringList& got = records[record++];
      SCOPED_TRACE(QStringLiteral("sample %1, column %2").arg(s + 1).arg(c + 1).toStdString());
      ASSERT_EQ(got.size(), 21);
      EXPECT_EQ(got[20], QString());  // no number of simulations given
      EXPECT_EQ(got[0], raw[0].trimmed());
      // A slot's status stands seven columns after its Observed column.
      const bool slot = c >= 7 && columnNames[c - 7] == QLatin1String("Observed");
      slotCount += slot;
      // Column 1 is the overall status, a status with no Observed column is a group, and slots
      // after the fifteenth are indices, since the example has 15 metrics.
      EXPECT_EQ(got[1], c == 1           ? QStringLiteral("overall")
                        : !slot          ? QStringLiteral("group")
                        : slotCount > 15 ? QStringLiteral("index")
                                         : QStringLiteral("metric"));
      // A group's name stands above its status or in the column before.
      const QString name = levelNames.value(slot ? c - 7 : c).trimmed();
      EXPECT_EQ(got[2], c == 1           ? QStringLiteral("Overall")
                        : name.isEmpty() ? levelNames[c - 1].trimmed()
                                         : name);
      // Either spelling of the missing value is expected as an empty field.
      auto value = [&](int column) {
        const QString v = raw[column].trimmed();
        return v == QLatin1String("-9.000") || v == QLatin1String("-9.0") ? QString() : v;
      };
      for (int k = 0; k < 7; ++k) EXPECT_EQ(got[3 + k], slot ? value(c - 7 + k) : QString()) << k;
      const QString label = raw[c].trimmed();
      EXPECT_EQ(got[11], label.endsWith(QLatin1Char('*')) ? QStringLiteral("TRUE")
                                                          : QStringLiteral("FALSE"));
      // The expected class: the asterisk dropped, "mod" spelt out as moderate, and "none" left
      // empty.
      const QString shortName =
          label.left(label.endsWith(QLatin1Char('*')) ? label.size() - 1 : label.size());
      const QString longName = shortName == QLatin1String("mod")    ? QStringLiteral("moderate")
                               : shortName == QLatin1String("none") ? QString()
                                                                    : shortName;
      EXPECT_EQ(got[10], longName);
      // The five percentages follow the status.
      for (int k = 0; k < 5; ++k) EXPECT_EQ(got[12 + k], value(c + 1 + k)) << k;
    }
  }
}

// A results file of the engine's layout with chosen percentages: the
// overall level and one metric, samples A to D.
QByteArray handResults() {
  // Right-pads a text with blanks to width w and leaves longer texts whole, as in the engine's
  // fixed-width rows.
  auto pad = [](QByteArray t, int w) {
    return t + QByteArray(std::max<qsizetype>(0, w - t.size()), ' ');
  };
  // The heading row comes first. The level names follow, with Overall in column 1 and M1 in column
  // 8. Then come the column names: the overall status in 1 with its percentages in 2 to 6, an
  // empty column 7, M1's seven values in 8 to 14 and M1's status in 15.
  QByteArray out = pad("Site/Waterbody Identifier,Multi-metric status (First Overall;then for each "
                       "top level metric "
                       "group (MG))",
                       5000) +
                   "\n";
  out += pad(",Overall,,,,,,,M1,,,,,,,,,,,,,,", 5000) + "\n";
  out += pad(",Status,%high,%good,%moderate,%poor,%bad,,Observed,E0,E1,EQR,St Dev,Lower 2.5%,Upper "
             "2.5%,Status,"
             "%high,%good,%moderate,%poor,%bad,",
             5000) +
         "\n";
  // Each sample's status and five percentages, for the overall level and for M1; C's "none*" with
  // -9 stands for a metric that was not calculated.
  struct Sample {
    const char* name;
    const char* overall;
    const char* metric;
  } samples[] = {
      {"A", "high ,  50.0,  50.0,   0.0,   0.0,   0.0,",
       "good ,  20.0,  30.0,  50.0,   0.0,   0.0,"},
      {"B", "mod  ,   0.0,  20.0,  80.0,   0.0,   0.0,",
       "poor*,  10.0,  10.0,  40.0,  40.0,   0.0,"},
      {"C", "good*, 100.0,   0.0,   0.0,   0.0,   0.0,",
       "none*,  -9.0,  -9.0,  -9.0,  -9.0,  -9.0,"},
      {"D", "bad  ,   0.0,   0.0,   0.0,   0.0, 100.0,",
       "bad  ,   0.0,   0.0,   0.0,  25.0,  75.0,"},
  };
  for (const Sample& s : samples) {
    // The name padded to 50, the overall fields, an empty column 7, M1's seven fixed values, then
    // the metric's fields with a wider gap after each comma. chopped(2) drops the two blanks added
    // after the last comma, so the row ends in an empty field.
    out += pad(s.name, 50) + "," + s.overall +
           ",   0.500,   0.000,   1.000,   0.500,   0.100,   0.300,   0.700," +
           QByteArray(s.metric).replace(",", ",  ").chopped(2) + "\n";
  }
  return out;
}

// The layout's parts as one text, to compare two layouts.
QString layoutText(const ResultsLayout& layout) {
  // The heading row, each level as kind:name:status column:index flag, the sample rows and the
  // percent columns, joined by |, so two layouts compare as one string.
  QStringList parts{QString::number(layout.headingRow)};
  for (const ResultsLevel& level : layout.levels)
    parts << QStringLiteral("%1:%2:%3:%4")
                 .arg(levelKindName(level), level.name)
                 .arg(level.statusColumn)
                 .arg(level.index);
  for (int r : layout.sampleRows) parts << QString::number(r);
  for (bool percent : layout.percentColumns) parts << (percent ? QStringLiteral("%") : QString());
  return parts.join(QLatin1Char('|'));
}

// The results file read a row at a time gives the rows of the whole table,
// and a row it has passed again; not one it has not reached.
TEST_F(TidyExample, TheFileReadARowAtATimeGivesTheTablesRows) {
  ResultsFile file;
  QString error;
  ASSERT_TRUE(file.open(kExample, &error)) << error.toStdString();
  QList<Cell> row;
  // Each of the two passes starts with rewind and must give the same rows.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    file.rewind();
    qsizetype r = 0;
    for (; file.next(&row); ++r) {
      ASSERT_LT(r, table.size());
      EXPECT_EQ(row, table[r]) << r;
    }
    EXPECT_EQ(r, table.size());
    // One past the last row is refused, while rows already passed come back: a middle row, the
    // first and the last.
    EXPECT_FALSE(file.rowAt(table.size(), &row));
    for (qsizetype again : {qsizetype(20), qsizetype(0), table.size() - 1}) {
      ASSERT_TRUE(file.rowAt(again, &row)) << again;
      EXPECT_EQ(row, table[again]) << again;
    }
  }
  // Read again, the rows go on from where they were.
  file.rewind();
  // After a rewind and one row read, only row 0 has been reached: rowAt(1) fails, and next goes on
  // with row 1.
  ASSERT_TRUE(file.next(&row));
  ASSERT_TRUE(file.rowAt(0, &row));
  EXPECT_FALSE(file.rowAt(1, &row));
  ASSERT_TRUE(file.next(&row));
  EXPECT_EQ(row, table[1]);
  // The layout found from the file equals the one found from the whole table.
  EXPECT_EQ(layoutText(resultsLayout(file)), layoutText(layout));

  ResultsFile missing;
  // A file that does not exist fails to open, with a message beginning "Cannot read".
  EXPECT_FALSE(missing.open(QDir(tmp.path()).filePath(QStringLiteral("none.csv")), &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot read "))) << error.toStdString();
}

// Written a sample at a time from the file, the tidy table and the change
// table are those of the whole table in memory, with or without the index
// rows told; the layout given back is the results' own.
TEST_F(TidyExample, TablesWrittenARowAtATimeAreThoseOfTheWholeTable) {
  // Three pairs: earlier samples 0, 7 and 14 against later samples 23, 22 and 21.
  QList<SamplePair> pairs{{}, {}, {}};
  for (int p = 0; p < 3; ++p) {
    pairs[p].earlierSample = p * 7;
    pairs[p].laterSample = 23 - p;
    pairs[p].label = QStringLiteral("pair %1").arg(p);
  }
  QList<ChangeRow> changes;
  QString error;
  ASSERT_TRUE(changeRowsOf(table, layout, pairs, &changes, &error)) << error.toStdString();
  const QString got = QDir(tmp.path()).filePath(QStringLiteral("got.csv"));
  // The expected change table, from the whole table; it does not depend on the index count.
  const QByteArray expectedChange = csvText(changeHeader(), changeTable(changes, pairs, layout));
  // For each count, -1 included, the file must give what tidyRows gives for the table with the
  // same count applied, and always the table's own layout. The same open file then serves the
  // change table.
  for (int indices : {-1, 0, 1, 2}) {
    SCOPED_TRACE(indices);
    ResultsLayout told = layout;
    takeIndicesFrom(indices, &told);
    ResultsFile file;
    ASSERT_TRUE(file.open(kExample, &error));
    ResultsLayout own;
    ASSERT_TRUE(writeTidyResults(file, got, &error, indices, &own)) << error.toStdString();
    EXPECT_EQ(test::readFile(got), csvText(tidyHeader(), tidyRows(table, told)));
    EXPECT_EQ(layoutText(own), layoutText(layout));
    ASSERT_TRUE(writeChangeTable(file, own, pairs, got, &error)) << error.toStdString();
    EXPECT_EQ(test::readFile(got), expectedChange);
  }
  // A pair beyond the samples: no table at all.
  pairs[1].laterSample = 24;
  pairs[1].later = QStringLiteral("Elsewhere");
  pairs[1].earlier = QStringLiteral("Here");
  // Removed first, so the check below shows that a failed change table leaves no file.
  QFile::remove(got);
  ResultsFile file;
  ASSERT_TRUE(file.open(kExample, &error));
  const ResultsLayout own = resultsLayout(file);
  EXPECT_FALSE(writeChangeTable(file, own, pairs, got, &error));
  EXPECT_EQ(error, QStringLiteral("The results hold no row for the samples Here and Elsewhere"));
  EXPECT_FALSE(QFile::exists(got));
}

// Worked for the second case, percentages best class first: earlier 20, 30, 50 and later 10, 10,
// 40, 40. Worse is (20 × 90 + 30 × 80 + 50 × 40) / 100 = 18 + 24 + 20 = 62, same is 2 + 3 + 20 =
// 25, and better is the rest, 13. Ties go to the better class: 40 and 40 give 3, moderate. The
// most probable pair has 50 × 40 / 100 = 20.
TEST(ClassChange, ProductsOfTheTwoSamplesClassProbabilities) {
  struct Case {
    double earlier[5], later[5];
    double worse, same, better;
    int mostEarlier, mostLater;
    double most;
  } cases[] = {
      {{50, 50, 0, 0, 0}, {0, 20, 80, 0, 0}, 90, 10, 0, 1, 3, 40},
      {{20, 30, 50, 0, 0}, {10, 10, 40, 40, 0}, 62, 25, 13, 3, 3, 20},
      {{10, 10, 40, 40, 0}, {20, 30, 50, 0, 0}, 13, 25, 62, 3, 3, 20},
      {{100, 0, 0, 0, 0}, {100, 0, 0, 0, 0}, 0, 100, 0, 1, 1, 100},
      {{0, 0, 0, 0, 100}, {100, 0, 0, 0, 0}, 0, 0, 100, 5, 1, 100},
      {{0, 0, 0, 25, 75}, {0, 0, 0, 0, 100}, 25, 75, 0, 5, 5, 75},
  };
  for (const Case& c : cases) {
    const ClassChange got = classChange(c.earlier, c.later);
    EXPECT_DOUBLE_EQ(got.worse, c.worse);
    EXPECT_DOUBLE_EQ(got.same, c.same);
    EXPECT_DOUBLE_EQ(got.better, c.better);
    EXPECT_EQ(got.earlier, c.mostEarlier);
    EXPECT_EQ(got.later, c.mostLater);
    EXPECT_DOUBLE_EQ(got.pairProbability, c.most);
  }
}

TEST(ClassChange, TableOfHandWorkedPairs) {
  QTemporaryDir tmp;
  const QString results = QDir(tmp.path()).filePath(QStringLiteral("VELTRASOM_OUT.csv"));
  // Written to a file and read back, so the table goes through the results reader.
  test::writeFile(results, handResults());
  ResultsTable table;
  ASSERT_TRUE(readResultsTable(results, &table, nullptr));
  const ResultsLayout layout = resultsLayout(table);
  const QString pairsCsv = QDir(tmp.path()).filePath(QStringLiteral("pairs.csv"));
  // A label with a line break in it: the rows are the file's records.
  test::writeFile(
      pairsCsv,
      "Label , EARLIER,later\r\n\"2019, 2024\",A,b\r\n,,\r\n\"reverse\r\norder\",B ,A\r\n,C,"
      "D\r\n");
  QList<SamplePair> pairs;
  QString error;
  ASSERT_TRUE(readPairs(pairsCsv, QStringLiteral("pairs.csv"), &pairs, &error))
      << error.toStdString();
  // Header names are matched despite blanks and letter case, and the blank record ",," gives no
  // pair. The quoted labels keep their comma and line break, so four records below the header give
  // three pairs.
  ASSERT_EQ(pairs.size(), 3);
  EXPECT_EQ(pairs[0].label, QStringLiteral("2019, 2024"));
  EXPECT_EQ(pairs[1].label, QStringLiteral("reverse\r\norder"));
  // The reversed pair is the file's fourth record, counting the header, and its samples stand in
  // columns B and C, after the label in A.
  EXPECT_EQ(pairs[1].earlierCell, QStringLiteral("B4"));
  EXPECT_EQ(pairs[1].laterCell, QStringLiteral("C4"));
  // The names "b" and "B " match B, since letter case and trailing blanks are ignored.
  ASSERT_TRUE(matchPairs(
      &pairs, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")},
      QStringLiteral("pairs.csv"), &error))
      << error.toStdString();
  QList<ChangeRow> rows;
  ASSERT_TRUE(changeRowsOf(table, layout, pairs, &rows, &error)) << error.toStdString();
  QStringList got;
  for (const QStringList& r : changeTable(rows, pairs, layout)) got << r.join(QLatin1Char('|'));
  // A to B repeats the first two classChange cases, and B to A swaps worse and better. C's earlier
  // class is its status, good, although its percentages are all high. C's uncalculated metric
  // leaves only D's class.
  const QStringList expected{
      QStringLiteral(
          "A|B|2019, 2024|overall|Overall|high|moderate|90.0|10.0|0.0|high|moderate|40.0"),
      QStringLiteral("A|B|2019, 2024|metric|M1|good|poor|62.0|25.0|13.0|moderate|moderate|20.0"),
      QStringLiteral(
          "B|A|reverse\r\norder|overall|Overall|moderate|high|0.0|10.0|90.0|moderate|high|40.0"),
      QStringLiteral(
          "B|A|reverse\r\norder|metric|M1|poor|good|13.0|25.0|62.0|moderate|moderate|20.0"),
      QStringLiteral("C|D||overall|Overall|good|bad|100.0|0.0|0.0|high|bad|100.0"),
      // C's metric was not calculated: no figures.
      QStringLiteral("C|D||metric|M1||bad||||||"),
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(changeHeader().join(QLatin1Char(',')),
            QStringLiteral(
                "earlier,later,label,level,name,earlier_class,later_class,p_worse,p_same,p_better,"
                "most_probable_earlier,most_probable_later,p_most_probable"));
  // The change table's path adds -change before the tidy table's suffix.
  EXPECT_EQ(changeTablePath(QStringLiteral("/data/out/tidy.csv")),
            QStringLiteral("/data/out/tidy-change.csv"));
}

TEST(ClassChange, PairsThatCannotBeUsedNameTheirCell) {
  QTemporaryDir tmp;
  const QString csv = QDir(tmp.path()).filePath(QStringLiteral("pairs.csv"));
  const QStringList samples{QStringLiteral("Tarrow Upper"), QStringLiteral("Tarrow Mill"),
                            QStringLiteral("Twice"), QStringLiteral("twice  ")};
  struct Case {
    const char* file;
    const char* error;
  } cases[] = {
      {"earlier,later\nTarrow Upper,Tarrow Mill\ntarrow upper  ,TARROW MILL\nTarrow Mill,Tarrow "
       "Lower\n",
       "pairs.xlsx, cell B4: no sample named 'Tarrow Lower' in the observed values workbook"},
      {"earlier,later\n Tarrow Upper,Tarrow Mill\n",  // a leading blank counts
       "pairs.xlsx, cell A2: no sample named ' Tarrow Upper' in the observed values workbook"},
      {"earlier,later\nTwice,Tarrow Mill\n",
       "pairs.xlsx, cell A2: 2 samples are named 'Twice' in the observed values workbook; rename "
       "them so "
       "that each name is used once"},
      {"earlier,label\nA,B\n",
       "pairs.xlsx, row 1: the header row has no column named 'later' (the columns are earlier, "
       "later and an "
       "optional label)"},
      {"\n\nlater,earlier\nTarrow Mill,\n", "pairs.xlsx, cell B4: no earlier sample is named"},
      {"earlier,later\n", "pairs.xlsx holds no pairs below its header row"},
      // One sample twice, under the engine's letter case rule too.
      {"earlier,later\nTarrow Upper,Tarrow Mill\nTarrow Mill,tarrow mill \n",
       "pairs.xlsx, cells A3 and B3: the pair names the sample 'Tarrow Mill' twice; a sample "
       "cannot "
       "be compared with itself"},
      {"",
       "pairs.xlsx is empty: it needs a header row (earlier, later, label) and one pair of samples "
       "a row"},
  };
  // Every case fails, and each error names pairs.xlsx, the name passed in, although the CSV is
  // what is read. In the first case row 3 passes despite its letter case and blanks, and B4 fails.
  // In the fifth the header is on row 3, with earlier in column B. "Twice" and "twice  " count as
  // one name, hence two samples.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test::writeFile(csv, c.file);
    QList<SamplePair> pairs;
    QString error;
    // matchPairs runs only when readPairs succeeded; whichever fails leaves its message in error.
    const bool ok = readPairs(csv, QStringLiteral("pairs.xlsx"), &pairs, &error) &&
                    matchPairs(&pairs, samples, QStringLiteral("pairs.xlsx"), &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, QString::fromLatin1(c.error));
  }
}

// The converted pairs file gone: the message names the user's workbook.
TEST(ClassChange, PairsThatCannotBeReadNameTheWorkbook) {
  // No CSV in the folder: reading fails, and the message still names pairs.xlsx.
  QTemporaryDir tmp;
  QList<SamplePair> pairs;
  QString error;
  EXPECT_FALSE(readPairs(QDir(tmp.path()).filePath(QStringLiteral("pairs.csv")),
                         QStringLiteral("pairs.xlsx"), &pairs, &error));
  EXPECT_EQ(error, QStringLiteral("Cannot read pairs.xlsx: No such file or directory"));
}

TEST(ClassChange, NamesComparedAsTheEngineComparesThem) {
  // Letter case and trailing blanks are ignored, a leading blank is not, and only A to Z are
  // folded, so Ö and ö differ.
  EXPECT_TRUE(sameName(QStringLiteral("Tarrow Mill"), QStringLiteral("tarrow MILL   ")));
  EXPECT_FALSE(sameName(QStringLiteral("Tarrow Mill"), QStringLiteral(" Tarrow Mill")));
  EXPECT_FALSE(sameName(QStringLiteral("Ölbach"), QStringLiteral("ölbach")));  // only A to Z
}

}  // namespace
}  // namespace veltrasom
