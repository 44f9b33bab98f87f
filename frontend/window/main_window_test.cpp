// The main window on the offscreen platform: start-up, the file rows and
// their dialogs, the working directory, and runs against a stand-in engine
// and the real one.
#include <gtest/gtest.h>

#include <QAction>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>

#include "frontend/analysis/run_checks.h"
#include "frontend/testing/test_support.h"
#include "frontend/window/main_window.h"
#include "frontend/window/results_model.h"

namespace veltrasom {
namespace {

using State = MainWindow::State;

struct Message {
  bool seen = false;
  QString title, text, details;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

class MainWindowTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString work;   // the working directory of the runs
  QString start;  // where the program is started
  WindowEnvironment env;
  QStringList openedLogs, openedWorkbooks;
  bool openSucceeds = true;
  std::unique_ptr<MainWindow> window;
  std::vector<std::unique_ptr<QTimer>> watchers;

  void SetUp() override {
    work = path(QStringLiteral("work dir"));
    start = path(QStringLiteral("start"));
    QDir().mkpath(work);
    QDir().mkpath(start);
    env.currentDir = start;
    env.engine = QStringLiteral(FAKE_ENGINE);
    env.settingsFile = path(QStringLiteral("settings.ini"));
    env.nativeDialogs = false;
    env.openLog = [this](const QString& p, QObject*, OpenDone done) {
      openedLogs << p;
      done(openSucceeds, openSucceeds ? QString() : QStringLiteral("no editor for %1").arg(p));
    };
    env.openWorkbook = [this](const QString& p, QObject*, OpenDone done) {
      openedWorkbooks << p;
      done(openSucceeds,
           openSucceeds
               ? QString()
               : QStringLiteral("The results workbook could not be opened; it is %1").arg(p));
    };
    qunsetenv("FAKE_ENGINE_MODE");
    qunsetenv("FAKE_ENGINE_RESULTS");
  }

  void TearDown() override {
    watchers.clear();
    window.reset();
    qunsetenv("FAKE_ENGINE_MODE");
  }

  QString path(const QString& name) const { return QDir(tmp.path()).filePath(name); }
  QString inWork(const QString& name) const { return QDir(work).filePath(name); }

  MainWindow& open() {
    window = std::make_unique<MainWindow>(env);
    window->show();
    return *window;
  }

  template <typename T = QWidget>
  T* child(const char* name) {
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    if (!w) ADD_FAILURE() << "no " << name;
    return w;
  }
  QPushButton* button(const char* name) { return child<QPushButton>(name); }
  QString text(int row) {
    return child<QPlainTextEdit>(
               row == 8 ? "Text8" : QStringLiteral("Text%1").arg(row).toLatin1().constData())
        ->toPlainText();
  }

  // The command buttons on show.
  QStringList commands() {
    QStringList shown;
    for (const char* name : {"Command8", "Command9", "Command10", "Command11", "Command12"})
      if (button(name)->isVisible()) shown << QString::fromLatin1(name);
    return shown;
  }

  // Acts on the next modal window once it is up.
  void whenModal(std::function<void(QWidget*)> act) {
    auto timer = std::make_unique<QTimer>();
    QTimer* t = timer.get();
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, act] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return;
      t->stop();
      act(w);
    });
    t->start();
    watchers.push_back(std::move(timer));
  }
  // Types a name into a file dialog, as the user would, and accepts it.
  static void type(QFileDialog* d, const QString& name) {
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) {
      ADD_FAILURE() << "no file name field";
      d->reject();
      return;
    }
    // The selection and the field both hold the name, so the dialog's
    // completer cannot leave it with another one when it is accepted.
    d->selectFile(name);
    edit->setText(name);
    static_cast<QDialog*>(d)->accept();
    if (d->isVisible()) {
      ADD_FAILURE() << "the dialog did not take " << name.toStdString();
      d->reject();
    }
  }

  // Notes the next message box and closes it.
  std::shared_ptr<Message> answerMessage() {
    auto m = std::make_shared<Message>();
    whenModal([m](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return;
      m->seen = true;
      m->title = box->windowTitle();
      m->text = box->text();
      m->details = box->informativeText();
      m->icon = box->icon();
      box->done(QMessageBox::Ok);
    });
    return m;
  }

  // Answers the next question box named `name`: its default button
  // (stopping) or its other one.  What it asked is returned.
  std::shared_ptr<Message> answerQuestion(const char* name, bool takeDefault) {
    auto m = std::make_shared<Message>();
    const QString wanted = QString::fromLatin1(name);
    whenModal([m, wanted, takeDefault](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return;
      m->seen = box->objectName() == wanted;
      m->title = box->windowTitle();
      m->text = box->text();
      QAbstractButton* other = nullptr;
      for (QAbstractButton* b : box->buttons())
        if (b != box->defaultButton()) other = b;
      m->details = box->defaultButton() ? box->defaultButton()->text() : QString();
      (takeDefault ? static_cast<QAbstractButton*>(box->defaultButton()) : other)->click();
    });
    return m;
  }

  // Five comma-separated inputs in the working directory, the results
  // workbook and log beside them.
  RunNames csvNames() {
    RunNames n = RunNames::defaults(work);
    for (Role in : kInputs) {
      n.input(in) = inWork(QStringLiteral("input %1.csv").arg(static_cast<int>(in)));
      test::writeFile(n.input(in), "Metric,Site A,Site B,Site C,Site D\nm,1,2,3,4\n");
    }
    n.out = inWork(QStringLiteral("results.xlsx"));
    n.log = inWork(QStringLiteral("run.LOG"));
    return n;
  }
  // Opens the window on a control file naming `n` in the working directory.
  MainWindow& openOn(const RunNames& n) {
    EXPECT_TRUE(writeControlFile(n.controlFile(), n));
    QSettings(env.settingsFile, QSettings::IniFormat).setValue(MainWindow::kLastDirectoryKey, work);
    return open();
  }

  bool waitFor(State s, int ms = 20000) {
    return QTest::qWaitFor([&] { return window->state() == s; }, ms);
  }

  void expectNoRunFiles(const RunNames& n) {
    for (Role in : kInputs) EXPECT_FALSE(QFile::exists(n.convertedFile(in))) << convertedName(in);
    EXPECT_FALSE(QFile::exists(n.markerFile()));
  }
};

TEST_F(MainWindowTest, CaptionsAndArrangement) {
  open();
  const std::map<const char*, const char*> captions = {
      {"Label10", "Default Working Directory:"},
      {"Label1", "Metric Specification File:"},
      {"Label2", "Observed Metric values File:"},
      {"Label3", "Metric standardisation EZERO (E0) File:"},
      {"Label4", "Metric standardisation EONE (E1) File:"},
      {"Label5", "Metric sampling Correlation File:"},
      {"Label6", "Results output File:"},
      {"Label7", "Log output File:"},
      {"Label11", "VELTRASOM"},
      {"Label12", "KOROS PRAVELENT"},
      {"Label13", "Release " VELTRASOM_VERSION},
      {"Label9",
       "The Log file contains information on any detected errors with the program's progress "
       "and should always be checked:"},
      {"Label8", "THE RESULTS WORKBOOK MUST BE CLOSED BEFORE RUNNING THIS PROGRAM"},
  };
  for (const auto& [name, caption] : captions) {
    SCOPED_TRACE(name);
    QLabel* label = child<QLabel>(name);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QString::fromLatin1(caption));
    EXPECT_TRUE(label->isVisible());
  }
  const std::map<const char*, const char*> buttons = {
      {"Command8", "Press to Quit program"},
      {"Command9",
       "Press to carry out the uncertainty analysis and store results in the specified Output "
       "file"},
      {"Command11",
       "Analysis could not be completed, Press to view progress and errors in the "
       "VELTRASOM.LOG file"},
      {"Command12", "Analysis completed ok Press to open the results workbook"},
  };
  for (const auto& [name, caption] : buttons)
    EXPECT_EQ(button(name)->text(), QString::fromLatin1(caption));

  // Laid out, not placed: a row's caption, text box and Edit button share
  // its line, the rows keep their order and the columns line up.
  const char* rows[][3] = {{"Label10", "Text8", "Command13"}, {"Label1", "Text1", "Command1"},
                           {"Label2", "Text2", "Command2"},   {"Label3", "Text3", "Command3"},
                           {"Label4", "Text4", "Command4"},   {"Label5", "Text5", "Command5"},
                           {"Label6", "Text6", "Command6"},   {"Label7", "Text7", "Command7"}};
  auto middle = [](QWidget* w) { return w->mapTo(w->window(), w->rect().center()).y(); };
  int above = -1;
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE(rows[r][1]);
    QWidget* box = child(rows[r][1]);
    EXPECT_NEAR(middle(child(rows[r][0])), middle(box), 2);
    EXPECT_NEAR(middle(child(rows[r][2])), middle(box), 2);
    EXPECT_GT(middle(box), above);
    above = middle(box);
    EXPECT_EQ(box->x(), child("Text8")->x());
    EXPECT_EQ(child(rows[r][2])->x(), child("Command13")->x());
    EXPECT_LT(child(rows[r][0])->x(), box->x());
    EXPECT_LT(box->x(), child(rows[r][2])->x());
    EXPECT_EQ(button(rows[r][2])->text(), QStringLiteral("Edit"));
    EXPECT_TRUE(child<QPlainTextEdit>(rows[r][1])->isReadOnly());
    // Read-only: out of the Tab order.
    EXPECT_FALSE(box->focusPolicy() & Qt::TabFocus);
  }
  // The buttons below the rows, the quit button left of the run button.
  EXPECT_LT(button("Command8")->x(), button("Command9")->x());
  EXPECT_GT(middle(button("Command9")), above);
}

// The window fits a laptop's 1366 x 768 screen at 150 %: 910 x 512 pixels
// of layout, less a panel and a title bar; what a smaller window cannot
// show the form scrolls to.
TEST_F(MainWindowTest, FitsASmallScreenAndScrollsBeyond) {
  open();
  const QSize screen(1366 * 2 / 3, 768 * 2 / 3 - 70);
  EXPECT_LE(window->sizeHint().width(), screen.width()) << window->sizeHint().width();
  EXPECT_LE(window->sizeHint().height(), screen.height()) << window->sizeHint().height();
  window->resize(screen);
  QTest::qWait(20);
  auto* scroll = child<QScrollArea>("formScroll");
  ASSERT_TRUE(scroll);
  for (const char* name : {"Command9", "Command8", "Command7", "Label8", "Text8"}) {
    SCOPED_TRACE(name);
    QWidget* w = child(name);
    const QRect inWindow(w->mapTo(window.get(), QPoint(0, 0)), w->size());
    EXPECT_TRUE(window->rect().contains(inWindow)) << inWindow.y() << " " << inWindow.bottom();
  }
  // Smaller still: the form scrolls, and every control can be reached.
  window->resize(500, 300);
  QTest::qWait(20);
  scroll->ensureWidgetVisible(button("Command9"));
  const QRect run(button("Command9")->mapTo(scroll->viewport(), QPoint(0, 0)),
                  button("Command9")->size());
  EXPECT_TRUE(scroll->viewport()->rect().intersects(run));
}

TEST_F(MainWindowTest, StartUpNames) {
  RunNames saved = csvNames();
  saved.obs = inWork(QStringLiteral("observed, spring.csv"));  // a comma stays in its name
  saved.log = QStringLiteral("relative.LOG");                  // relative to the working directory
  struct Case {
    const char* what;
    bool controlInWork, controlInStart, remembered;
    QString dir;  // the expected working directory
    bool saved;   // names from the control file, else the defaults
  } cases[] = {
      {"first start", false, false, false, start, false},
      {"control file where started", false, true, false, start, true},
      {"remembered directory with control file", true, true, true, work, true},
      {"remembered directory without control file", false, true, true, start, true},
      {"remembered directory, no control file anywhere", false, false, true, work, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(RunNames::defaults(work).controlFile());
    QFile::remove(RunNames::defaults(start).controlFile());
    QFile::remove(env.settingsFile);
    RunNames inStart = saved;
    inStart.dir = start;
    if (c.controlInWork) {
      ASSERT_TRUE(writeControlFile(RunNames::defaults(work).controlFile(), saved));
    }
    if (c.controlInStart) {
      ASSERT_TRUE(writeControlFile(RunNames::defaults(start).controlFile(), inStart));
    }
    if (c.remembered)
      QSettings(env.settingsFile, QSettings::IniFormat)
          .setValue(MainWindow::kLastDirectoryKey, work);

    open();
    RunNames expected = c.saved ? (c.dir == work ? saved : inStart) : RunNames::defaults(c.dir);
    expected.dir = c.dir;
    if (c.saved) expected.log = QDir(c.dir).filePath(QStringLiteral("relative.LOG"));
    EXPECT_EQ(window->names(), expected);
    EXPECT_EQ(text(8), expected.dir);
    EXPECT_EQ(text(2), expected.obs);
    EXPECT_EQ(text(7), expected.log);
    EXPECT_EQ(window->state(), State::Ready);
    EXPECT_EQ(commands(), (QStringList{"Command8", "Command9"}));
  }
}

TEST_F(MainWindowTest, EditButtonsThroughTheirDialogs) {
  const RunNames initial = csvNames();
  openOn(initial);
  struct Case {
    int row;
    const char* title;
    const char* filter;
    const char* suffix;
    bool save;
  } cases[] = {
      {1, "Select the Metric Specification File:", "Workbooks (*.xlsx *.xls *.ods *.csv)", "csv",
       false},
      {2, "Select the Observed Metric values File:", "Workbooks (*.xlsx *.xls *.ods *.csv)", "",
       false},
      {3, "Select the Metric standardisation Expected minimum File",
       "Workbooks (*.xlsx *.xls *.ods *.csv)", "", false},
      {4, "Select the Metric standardisation Expected Maximum File:",
       "Workbooks (*.xlsx *.xls *.ods *.csv)", "", false},
      {5, "Select the Metric sampling Correlation File:", "Workbooks (*.xlsx *.xls *.ods *.csv)",
       "", false},
      {6, "Select the File to hold the Results Output:", "Workbooks (*.xlsx *.ods *.xls)", "",
       true},
      {7, "Select the Log output File:", "VELTRASOM LOG File (*.Log)", "", true},
  };
  const QString other = path(QStringLiteral("elsewhere"));
  QDir().mkpath(other);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const QString before = text(c.row);
    const QString chosen = QDir(other).filePath(QStringLiteral("chosen %1.xlsx").arg(c.row));
    if (!c.save) test::writeFile(chosen, "x");
    const QByteArray name = QStringLiteral("Command%1").arg(c.row).toLatin1();

    // Cancelled: the name stays.
    bool seen = false;
    QString preset;
    whenModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (!d) return;
      seen = true;
      preset = d->selectedFiles().value(0);
      d->reject();
    });
    button(name.constData())->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(preset, before);
    EXPECT_EQ(text(c.row), before);

    // Chosen.
    QFileDialog* shown = nullptr;
    QString title, filter, suffix;
    QFileDialog::AcceptMode mode{};
    bool confirms = false;
    whenModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (!d) return;
      shown = d;
      title = d->windowTitle();
      filter = d->nameFilters().value(0);
      suffix = d->defaultSuffix();
      mode = d->acceptMode();
      confirms = !d->testOption(QFileDialog::DontConfirmOverwrite);
      type(d, chosen);
    });
    button(name.constData())->click();
    ASSERT_TRUE(shown);
    EXPECT_EQ(title, QString::fromLatin1(c.title));
    EXPECT_EQ(filter, QString::fromLatin1(c.filter));
    EXPECT_EQ(suffix, QString::fromLatin1(c.suffix));
    EXPECT_EQ(mode, c.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (c.save) {
      EXPECT_TRUE(confirms);
    }
    EXPECT_EQ(text(c.row), chosen);
  }
  RunNames expected = initial;
  expected.metspec = QDir(other).filePath(QStringLiteral("chosen 1.xlsx"));
  expected.log = QDir(other).filePath(QStringLiteral("chosen 7.xlsx"));
  EXPECT_EQ(window->names().metspec, expected.metspec);
  EXPECT_EQ(window->names().log, expected.log);
  EXPECT_EQ(window->names().dir, initial.dir);
}

TEST_F(MainWindowTest, WorkingDirectoryButton) {
  const RunNames initial = csvNames();
  openOn(initial);
  const QString chosen = path(QStringLiteral("chosen dir"));
  QDir().mkpath(chosen);

  // Cancelled: nothing changes, not even the chosen workbooks.
  QString title;
  whenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) return;
    title = d->windowTitle();
    d->reject();
  });
  button("Command13")->click();
  EXPECT_EQ(title, QStringLiteral("Select working Directory"));
  EXPECT_EQ(window->names(), initial);
  EXPECT_EQ(text(1), initial.metspec);

  // Chosen: the defaults in the new directory, remembered for next time.
  whenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) return;
    type(d, chosen);
  });
  button("Command13")->click();
  EXPECT_EQ(window->names(), RunNames::defaults(chosen));
  EXPECT_EQ(text(8), chosen);
  EXPECT_EQ(text(6), QDir(chosen).filePath(QStringLiteral("VELTRASOM_TestOut11.xls")));
  EXPECT_EQ(QSettings(env.settingsFile, QSettings::IniFormat)
                .value(MainWindow::kLastDirectoryKey)
                .toString(),
            chosen);

  // A folder used before: its control file's names, as at start-up; the
  // way back to it under File, Recent analyses.
  const QString used = path(QStringLiteral("used dir"));
  QDir().mkpath(used);
  RunNames saved = RunNames::defaults(used);
  saved.metspec = QDir(used).filePath(QStringLiteral("spec.xlsx"));
  saved.out = QDir(used).filePath(QStringLiteral("out.ods"));
  saved.log = QDir(used).filePath(QStringLiteral("broken.log"));
  ASSERT_TRUE(writeControlFile(saved.controlFile(), saved));
  whenModal([&](QWidget* w) {
    if (auto* d = qobject_cast<QFileDialog*>(w)) type(d, used);
  });
  window->findChild<QAction*>(QStringLiteral("menuWorkingDirectory"))->trigger();
  EXPECT_EQ(window->names(), saved);
  EXPECT_EQ(text(6), saved.out);
  QAction* latest = window->findChild<QAction*>(QStringLiteral("recentAnalysis1"));
  QAction* before = window->findChild<QAction*>(QStringLiteral("recentAnalysis2"));
  ASSERT_TRUE(latest && before);
  EXPECT_TRUE(latest->text().endsWith(QDir::toNativeSeparators(used)));
  before->trigger();
  EXPECT_EQ(window->names(), RunNames::defaults(chosen));
}

// The buttons on show at each state the window passes through.
struct Trace {
  std::map<State, QStringList> shown;
  std::map<State, bool> viewEnabled;
  QStringList progress;
};

TEST_F(MainWindowTest, SuccessfulRunThroughEveryState) {
  const RunNames names = csvNames();
  openOn(names);
  Trace trace;
  QObject::connect(window.get(), &MainWindow::stateChanged, [&](State s) {
    trace.shown[s] = commands();
    trace.viewEnabled[s] = button("Command10")->isEnabled();
    if (s == State::Running) button("Command10")->click();  // not while the engine runs
  });
  QObject::connect(&window->runController(), &RunController::sampleDone,
                   [&] { trace.progress << button("Command10")->text(); });

  button("Command9")->click();
  ASSERT_TRUE(waitFor(State::Waiting));
  EXPECT_EQ(button("Command10")->text(), QStringLiteral("Press to view results "));
  const QStringList justTen{"Command10"};
  EXPECT_EQ(trace.shown[State::Converting], justTen);
  EXPECT_EQ(trace.shown[State::Running], justTen);
  EXPECT_EQ(trace.shown[State::Writing], justTen);
  EXPECT_EQ(trace.shown[State::Waiting], justTen);
  EXPECT_FALSE(trace.viewEnabled[State::Converting]);
  EXPECT_FALSE(trace.viewEnabled[State::Running]);
  EXPECT_FALSE(trace.viewEnabled[State::Writing]);
  EXPECT_TRUE(trace.viewEnabled[State::Waiting]);
  ASSERT_EQ(trace.progress.size(), 3);
  EXPECT_TRUE(trace.progress[2].endsWith(QStringLiteral("sample 3 of 4")))
      << trace.progress[2].toStdString();
  // The results are in the workbook as soon as the run has completed.
  EXPECT_TRUE(test::readXlsx(names.out).cells.contains(QStringLiteral("A2")));
  EXPECT_EQ(window->focusWidget(), button("Command10"))
      << window->focusWidget()->objectName().toStdString();

  // Return presses the button on show: the view, then the workbook.
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_EQ(window->state(), State::Succeeded);
  EXPECT_EQ(commands(), QStringList{"Command12"});
  expectNoRunFiles(names);

  QFile::remove(names.out);  // opened, not written again
  QTest::keyClick(button("Command12"), Qt::Key_Return);
  EXPECT_EQ(window->state(), State::Ready);
  EXPECT_EQ(commands(), (QStringList{"Command8", "Command9", "Command12"}));
  EXPECT_EQ(openedWorkbooks, QStringList{names.out});
  EXPECT_FALSE(QFile::exists(names.out));
  EXPECT_EQ(window->names(), names);
  // The control file of the run names the user's choices.
  RunNames written;
  ASSERT_TRUE(readControlFile(names.controlFile(), &written));
  EXPECT_EQ(written, names);

  // The quit button ends the program.
  button("Command8")->click();
  EXPECT_FALSE(window->isVisible());
}

// The context menu keeps the form as it is: a tidy table beside the
// results workbook, and the input workbook templates.
TEST_F(MainWindowTest, ContextMenuTidyTableAndTemplates) {
  const RunNames names = csvNames();
  const QString results = path(QStringLiteral("engine_out.csv"));
  test::writeFile(results, test::engineResults(3, 1));
  qputenv("FAKE_ENGINE_RESULTS", QFile::encodeName(results));
  openOn(names);
  EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);
  QStringList actions;
  for (QAction* a : window->actions()) actions << a->objectName();
  EXPECT_EQ(actions, (QStringList{QStringLiteral("tidyTable"), QStringLiteral("inputTemplates")}));

  window->findChild<QAction*>(QStringLiteral("tidyTable"))->setChecked(true);
  button("Command9")->click();
  ASSERT_TRUE(waitFor(State::Waiting));
  button("Command10")->click();
  button("Command12")->click();
  EXPECT_EQ(window->state(), State::Ready);
  const QList<QByteArray> tidy = test::readFile(inWork(QStringLiteral("results.csv"))).split('\n');
  ASSERT_EQ(tidy.size(), 1 + 3 * 2 + 1);
  EXPECT_TRUE(tidy[1].startsWith("Site 1,overall,Overall,")) << tidy[1].toStdString();

  // The templates, into a folder chosen in the dialog.
  const QString folder = path(QStringLiteral("templates"));
  QDir().mkpath(folder);
  // The dialog first, then the message that says where they are.
  auto told = std::make_shared<Message>();
  whenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) return;
    EXPECT_EQ(d->objectName(), QStringLiteral("TemplateFolder"));
    type(d, folder);
    told = answerMessage();
  });
  window->findChild<QAction*>(QStringLiteral("inputTemplates"))->trigger();
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("metric-specification.xlsx"))));
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("correlations.xlsx"))));
  EXPECT_TRUE(told->seen);
  EXPECT_EQ(told->title, QStringLiteral("Input workbook templates"));
  qunsetenv("FAKE_ENGINE_RESULTS");
}

TEST_F(MainWindowTest, EngineThatStoppedShowsTheFailureButton) {
  struct Case {
    const char* mode;
    const char* reported;  // in a message at the view-results button, or empty for none
  } cases[] = {
      {"fatal", ""},
      {"failure", "observed metric values workbook"},
  };
  // What each shows in the window: the engine's report, else the log's end.
  const std::map<std::string, QString> shownReason = {
      {"fatal", QStringLiteral("End of the log:\n  Program VELTRASOM :\n  Number of simulations "
                               "required =  1000\n  No metric selected for Uncertainty "
                               "assessment")},
      {"failure", QStringLiteral("The engine reported:\n")},
  };
  const RunNames names = csvNames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    openedLogs.clear();
    openOn(names);
    qputenv("FAKE_ENGINE_MODE", c.mode);
    button("Command9")->click();
    ASSERT_TRUE(waitFor(State::Waiting));
    auto message = answerMessage();
    button("Command10")->click();
    EXPECT_EQ(window->state(), State::Failed);
    // A way on: the log, the run again once the problem is mended, quitting.
    EXPECT_EQ(commands(), (QStringList{"Command8", "Command9", "Command11"}));
    EXPECT_EQ(button("Command11")->text(),
              QStringLiteral("Analysis could not be completed, Press to view progress and errors "
                             "in the run.LOG file"));
    EXPECT_EQ(button("Command9")->text(),
              QStringLiteral("Mend the problem, then press to run the analysis again"));
    EXPECT_EQ(window->focusWidget(), button("Command11"));
    EXPECT_EQ(message->seen, *c.reported != '\0');
    if (*c.reported) {
      EXPECT_TRUE(message->text.contains(
          QStringLiteral("VELTRASOM_OBS.csv line 3: '4.1G' is not a number")))
          << message->text.toStdString();
      EXPECT_TRUE(message->text.contains(names.obs)) << message->text.toStdString();
      EXPECT_TRUE(message->text.contains(QString::fromLatin1(c.reported)));
      EXPECT_EQ(message->icon, QMessageBox::Critical);
    }
    expectNoRunFiles(names);
    // The reason is in the window beside the button that shows the log.
    auto* report = child<QPlainTextEdit>("failureReport");
    EXPECT_TRUE(report->isVisible());
    EXPECT_TRUE(
        report->toPlainText().startsWith(QStringLiteral("The analysis could not be completed: ")))
        << report->toPlainText().toStdString();
    EXPECT_TRUE(report->toPlainText().contains(QStringLiteral("Log file: ") + names.log));
    EXPECT_TRUE(report->toPlainText().contains(shownReason.at(c.mode)))
        << report->toPlainText().toStdString();

    // The failure button shows the log at its end, where the reason is,
    // with a way to the text editor; the window stays as it was.
    openSucceeds = std::string(c.mode) == "fatal";
    QString logShown, logWhy, lastLine, editorSaid;
    whenModal([&](QWidget* w) {
      if (w->objectName() != QStringLiteral("logText")) return;
      auto* view = w->findChild<QPlainTextEdit*>(QStringLiteral("logTextView"));
      logShown = view->toPlainText();
      lastLine = view->cursorForPosition(QPoint(4, view->viewport()->height() - 4)).block().text();
      w->findChild<QPushButton*>(QStringLiteral("logInEditor"))->click();
      editorSaid = w->findChild<QLabel*>(QStringLiteral("logTextWhy"))->text();
      static_cast<QDialog*>(w)->reject();
    });
    button("Command11")->click();
    EXPECT_EQ(openedLogs, QStringList{names.log});
    for (const QByteArray& line : test::readFile(names.log).split('\n'))
      EXPECT_TRUE(logShown.contains(QString::fromLocal8Bit(line).trimmed())) << line.toStdString();
    // The view shows the log's end.
    EXPECT_TRUE(test::readFile(names.log).trimmed().endsWith(lastLine.trimmed().toLocal8Bit()))
        << lastLine.toStdString();
    if (openSucceeds)
      EXPECT_EQ(editorSaid, report->toPlainText());
    else
      EXPECT_EQ(editorSaid, QStringLiteral("no editor for %1").arg(names.log));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->state(), State::Failed);
    // Mended and run again, from the same window.
    qputenv("FAKE_ENGINE_MODE", "ok");
    button("Command9")->click();
    EXPECT_TRUE(waitFor(State::Waiting));
    openSucceeds = true;
    watchers.clear();
  }
}

TEST_F(MainWindowTest, RunsThatEndWithoutAnAnswerReturnToReady) {
  struct Case {
    const char* mode;
    const char* reason;
  } cases[] = {
      {"nomarker", "The engine ended without leaving its run marker"},
      {"crash", "The engine crashed"},
  };
  const RunNames names = csvNames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    test::writeFile(names.out, "earlier results");
    openOn(names);
    qputenv("FAKE_ENGINE_MODE", c.mode);
    button("Command9")->click();
    ASSERT_TRUE(waitFor(State::Waiting));
    auto message = answerMessage();
    button("Command10")->click();
    EXPECT_TRUE(message->seen);
    EXPECT_EQ(message->icon, QMessageBox::Critical);
    EXPECT_EQ(message->text, QString::fromLatin1(c.reason));
    EXPECT_TRUE(message->details.contains(QStringLiteral(FAKE_ENGINE)));
    EXPECT_TRUE(message->details.contains(names.log));
    EXPECT_EQ(window->state(), State::Ready);
    EXPECT_EQ(commands(), (QStringList{"Command8", "Command9"}));
    EXPECT_EQ(window->names(), names);
    EXPECT_EQ(test::readFile(names.out), "earlier results");
    expectNoRunFiles(names);
    watchers.clear();
  }
}

TEST_F(MainWindowTest, RunsThatCannotStartSayWhyAndKeepTheChoices) {
  struct Case {
    const char* what;
    std::function<void(RunNames&, WindowEnvironment&)> spoil;  // before the window opens
    std::function<void(const RunNames&)> block;                // after it has opened
    std::function<QString(const RunNames&)> named;             // what the message must name
    const char* reason;
  } cases[] = {
      {"missing workbook",
       [](RunNames& n, WindowEnvironment&) { n.eone = n.dir + QStringLiteral("/gone.xlsx"); },
       [](const RunNames&) {}, [](const RunNames& n) { return n.eone; }, "does not exist"},
      {"missing engine",
       [](RunNames&, WindowEnvironment& e) { e.engine = QStringLiteral("/nonexistent/mondrake"); },
       [](const RunNames&) {},
       [](const RunNames&) { return QStringLiteral("/nonexistent/mondrake"); }, "was not found"},
      {"converted file cannot be written", [](RunNames&, WindowEnvironment&) {},
       [](const RunNames& n) { QDir().mkpath(n.convertedFile(Role::Corr)); },
       [](const RunNames& n) { return n.convertedFile(Role::Corr); }, "Cannot write"},
      {"control file cannot be written", [](RunNames&, WindowEnvironment&) {},
       [](const RunNames& n) {
         QFile::remove(n.controlFile());
         QDir().mkpath(n.controlFile());
       },
       [](const RunNames& n) { return n.controlFile(); }, "Cannot write the control file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunNames names = csvNames();
    WindowEnvironment saved = env;
    c.spoil(names, env);
    openOn(names);
    c.block(names);
    const RunNames before = window->names();
    auto message = answerMessage();
    button("Command9")->click();
    EXPECT_TRUE(message->seen);
    EXPECT_EQ(message->icon, QMessageBox::Critical);
    EXPECT_TRUE(message->text.contains(c.named(names))) << message->text.toStdString();
    EXPECT_TRUE(message->text.contains(QString::fromLatin1(c.reason)))
        << message->text.toStdString();
    EXPECT_EQ(window->state(), State::Ready);
    EXPECT_EQ(commands(), (QStringList{"Command8", "Command9"}));
    EXPECT_EQ(window->names(), before);
    for (Role in : kInputs)
      if (QFileInfo(names.convertedFile(in)).isFile())
        ADD_FAILURE() << convertedName(in) << " left";
    env = saved;
    QDir(names.convertedFile(Role::Corr)).removeRecursively();
    QDir(names.controlFile()).removeRecursively();
    watchers.clear();
  }
}

// A lock of the results workbook left on this computer by a spreadsheet
// program that runs no longer: the window asks, and removes it on yes.
TEST_F(MainWindowTest, StaleLockOfTheResultsWorkbookIsRemovedOnlyWhenTheUserSaysYes) {
  env.officeRunsHere = [] { return false; };
  const RunNames names = csvNames();
  const QString lock = officeLockFile(names.out);
  const QByteArray held =
      "Ann Smith,ann," + QSysInfo::machineHostName().toUtf8() + ",01.02.2024 10:11,x;";
  test::writeFile(lock, held);
  openOn(names);
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
    QString asked;
    whenModal([&asked, answer](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return;
      asked = box->objectName() + QStringLiteral(": ") + box->text();
      box->done(answer);
    });
    button("Command9")->click();
    EXPECT_EQ(asked,
              QStringLiteral(
                  "staleLockQuestion: The results workbook %1 is marked as open by the lock file "
                  "%2, but no spreadsheet program runs on this computer: the lock is stale.\n\n"
                  "Remove the lock file and run?")
                  .arg(names.out, lock));
    if (answer == QMessageBox::No) {
      EXPECT_EQ(window->state(), State::Ready);
      EXPECT_EQ(test::readFile(lock), held);
      expectNoRunFiles(names);
    } else {
      ASSERT_TRUE(waitFor(State::Waiting));
      EXPECT_FALSE(QFile::exists(lock));
    }
    watchers.clear();
  }
}

// The results workbook is written when the run completes: a workbook held
// open since the run began keeps the earlier results and is said at once;
// the success button writes it again once it is free.  A workbook that
// cannot be shown is said with its path.
TEST_F(MainWindowTest, ResultsWorkbookProblemsKeepEarlierResults) {
  const RunNames names = csvNames();
  const QString lock = inWork(QStringLiteral(".~lock.results.xlsx#"));
  struct Case {
    const char* what;
    QByteArray lockText;  // a lock that appears while the engine runs; empty: none
    const char* details;  // the message's details, when checked whole
  } cases[] = {
      {"workbook opened since the run began", ",nobody,nohost,13.12.2026 06:42,file:///p;", ""},
      // The caption is the one users know; the details name the lock and
      // its owner.
      {"workbook opened by another user since the run began",
       "Ann Smith,ann,far-away-host,01.02.2024 10:11,file:///x;",
       "The results workbook %1 is open by Ann Smith on far-away-host since 01.02.2024 10:11 "
       "(lock file %2): close it and run again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(names.out, "earlier results");
    openedWorkbooks.clear();
    qputenv("FAKE_ENGINE_WRITES", QFile::encodeName(lock));
    qputenv("FAKE_ENGINE_WRITES_TEXT", c.lockText);
    openOn(names);
    auto message = answerMessage();
    button("Command9")->click();
    ASSERT_TRUE(waitFor(State::Waiting));
    ASSERT_TRUE(QTest::qWaitFor([&] { return message->seen; }, 5000));
    EXPECT_EQ(message->icon, QMessageBox::Critical);
    EXPECT_EQ(message->title, QStringLiteral("Problem with Output file"));
    EXPECT_EQ(message->text,
              QStringLiteral("Output File is already open in EXCEL.  Press OK.  Close the EXCEL "
                             "file and re-run VELTRASOM"));
    if (*c.details) {
      EXPECT_EQ(message->details, QString::fromLatin1(c.details).arg(names.out, lock));
    }
    EXPECT_EQ(test::readFile(names.out), "earlier results");
    EXPECT_TRUE(QFile::exists(names.resultsFile()));
    qunsetenv("FAKE_ENGINE_WRITES");

    // Closed in the spreadsheet program: the success button writes it.
    QFile::remove(lock);
    button("Command10")->click();
    ASSERT_EQ(window->state(), State::Succeeded);
    button("Command12")->click();
    EXPECT_EQ(window->state(), State::Ready);
    EXPECT_EQ(openedWorkbooks, QStringList{names.out});
    EXPECT_TRUE(test::readXlsx(names.out).cells.contains(QStringLiteral("A2")));
    watchers.clear();
  }

  // Written, but no program shows it.
  openSucceeds = false;
  openOn(names);
  button("Command9")->click();
  ASSERT_TRUE(waitFor(State::Waiting));
  button("Command10")->click();
  auto message = answerMessage();
  button("Command12")->click();
  EXPECT_TRUE(message->seen);
  EXPECT_EQ(message->title, QStringLiteral("Problem with the Output file"));
  EXPECT_TRUE(message->text.startsWith(
      QStringLiteral("The results workbook could not be opened; it is %1").arg(names.out)))
      << message->text.toStdString();
  EXPECT_EQ(window->state(), State::Ready);
  EXPECT_EQ(commands(), (QStringList{"Command8", "Command9", "Command12"}));
  openSucceeds = true;
}

// The rows of csvNames() as the spreadsheet program's flat OpenDocument
// (the stand-in program hands it on as it is).
const QByteArray kFlatWorkbook =
    "<?xml version=\"1.0\"?><office:document "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:"
    "spreadsheet>"
    "<table:table table:name=\"Sheet1\"><table:table-row>"
    "<table:table-cell office:value-type=\"string\"><text:p>Metric</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>Site A</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>Site B</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>Site C</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>Site "
    "D</text:p></table:table-cell></table:table-row>"
    "<table:table-row><table:table-cell "
    "office:value-type=\"string\"><text:p>m</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"float\" office:value=\"1\"/><table:table-cell "
    "office:value-type=\"float\" "
    "office:value=\"2\"/><table:table-cell office:value-type=\"float\" "
    "office:value=\"3\"/><table:table-cell "
    "office:value-type=\"float\" office:value=\"4\"/></table:table-row></table:table>"
    "</office:spreadsheet></office:body></office:document>";

// The spreadsheet program takes its time (a stand-in that waits a second):
// the window goes on turning its event loop, says what it is doing, and
// takes the run on when the program is done; the same for writing a
// results workbook that only the spreadsheet program can make.
TEST_F(MainWindowTest, SpreadsheetProgramDoesNotHoldTheWindow) {
  RunNames names = csvNames();
  for (Role in : kInputs) {
    const QString workbook = inWork(QStringLiteral("input %1.xlsx").arg(static_cast<int>(in)));
    test::writeFile(workbook, kFlatWorkbook);
    names.input(in) = workbook;
  }
  env.office.program = QStringLiteral(FAKE_OFFICE);
  openOn(names);

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);
  button("Command9")->click();
  EXPECT_EQ(window->state(), State::Converting);
  EXPECT_EQ(commands(), QStringList{"Command10"});
  EXPECT_FALSE(button("Command10")->isEnabled());
  EXPECT_EQ(button("Command10")->text(),
            QStringLiteral("Processing : Please wait ...  converting the workbooks"));
  ASSERT_TRUE(waitFor(State::Waiting));
  EXPECT_GE(ticks, 10);
  for (Role in : kInputs)
    EXPECT_EQ(
        test::readFile(inWork(QStringLiteral("seen/")) + QString::fromLatin1(convertedName(in))),
        QByteArray("Metric,Site A,Site B,Site C,Site D\nm,1,2,3,4\n"));
  button("Command10")->click();
  ASSERT_EQ(window->state(), State::Succeeded);

  // An .ods results workbook goes through the spreadsheet program, which
  // here makes none: the message comes once it has ended.
  RunNames odsNames = names;
  odsNames.out = inWork(QStringLiteral("results.ods"));
  ASSERT_TRUE(writeControlFile(odsNames.controlFile(), odsNames));
  open();
  ASSERT_EQ(window->names().out, odsNames.out);
  auto message = answerMessage();
  button("Command9")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->state() == State::Writing; }, 20000));
  EXPECT_EQ(commands(), QStringList{"Command10"});
  EXPECT_FALSE(button("Command10")->isEnabled());
  EXPECT_EQ(button("Command10")->text(),
            QStringLiteral("Processing : Please wait ...  writing the results workbook"));
  EXPECT_TRUE(child<QProgressBar>("progressBar")->isVisible());
  ASSERT_TRUE(waitFor(State::Waiting));
  ASSERT_TRUE(QTest::qWaitFor([&] { return message->seen; }, 5000));
  EXPECT_TRUE((message->text + message->details).contains(odsNames.out));
  EXPECT_TRUE(openedWorkbooks.isEmpty());
  button("Command10")->click();
  EXPECT_EQ(commands(), QStringList{"Command12"});
}

// Bad observed values with the real engine: the failure button follows,
// and what the engine said names the workbook behind its file.
TEST_F(MainWindowTest, RealEngineOnBadObservedValues) {
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  struct Case {
    const char* what;
    std::function<QByteArray(QByteArray)> spoil;
    const char* reported;  // in the message at the view-results button, or empty for none
  } cases[] = {
      {"empty workbook", [](QByteArray) { return QByteArray(); }, ""},
  };
  env.engine = QStringLiteral(MONDRAKE_BINARY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunNames names = RunNames::defaults(work);
    for (Role in : kInputs) {
      names.input(in) = inWork(QStringLiteral("river %1.csv").arg(static_cast<int>(in)));
      QByteArray content = test::readFile(example.filePath(QStringLiteral("engine-inputs/") +
                                                           QString::fromLatin1(convertedName(in))));
      if (in == Role::Obs) content = c.spoil(content);
      test::writeFile(names.input(in), content);
    }
    names.out = inWork(QStringLiteral("river-results.xlsx"));
    names.log = inWork(QStringLiteral("river.log"));
    openOn(names);
    button("Command9")->click();
    ASSERT_TRUE(waitFor(State::Waiting, 60000));
    auto message = answerMessage();
    button("Command10")->click();
    EXPECT_EQ(window->state(), State::Failed);
    EXPECT_EQ(commands(), (QStringList{"Command8", "Command9", "Command11"}));
    EXPECT_EQ(message->seen, *c.reported != '\0');
    if (*c.reported) {
      EXPECT_TRUE(message->text.contains(QString::fromLatin1(c.reported)))
          << message->text.toStdString();
      EXPECT_TRUE(message->text.contains(names.obs)) << message->text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(names.out));
    expectNoRunFiles(names);
    watchers.clear();
  }

  // Text where a number belongs is seen before the engine starts, and told
  // by its cell.
  RunNames names = RunNames::defaults(work);
  for (Role in : kInputs) {
    names.input(in) = inWork(QStringLiteral("river %1.csv").arg(static_cast<int>(in)));
    QByteArray content = test::readFile(example.filePath(QStringLiteral("engine-inputs/") +
                                                         QString::fromLatin1(convertedName(in))));
    if (in == Role::Obs) content.replace("6.75,", "abc,");
    test::writeFile(names.input(in), content);
  }
  names.out = inWork(QStringLiteral("river-results.xlsx"));
  names.log = inWork(QStringLiteral("river.log"));
  openOn(names);
  auto message = answerMessage();
  button("Command9")->click();
  EXPECT_EQ(window->state(), State::Ready);
  EXPECT_TRUE(message->seen);
  EXPECT_TRUE(message->text.contains(
      names.obs + QStringLiteral(", cell B2 (metric ASPT, sample Tarrow Headwaters): "
                                 "'abc' is not a number")))
      << message->text.toStdString();
  EXPECT_FALSE(QFile::exists(names.out));
  expectNoRunFiles(names);
  watchers.clear();

  // Correlations that cannot hold together stop the engine; the window
  // names the workbook and the metrics, where the engine names neither.
  for (Role in : kInputs)
    test::writeFile(names.input(in),
                    test::readFile(example.filePath(QStringLiteral("engine-inputs/") +
                                                    QString::fromLatin1(convertedName(in)))));
  test::writeFile(names.corr,
                  "Metric 1,Metric 2,Correlation\nTaxon richness,EPT taxa,0.95\n"
                  "Taxon richness,Number of scoring families,0.95\n"
                  "Number of scoring families,EPT taxa,-0.95\n");
  openOn(names);
  button("Command9")->click();
  ASSERT_TRUE(waitFor(State::Waiting, 60000));
  auto said = answerMessage();  // what the engine reported
  button("Command10")->click();
  EXPECT_EQ(window->state(), State::Failed);
  EXPECT_TRUE(said->seen);
  const QString report = child<QPlainTextEdit>("failureReport")->toPlainText();
  EXPECT_TRUE(
      report.contains(names.corr + QStringLiteral(": the sampling correlations of metric ")))
      << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("not positive-definite"))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("EPT taxa"))) << report.toStdString();
}

TEST_F(MainWindowTest, RealEngineOnTheExample) {
  const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
  RunNames names = RunNames::defaults(work);
  for (Role in : kInputs) {
    names.input(in) = inWork(QStringLiteral("river %1.csv").arg(static_cast<int>(in)));
    ASSERT_TRUE(QFile::copy(
        example.filePath(QStringLiteral("engine-inputs/") + QString::fromLatin1(convertedName(in))),
        names.input(in)));
  }
  names.out = inWork(QStringLiteral("river-results.xlsx"));
  names.log = inWork(QStringLiteral("river.log"));
  env.engine = QStringLiteral(MONDRAKE_BINARY);
  openOn(names);
  QStringList progress;
  QObject::connect(&window->runController(), &RunController::sampleDone,
                   [&] { progress << button("Command10")->text(); });

  button("Command9")->click();
  ASSERT_TRUE(waitFor(State::Waiting, 60000));
  ASSERT_EQ(progress.size(), 24);
  EXPECT_TRUE(progress.last().endsWith(QStringLiteral("sample 24 of 24")))
      << progress.last().toStdString();
  button("Command10")->click();
  ASSERT_EQ(window->state(), State::Succeeded);
  button("Command12")->click();
  EXPECT_EQ(openedWorkbooks, QStringList{names.out});
  const test::Sheet sheet = test::readXlsx(names.out);
  EXPECT_FALSE(sheet.cells.isEmpty());
  EXPECT_TRUE(test::readFile(names.log).contains("Number of samples =   24"));
  expectNoRunFiles(names);
  for (Role in : kInputs) EXPECT_TRUE(QFile::exists(names.input(in)));  // the user's files stay

  // The results in the window: a row per sample, sorted and filtered.
  auto* pages = child<QTabWidget>("pages");
  EXPECT_TRUE(pages->isTabEnabled(1));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("Re&sults (24)"));
  pages->setCurrentIndex(1);
  auto* table = child<QTableView>("resultsTable");
  ASSERT_EQ(table->model()->rowCount(), 24);
  EXPECT_EQ(table->model()->index(0, 0).data().toString(), QStringLiteral("Tarrow Headwaters"));
  EXPECT_TRUE(child<QLabel>("resultsHeading")->text().contains(QStringLiteral("10000 simulations")))
      << child<QLabel>("resultsHeading")->text().toStdString();
  child<QCheckBox>("uncertainOnly")->setChecked(true);
  const int uncertain = table->model()->rowCount();
  EXPECT_LT(uncertain, 24);
  for (int r = 0; r < uncertain; ++r) {
    const QString most = table->model()->index(r, ResultsModel::MostProbable).data().toString();
    const double percent =
        most.section(QLatin1Char('('), 1).section(QLatin1Char(' '), 0, 0).toDouble();
    EXPECT_LT(percent, 90.0) << most.toStdString();
  }
  child<QDoubleSpinBox>("uncertainThreshold")->setValue(100);
  EXPECT_GT(table->model()->rowCount(), uncertain);
  // A sample's row opens every level's figures.
  int levels = 0;
  whenModal([&](QWidget* w) {
    if (w->objectName() != QStringLiteral("sampleLevels")) return;
    levels = w->findChild<QTableWidget*>(QStringLiteral("sampleLevelsTable"))->rowCount();
    static_cast<QDialog*>(w)->reject();
  });
  emit table->activated(table->model()->index(0, 0));
  EXPECT_GT(levels, 15);  // overall, the groups, 15 metrics and 2 indices
  // A new run starts with an empty table.
  child<QTabWidget>("pages")->setCurrentIndex(0);
}

// The processes of a stand-in program (its script's name in the command
// line) that this test started.
QStringList processesOf(const QString& script) {
  QStringList found;
  const QDir proc(QStringLiteral("/proc"));
  for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    pid.toInt(&number);
    if (!number) continue;
    QFile cmdline(proc.filePath(pid + QStringLiteral("/cmdline")));
    if (!cmdline.open(QIODevice::ReadOnly)) continue;
    const QString command = QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' '));
    if (!command.contains(script)) continue;
    QFile status(proc.filePath(pid + QStringLiteral("/status")));
    if (!status.open(QIODevice::ReadOnly)) continue;
    const QByteArray parent =
        "\nPPid:\t" + QByteArray::number(QCoreApplication::applicationPid()) + "\n";
    if (status.readAll().contains(parent)) found << pid + QStringLiteral(" ") + command;
  }
  return found;
}

// Success in one folder, then another folder or another name: the window
// is ready for a run there, and no button writes the earlier run's results
// under the new names.
TEST_F(MainWindowTest, ANewFolderOrNameDropsTheOutcomeOfTheRunBefore) {
  const RunNames names = csvNames();
  const QString other = path(QStringLiteral("folder B"));
  QDir().mkpath(other);
  struct Case {
    const char* what;
    bool viewedFirst;  // the results were written once before the change
    std::function<void()> change;
    RunNames after;  // the names the window shows then
  } cases[] = {
      {"a new folder after the success button", true,
       [&] {
         whenModal([&](QWidget* w) {
           if (auto* d = qobject_cast<QFileDialog*>(w)) type(d, other);
         });
         button("Command13")->click();
       },
       RunNames::defaults(other)},
      {"a new folder before the success button", false,
       [&] {
         whenModal([&](QWidget* w) {
           if (auto* d = qobject_cast<QFileDialog*>(w)) type(d, other);
         });
         button("Command13")->click();
       },
       RunNames::defaults(other)},
      {"a new results name", false,
       [&] {
         whenModal([&](QWidget* w) {
           if (auto* d = qobject_cast<QFileDialog*>(w)) type(d, inWork(QStringLiteral("new.xlsx")));
         });
         button("Command6")->click();
       },
       [&] {
         RunNames n = names;
         n.out = inWork(QStringLiteral("new.xlsx"));
         return n;
       }()},
      {"the layout of one row per sample", false,
       [&] { window->findChild<QAction*>(QStringLiteral("menuSamplesInRows"))->trigger(); },
       [&] {
         RunNames n = names;
         n.samplesInRows = true;
         return n;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(names.out);
    openedWorkbooks.clear();
    openOn(names);
    ASSERT_FALSE(window->names().samplesInRows);
    button("Command9")->click();
    ASSERT_TRUE(waitFor(State::Waiting));
    button("Command10")->click();
    ASSERT_EQ(window->state(), State::Succeeded);
    if (c.viewedFirst) {
      button("Command12")->click();
      ASSERT_EQ(commands(), (QStringList{"Command8", "Command9", "Command12"}));
    }
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("menuTidyTable"))->isEnabled());
    c.change();
    EXPECT_EQ(window->names(), c.after);
    EXPECT_EQ(window->state(), State::Ready);
    EXPECT_EQ(commands(), (QStringList{"Command8", "Command9"}));
    EXPECT_FALSE(window->status().lastRunSucceeded);
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("menuTidyTable"))->isEnabled());
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("menuCompare"))->isEnabled());
    // The run's own workbook was written at its end; none under new names.
    if (c.after.out != names.out) {
      EXPECT_FALSE(QFile::exists(c.after.out));
    }
    EXPECT_FALSE(QFile::exists(QDir(other).filePath(QStringLiteral("VELTRASOM_TestOut11.xls"))));
    EXPECT_EQ(openedWorkbooks.size(), c.viewedFirst ? 1 : 0);
    watchers.clear();
  }
}

// The names a run uses stay as they are while it runs.
TEST_F(MainWindowTest, TheNamesCannotChangeWhileARunUsesThem) {
  const RunNames names = csvNames();
  openOn(names);
  qputenv("FAKE_ENGINE_MODE", "slow");
  button("Command9")->click();
  ASSERT_TRUE(waitFor(State::Running));
  for (const char* edit : {"Command13", "Command1", "Command6", "Command7"})
    EXPECT_FALSE(button(edit)->isEnabled()) << edit;
  EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("menuSamplesInRows"))->isEnabled());
  QTest::qWait(QApplication::doubleClickInterval());  // not a double click on Run
  answerQuestion("stopQuestion", true);
  button("stopButton")->click();
  ASSERT_TRUE(waitFor(State::Ready));
  for (const char* edit : {"Command13", "Command1", "Command6", "Command7"})
    EXPECT_TRUE(button(edit)->isEnabled()) << edit;
}

// Stop while the spreadsheet program converts and while the engine runs:
// it asks first; then both are ended, the window is ready again and says
// where the run stopped, the log ends with the same, and the user's files
// are as they were (the run's own files removed, as an interruption
// removes them, but the control file, which keeps the folder's names).
TEST_F(MainWindowTest, StopAsksThenEndsTheRunAndSaysWhere) {
  RunNames names = csvNames();
  test::writeFile(names.out, "earlier results");
  struct Case {
    const char* what;
    bool workbooks;  // inputs the spreadsheet program converts
    const char* engineMode;
    State stopIn;
    int samplesBefore;   // progress to wait for before Stop
    QString script;      // the stand-in that must be gone
    const char* said;    // under the buttons afterwards
    const char* logEnd;  // the log's last line; empty: the log is not the run's
  } cases[] = {
      {"converting", true, "slow", State::Converting, 0, QStringLiteral(FAKE_OFFICE),
       "Stopped while the workbooks were converted", ""},
      {"running", false, "slow", State::Running, 0, QStringLiteral(FAKE_ENGINE),
       "Stopped before the first sample",
       " Stopped before the first sample: the user stopped the analysis"},
      {"in the second sample", false, "stall", State::Running, 1, QStringLiteral(FAKE_ENGINE),
       "Stopped at sample 1 of 4", " Stopped at sample 1 of 4: the user stopped the analysis"},
  };
  qputenv("FAKE_OFFICE_DELAY", "30");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qputenv("FAKE_ENGINE_MODE", c.engineMode);
    RunNames n = names;
    if (c.workbooks) {
      for (Role in : kInputs) {
        n.input(in) = inWork(QStringLiteral("input %1.xlsx").arg(static_cast<int>(in)));
        test::writeFile(n.input(in), kFlatWorkbook);
      }
    }
    env.office.program = QStringLiteral(FAKE_OFFICE);
    openOn(n);
    QFile::remove(n.log);
    QDir(inWork(QStringLiteral("seen"))).removeRecursively();
    const QMap<QString, QByteArray> before = test::checksums(work);
    QSignalSpy samples(&window->runController(), &RunController::sampleDone);
    button("Command9")->click();
    ASSERT_TRUE(waitFor(c.stopIn));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processesOf(c.script).isEmpty(); }, 5000))
        << "the stand-in did not start";
    ASSERT_TRUE(QTest::qWaitFor([&] { return samples.count() >= c.samplesBefore; }, 5000));
    QTest::qWait(300);  // the engine's log has caught up with its console
    EXPECT_TRUE(button("stopButton")->isVisible());
    EXPECT_EQ(button("stopButton")->text(), QStringLiteral("Stop the analysis"));
    EXPECT_TRUE(child<QProgressBar>("progressBar")->isVisible());
    QTest::qWait(QApplication::doubleClickInterval());  // not a double click on Run

    // Asked, and told to go on: nothing changes.
    auto goOn = answerQuestion("stopQuestion", false);
    button("stopButton")->click();
    EXPECT_TRUE(goOn->seen);
    EXPECT_EQ(goOn->title, QStringLiteral("Stop the analysis?"));
    EXPECT_EQ(goOn->details, QStringLiteral("Stop the analysis"));  // the default button
    EXPECT_EQ(window->state(), c.stopIn);
    EXPECT_FALSE(processesOf(c.script).isEmpty());

    auto stop = answerQuestion("stopQuestion", true);
    button("stopButton")->click();
    ASSERT_TRUE(waitFor(State::Ready, 10000));
    EXPECT_TRUE(stop->seen);
    EXPECT_EQ(commands(), (QStringList{"Command8", "Command9"}));
    EXPECT_FALSE(button("stopButton")->isVisible());
    EXPECT_FALSE(child<QProgressBar>("progressBar")->isVisible());
    EXPECT_TRUE(child<QLabel>("statusLine")->isVisible());
    EXPECT_EQ(child<QLabel>("statusLine")->text(), QString::fromLatin1(c.said));
    EXPECT_EQ(window->focusWidget(), button("Command9"))
        << window->focusWidget()->objectName().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return processesOf(c.script).isEmpty(); }, 5000))
        << processesOf(c.script).join(QLatin1Char('\n')).toStdString();
    if (*c.logEnd) {
      const QList<QByteArray> log = test::readFile(n.log).split('\n');
      ASSERT_GE(log.size(), 2);
      EXPECT_EQ(log[log.size() - 2], QByteArray(c.logEnd));
      EXPECT_TRUE(log.last().isEmpty());
    } else {
      EXPECT_FALSE(QFile::exists(n.log));
    }
    // The user's files as they were.  Besides them only the engine's log
    // (its account of the run), what the stand-in engine notes in seen/,
    // and the control file with the run's names.
    auto users = [this](QMap<QString, QByteArray> files) {
      files.remove(inWork(QStringLiteral("run.LOG")));
      files.remove(inWork(QStringLiteral("VELTRASOM.INP")));
      for (const QString& name : files.keys())
        if (name.startsWith(inWork(QStringLiteral("seen/")))) files.remove(name);
      return files;
    };
    EXPECT_EQ(users(test::checksums(work)), users(before));
    EXPECT_TRUE(users(before).contains(inWork(QStringLiteral("results.xlsx"))));
    expectNoRunFiles(n);
    EXPECT_FALSE(QFile::exists(n.resultsFile()));
    EXPECT_EQ(test::readFile(n.out), "earlier results");
    RunNames kept;
    ASSERT_TRUE(readControlFile(n.controlFile(), &kept));
    EXPECT_EQ(kept, n);
    // A new run starts afresh: the line goes.
    button("Command9")->click();
    EXPECT_FALSE(child<QLabel>("statusLine")->isVisible());
    window.reset();
    watchers.clear();
  }
  qunsetenv("FAKE_OFFICE_DELAY");
}

// Closing while a run is under way asks, with stopping and quitting as
// the default; told to go on, the run goes on.  File, Quit and Ctrl+Q ask
// the same.
TEST_F(MainWindowTest, ClosingDuringARunAsksFirst) {
  const RunNames n = csvNames();
  qputenv("FAKE_ENGINE_MODE", "stall");
  openOn(n);
  QSignalSpy samples(&window->runController(), &RunController::sampleDone);
  button("Command9")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return samples.count() >= 1; }, 10000));

  auto goOn = answerQuestion("quitQuestion", false);
  window->findChild<QAction*>(QStringLiteral("menuQuit"))->trigger();
  EXPECT_TRUE(goOn->seen);
  EXPECT_EQ(goOn->title, QStringLiteral("Stop the analysis and quit?"));
  EXPECT_EQ(goOn->details, QStringLiteral("Stop and quit"));
  EXPECT_TRUE(goOn->text.contains(QStringLiteral("sample 1 of 4"))) << goOn->text.toStdString();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->state(), State::Running);

  auto quit = answerQuestion("quitQuestion", true);
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(quit->seen);
  EXPECT_FALSE(window->isVisible());
  ASSERT_TRUE(waitFor(State::Ready, 10000));
  EXPECT_TRUE(processesOf(QStringLiteral(FAKE_ENGINE)).isEmpty());
  expectNoRunFiles(n);
  EXPECT_FALSE(QFile::exists(n.lockFile()));
  EXPECT_TRUE(
      test::readFile(n.log).endsWith(" Stopped at sample 1 of 4: the user stopped the analysis\n"));

  // While the spreadsheet program makes the .ods workbook: asked the same;
  // the program is ended and the earlier workbook stays.
  RunNames ods = n;
  ods.out = inWork(QStringLiteral("results.ods"));
  test::writeFile(ods.out, "earlier results");
  qputenv("FAKE_ENGINE_MODE", "ok");
  qputenv("FAKE_OFFICE_DELAY", "30");
  env.office.program = QStringLiteral(FAKE_OFFICE);
  openOn(ods);
  button("Command9")->click();
  ASSERT_TRUE(waitFor(State::Writing));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !processesOf(QStringLiteral(FAKE_OFFICE)).isEmpty(); }, 5000));
  auto quitWriting = answerQuestion("quitQuestion", true);
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(quitWriting->seen);
  EXPECT_TRUE(quitWriting->text.contains(ods.out)) << quitWriting->text.toStdString();
  EXPECT_TRUE(processesOf(QStringLiteral(FAKE_OFFICE)).isEmpty());
  EXPECT_EQ(test::readFile(ods.out), "earlier results");
  EXPECT_FALSE(QFile::exists(ods.lockFile()));
  qunsetenv("FAKE_OFFICE_DELAY");
}

// The window closed in every phase of a run: it ends what the run started
// and leaves neither run files, nor the lock, nor copies in the temporary
// folder; the user's files stay as they were.
TEST_F(MainWindowTest, ClosingInEveryPhaseEndsTheRunAndLeavesNothingOfIt) {
  struct Case {
    const char* what;
    bool workbooks;  // inputs the spreadsheet program converts
    State closeIn;
    QString script;  // the stand-in that must be gone
  } cases[] = {
      {"converting", true, State::Converting, QStringLiteral(FAKE_OFFICE)},
      {"running", false, State::Running, QStringLiteral(FAKE_ENGINE)},
      {"after success", false, State::Waiting, QString()},
      {"writing the results workbook", false, State::Writing, QStringLiteral(FAKE_OFFICE)},
  };
  const QString temporary = path(QStringLiteral("tmp"));
  QDir().mkpath(temporary);
  const QByteArray savedTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temporary));
  qputenv("FAKE_OFFICE_DELAY", "30");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunNames n = csvNames();
    if (c.workbooks) {
      for (Role in : kInputs) {
        n.input(in) = inWork(QStringLiteral("input %1.xlsx").arg(static_cast<int>(in)));
        test::writeFile(n.input(in), kFlatWorkbook);
      }
    }
    // The spreadsheet program makes an .ods from the finished workbook.
    if (c.closeIn == State::Writing) n.out = inWork(QStringLiteral("results.ods"));
    test::writeFile(n.out, "earlier results");
    qputenv("FAKE_ENGINE_MODE", c.closeIn == State::Running ? "slow" : "ok");
    env.office.program = QStringLiteral(FAKE_OFFICE);
    openOn(n);
    QFile::remove(n.log);
    QDir(inWork(QStringLiteral("seen"))).removeRecursively();
    const QMap<QString, QByteArray> before = test::checksums(work);
    button("Command9")->click();
    ASSERT_TRUE(waitFor(c.closeIn));
    if (!c.script.isEmpty()) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !processesOf(c.script).isEmpty(); }, 5000));
    }
    window.reset();  // closed: the window and its controller go
    if (!c.script.isEmpty()) {
      EXPECT_TRUE(processesOf(c.script).isEmpty());
    }
    expectNoRunFiles(n);
    EXPECT_FALSE(QFile::exists(n.lockFile()));
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    // The results of a run that completed are in place; any other keeps
    // the earlier workbook.
    if (c.closeIn == State::Waiting)
      EXPECT_TRUE(test::readXlsx(n.out).cells.contains(QStringLiteral("A2")));
    else
      EXPECT_EQ(test::readFile(n.out), "earlier results");
    if (c.closeIn != State::Waiting && c.closeIn != State::Writing) {
      // Only the log, the stand-in engine's notes and the control file the
      // run wrote besides the user's files.
      QMap<QString, QByteArray> after = test::checksums(work);
      after.remove(n.log);
      after.remove(n.controlFile());
      for (const QString& name : after.keys())
        if (name.startsWith(inWork(QStringLiteral("seen/")))) after.remove(name);
      QMap<QString, QByteArray> users = before;
      users.remove(n.controlFile());
      EXPECT_EQ(after, users);
    }
    watchers.clear();
  }
  qunsetenv("FAKE_OFFICE_DELAY");
  qputenv("TMPDIR", savedTmp);
  if (savedTmp.isEmpty()) qunsetenv("TMPDIR");
}

// A double click on Run starts one run and never stops it: its second
// click lands where Stop now stands.
TEST_F(MainWindowTest, ADoubleClickOnRunStartsTheRunAndDoesNotStopIt) {
  const RunNames n = csvNames();
  openOn(n);
  button("Command9")->click();
  ASSERT_TRUE(button("stopButton")->isVisible());
  button("stopButton")->click();
  EXPECT_TRUE(waitFor(State::Waiting));
  button("Command10")->click();
  EXPECT_EQ(window->state(), State::Succeeded);
}

// The results workbook that the spreadsheet program could not show: the
// window says so with its path, and the lock the failed attempt left does
// not refuse the next run.
TEST_F(MainWindowTest, AFailedViewerIsToldAndItsLockHoldsNothingBack) {
  const RunNames names = csvNames();
  const QString bin = path(QStringLiteral("bin"));
  QDir().mkpath(bin);
  const QString lock = officeLockFile(names.out);
  const QByteArray ours = "," + loginName().toUtf8() + "," + QSysInfo::machineHostName().toUtf8() +
                          ",13.12.2026 06:42,file:///p;";
  // Neither xdg-open nor the spreadsheet program shows it; the program
  // leaves its lock, as the one without a display does.
  test::writeFile(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nexit 4\n");
  test::writeFile(bin + QStringLiteral("/office"),
                  "#!/bin/sh\nprintf '%s' '" + ours + "' > \"" + lock.toUtf8() + "\"\nexit 1\n");
  for (const char* program : {"/xdg-open", "/office"})
    QFile::setPermissions(bin + QLatin1String(program),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray savedPath = qgetenv("PATH");
  qputenv("PATH", bin.toUtf8() + ":" + savedPath);
  env.openWorkbook = nullptr;  // the desktop's opener
  env.office.program = bin + QStringLiteral("/office");
  openOn(names);
  button("Command9")->click();
  ASSERT_TRUE(waitFor(State::Waiting));
  button("Command10")->click();
  auto message = answerMessage();
  button("Command12")->click();
  ASSERT_TRUE(waitFor(State::Ready));
  EXPECT_TRUE(message->seen);
  EXPECT_EQ(message->title, QStringLiteral("Problem with the Output file"));
  EXPECT_EQ(message->text,
            QStringLiteral("The results workbook could not be opened; it is %1 (the lock file %2 "
                           "that the failed attempt left is removed)")
                .arg(QDir::toNativeSeparators(names.out), QDir::toNativeSeparators(lock)));
  EXPECT_FALSE(QFile::exists(lock));
  EXPECT_TRUE(QFile::exists(names.out));
  // The next run is not refused.
  auto refused = answerMessage();
  button("Command9")->click();
  EXPECT_TRUE(waitFor(State::Waiting));
  EXPECT_FALSE(refused->seen) << refused->text.toStdString();
  qputenv("PATH", savedPath);
}

// The desktop's habits: the shortcuts, and workbooks dropped on the form
// placed by their role or asked for.
TEST_F(MainWindowTest, ShortcutsAndDroppedWorkbooks) {
  const RunNames names = csvNames();
  openOn(names);
  const std::map<const char*, QKeySequence> shortcuts = {
      {"menuRun", QKeySequence(Qt::CTRL | Qt::Key_R)},
      {"menuQuit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {"menuUserGuide", QKeySequence(Qt::Key_F1)},
      {"menuWorkingDirectory", QKeySequence(Qt::CTRL | Qt::Key_O)},
  };
  for (const auto& [name, keys] : shortcuts) {
    SCOPED_TRACE(name);
    QAction* a = window->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->shortcut(), keys);
  }
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_NE(window->state(), State::Ready);
  // While a run is under way, no folder is chosen and no run started.
  EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("menuWorkingDirectory"))->isEnabled());
  EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("menuRun"))->isEnabled());
  ASSERT_TRUE(waitFor(State::Waiting));
  button("Command10")->click();

  auto drop = [&](const QString& file) {
    test::writeFile(file, "x");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &dropped);
    QTest::qWait(50);  // placed once the drop is over
  };
  const QString e1 = inWork(QStringLiteral("e1-values.xlsx"));
  drop(e1);
  EXPECT_EQ(window->names().eone, e1);
  EXPECT_EQ(text(4), e1);
  EXPECT_EQ(window->state(), State::Ready);  // a new name drops the outcome
  // A name that says nothing: the user says which input it is.
  const QString other = inWork(QStringLiteral("site data 2026.ods"));
  whenModal([](QWidget* w) {
    auto* ask = qobject_cast<QInputDialog*>(w);
    if (!ask) return;
    ask->setTextValue(QStringLiteral("Metric sampling Correlation File:"));
    ask->accept();
  });
  drop(other);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->names().corr == other; }, 5000))
      << window->names().corr.toStdString();

  // The table of names a file name gives.
  const std::map<const char*, std::optional<Role>> byName = {
      {"metric-specification.xlsx", Role::Metspec},
      {"VELTRASOM_TestObs11.xls", Role::Obs},
      {"e0-values.csv", Role::EZero},
      {"VELTRASOM_TestEOne11.xls", Role::EOne},
      {"correlations.ods", Role::Corr},
      {"results.xlsx", std::nullopt},
      {"site1-obs.xlsx", std::nullopt},  // "e1" and "obs": ask
  };
  for (const auto& [name, role] : byName) {
    SCOPED_TRACE(name);
    EXPECT_EQ(inputRoleByName(QString::fromLatin1(name)), role);
  }
  watchers.clear();
}

// Where the desktop has no viewer for the user guide, the window shows it.
TEST_F(MainWindowTest, TheGuideInTheWindowsOwnViewer) {
  const QString guide = path(QStringLiteral("user-guide.md"));
  test::writeFile(guide, "# The guide\n\nSome *words*.\n");
  env.userGuide = guide;
  env.openGuide = [](const QString& p, QObject*, OpenDone done) {
    done(false, QStringLiteral("no viewer for %1").arg(p));
  };
  open();
  QString shown;
  whenModal([&](QWidget* w) {
    if (w->objectName() != QStringLiteral("guideText")) return;
    shown = w->findChild<QTextBrowser*>(QStringLiteral("guideView"))->toPlainText();
    static_cast<QDialog*>(w)->reject();
  });
  window->findChild<QAction*>(QStringLiteral("menuUserGuide"))->trigger();
  EXPECT_TRUE(shown.contains(QStringLiteral("The guide"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Some words"))) << shown.toStdString();
}

// The menu bar: the templates, the tidy table and the comparison of
// samples from the last run's results, the user guide and About.
TEST_F(MainWindowTest, TheMenuBar) {
  const RunNames names = csvNames();
  const QString results = path(QStringLiteral("engine_out.csv"));
  test::writeFile(results, test::engineResults(3, 1));
  qputenv("FAKE_ENGINE_RESULTS", QFile::encodeName(results));
  const QString guide = path(QStringLiteral("user-guide.html"));
  test::writeFile(guide, "<html></html>");
  env.userGuide = guide;
  QStringList guides;
  env.openGuide = [&guides](const QString& p, QObject*, OpenDone done) {
    guides << p;
    done(true, {});
  };
  openOn(names);
  auto* bar = child<QMenuBar>("menuBar");
  QStringList menus;
  for (QAction* m : bar->actions()) {
    QStringList items;
    for (QAction* a : m->menu()->actions())
      if (!a->isSeparator()) items << a->text();
    menus << m->text() + QStringLiteral(": ") + items.join(QStringLiteral(" | "));
  }
  EXPECT_EQ(menus,
            (QStringList{QStringLiteral("&File: &Working directory\u2026 | &Recent analyses | "
                                        "&Run the analysis | Input templates\u2026 | Write tidy "
                                        "table\u2026 | Compare samples\u2026 | &Quit"),
                         QStringLiteral("&Options: Samples in rows (one row per sample, one "
                                        "column per metric)"),
                         QStringLiteral("&Help: User &guide | About")}));
  // The form lies below the bar.
  EXPECT_GE(button("Command13")->mapTo(window.get(), QPoint(0, 0)).y(), bar->height());
  auto action = [&](const char* name) {
    return window->findChild<QAction*>(QString::fromLatin1(name));
  };
  EXPECT_FALSE(action("menuTidyTable")->isEnabled());

  // Help.
  action("menuUserGuide")->trigger();
  EXPECT_EQ(guides, QStringList{guide});
  auto about = answerMessage();
  action("menuAbout")->trigger();
  EXPECT_TRUE(about->seen);
  EXPECT_EQ(about->title, QStringLiteral("About veltrasom"));
  EXPECT_EQ(about->text, aboutText(QStringLiteral(VELTRASOM_VERSION), QStringLiteral(FAKE_ENGINE)));
  EXPECT_TRUE(about->text.contains(QStringLiteral("Apache License 2.0")));
  EXPECT_TRUE(about->text.contains(QStringLiteral("veltrasom " VELTRASOM_VERSION)));
  EXPECT_TRUE(about->text.contains(QStringLiteral(FAKE_ENGINE)));

  // A run, then its tidy table where the user says.
  button("Command9")->click();
  ASSERT_TRUE(waitFor(State::Waiting));
  button("Command10")->click();
  ASSERT_TRUE(action("menuTidyTable")->isEnabled());
  const QString tidy = inWork(QStringLiteral("tidy table.csv"));
  auto told = std::make_shared<Message>();
  whenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) return;
    EXPECT_EQ(d->objectName(), QStringLiteral("TidyTableFile"));
    type(d, tidy);
    told = answerMessage();
  });
  action("menuTidyTable")->trigger();
  EXPECT_TRUE(told->seen);
  EXPECT_EQ(told->title, QStringLiteral("Tidy results table"));
  const QList<QByteArray> rows = test::readFile(tidy).split('\n');
  ASSERT_EQ(rows.size(), 1 + 3 * 2 + 1);
  EXPECT_TRUE(rows[1].startsWith("Site 1,overall,Overall,")) << rows[1].toStdString();
  // The standard errors from the number of simulations in the run's log,
  // as the batch mode's table has them.
  const QList<QStringList> table = test::parseRfc4180(QString::fromUtf8(test::readFile(tidy)));
  const qsizetype se = table.value(0).indexOf(QStringLiteral("se_good_or_better"));
  ASSERT_GE(se, 0);
  EXPECT_FALSE(table.value(1).value(se).isEmpty());
  watchers.clear();

  // The pairs of samples (a .csv here): the run's workbook with a Change sheet.
  const QString pairs = inWork(QStringLiteral("pairs.csv"));
  test::writeFile(pairs, "earlier,later,label\nSite 1,Site 2,first\n");
  whenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) return;
    EXPECT_EQ(d->objectName(), QStringLiteral("PairsFile"));
    type(d, pairs);
  });
  auto confirmed = std::make_shared<Message>();
  whenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return;
    confirmed->seen = true;
    confirmed->title = box->windowTitle();
    confirmed->text = box->text();
    box->done(QMessageBox::Close);
  });
  openedWorkbooks.clear();
  action("menuCompare")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed->seen; }, 20000));
  ASSERT_TRUE(waitFor(State::Ready));
  EXPECT_EQ(confirmed->title, QStringLiteral("Class change"));
  EXPECT_EQ(confirmed->text,
            QStringLiteral("The Change sheet for 1 pair is in the results workbook %1.")
                .arg(QDir::toNativeSeparators(names.out)));
  // Said, not opened: nothing holds the workbook, and the next run is not
  // refused as if it were open.
  EXPECT_EQ(openedWorkbooks, QStringList());
  EXPECT_FALSE(QFile::exists(officeLockFile(names.out)));
  EXPECT_FALSE(QFile::exists(names.lockFile()));
  EXPECT_TRUE(test::zipMember(names.out, QStringLiteral("xl/workbook.xml")).contains("Change"));
  watchers.clear();

  // A pair that names no sample is told, with the pairs file's name.
  test::writeFile(pairs, "earlier,later,label\nSite 1,Site 9,first\n");
  whenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) return;
    type(d, pairs);
  });
  auto problem = std::make_shared<Message>();
  whenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return;
    problem->seen = true;
    problem->title = box->windowTitle();
    problem->text = box->text();
    box->done(QMessageBox::Ok);
  });
  action("menuCompare")->trigger();
  EXPECT_TRUE(problem->seen);
  EXPECT_EQ(problem->title, QStringLiteral("Problem with the pairs of samples"));
  EXPECT_TRUE(problem->text.contains(QStringLiteral("pairs.csv"))) << problem->text.toStdString();
  EXPECT_EQ(window->state(), State::Ready);
  qunsetenv("FAKE_ENGINE_RESULTS");
}

}  // namespace
}  // namespace veltrasom

int main(int argc, char** argv) {
  // The window needs no display: the offscreen platform, and dialog
  // settings kept out of the user's configuration.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
