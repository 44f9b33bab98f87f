// The one window of veltrasom: the working directory, the seven file rows,
// the run button and the buttons that follow the run to its outcome.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "frontend/analysis/after_run.h"
#include "frontend/analysis/pipeline.h"
#include "frontend/analysis/run_controller.h"
#include "frontend/basics/run_names.h"
#include "frontend/window/command_buttons.h"
#include "frontend/workbooks/desktop.h"
#include "frontend/workbooks/office.h"

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QModelIndex;
class QTabWidget;
class QTableView;
class QDragEnterEvent;
class QDropEvent;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QLayout;
class QMenu;
class QFileDialog;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace veltrasom {

class WrapButton;

// What the window needs from its surroundings; tests replace the parts
// that would reach the desktop.
struct WindowEnvironment {
  QString currentDir;    // where the program was started
  QString engine;        // the engine program
  Office office;         // spreadsheet program for conversions
  QString settingsFile;  // empty: the user's settings of veltrasom
  bool nativeDialogs = true;
  // Open a file for the user (the log in the text editor, the results
  // workbook in the spreadsheet program) without waiting; `done` says
  // whether it was opened, else a message naming the file.  Programs it
  // starts live under `context`.
  std::function<void(const QString& path, QObject* context, OpenDone done)> openLog;
  std::function<void(const QString& path, QObject* context, OpenDone done)> openWorkbook;
  // Whether a spreadsheet program runs on this computer (a lock of the
  // results workbook left by none is stale); empty: look at the processes.
  std::function<bool()> officeRunsHere;
  // The user guide, and how to show it (empty: the desktop's opener).
  QString userGuide;
  std::function<void(const QString& path, QObject* context, OpenDone done)> openGuide;

  // The program's own environment: current directory, the engine beside
  // the program or on the search path, xdg-open, the installed guide.
  static WindowEnvironment desktop();
};

// The user guide: the installed one (.html before .md), else the one in
// the source tree of a build that was not installed; empty when none is.
QString findUserGuide();

// The input a workbook's file name says it is ("e1-values.xlsx": the E1
// values); none when it names none or more than one.
std::optional<Role> inputRoleByName(const QString& path);

// The names a folder's control file gives, as the window shows them; none
// when it has no control file that can be read.
std::optional<RunNames> namesInFolder(const QString& dir);

// The About box's text: the version, the engine and the licence.
QString aboutText(const QString& version, const QString& engine);

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  using State = WindowState;

  explicit MainWindow(WindowEnvironment env, QWidget* parent = nullptr);
  ~MainWindow() override;

  State state() const { return status_.state; }
  QSize sizeHint() const override;
  const WindowStatus& status() const { return status_; }
  const RunNames& names() const { return names_; }
  RunController& runController() { return run_; }

  // The settings key of the last working directory.
  static constexpr const char* kLastDirectoryKey = "workingDirectory";

 signals:
  void stateChanged(veltrasom::WindowState state);

 protected:
  // Closing while a run is under way asks first; then the run is ended.
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Sizes given in twips, converted to pixels.
  int px(int twips) const;
  QLayout* buildHeader(QWidget* form);
  QLayout* buildFileRows(QWidget* form);
  QLayout* buildCommands(QWidget* form);
  QWidget* buildResultsPage();
  // The last run's results in the table of the Results page.
  void showResultsTable();
  // Every level of the sample of a row of the table.
  void showSampleLevels(const QModelIndex& index);

  void loadStartNames();
  void showNames();
  void setState(State s);
  void showState();  // the command buttons as the state table says
  void showCritical(const QString& title, const QString& text, const QString& details = {});
  void showInformation(const QString& name, const QString& title, const QString& text);
  void showMessage(const WindowMessage& message);
  // Takes the step's status and shows its message.
  void take(const WindowStep& step);

  void editFile(Role role);
  void chooseWorkingDirectory();
  // The folder becomes the working directory, with the names of its
  // control file when it has one.
  void openFolder(const QString& dir);
  void showRecent();
  // An input workbook dropped on the form: its role from its name, else
  // the user's choice.
  void placeDropped(const QString& path);
  bool runUnderWay() const;
  // Asks before a run under way is stopped; true: stop it.
  bool confirmStop(const char* name, const QString& title, const QString& stopCaption);
  // The run's end: its results written, or the way to its failure shown.
  void runEnded(const RunOutcome& outcome);
  // A stopped run ended: Ready, saying where it stopped.
  void stopped();
  QPushButton* defaultPushButton() const;
  void focusDefault();
  // A working directory or a file name was chosen: the window is ready for
  // a run on them, and the outcome of the run before is dropped.
  void namesChanged();
  void chooseSamplesInRows(bool inRows);
  void stopRun();
  // The log's text in a read-only view at its end, where the reason is;
  // `offerEditor`: with a button that opens it in the text editor.
  void showLogText(const QString& log, const QString& why, bool offerEditor = false);
  // The user guide in the window's own viewer, when no desktop viewer could
  // show it.
  void showGuideText(const QString& guide, const QString& why);
  void startRun();
  void runNotStarted(const QString& reason);
  void viewResults();
  void failureButton();
  void successButton();
  void engineSample(int sample);
  void rememberDirectory();
  void buildExtras();
  void buildMenus();
  void writeTemplates();
  void writeTidyTable();
  void compareSamples();
  void openUserGuide();
  void showAbout();
  // The outputs of the run that produced the results: its workbook, never
  // names chosen since.
  AfterRunOptions lastRunOutputs() const;
  // What the File menu asks of the last run's outputs (its names; no engine).
  AnalysisRequest lastRunRequest() const;
  // Writes them and opens the workbook; the window is Ready again after.
  void saveAndOpen(AfterRunOptions after);
  // The results file of the last run that completed, or why there is none.
  bool lastResults(QString* why) const;
  QFileDialog* makeDialog(const QString& title);

  WindowEnvironment env_;
  RunNames names_;
  RunController run_;
  // The state and everything the command buttons show besides it.
  WindowStatus status_;
  State shownState_ = State::Ready;  // the state the window shows
  double scale_ = 1.0;
  QElapsedTimer runStarted_;      // since the last press of Run
  bool workbookWritten_ = false;  // the last run's results are in its workbook
  QObject* writer_ = nullptr;     // holds the writing of the results at a run's end

  QMenuBar* menuBar_ = nullptr;
  QList<QPushButton*> nameButtons_;             // the Edit buttons, the working directory's first
  QPlainTextEdit* directoryText_ = nullptr;     // Text8
  QPlainTextEdit* fileTexts_[kRoleCount] = {};  // Text1 … Text7
  WrapButton* quit_ = nullptr;                  // Command8
  WrapButton* run_button_ = nullptr;            // Command9
  WrapButton* view_ = nullptr;                  // Command10
  WrapButton* failed_ = nullptr;                // Command11
  WrapButton* succeeded_ = nullptr;             // Command12
  QPushButton* stop_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPlainTextEdit* report_ = nullptr;  // a failed run's reason
  QLabel* note_ = nullptr;            // what the window says under the buttons
  // The window's context menu (right click anywhere on the form): a tidy
  // table beside the results workbook, the input workbook templates.
  QAction* tidyTable_ = nullptr;
  QAction* templates_ = nullptr;
  // The menu bar's: what needs the results of a completed run.
  QAction* writeTidy_ = nullptr;
  QAction* compare_ = nullptr;
  QAction* samplesInRows_ = nullptr;  // the layout of the value workbooks
  QAction* chooseFolder_ = nullptr;
  QAction* runAction_ = nullptr;
  QMenu* recent_ = nullptr;     // the working directories of the latest analyses
  QTabWidget* tabs_ = nullptr;  // the form, and the results of the last run
  QWidget* form_ = nullptr;     // the form inside its scroll area
  QLabel* resultsHeading_ = nullptr;
  QCheckBox* uncertainOnly_ = nullptr;
  QDoubleSpinBox* uncertainThreshold_ = nullptr;
  QTableView* resultsTable_ = nullptr;
  class ResultsModel* resultsModel_ = nullptr;
  class UncertainFilter* uncertain_ = nullptr;
};

}  // namespace veltrasom
