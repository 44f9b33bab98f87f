// veltrasom: the front end of the mondrake engine.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTextStream>
#include <clocale>
#include <cstring>
#include <memory>

#include "frontend/analysis/run_controller.h"
#include "frontend/basics/file_roles.h"
#include "frontend/basics/files.h"
#include "frontend/basics/interrupts.h"
#include "frontend/batch/batch.h"
#include "frontend/window/main_window.h"
#include "frontend/workbooks/input_templates.h"

namespace {

// The batch mode, the help texts and the version must run without a display, so the
// window's application object is made only when the window is wanted.
bool wantsWindow(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--batch") == 0 || std::strcmp(a, "-h") == 0 ||
        std::strcmp(a, "--help") == 0 || std::strcmp(a, "--help-all") == 0 ||
        std::strcmp(a, "-?") == 0 || std::strcmp(a, "--version") == 0 ||
        std::strncmp(a, "--template", 10) == 0 || std::strncmp(a, "--tidy", 6) == 0 ||
        std::strncmp(a, "--compare", 9) == 0)
      return false;
  }
  return true;
}

// The next step after the templates: the batch command that runs them as
// they are (their example runs), the results and the log beside them.
QString templateNextStep(const QString& dir) {
  const QDir folder(dir);
  QStringList command{QStringLiteral("veltrasom"), QStringLiteral("--batch"),
                      QStringLiteral("--dir"), veltrasom::shellWord(folder.absolutePath())};
  for (const veltrasom::InputTemplate& t : veltrasom::kInputTemplates)
    command << QStringLiteral("--") + QString::fromLatin1(veltrasom::fileRole(t.role).id)
            << veltrasom::shellWord(folder.absoluteFilePath(QString::fromLatin1(t.fileName)));
  command << QStringLiteral("--out")
          << veltrasom::shellWord(folder.absoluteFilePath(QStringLiteral("results.xlsx")))
          << QStringLiteral("--log")
          << veltrasom::shellWord(folder.absoluteFilePath(QStringLiteral("results.log")));
  return QStringLiteral(
             "Next: put your data in place of the example in each (or run the example as it is), "
             "then run the analysis:\n  %1\n")
      .arg(command.join(QLatin1Char(' ')));
}

// Whether a window can be shown at all: without a display the platform
// would abort the program.
bool haveDisplay() {
  return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
         qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool window = wantsWindow(argc, argv);
  if (window && !haveDisplay()) {
    QTextStream(stderr) << "veltrasom: there is no display for the window; run an analysis with "
                           "--batch (see --help)\n";
    return 2;
  }
  std::unique_ptr<QCoreApplication> app = window ? std::make_unique<QApplication>(argc, argv)
                                                 : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("veltrasom"));
  // Numbers written into files must carry a decimal point whatever the
  // user's locale (Qt has applied it by now).
  std::setlocale(LC_NUMERIC, "C");
  // Ctrl-C, a kill or a closed terminal ends the spreadsheet program and the
  // engines with the program and leaves no staged copy behind.
  veltrasom::installInterruptHandling();

  QCommandLineParser parser;
  veltrasom::addBatchOptions(parser);
  if (!parser.parse(QCoreApplication::arguments())) {
    QTextStream(stderr) << "veltrasom: " << parser.errorText() << " (see --help)\n";
    return 2;
  }
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  if (parser.isSet(QStringLiteral("version"))) {
    QTextStream(stdout) << veltrasom::versionText(
        QStringLiteral(VELTRASOM_VERSION),
        veltrasom::findEngine(QCoreApplication::applicationFilePath()));
    return 0;
  }
  if (!parser.positionalArguments().isEmpty()) {
    QTextStream(stderr) << "veltrasom: unexpected argument " << parser.positionalArguments().first()
                        << " (see --help)\n";
    return 2;
  }
  if (parser.isSet(QStringLiteral("template"))) {
    QStringList written;
    QString error;
    if (!veltrasom::writeInputTemplates(parser.value(QStringLiteral("template")), &written,
                                        &error)) {
      QTextStream(stderr) << "veltrasom: " << error << "\n";
      return 1;
    }
    QTextStream out(stdout);
    out << "Input workbook templates (the Guide sheet of each explains every row and column):\n";
    for (const QString& w : written) out << "  " << w << "\n";
    out << templateNextStep(parser.value(QStringLiteral("template")));
    return 0;
  }
  if (parser.isSet(QStringLiteral("batch"))) {
    const int status = veltrasom::runBatch(parser);
    // A signal that came as the run ended (Ctrl-C reaches the engine too,
    // whose end may be seen first) still ends the program by that signal.
    veltrasom::endIfInterrupted();
    return status;
  }
  for (const char* option : {"tidy", "compare"}) {
    if (parser.isSet(QString::fromLatin1(option))) {
      QTextStream(stderr) << "veltrasom: --" << option << " needs --batch (see --help)\n";
      return 2;
    }
  }

  veltrasom::MainWindow main(veltrasom::WindowEnvironment::desktop());
  main.show();
  const int status = app->exec();
  veltrasom::endIfInterrupted();
  return status;
}
