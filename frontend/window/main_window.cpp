/*
 * Builds and drives the program's main window: a form for choosing the working directory and the
 * analysis files, a results page, and the buttons that run the external engine and then write,
 * open and browse its results. The engine run itself belongs to the RunController member run_,
 * whose signals are folded into a WindowStatus through afterEvent and then pushed to every widget
 * by setState and showState, which take all captions, visibility and enabled states from
 * commandButtons. The chosen names live in names_, loaded at start from the control file of the
 * last or current directory; any change to them goes through namesChanged. After a completed run,
 * afterRun writes the results workbook (and optionally a tidy table) asynchronously, with writer_
 * marking the write still in flight so that closing the window can abandon it. The last and recent
 * working directories are kept in QSettings, read afresh on every use.
 */
#include "frontend/window/main_window.h"

#include "frontend/analysis/run_checks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "frontend/analysis/after_run.h"
#include "frontend/analysis/engine_files.h"
#include "frontend/analysis/pipeline.h"
#include "frontend/analysis/run_checks.h"
#include "frontend/basics/interrupts.h"
#include "frontend/results/results_change.h"
#include "frontend/results/results_summary.h"
#include "frontend/results/results_tidy.h"
#include "frontend/results/results_workbook.h"
#include "frontend/window/painted_widgets.h"
#include "frontend/window/results_model.h"
#include "frontend/workbooks/converted_inputs.h"
#include "frontend/workbooks/input_templates.h"
#include "frontend/workbooks/workbook_conversion.h"

namespace veltrasom {

namespace {

// Sizes are given in twips: 15 to a pixel at 96 dpi.
constexpr double kTwipsPerPixel = 15.0;

// The working directories of the latest analyses, the latest first.
constexpr char kRecentDirectoriesKey[] = "recentDirectories";
// The Recent analyses menu holds at most this many folders; rememberDirectory trims the list with
// mid(0, 8), so a ninth distinct folder pushes out the oldest one.
constexpr int kRecentDirectories = 8;

// Caption of the release label in the header, built from the VELTRASOM_VERSION macro supplied when
// the program is built.
QString releaseText() {
  return QStringLiteral("Release %1").arg(QStringLiteral(VELTRASOM_VERSION));
}

// Colours of the form: the file boxes' background, the warning label's background, and the title
// and release captions.
const QColor kLightYellow(0xFF, 0xFF, 0xC0);
const QColor kPink(0xFF, 0xC0, 0xCB);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kDarkBlue(0x00, 0x00, 0x80);

// The window's row of a file role: 1 to 7 (0 is the working directory).
int rowOf(Role role) { return static_cast<int>(role) + 1; }

// An empty file name opens the platform's own settings store under organisation and application
// "veltrasom"; any other name opens that INI file instead. Each call returns a fresh QSettings
// that the caller drops after one read or write, so nothing is cached between calls.
std::unique_ptr<QSettings> openSettings(const QString& file) {
  if (file.isEmpty())
    return std::make_unique<QSettings>(QStringLiteral("veltrasom"), QStringLiteral("veltrasom"));
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// Copies one ButtonLook, as computed by commandButtons, onto a push button; the window never sets
// these three properties of the command buttons any other way.
void apply(QPushButton* button, const ButtonLook& look) {
  button->setText(look.caption);
  button->setEnabled(look.enabled);
  button->setVisible(look.visible);
}

// Paths are stored with forward slashes and shown with the platform's separators, so on Windows
// the user sees backslashes.
QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

// The environment of a real desktop run. Hooks left empty here (openLog, openGuide, openWorkbook,
// officeRunsHere) are filled in with their desktop defaults by the MainWindow constructor.
WindowEnvironment WindowEnvironment::desktop() {
  WindowEnvironment e;
  e.currentDir = QDir::currentPath();
  e.engine = findEngine(QCoreApplication::applicationFilePath());
  e.userGuide = findUserGuide();
  return e;
}

// Gathers candidate guide paths in order of preference: the configured documentation folder (HTML
// before Markdown), then doc/mondrake under each generic data location, then the guide in the
// source tree. The first one that is a regular file is returned; with none, the empty string makes
// openUserGuide report that the guide is not installed.
QString findUserGuide() {
  QStringList candidates;
#ifdef VELTRASOM_DOC_DIR
  for (const char* name : {"user-guide.html", "user-guide.md"})
    candidates << QDir(QStringLiteral(VELTRASOM_DOC_DIR)).filePath(QString::fromLatin1(name));
#endif
  // Installed under another prefix: share/doc/mondrake beside the data
  // folders the system knows.
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    for (const char* name : {"user-guide.html", "user-guide.md"})
      candidates << QDir(data).filePath(QStringLiteral("doc/mondrake/") + QLatin1String(name));
#ifdef VELTRASOM_SOURCE_DOCS
  // A build that was not installed: the guide in the source tree.
  candidates
      << QDir(QStringLiteral(VELTRASOM_SOURCE_DOCS)).filePath(QStringLiteral("user-guide.md"));
#endif
  // The first existing candidate wins, so an installed HTML guide is preferred over the installed
  // Markdown one and both over the source tree.
  for (const QString& c : candidates)
    if (QFileInfo(c).isFile()) return c;
  return {};
}

// Text of the About box: the version, the engine's path in native form, or an explanation in place
// of the path when no engine was found.
QString aboutText(const QString& version, const QString& engine) {
  return QStringLiteral(
             "veltrasom %1\n"
             "Estimates the confidence of ecological status classes.\n\n"
             "Engine: %2\n\n"
             "Licensed under the Apache License, Version 2.0 (Apache License 2.0).")
      .arg(version, engine.isEmpty() ? QStringLiteral("none found (no mondrake beside veltrasom "
                                                      "or on the search path)")
                                     : native(engine));
}

// Takes the environment by value and moves it into env_, then fills the hooks it lacks; a caller
// that sets a hook beforehand keeps its own behaviour in place of the desktop one.
MainWindow::MainWindow(WindowEnvironment env, QWidget* parent)
    : QWidget(parent), env_(std::move(env)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("VELTRASOM"));
  // Hooks are filled before anything can call them: the menus, buttons and run signals connected
  // below all reach env_ through them.
  if (!env_.openLog) env_.openLog = openLogInEditor;
  if (!env_.officeRunsHere) env_.officeRunsHere = [] { return veltrasom::officeRunsHere(); };
  // The default guide hook opens the file with the desktop; when that fails it hands back a
  // message naming the path, which openUserGuide shows above its own built-in viewer.
  if (!env_.openGuide)
    env_.openGuide = [](const QString& path, QObject* context, OpenDone done) {
      openWithDesktop(path, context, [path, done](bool opened) {
        done(
            opened,
            opened
                ? QString()
                : QStringLiteral("The user guide could not be opened; it is %1").arg(native(path)));
      });
    };
  // The office setting is copied into the lambda when the window is built, so the default hook
  // keeps using the office chosen at construction.
  if (!env_.openWorkbook) {
    const Office office = env_.office;
    env_.openWorkbook = [office](const QString& path, QObject* context, OpenDone done) {
      openWorkbook(path, office, context, std::move(done));
    };
  }
  // The controller learns the engine and the spreadsheet program before any signal is connected or
  // any run can be started.
  run_.setEngineProgram(env_.engine);
  run_.setOffice(env_.office);

  // Only the move into Running is handled here: it takes the sample count for the progress bar and
  // records the directory in Recent analyses, so only runs that reached the engine enter the list.
  // Every other end of a run arrives through finished or notStarted.
  connect(&run_, &RunController::stateChanged, this, [this](RunController::State s) {
    if (s != RunController::State::Running) return;
    status_.samples = run_.samples();
    rememberDirectory();
    setState(State::Running);
  });
  // The text that comes with each finished sample is not used; only the sample number drives the
  // progress.
  connect(&run_, &RunController::sampleDone, this,
          [this](int sample, const QString&) { engineSample(sample); });
  connect(&run_, &RunController::finished, this, &MainWindow::runEnded);
  connect(&run_, &RunController::notStarted, this, &MainWindow::runNotStarted);

  // Never below 1: at 96 dpi the scale is 1.0, at 144 dpi it is 1.5, and px() multiplies every
  // twip size by it, so controls never shrink below their 96-dpi size.
  scale_ = qMax(1.0, logicalDpiX() / 96.0);
  // A narrow sans serif keeps the captions within the boxes of the layout.
  QFont base = font();
  base.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans Condensed"), base.family()});
  base.setPointSizeF(8.25);
  setFont(base);

  // The menus come first: buildMenus creates samplesInRows_, recent_, runAction_, writeTidy_ and
  // compare_, which showNames and showState touch, and the menu bar goes onto the outer layout
  // just below.
  buildMenus();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->setMenuBar(menuBar_);
  // The form scrolls where a small screen cannot show it whole: every
  // control stays within reach.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("formScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // the focus goes to the controls on the form
  auto* form = new QWidget(scroll);
  form->setObjectName(QStringLiteral("form"));
  // Kept so that sizeHint can ask for the size of the whole form, not of the scroll area around
  // it.
  form_ = form;
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(8, 6, 8, 6);
  column->setSpacing(6);
  column->addLayout(buildHeader(form));
  column->addLayout(buildFileRows(form));
  column->addLayout(buildCommands(form));
  column->addStretch(1);
  scroll->setWidget(form);
  // The form on one page, the last run's results on the other.
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("pages"));
  tabs_->setDocumentMode(true);
  // Tab 0 is the form and tab 1 the results; tab 1 stays disabled until showResultsTable has
  // loaded a results file.
  tabs_->addTab(scroll, QStringLiteral("&Analysis"));
  tabs_->addTab(buildResultsPage(), QStringLiteral("Re&sults"));
  tabs_->setTabEnabled(1, false);
  outer->addWidget(tabs_);
  // buildExtras creates tidyTable_, which runEnded and successButton read, and must run before any
  // run can end.
  buildExtras();
  setAcceptDrops(true);
  // This order matters: loadStartNames fills names_, showNames needs the file boxes and the
  // samples option, and setState(Ready) needs every button and menu action; calling them before
  // the build steps above would use null members.
  loadStartNames();
  showNames();
  setState(State::Ready);
  // The window opens at the full size of the form where the screen has room, otherwise at the
  // screen's available size with the scroll area making up the rest.
  resize(sizeHint().boundedTo(screen()->availableGeometry().size()));
}

// Adds the menu bar and the tab bar to the form's own hint, plus 2 pixels each way: a form hint of
// 600 by 500 with a 22-pixel menu bar and a 24-pixel tab bar gives 602 by 548.
QSize MainWindow::sizeHint() const {
  // The whole form below the menu bar and the pages' tabs: no scrolling
  // where the screen has room for it.
  const QSize form = form_->sizeHint();
  return {form.width() + 2,
          form.height() + menuBar_->sizeHint().height() + tabs_->tabBar()->sizeHint().height() + 2};
}

// disconnect(this) removes every connection from run_ to this window, the lambdas connected in the
// constructor included.
MainWindow::~MainWindow() {
  // A run under way is ended with the controller, after the window's own
  // members: its last signals must not reach them.
  run_.disconnect(this);
}

// Converts twips to device pixels: px(3000) is 3000 / 15 * 1.0 = 200 at 96 dpi and 300 at a scale
// of 1.5; qRound takes the nearest whole pixel.
int MainWindow::px(int twips) const { return qRound(twips / kTwipsPerPixel * scale_); }

// The header row: the banner above the maker's caption on the left, the title above the release
// caption centred between two stretches, and the badge at the top right.
QLayout* MainWindow::buildHeader(QWidget* form) {
  // Each caption gets its own font and WindowText colour, so the window's base font and palette do
  // not apply to these labels.
  auto caption = [&](const char* name, const QString& text, double points, bool bold,
                     const QColor& colour) {
    auto* l = new QLabel(text, form);
    l->setObjectName(QString::fromLatin1(name));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
  };
  auto* title = caption("Label11", QStringLiteral("VELTRASOM"), 27.75, true, kBlue);
  auto* maker = caption("Label12", QStringLiteral("KOROS PRAVELENT"), 14.25, true, kBlue);
  auto* release = caption("Label13", releaseText(), 10.5, false, kDarkBlue);

  auto* banner = new Emblem(Emblem::Kind::Banner, form);
  banner->setObjectName(QStringLiteral("Image1"));
  // At 96 dpi the banner is 200 by 37 pixels (560 / 15 = 37.3) and the badge 67 by 60.
  banner->setFixedSize(px(3000), px(560));
  auto* badge = new Emblem(Emblem::Kind::Badge, form);
  badge->setObjectName(QStringLiteral("Image3"));
  badge->setFixedSize(px(1000), px(900));

  auto* left = new QVBoxLayout;
  left->addWidget(banner);
  left->addWidget(maker);
  auto* middle = new QVBoxLayout;
  middle->addWidget(title, 0, Qt::AlignHCenter);
  middle->addWidget(release, 0, Qt::AlignHCenter);
  auto* header = new QHBoxLayout;
  header->addLayout(left);
  header->addStretch(1);
  header->addLayout(middle);
  header->addStretch(1);
  header->addWidget(badge, 0, Qt::AlignTop);
  return header;
}

// Grid row 0 holds the working directory and rows 1 to 7 the file roles by rowOf; only column 1,
// the boxes, takes extra width.
QLayout* MainWindow::buildFileRows(QWidget* form) {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  grid->setColumnStretch(1, 1);
  // One row: caption, a read-only box of one line (the whole path in its
  // tool tip) and its Edit button.
  auto row = [&](int index, const QString& caption, const QString& label, const QString& text,
                 const QString& edit) {
    auto* l = new QLabel(caption, form);
    l->setObjectName(label);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* box = new QPlainTextEdit(form);
    box->setObjectName(text);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->document()->setDocumentMargin(2);
    // Chosen with the Edit button, never typed: out of the Tab order, the
    // text still selectable with the mouse.
    box->setFocusPolicy(Qt::ClickFocus);
    box->setTabChangesFocus(true);
    // Exactly one line of text: the line spacing plus the frame on both sides plus 6 pixels for
    // the document margin of 2 above and below, with a little to spare.
    box->setFixedHeight(box->fontMetrics().lineSpacing() + 2 * box->frameWidth() + 6);
    // 4500 twips is 300 pixels at 96 dpi, wide enough for a typical path before the box stretches.
    box->setMinimumWidth(px(4500));
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, kLightYellow);
    pal.setColor(QPalette::Text, Qt::black);
    box->setPalette(pal);

    auto* button = new QPushButton(QStringLiteral("Edit"), form);
    button->setObjectName(edit);
    // As high as its box: eight rows fit a small screen.
    button->setFixedHeight(box->maximumHeight() + 2);
    grid->addWidget(l, index, 0);
    grid->addWidget(box, index, 1);
    grid->addWidget(button, index, 2);
    return std::pair{box, button};
  };

  // Row 0 uses its own numbered object names, apart from the role rows numbered by rowOf.
  auto [dirText, dirEdit] =
      row(0, QStringLiteral("Default Working Directory:"), QStringLiteral("Label10"),
          QStringLiteral("Text8"), QStringLiteral("Command13"));
  directoryText_ = dirText;
  nameButtons_ << dirEdit;
  connect(dirEdit, &QPushButton::clicked, this, &MainWindow::chooseWorkingDirectory);

  // One row per entry of kFileRoles, numbered role + 1. fileTexts_ is indexed by the role's value,
  // and every Edit button also goes into nameButtons_ so that showState can enable or disable all
  // of them together.
  for (const FileRole& r : kFileRoles) {
    const int n = rowOf(r.role);
    auto [text, edit] = row(n, QString::fromLatin1(r.caption), QStringLiteral("Label%1").arg(n),
                            QStringLiteral("Text%1").arg(n), QStringLiteral("Command%1").arg(n));
    fileTexts_[static_cast<int>(r.role)] = text;
    const Role role = r.role;
    nameButtons_ << edit;
    // The role is captured by value, so each Edit button edits its own row's file.
    connect(edit, &QPushButton::clicked, this, [this, role] { editFile(role); });
  }
  return grid;
}

// The command area: the red log hint on the left, then the buttons, progress bar, status line and
// failure report in the middle column, which takes the extra width, and the pink workbook warning
// on the right.
QLayout* MainWindow::buildCommands(QWidget* form) {
  auto* hint =
      new QLabel(QStringLiteral("The Log file contains information on any detected errors with "
                                "the program's progress and should always be checked:"),
                 form);
  hint->setObjectName(QStringLiteral("Label9"));
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  hint->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
  hint->setFixedWidth(px(3300));

  auto* warning = new QLabel(
      QStringLiteral("THE RESULTS WORKBOOK MUST BE CLOSED BEFORE RUNNING THIS PROGRAM"), form);
  warning->setObjectName(QStringLiteral("Label8"));
  warning->setWordWrap(true);
  warning->setAlignment(Qt::AlignCenter);
  warning->setStyleSheet(
      QStringLiteral("QLabel { color: red; background-color: %1; padding: 2px; }")
          .arg(kPink.name()));
  warning->setFixedWidth(px(2100));

  // Captions, visibility and enabled state come from the state table; at
  // most three of the buttons show at once, side by side.
  auto button = [&](const char* name) {
    auto* b = new WrapButton(form);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(px(2400), px(660));
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return b;
  };
  // The creation order here is also the left-to-right order of the buttons in the row built below.
  quit_ = button("Command8");
  failed_ = button("Command11");
  view_ = button("Command10");
  run_button_ = button("Command9");
  // While a run is under way: its progress and the way to end it.
  stop_ = button("stopButton");
  succeeded_ = button("Command12");
  // Stop is connected here; the other buttons are connected at the end of this method.
  connect(stop_, &QPushButton::clicked, this, &MainWindow::stopRun);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {static_cast<QPushButton*>(quit_), static_cast<QPushButton*>(failed_),
                         static_cast<QPushButton*>(view_), static_cast<QPushButton*>(run_button_),
                         stop_, static_cast<QPushButton*>(succeeded_)})
    buttons->addWidget(b);

  progress_ = new QProgressBar(form);
  progress_->setObjectName(QStringLiteral("progressBar"));
  progress_->setTextVisible(true);
  progress_->setAlignment(Qt::AlignCenter);
  // The progress is read off the disabled view button too: in the window's
  // own text colour, not the faint one of a disabled button.
  QPalette readable = view_->palette();
  readable.setColor(QPalette::Disabled, QPalette::ButtonText,
                    readable.color(QPalette::Active, QPalette::ButtonText));
  view_->setPalette(readable);

  // The status line is shown only when showState has a note to put in it.
  note_ = new QLabel(form);
  note_->setObjectName(QStringLiteral("statusLine"));
  note_->setWordWrap(true);
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // Why a failed run failed, below the buttons that lead on.
  report_ = new QPlainTextEdit(form);
  report_->setObjectName(QStringLiteral("failureReport"));
  report_->setReadOnly(true);
  report_->setFocusPolicy(Qt::ClickFocus);
  report_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Five lines high; longer reports scroll inside the box.
  report_->setFixedHeight(report_->fontMetrics().lineSpacing() * 5 + 8);

  auto* middle = new QVBoxLayout;
  middle->addLayout(buttons);
  middle->addWidget(progress_);
  middle->addWidget(note_);
  middle->addWidget(report_);
  auto* area = new QHBoxLayout;
  area->addWidget(hint, 0, Qt::AlignTop);
  area->addLayout(middle, 1);
  area->addWidget(warning, 0, Qt::AlignTop);

  connect(quit_, &QPushButton::clicked, this, &QWidget::close);
  connect(run_button_, &QPushButton::clicked, this, &MainWindow::startRun);
  connect(view_, &QPushButton::clicked, this, &MainWindow::viewResults);
  connect(failed_, &QPushButton::clicked, this, &MainWindow::failureButton);
  connect(succeeded_, &QPushButton::clicked, this, &MainWindow::successButton);
  return area;
}

// Guesses the input role of a dropped file from its lower-cased complete base name. Matching words
// of a single role give that role however many of them match; words of two different roles, or no
// match at all, give nullopt and the caller asks the user. For example, "Site_Obs.xlsx" gives
// "site_obs", which contains "obs", so it is Obs; "metspec_e1.csv" contains both "metspec" and
// "e1", so the answer is nullopt.
std::optional<Role> inputRoleByName(const QString& path) {
  const QString name = QFileInfo(path).completeBaseName().toLower();
  struct Sign {
    Role role;
    // Three slots for each role, padded with nullptr, which the loop skips.
    const char* words[3];
  };
  static const Sign signs[] = {
      {Role::Metspec, {"metspec", "spec", nullptr}}, {Role::Obs, {"obs", nullptr, nullptr}},
      {Role::EZero, {"ezero", "e0", nullptr}},       {Role::EOne, {"eone", "e1", nullptr}},
      {Role::Corr, {"corr", nullptr, nullptr}},
  };
  std::optional<Role> found;
  for (const Sign& sign : signs)
    for (const char* word : sign.words) {
      // A plain substring test: "spec" also matches inside "metspec", which is harmless because
      // both words belong to Metspec.
      if (!word || !name.contains(QLatin1String(word))) continue;
      if (found && *found != sign.role) return std::nullopt;  // more than one: ask
      found = sign.role;
    }
  return found;
}

// Reads the control file of the folder's default names; when it is missing or unreadable the
// result is nullopt and the caller falls back to the defaults. Only the file names come from the
// control file: every other field of the result keeps its default for the folder.
std::optional<RunNames> namesInFolder(const QString& dir) {
  RunNames saved;
  if (!readControlFile(RunNames::defaults(dir).controlFile(), &saved)) return std::nullopt;
  // The directory that holds the control file is the one the engine will
  // run in, whatever its first line says.
  RunNames names = RunNames::defaults(dir);
  // Saved names are resolved against the folder, so a relative name becomes absolute and an
  // absolute one stays as it is; a blank saved name keeps its default.
  const QDir working(dir);
  for (const FileRole& r : kFileRoles) {
    const QString& name = saved.name(r.role);
    if (!name.trimmed().isEmpty()) names.name(r.role) = working.absoluteFilePath(name);
  }
  return names;
}

// Results page: ResultsModel feeds the UncertainFilter proxy, which feeds the table view; the
// check box and the spin box drive the filter directly, without the window in between.
QWidget* MainWindow::buildResultsPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("resultsPage"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(8, 6, 8, 6);
  resultsHeading_ = new QLabel(page);
  resultsHeading_->setObjectName(QStringLiteral("resultsHeading"));
  resultsHeading_->setWordWrap(true);
  resultsHeading_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(resultsHeading_);

  auto* filterRow = new QHBoxLayout;
  uncertainOnly_ = new QCheckBox(
      QStringLiteral("Only &uncertain samples: most probable class less likely than"), page);
  uncertainOnly_->setObjectName(QStringLiteral("uncertainOnly"));
  uncertainThreshold_ = new QDoubleSpinBox(page);
  uncertainThreshold_->setObjectName(QStringLiteral("uncertainThreshold"));
  // Whole percentages from 0 to 100, starting at 90: with the filter on, a sample whose most
  // probable class has 85 % is shown and one with 95 % is hidden.
  uncertainThreshold_->setRange(0, 100);
  uncertainThreshold_->setDecimals(0);
  uncertainThreshold_->setSuffix(QStringLiteral(" %"));
  uncertainThreshold_->setValue(90);
  filterRow->addWidget(uncertainOnly_);
  filterRow->addWidget(uncertainThreshold_);
  filterRow->addStretch(1);
  column->addLayout(filterRow);

  resultsModel_ = new ResultsModel(this);
  uncertain_ = new UncertainFilter(this);
  uncertain_->setSourceModel(resultsModel_);
  resultsTable_ = new QTableView(page);
  resultsTable_->setObjectName(QStringLiteral("resultsTable"));
  resultsTable_->setModel(uncertain_);
  resultsTable_->setSortingEnabled(true);
  resultsTable_->sortByColumn(-1, Qt::AscendingOrder);  // the results' order until asked
  resultsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  resultsTable_->setSelectionMode(QAbstractItemView::SingleSelection);
  resultsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  resultsTable_->setAlternatingRowColors(true);
  resultsTable_->verticalHeader()->setVisible(false);
  resultsTable_->horizontalHeader()->setStretchLastSection(true);
  // The probabilities column is drawn as class bars from the model's kPercentRole data instead of
  // as text.
  resultsTable_->setItemDelegateForColumn(ResultsModel::Probabilities,
                                          new ClassBarDelegate(ResultsModel::kPercentRole, this));
  column->addWidget(resultsTable_, 1);
  auto* hint = new QLabel(
      QStringLiteral("Double-click a sample (or press Return) for the figures of every level."),
      page);
  column->addWidget(hint);

  connect(uncertainOnly_, &QCheckBox::toggled, uncertain_, &UncertainFilter::setOnlyUncertain);
  connect(uncertainThreshold_, &QDoubleSpinBox::valueChanged, uncertain_,
          &UncertainFilter::setThreshold);
  // activated gives an index of the proxy, which showSampleLevels maps back to the model's row.
  connect(resultsTable_, &QTableView::activated, this, &MainWindow::showSampleLevels);
  return page;
}

// Reads the results of the run that ended, from run_.names(), not from names_, which the user may
// have changed since. The simulation count comes from the run's log. With 3 samples and 500
// simulations the heading reads "3 samples of the analysis in <dir>, 500 simulations each"; one
// row gives "1 sample". When loading fails, tab 1 is disabled and the heading shows the error.
void MainWindow::showResultsTable() {
  const RunNames& ran = run_.names();
  QString error;
  // A count of zero or less means the log gave none, and the heading then shows "?".
  const int simulations = simulationsInLog(QDir(ran.dir).absoluteFilePath(ran.log));
  const bool loaded = resultsModel_->load(ran.resultsFile(), simulations, &error);
  tabs_->setTabEnabled(1, loaded);
  tabs_->setTabText(1, loaded ? QStringLiteral("Re&sults (%1)").arg(resultsModel_->rowCount())
                              : QStringLiteral("Re&sults"));
  resultsHeading_->setText(
      loaded ? QStringLiteral("%1 %2 of the analysis in %3, %4 simulations each")
                   .arg(resultsModel_->rowCount())
                   .arg(resultsModel_->rowCount() == 1 ? QStringLiteral("sample")
                                                       : QStringLiteral("samples"))
                   .arg(native(ran.dir))
                   .arg(simulations > 0 ? QString::number(simulations) : QStringLiteral("?"))
             : error);
  resultsTable_->resizeColumnsToContents();
}

// Opens a modal table of every level of one sample: one row per level, with seven figure columns
// followed by one percentage per class. When the model cannot give the levels, a critical message
// is shown and no dialog opens.
void MainWindow::showSampleLevels(const QModelIndex& index) {
  // The view shows the filtered, possibly sorted proxy, so its row must be mapped back to the
  // model's row before the model is asked.
  const int row = uncertain_->mapToSource(index).row();
  QList<LevelFigures> levels;
  QString error;
  if (!resultsModel_->levels(row, &levels, &error))
    return showCritical(QStringLiteral("Problem with the results"), error);
  const QString sample = resultsModel_->index(row, ResultsModel::Sample).data().toString();
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("sampleLevels"));
  dialog.setWindowTitle(QStringLiteral("Every level of %1").arg(sample));
  auto* layout = new QVBoxLayout(&dialog);
  const QStringList headings{QStringLiteral("Level"),
                             QStringLiteral("Kind"),
                             QStringLiteral("Observed class"),
                             QStringLiteral("Most probable"),
                             QStringLiteral("P(good or better) %"),
                             QStringLiteral("Standard error"),
                             QStringLiteral("Risk %"),
                             QStringLiteral("%high"),
                             QStringLiteral("%good"),
                             QStringLiteral("%moderate"),
                             QStringLiteral("%poor"),
                             QStringLiteral("%bad")};
  auto* table =
      new QTableWidget(static_cast<int>(levels.size()), static_cast<int>(headings.size()), &dialog);
  table->setObjectName(QStringLiteral("sampleLevelsTable"));
  table->setHorizontalHeaderLabels(headings);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->setVisible(false);
  // A missing figure gives an empty cell rather than 0; 83.456 with 1 decimal gives "83.5".
  auto number = [](const std::optional<double>& v, int decimals) {
    return v ? QString::number(*v, 'f', decimals) : QString();
  };
  for (int r = 0; r < levels.size(); ++r) {
    const LevelFigures& f = levels[r];
    QStringList cells{f.level,
                      f.kind,
                      f.summary.observedClass > 0 ? className(f.summary.observedClass)
                                                  : f.summary.observed.trimmed(),
                      f.summary.mostProbable > 0 ? className(f.summary.mostProbable) : QString(),
                      number(f.summary.goodOrBetter, 1),
                      number(f.standardError, 2),
                      number(f.summary.risk, 1)};
    // Without percentages every class cell is empty, so each row still has the same number of
    // cells.
    for (int k = 0; k < kClassCount; ++k)
      cells << (f.summary.percent ? QString::number((*f.summary.percent)[k], 'f', 1) : QString());
    for (int c = 0; c < cells.size(); ++c) table->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  table->resizeColumnsToContents();
  layout->addWidget(table);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // 13000 by 7000 twips is 867 by 467 pixels at 96 dpi.
  dialog.resize(px(13000), px(7000));
  dialog.exec();
}

// Picks the start names from the first candidate folder that holds a control file. With no
// candidate holding one, the defaults are those of the first candidate, which is the last folder
// when it still exists and otherwise the current directory; the list is never empty because the
// current directory is always appended.
void MainWindow::loadStartNames() {
  // The last working directory first, then the directory the program was
  // started in; the first that holds a control file gives the names.
  QStringList candidates;
  const QString last =
      openSettings(env_.settingsFile)->value(QLatin1String(kLastDirectoryKey)).toString();
  // A missing key, or a folder that no longer exists, leaves only the current directory as a
  // candidate.
  if (!last.isEmpty() && QFileInfo(last).isDir()) candidates << QDir::cleanPath(last);
  candidates << QDir::cleanPath(QDir(env_.currentDir).absolutePath());

  for (const QString& dir : candidates) {
    if (std::optional<RunNames> saved = namesInFolder(dir)) {
      names_ = *saved;
      return;
    }
  }
  names_ = RunNames::defaults(candidates.first());
}

// Puts names_ into the boxes and the samples option: the path as stored in the box and in native
// form in its tool tip.
void MainWindow::showNames() {
  auto show = [](QPlainTextEdit* box, const QString& path) {
    box->setPlainText(path);
    box->setToolTip(native(path));
  };
  show(directoryText_, names_.dir);
  for (const FileRole& r : kFileRoles)
    show(fileTexts_[static_cast<int>(r.role)], names_.name(r.role));
  // Setting the check fires toggled, but chooseSamplesInRows returns at once because the value
  // already equals names_.
  samplesInRows_->setChecked(names_.samplesInRows);
}

// Moves the current folder to the front of the recent list: [A, B, C] with folder B becomes [B, A,
// C], and the list is cut to kRecentDirectories before it is saved and the menu rebuilt.
void MainWindow::rememberDirectory() {
  auto settings = openSettings(env_.settingsFile);
  settings->setValue(QLatin1String(kLastDirectoryKey), names_.dir);
  QStringList recent = settings->value(QLatin1String(kRecentDirectoriesKey)).toStringList();
  // Equality is by exact string, so only the same spelling of a folder is removed before it is put
  // first.
  recent.removeAll(names_.dir);
  recent.prepend(names_.dir);
  settings->setValue(QLatin1String(kRecentDirectoriesKey), recent.mid(0, kRecentDirectories));
  showRecent();
}

// Rebuilds the Recent analyses menu from the settings; each entry's number is also its mnemonic
// (&1 to &8), and the folder is captured by value for openFolder.
void MainWindow::showRecent() {
  recent_->clear();
  const QStringList dirs =
      openSettings(env_.settingsFile)->value(QLatin1String(kRecentDirectoriesKey)).toStringList();
  for (int i = 0; i < dirs.size(); ++i) {
    const QString dir = dirs[i];
    // An entry reads like "&2 C:\data\site", the folder shown in native form.
    QAction* a = recent_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(native(dir)));
    a->setObjectName(QStringLiteral("recentAnalysis%1").arg(i + 1));
    connect(a, &QAction::triggered, this, [this, dir] { openFolder(dir); });
  }
  recent_->setEnabled(!dirs.isEmpty());
}

// Records the new state, redraws, and emits stateChanged on every call, even when the state has
// not changed.
void MainWindow::setState(State s) {
  const State before = std::exchange(shownState_, s);
  status_.state = s;
  showState();
  // Where a run ends, the keyboard is on the way on.
  const bool ended = before == State::Converting || before == State::Running ||
                     before == State::Writing || before == State::Waiting;
  // Focus moves only on leaving Converting, Running, Writing or Waiting for another state, so
  // Return then reaches the button that leads on.
  if (ended && s != before) focusDefault();
  emit stateChanged(s);
}

// The first of Run, View, Failed and Succeeded that is the default, visible and enabled; showState
// marks at most one of them as the default, or nullptr when none qualifies.
QPushButton* MainWindow::defaultPushButton() const {
  for (QPushButton* b : {static_cast<QPushButton*>(run_button_), static_cast<QPushButton*>(view_),
                         static_cast<QPushButton*>(failed_), static_cast<QPushButton*>(succeeded_)})
    if (b->isDefault() && b->isVisible() && b->isEnabled()) return b;
  return nullptr;
}

void MainWindow::focusDefault() {
  if (QPushButton* b = defaultPushButton()) b->setFocus(Qt::OtherFocusReason);
}

// With the focus on Quit, visible and enabled, Return clicks Quit, not the default button; with
// the focus on a box or on nothing, it clicks defaultPushButton(), and with neither, the key goes
// on to QWidget.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Return presses the button that has the focus, else the one the window
  // offers as the way on; a push button outside a dialog does neither.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    QPushButton* target =
        focused && focused->isVisible() && focused->isEnabled() ? focused : defaultPushButton();
    if (target) {
      target->click();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

// Redraws everything from status_: commandButtons gives each button's look, the note, the progress
// and the report's visibility, and defaultButton picks which look is the default.
void MainWindow::showState() {
  // The failure button names the log the user chose.
  status_.logName = QFileInfo(names_.log).fileName();
  // A progress maximum of 40 with a value of 10 draws a quarter-full bar with the text
  // commandButtons gives.
  const CommandButtons b = commandButtons(status_);
  const ButtonLook* preferred = defaultButton(b, status_.state);
  apply(quit_, b.quit);
  apply(run_button_, b.run);
  apply(view_, b.view);
  apply(failed_, b.failed);
  apply(succeeded_, b.succeeded);
  apply(stop_, b.stop);
  // The default flag is set by comparing the address of each look with the preferred one, so at
  // most one of these four buttons is the default.
  for (auto [button, look] : {std::pair{static_cast<QPushButton*>(run_button_), &b.run},
                              std::pair{static_cast<QPushButton*>(view_), &b.view},
                              std::pair{static_cast<QPushButton*>(failed_), &b.failed},
                              std::pair{static_cast<QPushButton*>(succeeded_), &b.succeeded}})
    button->setDefault(look == preferred);
  note_->setText(b.note);
  note_->setVisible(!b.note.isEmpty());
  progress_->setVisible(b.progress.visible);
  progress_->setRange(0, b.progress.maximum);
  progress_->setValue(b.progress.value);
  progress_->setFormat(b.progress.text);
  report_->setVisible(b.report);
  for (QPushButton* edit : nameButtons_) edit->setEnabled(b.namesEditable);
  samplesInRows_->setEnabled(b.namesEditable);
  chooseFolder_->setEnabled(b.namesEditable);
  // Names can be edited only in states that allow it: the Edit buttons, the samples option, the
  // folder chooser and the Recent menu all follow that one flag, and Recent also needs at least
  // one entry.
  recent_->setEnabled(b.namesEditable && !recent_->actions().isEmpty());
  // The menu's Run action follows the Run button, so Ctrl+R cannot start a run the button would
  // not.
  runAction_->setEnabled(b.run.visible && b.run.enabled);
  // What needs the results of a completed run, from that run alone.
  const bool results = status_.lastRunSucceeded &&
                       (status_.state == State::Ready || status_.state == State::Succeeded);
  writeTidy_->setEnabled(results);
  compare_->setEnabled(results);
}

// Builds the message with criticalMessage and shows it modally through showMessage.
void MainWindow::showCritical(const QString& title, const QString& text, const QString& details) {
  showMessage(criticalMessage(title, text, details));
}

// Maps the message kind to the box's icon, with Information for any kind other than Critical or
// Warning; the informative text is set only when there is some, and exec blocks until OK.
void MainWindow::showMessage(const WindowMessage& message) {
  using Kind = WindowMessage::Kind;
  const QMessageBox::Icon icon = message.kind == Kind::Critical  ? QMessageBox::Critical
                                 : message.kind == Kind::Warning ? QMessageBox::Warning
                                                                 : QMessageBox::Information;
  QMessageBox box(icon, message.title, message.text, QMessageBox::Ok, this);
  box.setObjectName(message.name);
  if (!message.informative.isEmpty()) box.setInformativeText(message.informative);
  box.exec();
}

void MainWindow::showInformation(const QString& name, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
  box.setObjectName(name);
  box.exec();
}

// Applies one step computed outside the window: the new status, the report text, then the redraw;
// the message comes last, so the window behind the box already shows the new state.
void MainWindow::take(const WindowStep& step) {
  status_ = step.status;
  report_->setPlainText(step.report);
  setState(status_.state);
  if (step.message) showMessage(*step.message);
}

// The dialog is not deleted on close; every caller owns it through a unique_ptr. With
// nativeDialogs off, Qt's own dialog is used in place of the platform's.
QFileDialog* MainWindow::makeDialog(const QString& title) {
  auto* dialog = new QFileDialog(this, title);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  if (!env_.nativeDialogs) dialog->setOption(QFileDialog::DontUseNativeDialog);
  return dialog;
}

// Chooses the file of one role. Files the run writes get a save dialog that accepts any name;
// inputs must already exist. The dialog starts in the folder of the current name, resolved against
// the working directory, with that file selected.
void MainWindow::editFile(Role role) {
  const FileRole& r = fileRole(role);
  QString& field = names_.name(role);
  std::unique_ptr<QFileDialog> dialog(makeDialog(QString::fromLatin1(r.dialogTitle)));
  dialog->setObjectName(QStringLiteral("CommonDialogBox%1").arg(rowOf(role)));
  // A role's written flag decides both the accept mode and the file mode, so the two always agree.
  dialog->setAcceptMode(r.written ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(r.written ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The first filter is the one shown; the others let the user reach the
  // other forms a file may take here.
  dialog->setNameFilters(r.filters());
  // An empty default suffix, tested by its first character, leaves the dialog without one.
  if (*r.defaultSuffix) dialog->setDefaultSuffix(QString::fromLatin1(r.defaultSuffix));
  const QFileInfo current(QDir(names_.dir).absoluteFilePath(field));
  dialog->setDirectory(current.absolutePath());
  dialog->selectFile(current.fileName());
  if (dialog->exec() != QDialog::Accepted) return;
  const QString chosen = dialog->selectedFiles().value(0);
  // Cancel, an empty choice or the same cleaned path change nothing, so namesChanged and its reset
  // of the window are not reached.
  if (chosen.isEmpty() || QDir::cleanPath(chosen) == field) return;
  field = QDir::cleanPath(chosen);
  showNames();
  namesChanged();
}

// Feeds a name change into afterEvent; when the status comes back unchanged, nothing happens and
// the report stays.
void MainWindow::namesChanged() {
  const WindowStatus next = afterEvent(status_, WindowEvent::NamesChanged);
  // Only a status that changed clears the failure report and redraws the window.
  if (next == status_) return;
  status_ = next;
  report_->clear();
  setState(status_.state);
}

// Ignores toggles that do not change the value, such as the one showNames causes; a real change
// counts as a name change.
void MainWindow::chooseSamplesInRows(bool inRows) {
  if (names_.samplesInRows == inRows) return;
  names_.samplesInRows = inRows;
  namesChanged();
}

// Converting, Running and Writing only: in Waiting or Saving, closing the window asks nothing.
bool MainWindow::runUnderWay() const {
  return status_.state == State::Converting || status_.state == State::Running ||
         status_.state == State::Writing;
}

// Asks whether to stop, naming what would be lost: while Writing, the workbook being written and
// the earlier one that stays; otherwise the progress text of the analysis. Stop is the accept and
// default button.
bool MainWindow::confirmStop(const char* name, const QString& title, const QString& stopCaption) {
  const QString where =
      status_.state == State::Writing
          ? QStringLiteral(
                "The results workbook %1 is being written; stopped now, the workbook "
                "that was there before stays.")
                .arg(native(QDir(run_.names().dir).absoluteFilePath(run_.names().out)))
          : QStringLiteral(
                "The analysis is under way (%1). Stopped now, it leaves no results; "
                "your files stay as they were.")
                .arg(commandButtons(status_).progress.text);
  QMessageBox box(QMessageBox::Question, title, where, QMessageBox::NoButton, this);
  box.setObjectName(QString::fromLatin1(name));
  QPushButton* stop = box.addButton(stopCaption, QMessageBox::AcceptRole);
  box.addButton(QStringLiteral("Go on"), QMessageBox::RejectRole);
  box.setDefaultButton(stop);
  box.exec();
  // Only a click on Stop returns true; Go on, Escape or closing the box returns false.
  return box.clickedButton() == stop;
}

// Stops only the engine's part of a run, Converting or Running; Writing cannot be stopped from
// here. With a double-click interval of 400 ms, a click on Stop 250 ms after the run started is
// ignored.
void MainWindow::stopRun() {
  if (status_.state != State::Converting && status_.state != State::Running) return;
  // Stop stands where Run stood: the second click of a double click on
  // Run is no request to stop the run it started.
  if (runStarted_.isValid() && runStarted_.elapsed() < QApplication::doubleClickInterval()) return;
  if (!confirmStop("stopQuestion", QStringLiteral("Stop the analysis?"),
                   QStringLiteral("Stop the analysis")))
    return;
  // The run may have ended while the question was asked.
  if (status_.state != State::Converting && status_.state != State::Running) return;
  status_ = afterEvent(status_, WindowEvent::StopPressed);
  // showState rather than setState: the state itself has not changed yet, so no stateChanged is
  // emitted and the focus does not move.
  showState();
  // The spreadsheet program or the engine is ended and the run files are
  // removed; the run's end brings the window back to Ready and says where
  // it stopped.
  run_.cancel();
}

// Without a run under way the window closes at once; otherwise the user confirms, and Go on
// ignores the close so the window stays.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!runUnderWay()) return event->accept();
  if (!confirmStop("quitQuestion", QStringLiteral("Stop the analysis and quit?"),
                   QStringLiteral("Stop and quit"))) {
    event->ignore();
    return;
  }
  // What the run started ends now, through the controller; the earlier
  // results workbook stays when the new one was not finished.
  if (status_.state == State::Writing) {
    // writer_ is the context object afterRun was given for the write; it is deleted here and
    // nulled, so the callback of runEnded knows it is no longer the current write.
    delete std::exchange(writer_, nullptr);
    status_ = afterEvent(status_, WindowEvent::RunEnded);  // its results stay unwritten
    setState(status_.state);
  } else {
    // stopping sends the run's end through stopped(), with no messages about a failed run.
    status_.stopping = true;
    run_.cancel();
  }
  event->accept();
}

// Shows a folder dialog starting in the working directory and hands the chosen folder to
// openFolder; a choice that is not an existing folder is dropped.
void MainWindow::chooseWorkingDirectory() {
  if (!commandButtons(status_).namesEditable) return;
  std::unique_ptr<QFileDialog> dialog(makeDialog(QStringLiteral("Select working Directory")));
  dialog->setObjectName(QStringLiteral("BrowseFolder"));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setDirectory(names_.dir);
  if (dialog->exec() != QDialog::Accepted) return;
  const QString chosen = dialog->selectedFiles().value(0);
  if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) return;
  openFolder(chosen);
}

// Checks editability again because the Recent menu and dropped folders call this directly. A
// missing folder gives a message and leaves the names as they were.
void MainWindow::openFolder(const QString& dir) {
  if (!commandButtons(status_).namesEditable) return;
  if (!QFileInfo(dir).isDir())
    return showCritical(QStringLiteral("Problem with the working directory"),
                        QStringLiteral("The folder %1 does not exist").arg(native(dir)));
  const RunNames before = names_;
  // A folder that was used before keeps its names, as at start-up.
  names_ = namesInFolder(QDir::cleanPath(dir)).value_or(RunNames::defaults(QDir::cleanPath(dir)));
  // The layout of the samples is the user's option, not the folder's, so it carries over from the
  // names in use before.
  names_.samplesInRows = before.samplesInRows;
  showNames();
  rememberDirectory();
  // The folder still goes to the front of Recent, but only a change of the names resets the
  // window.
  if (names_ != before) namesChanged();
}

// Starts a run from Ready or Failed. A lock file beside the results workbook is checked first; a
// lock that is not stale is left for the run itself to meet.
void MainWindow::startRun() {
  // After a failure the names may have been mended: the run starts again.
  if (status_.state != State::Ready && status_.state != State::Failed) return;
  // A lock of the results workbook left by a spreadsheet program that no
  // longer runs here would refuse the run; the user may have it removed.
  if (!names_.out.trimmed().isEmpty()) {
    const QString workbook = QDir(names_.dir).absoluteFilePath(names_.out);
    if (QFileInfo(officeLockFile(workbook)).isFile()) {
      const HeldWorkbook held = heldWorkbook(workbook, env_.officeRunsHere());
      // heldWorkbook decides whether the lock is stale, given whether the spreadsheet program runs
      // on this computer.
      if (held.stale) {
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("Stale lock of the results workbook"),
            QStringLiteral(
                "The results workbook %1 is marked as open by the lock file %2, but no "
                "spreadsheet program runs on this computer: the lock is stale.\n\nRemove "
                "the lock file and run?")
                .arg(QDir::toNativeSeparators(workbook), QDir::toNativeSeparators(held.lockFile)),
            QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("staleLockQuestion"));
        box.setDefaultButton(QMessageBox::No);
        // No is the default button, so Return alone leaves the lock file in place and starts
        // nothing.
        if (box.exec() != QMessageBox::Yes) return;
        if (!QFile::remove(held.lockFile)) {
          showCritical(
              QStringLiteral("Analysis could not be started"),
              QStringLiteral("The stale lock file %1 of the results workbook %2 cannot be removed")
                  .arg(QDir::toNativeSeparators(held.lockFile),
                       QDir::toNativeSeparators(workbook)));
          return;
        }
      }
    }
  }
  // A fresh status drops the previous outcome, its note and lastRunSucceeded; the workbook flag is
  // reset so successButton does not open a workbook written by an earlier run.
  status_ = WindowStatus{};
  report_->clear();
  workbookWritten_ = false;
  // The table is the last run's: a new run in the folder replaces its file.
  resultsModel_->clear();
  // Until showResultsTable loads the new results, the results tab is disabled and its count
  // removed.
  tabs_->setTabEnabled(1, false);
  tabs_->setTabText(1, QStringLiteral("Re&sults"));
  // The start time lets stopRun ignore the second click of a double click on Run.
  runStarted_.start();
  setState(State::Converting);
  // The spreadsheet program converts while the window goes on painting;
  // the controller's signals carry the run on from here.
  run_.start(names_);
}

// A refusal that arrives when no run is starting, such as a late signal after the window went back
// to Ready, is ignored.
void MainWindow::runNotStarted(const QString& reason) {
  // Only a run that was asked for can be refused.
  if (status_.state != State::Converting && status_.state != State::Running) return;
  // A stopped run says where it stopped, and no more: the user asked for
  // its end.
  if (status_.stopping) return stopped();
  take(notStartedStep(status_, reason));
}

// The status moves as at any run's end, with the controller's reason as its note, no message and
// an empty report.
void MainWindow::stopped() {
  WindowStatus next = afterEvent(status_, WindowEvent::RunEnded);
  next.note = run_.outcome().reason;
  take({next, std::nullopt, {}});
}

void MainWindow::runEnded(const RunOutcome& outcome) {
  // A run the user stopped ends the same way whether or not the engine completed.
  if (status_.stopping) return stopped();
  // An incomplete run writes nothing; afterEvent gives the state that follows.
  if (!outcome.completed) {
    status_ = afterEvent(status_, WindowEvent::RunEnded);
    return setState(status_.state);
  }
  // The results go into the workbook at once: a window closed after the
  // run must not leave an earlier workbook under the chosen name.
  setState(State::Writing);
  AfterRunOptions after = lastRunOutputs();
  if (tidyTable_->isChecked()) after.tidy = tidyBesideWorkbook(after.workbook);
  // Any earlier write object is deleted before the new one is made, so writer_ always points to
  // the current write.
  delete writer_;
  writer_ = new QObject(this);  // holds the spreadsheet program while it writes
  QObject* writer = writer_;
  afterRun(run_.names(), std::move(after), writer_, [this, writer](const AfterRunOutcome& results) {
    writer->deleteLater();
    // writer_ may already be null (closeEvent) or a newer write; it is cleared only when it is
    // still this write.
    if (writer_ == writer) writer_ = nullptr;
    workbookWritten_ = results.written.ok();
    // The table is loaded even when the workbook could not be written, because it reads the
    // engine's results file, not the workbook.
    showResultsTable();
    status_ = afterEvent(status_, WindowEvent::RunEnded);
    setState(status_.state);
    if (!results.written.ok())
      showCritical(resultsFailureTitle(results.written), resultsFailureText(results.written),
                   results.written.message);
    else if (!results.tableProblem.isEmpty())
      showCritical(QStringLiteral("Problem with the tidy results table"), results.tableProblem);
  });
}

// Samples that arrive outside Running are ignored; each one sets the sample number that showState
// turns into progress.
void MainWindow::engineSample(int sample) {
  if (status_.state != State::Running) return;
  status_.sample = sample;
  showState();
}

// Only from Waiting: outcomeStep turns the run's outcome, its names, the engine and the last 8
// lines of its log into the next status, report and message.
void MainWindow::viewResults() {
  if (status_.state != State::Waiting) return;
  take(outcomeStep(status_, run_.outcome(), run_.names(), run_.engineProgram(),
                   logTail(run_.outcome().logFile, 8)));
}

// Only in Failed; the report text is passed as the explanation above the log, with a button to
// open it in an editor.
void MainWindow::failureButton() {
  if (status_.state != State::Failed) return;
  // The log at its end, where the engine wrote why it stopped; the window
  // stays as it is, so the names can be mended and the run started again.
  showLogText(run_.outcome().logFile, report_->toPlainText(), true);
}

// Also accepted in Ready after a success, which is where the Saving round trip returns to. Saving
// holds the buttons while the workbook is written or opened, and every path below ends in Ready.
void MainWindow::successButton() {
  if (status_.state != State::Succeeded &&
      !(status_.state == State::Ready && status_.lastRunSucceeded))
    return;
  setState(State::Saving);
  // A workbook written at the run's end is opened as it is; the callback puts the window back in
  // Ready whether or not it opened.
  if (workbookWritten_) {
    const QString workbook = QDir(run_.names().dir).absoluteFilePath(run_.names().out);
    return env_.openWorkbook(workbook, this, [this](bool opened, const QString& message) {
      if (!opened) showCritical(QStringLiteral("Problem with the Output file"), message);
      setState(State::Ready);
    });
  }
  // The workbook could not be written at the run's end (it was held, say):
  // the results of the run that ended, into that run's workbook; names
  // chosen since have dropped them (namesChanged()).
  AfterRunOptions after = lastRunOutputs();
  if (tidyTable_->isChecked()) after.tidy = tidyBesideWorkbook(after.workbook);
  saveAndOpen(std::move(after));
}

// The drag is accepted only while names can be edited, and only when every URL is a local file;
// one non-local URL refuses the whole drag.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!commandButtons(status_).namesEditable || !event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls())
    if (!url.isLocalFile()) return;
  event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  // The URLs are copied, since the event is gone once this handler returns and the files are
  // placed later.
  const QList<QUrl> urls = event->mimeData()->urls();
  event->acceptProposedAction();
  // Placed once the drop is over: a question about a file's role must not
  // hold the program that dragged it.
  QTimer::singleShot(0, this, [this, urls] {
    for (const QUrl& url : urls) placeDropped(url.toLocalFile());
  });
}

// Places one dropped file or folder. Editability is checked again because the state may have
// changed since the drop, or while an earlier file of the same drop asked its question.
void MainWindow::placeDropped(const QString& path) {
  if (!commandButtons(status_).namesEditable) return;
  if (QFileInfo(path).isDir()) return openFolder(path);
  std::optional<Role> role = inputRoleByName(path);
  if (!role) {
    QStringList captions;
    // The combo lists the kInputs captions in kInputs order, so the chosen index maps straight
    // back to a role.
    for (Role in : kInputs) captions << QString::fromLatin1(fileRole(in).caption);
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("dropRoleQuestion"));
    ask.setWindowTitle(QStringLiteral("Which input is it?"));
    ask.setLabelText(QStringLiteral("Use %1 as:").arg(QFileInfo(path).fileName()));
    ask.setComboBoxItems(captions);
    ask.setComboBoxEditable(false);
    if (ask.exec() != QDialog::Accepted) return;
    // The box cannot be edited, so its text is always one of the captions; a negative index is
    // dropped all the same.
    const qsizetype chosen = captions.indexOf(ask.textValue());
    if (chosen < 0) return;
    role = kInputs[chosen];
  }
  QString& field = names_.name(*role);
  const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // The same path already in that role changes nothing and does not reset the window.
  if (field == cleaned) return;
  field = cleaned;
  showNames();
  namesChanged();
}

// Adds the tidy-table option and the templates command to the window's right-click menu. The tidy
// option starts unchecked and is read when a run ends and when the workbook is saved later.
void MainWindow::buildExtras() {
  // In the context menu, so that the form keeps its layout.
  tidyTable_ = new QAction(
      QStringLiteral("Also write the results as a tidy table (.csv beside the workbook)"), this);
  tidyTable_->setObjectName(QStringLiteral("tidyTable"));
  tidyTable_->setCheckable(true);
  templates_ = new QAction(QStringLiteral("Write templates of the input workbooks..."), this);
  templates_->setObjectName(QStringLiteral("inputTemplates"));
  connect(templates_, &QAction::triggered, this, &MainWindow::writeTemplates);
  addAction(tidyTable_);
  addAction(templates_);
  // ActionsContextMenu makes the window's own actions, the two above, its right-click menu.
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Writes the input workbook templates into a chosen folder, starting from the working directory,
// and either reports the error or says where they are.
void MainWindow::writeTemplates() {
  std::unique_ptr<QFileDialog> dialog(
      makeDialog(QStringLiteral("Select the folder for the input workbook templates")));
  dialog->setObjectName(QStringLiteral("TemplateFolder"));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setDirectory(names_.dir);
  if (dialog->exec() != QDialog::Accepted) return;
  const QString chosen = dialog->selectedFiles().value(0);
  if (chosen.isEmpty()) return;
  QStringList written;
  QString error;
  // writeInputTemplates fills the list and the error; only its result decides which message is
  // shown.
  if (!writeInputTemplates(chosen, &written, &error)) {
    showCritical(QStringLiteral("Problem with the templates"), error);
    return;
  }
  QMessageBox box(
      QMessageBox::Information, QStringLiteral("Input workbook templates"),
      QStringLiteral(
          "The five input workbook templates are in %1. The Guide sheet of each explains "
          "every row and column.")
          .arg(QDir::toNativeSeparators(chosen)),
      QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("templatesWritten"));
  box.exec();
}

// Shows a log in a modal dialog: the reason above it, the whole file in a fixed font, scrolled to
// its end. An unreadable file gives a line naming it and the reason in place of its text.
void MainWindow::showLogText(const QString& log, const QString& why, bool offerEditor) {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("logText"));
  dialog.setWindowTitle(QStringLiteral("Log file %1").arg(native(log)));
  auto* layout = new QVBoxLayout(&dialog);
  auto* said = new QLabel(why, &dialog);
  said->setObjectName(QStringLiteral("logTextWhy"));
  said->setWordWrap(true);
  said->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(said);
  auto* text = new QPlainTextEdit(&dialog);
  text->setObjectName(QStringLiteral("logTextView"));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  text->setFont(fixed);
  // Read in the local 8-bit encoding, the whole file at once.
  QFile file(log);
  if (file.open(QIODevice::ReadOnly))
    text->setPlainText(QString::fromLocal8Bit(file.readAll()));
  else
    text->setPlainText(
        QStringLiteral("The log file %1 cannot be read: %2").arg(native(log), file.errorString()));
  // The reason a run stopped is at the log's end.
  text->moveCursor(QTextCursor::End);
  text->ensureCursorVisible();
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  if (offerEditor) {
    QPushButton* editor =
        buttons->addButton(QStringLiteral("Open in the text editor"), QDialogButtonBox::ActionRole);
    editor->setObjectName(QStringLiteral("logInEditor"));
    // A failure to open the editor replaces the reason above the log with the editor's message;
    // the dialog stays open.
    connect(editor, &QPushButton::clicked, &dialog, [this, log, said] {
      env_.openLog(log, this, [said](bool opened, const QString& message) {
        if (!opened) said->setText(message);
      });
    });
  }
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(px(10000), px(7000));
  dialog.exec();
}

// The built-in guide viewer, used when the desktop cannot open the guide; the reason for that is
// shown above it, and links outside the guide open in the desktop browser.
void MainWindow::showGuideText(const QString& guide, const QString& why) {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("guideText"));
  dialog.setWindowTitle(QStringLiteral("User guide"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* said = new QLabel(why, &dialog);
  said->setWordWrap(true);
  layout->addWidget(said);
  auto* view = new QTextBrowser(&dialog);
  view->setObjectName(QStringLiteral("guideView"));
  view->setOpenExternalLinks(true);
  // Markdown or a page, as installed; its pictures and links relative to it.
  view->setSource(QUrl::fromLocalFile(guide),
                  guide.endsWith(QLatin1String(".md"), Qt::CaseInsensitive)
                      ? QTextDocument::MarkdownResource
                      : QTextDocument::HtmlResource);
  layout->addWidget(view);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(px(11000), px(9000));
  dialog.exec();
}

// Builds the File, Options and Help menus. Each command is a named action connected to a slot of
// the window; shortcuts are the platform's Open key for the working directory, Ctrl+R, Ctrl+Q and
// F1.
void MainWindow::buildMenus() {
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(QStringLiteral("menuBar"));
  QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("fileMenu"));
  // Creates a named action in the menu, connects its triggered signal to the slot on this window,
  // and returns it so a shortcut can be set.
  auto add = [this](QMenu* menu, const char* name, const QString& text, auto slot) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  chooseFolder_ = add(file, "menuWorkingDirectory", QStringLiteral("&Working directory\u2026"),
                      &MainWindow::chooseWorkingDirectory);
  // Open is the platform's standard key sequence, Ctrl+O on most desktops.
  chooseFolder_->setShortcut(QKeySequence::Open);
  recent_ = file->addMenu(QStringLiteral("&Recent analyses"));
  recent_->setObjectName(QStringLiteral("menuRecent"));
  runAction_ = add(file, "menuRun", QStringLiteral("&Run the analysis"), &MainWindow::startRun);
  runAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  file->addSeparator();
  add(file, "menuTemplates", QStringLiteral("Input templates\u2026"), &MainWindow::writeTemplates);
  writeTidy_ = add(file, "menuTidyTable", QStringLiteral("Write tidy table\u2026"),
                   &MainWindow::writeTidyTable);
  compare_ = add(file, "menuCompare", QStringLiteral("Compare samples\u2026"),
                 &MainWindow::compareSamples);
  file->addSeparator();
  add(file, "menuQuit", QStringLiteral("&Quit"), &QWidget::close)
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // The layout of the observed values, E0 and E1 workbooks is the user's
  // choice, never guessed from the cells; it is part of the names a run
  // is made with, so changing it drops the last outcome as a new name does.
  QMenu* options = menuBar_->addMenu(QStringLiteral("&Options"));
  options->setObjectName(QStringLiteral("optionsMenu"));
  samplesInRows_ = options->addAction(
      QStringLiteral("Samples in rows (one row per sample, one column per metric)"));
  samplesInRows_->setObjectName(QStringLiteral("menuSamplesInRows"));
  samplesInRows_->setCheckable(true);
  connect(samplesInRows_, &QAction::toggled, this, &MainWindow::chooseSamplesInRows);
  QMenu* help = menuBar_->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("helpMenu"));
  add(help, "menuUserGuide", QStringLiteral("User &guide"), &MainWindow::openUserGuide)
      ->setShortcut(QKeySequence(Qt::Key_F1));
  add(help, "menuAbout", QStringLiteral("About"), &MainWindow::showAbout);
  // Fills Recent analyses from the settings as soon as the menu exists.
  showRecent();
}

// True only when the last run succeeded and its results file still exists; otherwise why, which
// must not be null, says which of the two is missing.
bool MainWindow::lastResults(QString* why) const {
  if (!status_.lastRunSucceeded) {
    *why = QStringLiteral("No analysis has completed since the names were chosen: run one first");
    return false;
  }
  if (!QFileInfo(run_.names().resultsFile()).isFile()) {
    *why = QStringLiteral("The results file %1 of the last analysis is gone")
               .arg(native(run_.names().resultsFile()));
    return false;
  }
  return true;
}

// Writes the tidy table of the last run to a chosen CSV file, proposed beside that run's workbook.
// admit may refuse the request with a message; otherwise the Admission lives in a shared_ptr held
// by the callback until it is released there.
void MainWindow::writeTidyTable() {
  const QString title = QStringLiteral("Problem with the tidy results table");
  QString why;
  if (!lastResults(&why)) return showCritical(title, why);
  std::unique_ptr<QFileDialog> dialog(
      makeDialog(QStringLiteral("Write the results as a tidy table")));
  dialog->setObjectName(QStringLiteral("TidyTableFile"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters({QStringLiteral("Comma-separated table (*.csv)")});
  dialog->setDefaultSuffix(QStringLiteral("csv"));
  const QFileInfo beside(
      tidyBesideWorkbook(QDir(run_.names().dir).absoluteFilePath(run_.names().out)));
  dialog->setDirectory(beside.absolutePath());
  dialog->selectFile(beside.fileName());
  if (dialog->exec() != QDialog::Accepted) return;
  const QString chosen = dialog->selectedFiles().value(0);
  if (chosen.isEmpty()) return;
  AnalysisRequest request = lastRunRequest();
  request.tidy = QFileInfo(chosen).absoluteFilePath();
  // The shared_ptr keeps the Admission alive past this method, until the callback releases it.
  auto admission = std::make_shared<Admission>();
  if (const std::optional<Failure> refused = admit(request, admission.get()))
    return showCritical(title, refused->message);
  AfterRunOptions after = lastRunOutputs();
  // Only the table is written; the workbook is left as it is.
  after.writeWorkbook = false;
  after.tidy = request.tidy;
  setState(State::Saving);
  afterRun(run_.names(), std::move(after), this,
           [this, admission, title](const AfterRunOutcome& results) {
             admission->release();
             setState(State::Ready);
             if (!results.tableProblem.isEmpty()) return showCritical(title, results.tableProblem);
             showInformation(QStringLiteral("tidyTableWritten"),
                             QStringLiteral("Tidy results table"),
                             QStringLiteral("The results of the last analysis are in %1, one row "
                                            "per sample and level.")
                                 .arg(native(results.tidy)));
           });
}

// Writes a Change sheet for pairs of samples read from a chosen workbook or table. The pairs are
// read through the spreadsheet program, matched to the sample names of the last run's results, and
// handed to afterRun with that run's outputs; any error on the way puts the window back in Ready
// and is shown.
void MainWindow::compareSamples() {
  const QString title = QStringLiteral("Problem with the pairs of samples");
  QString why;
  if (!lastResults(&why)) return showCritical(title, why);
  std::unique_ptr<QFileDialog> dialog(
      makeDialog(QStringLiteral("Select the workbook of the pairs of samples to compare")));
  dialog->setObjectName(QStringLiteral("PairsFile"));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters({QStringLiteral("Workbooks and tables (*.xls* *.ods *.fods *.csv)"),
                          QStringLiteral("All files (*)")});
  dialog->setDirectory(run_.names().dir);
  if (dialog->exec() != QDialog::Accepted) return;
  const QString pairsFile = dialog->selectedFiles().value(0);
  if (pairsFile.isEmpty()) return;
  const QString shown = QFileInfo(pairsFile).fileName();

  AnalysisRequest request = lastRunRequest();
  request.pairs = QFileInfo(pairsFile).absoluteFilePath();
  request.writesWorkbook = true;
  auto admission = std::make_shared<Admission>();
  if (const std::optional<Failure> refused = admit(request, admission.get()))
    return showCritical(title, refused->message);
  // The pairs, matched to the samples of the last run's results.
  setState(State::Saving);
  // The spreadsheet program converts in a local loop: the window goes on
  // painting, its buttons held by the Saving state.
  QList<SamplePair> pairs;
  QString error;
  if (const std::optional<Failure> failed =
          readPairsWorkbook(request.pairs, env_.office, &pairs, nullptr))
    error = failed->message;
  // Each step runs only while no error has been found, so the first error is the one shown.
  ResultsTable table;
  if (error.isEmpty()) readResultsTable(run_.names().resultsFile(), &table, &error);
  if (error.isEmpty()) {
    QStringList samples;
    // Sample names are the first cell of each sample row, in the order resultsLayout gives.
    for (int row : resultsLayout(table).sampleRows) samples << table.value(row).value(0).text;
    matchPairs(&pairs, samples, shown, &error);
  }
  // Ready must come back before the message, since Saving holds the buttons.
  if (!error.isEmpty()) {
    setState(State::Ready);
    return showCritical(title, error);
  }
  AfterRunOptions after = lastRunOutputs();
  after.pairs = pairs;
  const qsizetype count = pairs.size();
  // The count is captured now because the pairs move into the options; the message then reads "3
  // pairs" or "1 pair".
  afterRun(run_.names(), std::move(after), this,
           [this, admission, count](const AfterRunOutcome& results) {
             admission->release();
             setState(State::Ready);
             if (!results.written.ok())
               return showCritical(resultsFailureTitle(results.written),
                                   resultsFailureText(results.written), results.written.message);
             // Said, not opened: the user may have the workbook open already, and a
             // spreadsheet program started here would hold it with its lock.
             QMessageBox box(QMessageBox::Information, QStringLiteral("Class change"),
                             QStringLiteral("The Change sheet for %1 %2 is in the results "
                                            "workbook %3.")
                                 .arg(count)
                                 .arg(count == 1 ? QStringLiteral("pair") : QStringLiteral("pairs"))
                                 .arg(native(results.workbook)),
                             QMessageBox::Open | QMessageBox::Close, this);
             box.setObjectName(QStringLiteral("changeSheetWritten"));
             box.setDefaultButton(QMessageBox::Close);
             if (box.exec() != QMessageBox::Open) return;
             env_.openWorkbook(results.workbook, this, [this](bool opened, const QString& message) {
               if (!opened) showCritical(QStringLiteral("Problem with the Output file"), message);
             });
           });
}

// A request about the last run's names that does not run the engine again.
AnalysisRequest MainWindow::lastRunRequest() const {
  AnalysisRequest request;
  request.names = run_.names();
  request.runsEngine = false;
  return request;
}

// The outputs of the last run: its workbook path, indices and input digests, and its engine, all
// from run_, with the spreadsheet program from the environment.
AfterRunOptions MainWindow::lastRunOutputs() const {
  AfterRunOptions after;
  after.workbook = QDir(run_.names().dir).absoluteFilePath(run_.names().out);
  after.indices = run_.outcome().indices;
  after.office = env_.office;
  after.engine = run_.engineProgram();
  after.inputDigests = run_.outcome().inputDigests;
  return after;
}

// Writes the last run's results and then opens the workbook. A failed write shows the error and
// returns to Ready without opening; a tidy-table problem is shown but the workbook is still
// opened.
void MainWindow::saveAndOpen(AfterRunOptions after) {
  // The spreadsheet program may write the workbook while the window goes on
  // painting.
  afterRun(run_.names(), std::move(after), this, [this](const AfterRunOutcome& results) {
    workbookWritten_ = results.written.ok();
    if (!results.written.ok()) {
      showCritical(resultsFailureTitle(results.written), resultsFailureText(results.written),
                   results.written.message);
      setState(State::Ready);
      return;
    }
    // This message comes before the workbook opens, and Ready comes only after the open has been
    // tried.
    if (!results.tableProblem.isEmpty())
      showCritical(QStringLiteral("Problem with the tidy results table"), results.tableProblem);
    env_.openWorkbook(results.workbook, this, [this](bool opened, const QString& message) {
      if (!opened) showCritical(QStringLiteral("Problem with the Output file"), message);
      setState(State::Ready);
    });
  });
}

// An unset path says the guide is not installed; a path that no longer exists names the path.
// Otherwise the guide hook tries the desktop, and the built-in viewer shows the guide when the
// desktop cannot.
void MainWindow::openUserGuide() {
  if (env_.userGuide.isEmpty() || !QFileInfo(env_.userGuide).isFile())
    return showCritical(
        QStringLiteral("Problem with the user guide"),
        env_.userGuide.isEmpty()
            ? QStringLiteral("The user guide is not installed")
            : QStringLiteral("The user guide %1 does not exist").arg(native(env_.userGuide)));
  const QString guide = env_.userGuide;
  env_.openGuide(guide, this, [this, guide](bool opened, const QString& message) {
    // No desktop viewer: the window shows the guide itself.
    if (!opened) showGuideText(guide, message);
  });
}

// The About box: the build's version and the engine this window was given.
void MainWindow::showAbout() {
  QMessageBox box(QMessageBox::Information, QStringLiteral("About veltrasom"),
                  aboutText(QStringLiteral(VELTRASOM_VERSION), env_.engine), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("aboutMessage"));
  box.exec();
}

}  // namespace veltrasom
