// The input workbook templates: their fixed rows where the engine reads
// them, and, filled with the example's values by this test, the example's
// results through the batch mode, LibreOffice and the engine.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "frontend/basics/csv_text.h"
#include "frontend/results/results_file.h"
#include "frontend/results/results_workbook.h"
#include "frontend/results/results_xlsx.h"
#include "frontend/testing/test_support.h"
#include "frontend/workbooks/input_templates.h"
#include "frontend/workbooks/metspec_checks.h"

namespace veltrasom {
namespace {

// Row and column (from 0) of a reference such as "AB12".
std::pair<int, int> position(const QString& r) {
  // Letters are read as base-26 digits with A = 1: for "AB12", A gives 1, then 1 * 26 + 2 = 28, so
  // the column is 27 and the row is 11. Upper-case letters are assumed.
  int column = 0, i = 0;
  for (; i < r.size() && r[i].isLetter(); ++i) column = column * 26 + (r[i].unicode() - 'A' + 1);
  return {r.mid(i).toInt() - 1, column - 1};
}

// Where a user writes their own values into each template.
bool isDataCell(Role role, int row, int column) {
  // Rows and columns count from 0. In the metric specification, the data cells are everything from
  // sheet row 21, the block D8:N16, and B15 and B16, which hold the simulations and the seed. In
  // the observed values, every cell but A1 is data. The E0 and E1 sheets are data throughout, and
  // any other role is data below its first row.
  switch (role) {
    case Role::Metspec:
      return row >= 20 || (row >= 7 && row <= 15 && column >= 3 && column <= 13) ||
             ((row == 14 || row == 15) && column == 1);
    case Role::Obs:
      return row >= 1 || column >= 1;
    case Role::EZero:
    case Role::EOne:
      return true;
    default:
      return row >= 1;
  }
}

// DISPLAY is removed so the batch run cannot open a window. Merged channels put both output
// streams into `said`. A run that takes over 240000 ms (four minutes) or that crashes gives -1.
int runBatch(const QStringList& args, QString* said) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(VELTRASOM_BINARY), args);
  if (!p.waitForFinished(240000)) return -1;
  *said = QString::fromLocal8Bit(p.readAll());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The role-to-path function lets the same arguments serve the bare templates and the filled
// copies. Results always go to results.xlsx in `dir`.
QStringList batchArgs(const QString& dir, const std::function<QString(Role)>& workbook) {
  QStringList args{QStringLiteral("--batch"), QStringLiteral("--dir"), dir};
  const std::pair<const char*, Role> inputs[] = {{"--metspec", Role::Metspec},
                                                 {"--obs", Role::Obs},
                                                 {"--ezero", Role::EZero},
                                                 {"--eone", Role::EOne},
                                                 {"--corr", Role::Corr}};
  for (const auto& [option, in] : inputs) args << QString::fromLatin1(option) << workbook(in);
  args << QStringLiteral("--out") << QDir(dir).filePath(QStringLiteral("results.xlsx"));
  return args;
}

// Checks three things: the metric specification template has its labels and example values in the
// cells the engine reads, each of the five workbooks has a second sheet named Guide, and the Guide
// states the limits in the same words as the checks.
TEST(InputTemplates, FixedRowsWhereTheEngineReadsThem) {
  QTemporaryDir tmp;
  QStringList written;
  QString error;
  ASSERT_TRUE(writeInputTemplates(tmp.path(), &written, &error)) << error.toStdString();
  ASSERT_EQ(written.size(), 5);
  const QString metspec = QDir(tmp.path()).filePath(QStringLiteral("metric-specification.xlsx"));
  const test::Sheet sheet = test::readXlsx(metspec);
  struct Expect {
    const char* ref;
    const char* value;
  } expected[] = {
      {"D7", "Group"},  {"E7", "Top"},
      {"F7", "Sub1"},   {"M7", "Sub8"},
      {"N7", "Weight"}, {"D8", "Overall"},
      {"E8", "1"},      {"D9", "Example group"},
      {"F9", "6"},      {"A15", "Number of simulations required"},
      {"B15", "1000"},  {"A16", "Integer random number seed"},
      {"B16", "4711"},  {"A20", "Metric name"},
      {"B20", "Use"},   {"N20", "MGP1"},
      {"Q20", "Wt2"},   {"A21", "Example metric 1"},
      {"B21", "1"},     {"A23", "Example index"},
      {"B23", "6"},     {"E23", "0.8"},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.ref);
    EXPECT_EQ(sheet.cells.value(QString::fromLatin1(e.ref)).value, QString::fromLatin1(e.value));
  }
  for (const QString& w : written) {
    SCOPED_TRACE(w.toStdString());
    const QByteArray book = test::zipMember(w, QStringLiteral("xl/workbook.xml"));
    EXPECT_TRUE(book.contains(R"(name="Guide")")) << book.toStdString();
    EXPECT_FALSE(test::zipMember(w, QStringLiteral("xl/worksheets/sheet2.xml")).isEmpty());
    // The Guide sheet sends the user to the guide where the package puts it.
    EXPECT_TRUE(test::zipMember(w, QStringLiteral("xl/sharedStrings.xml"))
                    .contains("The user guide, /usr/share/doc/mondrake/user-guide.html, tells how "
                              "to lay out your own data and where the sampling SDs, E1 SD and "
                              "bias come from; input-workbooks.html beside it tells every row and "
                              "column at length."));
  }
  // The Guide sheet states the engine's limits as the checks take them.
  const QByteArray guide = test::zipMember(metspec, QStringLiteral("xl/sharedStrings.xml"));
  // seedRange() supplies the seed's limits, so the text stays the same as what the checks accept.
  for (const QString& form : {QStringLiteral("Whole number, ") + seedRange() + QLatin1Char('.'),
                              QStringLiteral("Whole number, 1 to 100000."),
                              QStringLiteral("At most 200 metrics and 100 indices (300 slots).")})
    EXPECT_TRUE(guide.contains(form.toUtf8())) << form.toStdString();

  // An existing workbook is never replaced.
  QStringList again;
  // The earlier templates are now in place, so a second write must fail, name the first existing
  // file and leave `again` empty.
  EXPECT_FALSE(writeInputTemplates(tmp.path(), &again, &error));
  EXPECT_EQ(error,
            metspec + QStringLiteral(
                          " exists already; the templates are written only where none of their "
                          "five names is taken"));
  EXPECT_TRUE(again.isEmpty());

  // A folder that cannot be made says why.
  const QString file = QDir(tmp.path()).filePath(QStringLiteral("a-file"));
  test::writeFile(file, "mine");
  // Both a target that is a file and a target below a file must fail, and both name the file that
  // is in the way.
  for (const QString& target : {file, file + QStringLiteral("/below")}) {
    EXPECT_FALSE(writeInputTemplates(target, &again, &error));
    EXPECT_EQ(
        error,
        QStringLiteral("Cannot make the folder %1: %2 is a file, not a folder").arg(target, file));
  }
  // The file in the way is left unchanged.
  EXPECT_EQ(test::readFile(file), "mine");
}

// The templates as they are run; filled with the example's values (the
// template's labels kept, the example's rules, settings, metric rows,
// samples and values written into the cells a user fills) they give the
// example's results.
TEST(InputTemplates, FilledWithTheExampleRunToItsResults) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  QStringList written;
  QString error;
  ASSERT_TRUE(writeInputTemplates(dir.filePath(QStringLiteral("templates")), &written, &error))
      << error.toStdString();
  const QDir templates(dir.filePath(QStringLiteral("templates")));
  // The template's file name is looked up by role; an empty path is returned when no template has
  // that role.
  auto templateOf = [&](Role role) {
    for (const InputTemplate& t : kInputTemplates)
      if (t.role == role) return templates.filePath(QString::fromLatin1(t.fileName));
    return QString();
  };

  // The bare templates run.
  dir.mkpath(QStringLiteral("bare"));
  QString said;
  EXPECT_EQ(runBatch(batchArgs(dir.filePath(QStringLiteral("bare")), templateOf), &said), 0)
      << said.toStdString();
  // A third sample line in the output shows that the bare templates' own rows were run.
  EXPECT_TRUE(said.contains(QStringLiteral(" Sample    3 : Sample 3"))) << said.toStdString();

  // Filled by this test.
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  dir.mkpath(QStringLiteral("filled"));
  // Each filled workbook is named after its role's id, in the "filled" folder.
  auto filledOf = [&](Role role) {
    return dir.filePath(QStringLiteral("filled/%1").arg(QString::fromLatin1(fileRole(role).id)) +
                        QStringLiteral(".xlsx"));
  };
  // Each filled workbook is built in two layers. First come the template's non-data cells, so its
  // labels survive. Then come the example's engine-input CSV fields, placed only into data cells.
  // The CSV's row and field indices are used directly as sheet row and column, both counting from
  // 0.
  for (const InputTemplate& t : kInputTemplates) {
    SCOPED_TRACE(t.fileName);
    QMap<std::pair<int, int>, Cell> cells;
    const test::Sheet tpl = test::readXlsx(templateOf(t.role));
    for (auto it = tpl.cells.cbegin(); it != tpl.cells.cend(); ++it) {
      const auto [row, column] = position(it.key());
      if (isDataCell(t.role, row, column)) continue;
      Cell c;
      // Both number and text are kept; only the kind decides which one is written.
      c.kind = it->number ? Cell::Kind::Number : Cell::Kind::Text;
      c.number = it->value.toDouble();
      c.text = it->value;
      cells[{row, column}] = c;
    }
    QFile csv(example.filePath(QStringLiteral("engine-inputs/") + QString::fromLatin1(convertedName(t.role))));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
    for (int r = 0; r < lines.size(); ++r) {
      const QStringList fields = splitCsvLine(lines[r]);
      for (int c = 0; c < fields.size(); ++c) {
        if (!isDataCell(t.role, r, c)) continue;
        const Cell cell = Cell::fromField(fields[c]);
        // Empty fields do not overwrite, so a data cell the example leaves blank keeps what the
        // template had there.
        if (cell.kind != Cell::Kind::Empty) cells[{r, c}] = cell;
      }
    }
    // A fresh single-sheet workbook is written with libxlsxwriter. It holds only the cells
    // gathered in the map, ordered by (row, column).
    lxw_workbook* wb = workbook_new(QFile::encodeName(filledOf(t.role)).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
      const auto r = static_cast<lxw_row_t>(it.key().first);
      const auto c = static_cast<lxw_col_t>(it.key().second);
      if (it->kind == Cell::Kind::Number) {
        worksheet_write_number(ws, r, c, it->number, nullptr);
      } else {
        worksheet_write_string(ws, r, c, it->text.toUtf8().constData(), nullptr);
      }
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    // The template's labels are still there.
    if (t.role == Role::Metspec) {
      const test::Sheet filled = test::readXlsx(filledOf(t.role));
      EXPECT_EQ(filled.cells.value(QStringLiteral("A15")).value,
                QStringLiteral("Number of simulations required"));
      EXPECT_EQ(filled.cells.value(QStringLiteral("B15")).value, QStringLiteral("10000"));
      EXPECT_EQ(filled.cells.value(QStringLiteral("A9")).value,
                QStringLiteral("Top-level group 1"));
      EXPECT_EQ(filled.cells.value(QStringLiteral("D9")).value, QStringLiteral("Tolerance"));
      EXPECT_EQ(filled.cells.value(QStringLiteral("A21")).value, QStringLiteral("ASPT"));
    }
  }

  dir.mkpath(QStringLiteral("run"));
  const QString run = dir.filePath(QStringLiteral("run"));
  ASSERT_EQ(runBatch(batchArgs(run, filledOf), &said), 0) << said.toStdString();
  // Below the file names, the results are the example's, byte for byte.
  const QList<QByteArray> got =
      test::readFile(QDir(run).filePath(QStringLiteral("VELTRASOM_OUT.csv"))).split('\n');
  const QList<QByteArray> want =
      test::readFile(QStringLiteral(MONDRAKE_SOURCE_DIR
                                    "/engine/run/testdata/example/expected/VELTRASOM_OUT.csv"))
          .split('\n');
  // The sizes are compared first, so indexing `got` by `want`'s lines stays in range.
  ASSERT_EQ(got.size(), want.size());
  for (qsizetype i = 8; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

}  // namespace
}  // namespace veltrasom
