// Workbooks of a database export's size through LibreOffice, the program
// and the engine: samples in rows run whole; samples cut at a sheet's last
// column stop the analysis before the engine runs.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

const QDir kExample(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));

// An .xlsx of one sheet; `cell` gives the text or number of each cell
// (row, column from 0) of `rows` × `columns`, an empty text none.
void writeXlsx(const QString& path, int rows, int columns,
               const std::function<QString(int row, int column)>& cell) {
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const QString text = cell(r, c);
      if (text.isEmpty()) continue;
      bool number = false;
      const double value = text.toDouble(&number);
      if (number)
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), value,
                               nullptr);
      else
        worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                               text.toUtf8().constData(), nullptr);
    }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

class BatchLayoutOfficeTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString file(const QString& name) const { return QDir(tmp.path()).filePath(name); }

  // The example's settings and rule table with `simulations`, two metrics
  // of the overall level; E0 one value per metric; a correlation.
  void writeSmallInputs(int simulations) {
    QList<QByteArray> lines =
        test::readFile(kExample.filePath(QStringLiteral("engine-inputs/VELTRASOM_METSPEC.csv"))).split('\n');
    QList<QByteArray> settings = lines[14].split(',');
    settings[1] = QByteArray::number(simulations);
    lines[14] = settings.join(',');
    QByteArray metspec;
    for (int k = 0; k < 20; ++k) metspec += lines[k] + '\n';
    metspec +=
        "ASPT,1,2,0,0.9,0.7,0.5,0.3,0.25,0,,,0.2,0,1,0,1\n"
        "NTAXA,1,2,0,0.9,0.7,0.5,0.3,0.25,0,,,0.2,0,1,0,1\n";
    test::writeFile(file(QStringLiteral("metspec.csv")), metspec);
    test::writeFile(file(QStringLiteral("e0.csv")), "2,E0\nASPT,2\nNTAXA,1\n");
    test::writeFile(file(QStringLiteral("corr.csv")),
                    "Metric 1,Metric 2,Correlation\nASPT,NTAXA,0.3\n");
    QDir(tmp.path()).mkpath(QStringLiteral("work"));
  }
  QStringList options(const QString& obs, const QString& eone) const {
    return {QStringLiteral("--batch"),
            QStringLiteral("--engine"),
            QStringLiteral(MONDRAKE_BINARY),
            QStringLiteral("--dir"),
            file(QStringLiteral("work")),
            QStringLiteral("--metspec"),
            file(QStringLiteral("metspec.csv")),
            QStringLiteral("--obs"),
            file(obs),
            QStringLiteral("--ezero"),
            file(QStringLiteral("e0.csv")),
            QStringLiteral("--eone"),
            file(eone),
            QStringLiteral("--corr"),
            file(QStringLiteral("corr.csv")),
            QStringLiteral("--out"),
            file(QStringLiteral("results.xlsx"))};
  }
};

// More samples than a sheet has columns, one row each, as a database
// export gives them: every sample is in the results.
TEST_F(BatchLayoutOfficeTest, AnXlsxWithTwentyThousandSamplesInRowsRunsWhole) {
  constexpr int kSamples = 20000;
  writeSmallInputs(5);
  auto sample = [](int row) { return QStringLiteral("S%1").arg(row, 5, 10, QLatin1Char('0')); };
  writeXlsx(file(QStringLiteral("obs.xlsx")), kSamples + 1, 3, [&](int r, int c) {
    if (r == 0)
      return QStringList{QStringLiteral("Sample"), QStringLiteral("ASPT"),
                         QStringLiteral("NTAXA")}[c];
    if (c == 0) return sample(r);
    return QString::number(c == 1 ? 4.0 + (r % 20) * 0.1 : 3.0 + (r % 7) * 0.1);
  });
  writeXlsx(file(QStringLiteral("e1.xlsx")), kSamples + 1, 3, [&](int r, int c) {
    if (r == 0)
      return QStringList{QStringLiteral("1"), QStringLiteral("NTAXA"), QStringLiteral("ASPT")}[c];
    if (c == 0) return sample(r);
    return QStringLiteral("6");
  });
  const test::ProgramRun run = test::runWithoutDisplay(
      QStringLiteral(VELTRASOM_BINARY),
      options(QStringLiteral("obs.xlsx"), QStringLiteral("e1.xlsx"))
          << QStringLiteral("--samples-in-rows") << QStringLiteral("--jobs") << QStringLiteral("2"),
      tmp.path(), {}, 280000);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QList<QByteArray> results =
      test::readFile(file(QStringLiteral("work/VELTRASOM_OUT.csv"))).trimmed().split('\n');
  ASSERT_EQ(results.size(), 11 + kSamples);
  EXPECT_TRUE(results[11].startsWith("S00001 ")) << results[11].left(60).constData();
  EXPECT_TRUE(results.back().startsWith("S20000 ")) << results.back().left(60).constData();
  EXPECT_TRUE(QFile::exists(file(QStringLiteral("results.xlsx"))));
}

// The samples of an observed values workbook that reach the sheet's last
// column (XFD) may go on beyond it: the analysis stops before the engine
// runs, and says how to keep them all.
TEST_F(BatchLayoutOfficeTest, SamplesUpToASheetsLastColumnStopTheAnalysis) {
  writeSmallInputs(5);
  writeXlsx(file(QStringLiteral("obs.xlsx")), 3, 16384, [](int r, int c) {
    if (c > 2 && c < 16383) return QString();
    if (r == 0) return c == 0 ? QStringLiteral("Metric") : QStringLiteral("S%1").arg(c);
    return c == 0 ? QStringList{QString(), QStringLiteral("ASPT"), QStringLiteral("NTAXA")}[r]
                  : QStringLiteral("5");
  });
  test::writeFile(file(QStringLiteral("e1.csv")), "3\n");
  const test::ProgramRun run = test::runWithoutDisplay(
      QStringLiteral(VELTRASOM_BINARY),
      options(QStringLiteral("obs.xlsx"), QStringLiteral("e1.csv")), tmp.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, QStringLiteral(
                         "veltrasom: the analysis could not be started: The observed metric values "
                         "workbook %1 reaches column XFD, the last of the 16384 columns of an "
                         ".xlsx sheet: whatever lies beyond it is lost to the analysis. Save it as "
                         ".csv, or lay it out with one row per sample and one column per metric "
                         "(samples in rows)\n")
                         .arg(file(QStringLiteral("obs.xlsx"))));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("work/VELTRASOM.LOG"))));
}

}  // namespace
}  // namespace veltrasom
