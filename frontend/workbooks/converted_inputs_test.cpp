// The converted files held by the marks of their rows and read again a row
// at a time: the same rows, the same checks and the same messages as the
// files held whole, and the transposition in passes the same as whole.
#include "frontend/workbooks/converted_inputs.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "frontend/testing/test_support.h"
#include "frontend/workbooks/input_checks.h"

namespace veltrasom {
namespace {

// Byte-order mark, quoted line breaks, CR LF, a quote never closed, no
// final line end, empty lines.
const char* const kAwkwardFiles[] = {
    "",
    "\n",
    "\n\n",
    "\xEF\xBB\xBFMetric,\"Site\nA\",B\r\nASPT,1,2\n",
    "a,b\r\nc,\"d\r\ne\",f\r\n\r\ng",
    "a,\"never closed\nb,c\n",
    "a,\"never closed\n\nb\n",
    "x,\"1,2\",\"say \"\"hi\"\"\"\n,,\n",
    "a,b\n\xEF\xBB\xBF"
    "c,d\n12\" pipe,3\n",
};

// A byte-order mark begins the file's first field only; one that begins a
// later row is part of its first cell, as the engine reads it.
TEST(SheetRows, AByteOrderMarkOnlyAtTheStartOfTheFile) {
  const QList<SheetRow> rows = readSheetRows(
      "\xEF\xBB\xBF"
      "a,b\n\xEF\xBB\xBF"
      "c,d\n");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].fields.value(0), QStringLiteral("a"));
  EXPECT_EQ(rows[1].fields.value(0), QString(QChar(0xFEFF)) + QStringLiteral("c"));
}

TEST(MarkedRows, TheSameRowsAsTheWholeFile) {
  for (const char* bytes : kAwkwardFiles) {
    SCOPED_TRACE(bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.csv"));
    test::writeFile(path, bytes);
    const QList<SheetRow> whole = readSheetRows(bytes);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ConvertedInputs in;
    in.marks[0] = markSheetRows(&f);
    in.files[0] = path;
    ASSERT_EQ(in.rowCount(Role::Metspec), whole.size());
    // Backwards, then again: no row depends on the one read before it.
    for (int pass = 0; pass < 2; ++pass)
      for (int r = static_cast<int>(whole.size()); r >= 1; --r) {
        EXPECT_EQ(in.line(Role::Metspec, r), whole[r - 1].line) << r;
        EXPECT_EQ(in.width(Role::Metspec, r), whole[r - 1].fields.size()) << r;
        EXPECT_EQ(in.first(Role::Metspec, r), whole[r - 1].fields.value(0)) << r;
        EXPECT_EQ(in.fields(Role::Metspec, r), whole[r - 1].fields) << r;
      }
    EXPECT_EQ(in.fields(Role::Metspec, static_cast<int>(whole.size()) + 1), QStringList());
    f.seek(0);
    EXPECT_EQ(firstSheetRow(&f), whole.isEmpty() ? QStringList() : whole[0].fields);
  }
}

TEST(MarkedRows, TransposedInPassesAsWhole) {
  const QByteArray bytes =
      "\xEF\xBB\xBFSample,ASPT,EPT taxa\nTarrow Weir,5.1,12\n\"Brenn, Upper\",4.9\n\"a\nb\",,,7\n";
  const QByteArray whole =
      "Sample,Tarrow Weir,\"Brenn, Upper\",\"a\nb\"\nASPT,5.1,4.9,\nEPT taxa,12,,\n,,,7\n";
  // A budget of a byte turns one row per pass; a large one all at once.
  for (qint64 budget : {qint64(1), qint64(40), qint64(1) << 20}) {
    QBuffer from;
    from.setData(bytes);
    from.open(QIODevice::ReadOnly);
    QBuffer to;
    to.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeTransposedCsv(&from, &to, budget));
    EXPECT_EQ(to.data(), whole) << budget;
  }
  QBuffer empty;
  empty.open(QIODevice::ReadOnly);
  QBuffer to;
  to.open(QIODevice::WriteOnly);
  EXPECT_TRUE(writeTransposedCsv(&empty, &to));
  EXPECT_EQ(to.data(), QByteArray());
}

TEST(SampleNames, AsTheEngineTakesThemFromTheHeader) {
  struct Case {
    QByteArray header;
    QStringList names;
    bool ok;
  } cases[] = {
      {"Metric,S1,S2", {QStringLiteral("S1"), QStringLiteral("S2")}, true},
      {"Metric,S1,S2,", {QStringLiteral("S1"), QStringLiteral("S2"), QString()}, true},
      {"Metric,S1,,S3", {QStringLiteral("S1"), QString()}, true},
      {"Metric,", {QString()}, true},
      {"Metric", {}, false},
      {"", {}, false},
      {"Metric,\"a,b\"", {QStringLiteral("\"a"), QStringLiteral("b\"")}, true},
      {"Metric,S1  ,  S2", {QStringLiteral("S1  "), QStringLiteral("  S2")}, true},
      {"Metric," + QByteArray(101, 'x') + ",y",
       {QString(100, QLatin1Char('x')), QStringLiteral("y")},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.left(20).toStdString());
    QStringList names;
    EXPECT_EQ(headerNames(QString::fromUtf8(c.header), &names), c.ok);
    EXPECT_EQ(names, c.names);
    // From a file: its first record, without a byte-order mark, with
    // what follows it.
    QBuffer file;
    file.setData("\xEF\xBB\xBF" + c.header + "\r\nASPT,1,2\n");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(readSampleNames(&file, &names), c.ok);
    EXPECT_EQ(names, c.names);
  }
}

TEST(SampleNames, OfTheAnalysisNamedByTheUsersWorkbook) {
  QTemporaryDir dir;
  RunNames names;
  names.dir = dir.path();
  names.obs = QStringLiteral("/d/observed.ods");
  QStringList samples;
  QString error;
  EXPECT_FALSE(readSampleNames(names, &samples, &error));
  EXPECT_EQ(error, QStringLiteral("Cannot read the observed values workbook /d/observed.ods as "
                                  "converted into %1: No such file or directory")
                       .arg(names.convertedFile(Role::Obs)));
  test::writeFile(names.convertedFile(Role::Obs), "Metric\nASPT\n");
  EXPECT_FALSE(readSampleNames(names, &samples, &error));
  EXPECT_EQ(error, QStringLiteral("The observed values workbook /d/observed.ods names no samples: "
                                  "they stand in row 1 from cell B1 on"));
  names.samplesInRows = true;
  EXPECT_FALSE(readSampleNames(names, &samples, &error));
  EXPECT_EQ(error, QStringLiteral("The observed values workbook /d/observed.ods names no samples: "
                                  "they stand in column A from cell A2 on"));
  test::writeFile(names.convertedFile(Role::Obs), "Metric,S1,\"S 2\"\nASPT,1,2\n");
  ASSERT_TRUE(readSampleNames(names, &samples, &error));
  EXPECT_EQ(samples, (QStringList{QStringLiteral("S1"), QStringLiteral("\"S 2\"")}));
}

// The checks and the explanation of an engine's report give the same
// messages whether the files are held whole or read again from the
// working folder.
TEST(MarkedRows, ChecksAndReportsTellTheSameAsHeldWhole) {
  QByteArray metspec;
  for (int r = 1; r < 21; ++r) metspec += "note\n";
  metspec += "ASPT,1,2,0\nNTAXA,1,2\n";
  struct Case {
    const char *obs, *eone, *report, *problem;
  };
  const Case cases[] = {
      {"Metric,S1,S2\nASPT,5.1,5.2\nNTAXA,10,11\n", "1,S1,S2\nASPT,6,6.1\nNTAXA,20,21\n",
       "mondrake: VELTRASOM_OBS.csv line 3: '11' is odd", ""},
      {"Metric,S1,S2\nASPT,5.1,5.2\nNTAXA,10,4.1G\n", "1,S1,S2\nASPT,6,6.1\nNTAXA,20,21\n",
       "mondrake: VELTRASOM_OBS.csv line 3: '4.1G' is not a number",
       "/d/observed.ods, cell C3 (metric NTAXA, sample S2): '4.1G' is not a number"},
      {"Metric,S1,S2\nASPT,5.1,5.2\n\"NTAXA\",10,11\n", "1,S1,S3\nASPT,6,6.1\nNTAXA,20,21\n",
       "mondrake: VELTRASOM_EONE.csv line 2: '6.1' is odd",
       "/d/e1.ods, cell C1: column C is S3 in the E1 workbook but S2 in the observed values "
       "workbook /d/observed.ods"},
      {"Metric,S1,S2,,x\nASPT,5.1,5.2\nNTAXA,10,11\n", "1,S1,S2\nASPT,6,6.1\nNTAXA,20,\n",
       "mondrake: VELTRASOM_EONE.csv line 9: 'x' is odd",
       "/d/observed.ods, cell D1: the sample in column D has no name"},
      {"Metric,S1,S2\nASPT,5.1,5.2\nNTAXA,10,11\n", "1,S1,S2\nASPT,6,6.1\nNTAXA,20,\n", "",
       "/d/e1.ods, cell C3 (metric NTAXA, sample S2): the E1 value is missing; the engine would "
       "use -9 in its place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obs);
    QTemporaryDir dir;
    RunNames names;
    names.dir = dir.path();
    names.metspec = QStringLiteral("/d/metrics.xlsx");
    names.obs = QStringLiteral("/d/observed.ods");
    names.ezero = QStringLiteral("/d/e0.xlsx");
    names.eone = QStringLiteral("/d/e1.ods");
    names.corr = QStringLiteral("/d/corr.xlsx");
    const QByteArray files[] = {metspec, c.obs, "3\n", c.eone, "a,b,c\n"};
    ConvertedInputs held;
    for (Role in : kInputs) {
      const int i = static_cast<int>(in);
      test::writeFile(names.convertedFile(in), files[i]);
      held.rows[i] = readSheetRows(files[i]);
    }
    const ConvertedInputs marked = readConvertedInputs(names);
    EXPECT_FALSE(marked.files[static_cast<int>(Role::Obs)].isEmpty());
    EXPECT_EQ(marked.of(Role::Obs).size(), 0);  // only marked
    const InputCheck a = checkConvertedInputs(names, held);
    const InputCheck b = checkConvertedInputs(names, marked);
    EXPECT_EQ(a.problem, QString::fromLatin1(c.problem));
    EXPECT_EQ(b.problem, a.problem);
    EXPECT_EQ(b.samples, a.samples);
    EXPECT_EQ(b.warnings, a.warnings);
    const QString report = QString::fromLatin1(c.report);
    EXPECT_EQ(explainEngineReport(names, marked, report), explainEngineReport(names, held, report));
  }
}

}  // namespace
}  // namespace veltrasom
