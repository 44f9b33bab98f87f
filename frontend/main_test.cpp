// The program's command line without a window: the templates and the
// batch command that runs them, printed as the next step.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

TEST(TemplateOption, PrintsTheBatchCommandForTheTemplates) {
  QTemporaryDir tmp;
  struct Case {
    const char* what;
    QString folder;  // as given, relative to the temporary folder
    QString shown;   // as the command names it
  } cases[] = {
      {"plain path", QStringLiteral("plain"), QDir(tmp.path()).filePath(QStringLiteral("plain"))},
      {"blank and quote", QStringLiteral("Ann's data"),
       QStringLiteral("'") + QDir(tmp.path()).filePath(QStringLiteral("Ann'\\''s data"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ProgramRun r = test::runWithoutDisplay(
        QStringLiteral(VELTRASOM_BINARY), {QStringLiteral("--template"), c.folder}, tmp.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString dir = QDir(tmp.path()).filePath(c.folder);
    // A path in the command, quoted as the folder is.
    const QString q = c.shown.startsWith(QLatin1Char('\'')) ? QStringLiteral("'") : QString();
    auto file = [&](const char* name) {
      return c.shown + QLatin1Char('/') + QLatin1String(name) + q;
    };
    const QString folder = c.shown + q;
    EXPECT_EQ(
        r.out,
        QStringLiteral(
            "Input workbook templates (the Guide sheet of each explains every row and column):\n"
            "  %1/metric-specification.xlsx\n  %1/observed-values.xlsx\n  %1/e0-values.xlsx\n"
            "  %1/e1-values.xlsx\n  %1/correlations.xlsx\n"
            "Next: put your data in place of the example in each (or run the example as it is), "
            "then run the analysis:\n"
            "  veltrasom --batch --dir %2 --metspec %3 --obs %4 --ezero %5 --eone %6 --corr %7 "
            "--out %8 --log %9\n")
            .arg(dir, folder, file("metric-specification.xlsx"), file("observed-values.xlsx"),
                 file("e0-values.xlsx"), file("e1-values.xlsx"), file("correlations.xlsx"),
                 file("results.xlsx"), file("results.log")));
  }
}

}  // namespace
}  // namespace veltrasom
