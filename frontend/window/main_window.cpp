#include "frontend/window/main_window.h"

#include "frontend/analysis/run_checks.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <memory>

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
#include "frontend/workbooks/converted_inputs.h"
#include "frontend/workbooks/input_templates.h"
#include "frontend/workbooks/workbook_conversion.h"

namespace veltrasom {

namespace {

// Positions and sizes are laid out in twips: 15 to a pixel at 96 dpi.
constexpr double kTwipsPerPixel = 15.0;

const QColor kLightYellow(0xFF, 0xFF, 0xC0);
const QColor kPink(0xFF, 0xC0, 0xCB);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kDarkBlue(0x00, 0x00, 0x80);

// The rows: the working directory first, then one per file role, each
// 720 twips below the one before.
constexpr int kFirstRowTop = 2040;
constexpr int kRowPitch = 720;
int rowTop(int row) { return kFirstRowTop + kRowPitch * row; }
// The window's row of a file role: 1 to 7 (0 is the working directory).
int rowOf(Role role) { return static_cast<int>(role) + 1; }

std::unique_ptr<QSettings> openSettings(const QString& file) {
  if (file.isEmpty())
    return std::make_unique<QSettings>(QStringLiteral("veltrasom"), QStringLiteral("veltrasom"));
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

void apply(QPushButton* button, const ButtonLook& look) {
  button->setText(look.caption);
  button->setEnabled(look.enabled);
  button->setVisible(look.visible);
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

WindowEnvironment WindowEnvironment::desktop() {
  WindowEnvironment e;
  e.currentDir = QDir::currentPath();
  e.engine = findEngine(QCoreApplication::applicationFilePath());
  e.userGuide = findUserGuide();
  return e;
}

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
  for (const QString& c : candidates)
    if (QFileInfo(c).isFile()) return c;
  return {};
}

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

MainWindow::MainWindow(WindowEnvironment env, QWidget* parent)
    : QWidget(parent), env_(std::move(env)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("VELTRASOM"));
  if (!env_.openLog) env_.openLog = openLogInEditor;
  if (!env_.officeRunsHere) env_.officeRunsHere = [] { return veltrasom::officeRunsHere(); };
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
  if (!env_.openWorkbook) {
    const Office office = env_.office;
    env_.openWorkbook = [office](const QString& path, QObject* context, OpenDone done) {
      openWorkbook(path, office, context, std::move(done));
    };
  }
  run_.setEngineProgram(env_.engine);
  run_.setOffice(env_.office);

  connect(&run_, &RunController::stateChanged, this, [this](RunController::State s) {
    if (s != RunController::State::Running) return;
    // The converted observed values are still in place: the engine
    // removes them only at its end.
    QStringList samples;
    status_.samples = readSampleNames(run_.names(), &samples, nullptr) ? samples.size() : 0;
    rememberDirectory();
    setState(State::Running);
  });
  connect(&run_, &RunController::sampleDone, this,
          [this](int sample, const QString&) { engineSample(sample); });
  connect(&run_, &RunController::finished, this, [this](const RunOutcome&) {
    status_ = afterEvent(status_, WindowEvent::RunEnded);
    setState(status_.state);
  });
  connect(&run_, &RunController::notStarted, this, &MainWindow::runNotStarted);

  scale_ = qMax(1.0, logicalDpiX() / 96.0);
  // A narrow sans serif keeps the captions within the boxes of the layout.
  QFont base = font();
  base.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans Condensed"), base.family()});
  base.setPointSizeF(8.25);
  setFont(base);

  // The menu bar above the form; the form keeps its layout below it.
  buildMenus();
  setFixedSize(px(10905), px(10200) + top_);
  buildHeader();
  buildFileRows();
  buildNotices();
  buildCommands();
  buildExtras();
  loadStartNames();
  showNames();
  setState(State::Ready);
}

MainWindow::~MainWindow() {
  // A run under way is ended with the controller, after the window's own
  // members: its last signals must not reach them.
  run_.disconnect(this);
}

int MainWindow::px(int twips) const { return qRound(twips / kTwipsPerPixel * scale_); }

void MainWindow::place(QWidget* w, int left, int top, int width, int height) const {
  w->setGeometry(px(left), px(top) + top_, px(width), px(height));
}

void MainWindow::buildHeader() {
  auto caption = [&](const char* name, const QString& text, double points, bool bold,
                     const QColor& colour, int left, int top) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->adjustSize();
    l->move(px(left), px(top) + top_);
  };
  caption("Label11", QStringLiteral("VELTRASOM"), 27.75, true, kBlue, 4680, 120);
  caption("Label12", QStringLiteral("KOROS PRAVELENT"), 14.25, true, kBlue, 960, 960);
  caption("Label13", QStringLiteral("Release 1.2 (November 2011)     "), 10.5, false, kDarkBlue,
          4920, 1440);

  auto* banner = new Emblem(Emblem::Kind::Banner, this);
  banner->setObjectName(QStringLiteral("Image1"));
  place(banner, 0, 120, 4080, 705);
  auto* badge = new Emblem(Emblem::Kind::Badge, this);
  badge->setObjectName(QStringLiteral("Image3"));
  place(badge, 9360, 120, 1410, 1155);
}

void MainWindow::buildFileRows() {
  // One row: caption, a read-only text box and its Edit button.
  auto row = [&](int index, const QString& caption, const QString& label, const QString& text,
                 const QString& edit) {
    const int top = rowTop(index);
    auto* l = new QLabel(caption, this);
    l->setObjectName(label);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    place(l, 600, top, 1815, 375);
    fit(l);

    auto* box = new QPlainTextEdit(this);
    box->setObjectName(text);
    box->setReadOnly(true);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->document()->setDocumentMargin(1);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, kLightYellow);
    pal.setColor(QPalette::Text, Qt::black);
    box->setPalette(pal);
    place(box, 2520, top, 6255, 492);

    auto* button = new QPushButton(QStringLiteral("Edit"), this);
    button->setObjectName(edit);
    place(button, 9000, top, 972, 492);
    return std::pair{box, button};
  };

  auto [dirText, dirEdit] =
      row(0, QStringLiteral("Default Working Directory:"), QStringLiteral("Label10"),
          QStringLiteral("Text8"), QStringLiteral("Command13"));
  directoryText_ = dirText;
  nameButtons_ << dirEdit;
  connect(dirEdit, &QPushButton::clicked, this, &MainWindow::chooseWorkingDirectory);

  for (const FileRole& r : kFileRoles) {
    const int n = rowOf(r.role);
    auto [text, edit] = row(n, QString::fromLatin1(r.caption), QStringLiteral("Label%1").arg(n),
                            QStringLiteral("Text%1").arg(n), QStringLiteral("Command%1").arg(n));
    fileTexts_[static_cast<int>(r.role)] = text;
    const Role role = r.role;
    nameButtons_ << edit;
    connect(edit, &QPushButton::clicked, this, [this, role] { editFile(role); });
  }
}

void MainWindow::buildNotices() {
  auto* hint =
      new QLabel(QStringLiteral("The Log file contains information on any detected errors with "
                                "the program's progress and should always be checked:"),
                 this);
  hint->setObjectName(QStringLiteral("Label9"));
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  hint->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
  place(hint, 120, 7800, 2055, 1095);
  fit(hint);

  auto* warning = new QLabel(
      QStringLiteral("EXCEL OUTPUT FILE OF RESULTS MUST BE CLOSED BEFORE RUNNING THIS PRORAM"),
      this);
  warning->setObjectName(QStringLiteral("Label8"));
  warning->setWordWrap(true);
  warning->setAlignment(Qt::AlignCenter);
  warning->setStyleSheet(
      QStringLiteral("QLabel { color: red; background-color: %1; }").arg(kPink.name()));
  place(warning, 8640, 7920, 1935, 855);
  fit(warning);

  // Line1: from the warning up to the results row.
  const int x1 = 9000, y1 = 7920, x2 = 8760, y2 = 6840, pad = 30;
  auto* line =
      new Pointer(QPointF(px(x1 - x2 + pad), px(y1 - y2 + pad)), QPointF(px(pad), px(pad)), this);
  line->setObjectName(QStringLiteral("Line1"));
  place(line, x2 - pad, y2 - pad, x1 - x2 + 2 * pad, y1 - y2 + 2 * pad);
  line->raise();
}

void MainWindow::buildCommands() {
  // Captions, visibility and enabled state come from the state table.
  auto button = [&](const char* name, int left, int top, int width) {
    auto* b = new WrapButton(this);
    b->setObjectName(QString::fromLatin1(name));
    place(b, left, top, width, 972);
    return b;
  };
  quit_ = button("Command8", 2520, 7800, 2412);
  run_button_ = button("Command9", 5400, 7800, 2772);
  failed_ = button("Command11", 2400, 7800, 2772);
  view_ = button("Command10", 2400, 9000, 2772);
  succeeded_ = button("Command12", 5400, 9000, 2772);

  // While a run is under way: its progress and the way to end it.
  stop_ = new QPushButton(this);
  stop_->setObjectName(QStringLiteral("stopButton"));
  place(stop_, 5400, 7800, 2772, 972);
  connect(stop_, &QPushButton::clicked, this, &MainWindow::stopRun);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progressBar"));
  progress_->setTextVisible(true);
  progress_->setAlignment(Qt::AlignCenter);
  place(progress_, 5400, 9240, 2772, 492);
  // The progress is read off the disabled view button too: in the window's
  // own text colour, not the faint one of a disabled button.
  QPalette readable = view_->palette();
  readable.setColor(QPalette::Disabled, QPalette::ButtonText,
                    readable.color(QPalette::Active, QPalette::ButtonText));
  view_->setPalette(readable);

  // Why a failed run failed, beside the button that ends the program.
  report_ = new QPlainTextEdit(this);
  report_->setObjectName(QStringLiteral("failureReport"));
  report_->setReadOnly(true);
  report_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  place(report_, 5280, 8880, 5505, 1260);

  connect(quit_, &QPushButton::clicked, this, &QWidget::close);
  connect(run_button_, &QPushButton::clicked, this, &MainWindow::startRun);
  connect(view_, &QPushButton::clicked, this, &MainWindow::viewResults);
  connect(failed_, &QPushButton::clicked, this, &MainWindow::failureButton);
  connect(succeeded_, &QPushButton::clicked, this, &MainWindow::successButton);
}

void MainWindow::loadStartNames() {
  // The last working directory first, then the directory the program was
  // started in; the first that holds a control file gives the names.
  QStringList candidates;
  const QString last =
      openSettings(env_.settingsFile)->value(QLatin1String(kLastDirectoryKey)).toString();
  if (!last.isEmpty() && QFileInfo(last).isDir()) candidates << QDir::cleanPath(last);
  candidates << QDir::cleanPath(QDir(env_.currentDir).absolutePath());

  for (const QString& dir : candidates) {
    RunNames saved;
    if (!readControlFile(RunNames::defaults(dir).controlFile(), &saved)) continue;
    // The directory that holds the control file is the one the engine
    // will run in, whatever its first line says.
    names_ = RunNames::defaults(dir);
    const QDir working(dir);
    for (const FileRole& r : kFileRoles) {
      const QString& name = saved.name(r.role);
      if (!name.trimmed().isEmpty()) names_.name(r.role) = working.absoluteFilePath(name);
    }
    return;
  }
  names_ = RunNames::defaults(candidates.first());
}

void MainWindow::showNames() {
  directoryText_->setPlainText(names_.dir);
  for (const FileRole& r : kFileRoles)
    fileTexts_[static_cast<int>(r.role)]->setPlainText(names_.name(r.role));
}

void MainWindow::rememberDirectory() {
  openSettings(env_.settingsFile)->setValue(QLatin1String(kLastDirectoryKey), names_.dir);
}

void MainWindow::setState(State s) {
  status_.state = s;
  showState();
  emit stateChanged(s);
}

void MainWindow::showState() {
  const CommandButtons b = commandButtons(status_);
  apply(quit_, b.quit);
  apply(run_button_, b.run);
  apply(view_, b.view);
  apply(failed_, b.failed);
  apply(succeeded_, b.succeeded);
  apply(stop_, b.stop);
  progress_->setVisible(b.progress.visible);
  progress_->setRange(0, b.progress.maximum);
  progress_->setValue(b.progress.value);
  progress_->setFormat(b.progress.text);
  report_->setVisible(b.report);
  for (QPushButton* edit : nameButtons_) edit->setEnabled(b.namesEditable);
  samplesInRows_->setEnabled(b.namesEditable);
  // What needs the results of a completed run, from that run alone.
  const bool results = status_.lastRunSucceeded &&
                       (status_.state == State::Ready || status_.state == State::Succeeded);
  writeTidy_->setEnabled(results);
  compare_->setEnabled(results);
}

void MainWindow::showCritical(const QString& title, const QString& text, const QString& details) {
  showMessage(criticalMessage(title, text, details));
}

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

void MainWindow::take(const WindowStep& step) {
  status_ = step.status;
  report_->setPlainText(step.report);
  setState(status_.state);
  if (step.message) showMessage(*step.message);
}

QFileDialog* MainWindow::makeDialog(const QString& title) {
  auto* dialog = new QFileDialog(this, title);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  if (!env_.nativeDialogs) dialog->setOption(QFileDialog::DontUseNativeDialog);
  return dialog;
}

void MainWindow::editFile(Role role) {
  const FileRole& r = fileRole(role);
  QString& field = names_.name(role);
  std::unique_ptr<QFileDialog> dialog(makeDialog(QString::fromLatin1(r.dialogTitle)));
  dialog->setObjectName(QStringLiteral("CommonDialogBox%1").arg(rowOf(role)));
  dialog->setAcceptMode(r.written ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(r.written ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The first filter is the one shown; the others let the user reach the
  // other forms a file may take here.
  dialog->setNameFilters(r.filters());
  if (*r.defaultSuffix) dialog->setDefaultSuffix(QString::fromLatin1(r.defaultSuffix));
  const QFileInfo current(QDir(names_.dir).absoluteFilePath(field));
  dialog->setDirectory(current.absolutePath());
  dialog->selectFile(current.fileName());
  if (dialog->exec() != QDialog::Accepted) return;
  const QString chosen = dialog->selectedFiles().value(0);
  if (chosen.isEmpty() || QDir::cleanPath(chosen) == field) return;
  field = QDir::cleanPath(chosen);
  fileTexts_[static_cast<int>(role)]->setPlainText(field);
  namesChanged();
}

void MainWindow::namesChanged() {
  const WindowStatus next = afterEvent(status_, WindowEvent::NamesChanged);
  if (next == status_) return;
  status_ = next;
  report_->clear();
  setState(status_.state);
}

void MainWindow::chooseSamplesInRows(bool inRows) {
  if (names_.samplesInRows == inRows) return;
  names_.samplesInRows = inRows;
  namesChanged();
}

void MainWindow::stopRun() {
  if (status_.state != State::Converting && status_.state != State::Running) return;
  // Stop stands where Run stood: the second click of a double click on
  // Run is no request to stop the run it started.
  if (runStarted_.isValid() && runStarted_.elapsed() < QApplication::doubleClickInterval()) return;
  status_ = afterEvent(status_, WindowEvent::StopPressed);
  showState();
  // The spreadsheet program or the engine is ended and the run files are
  // removed; the run's end brings the window back to Ready.
  run_.cancel();
}

void MainWindow::chooseWorkingDirectory() {
  std::unique_ptr<QFileDialog> dialog(makeDialog(QStringLiteral("Select woking Directory")));
  dialog->setObjectName(QStringLiteral("BrowseFolder"));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setDirectory(names_.dir);
  if (dialog->exec() != QDialog::Accepted) return;
  const QString chosen = dialog->selectedFiles().value(0);
  if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) return;
  const RunNames before = names_;
  names_ = RunNames::defaults(chosen);
  names_.samplesInRows = before.samplesInRows;
  showNames();
  rememberDirectory();
  if (names_ != before) namesChanged();
}

void MainWindow::startRun() {
  if (status_.state != State::Ready) return;
  // A lock of the results workbook left by a spreadsheet program that no
  // longer runs here would refuse the run; the user may have it removed.
  if (!names_.out.trimmed().isEmpty()) {
    const QString workbook = QDir(names_.dir).absoluteFilePath(names_.out);
    if (QFileInfo(officeLockFile(workbook)).isFile()) {
      const HeldWorkbook held = heldWorkbook(workbook, env_.officeRunsHere());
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
  status_ = WindowStatus{};
  report_->clear();
  runStarted_.start();
  setState(State::Converting);
  // The spreadsheet program converts while the window goes on painting;
  // the controller's signals carry the run on from here.
  run_.start(names_);
}

void MainWindow::runNotStarted(const QString& reason) {
  // Only a run that was asked for can be refused.
  if (status_.state != State::Converting && status_.state != State::Running) return;
  // A stopped run says nothing: the user asked for its end.
  if (status_.stopping) return take({afterEvent(status_, WindowEvent::RunEnded), std::nullopt, {}});
  take(notStartedStep(status_, reason));
}

void MainWindow::engineSample(int sample) {
  if (status_.state != State::Running) return;
  status_.sample = sample;
  showState();
}

void MainWindow::viewResults() {
  if (status_.state != State::Waiting) return;
  take(outcomeStep(status_, run_.outcome(), run_.names(), run_.engineProgram(),
                   logTail(run_.outcome().logFile, 8)));
}

void MainWindow::failureButton() {
  if (status_.state != State::Failed) return;
  setState(State::Closing);
  const QString log = run_.outcome().logFile;
  env_.openLog(log, this, [this, log](bool opened, const QString& message) {
    // No editor could show the log: the window shows its text itself.
    if (!opened) showLogText(log, message);
    close();
  });
}

void MainWindow::successButton() {
  if (status_.state != State::Succeeded &&
      !(status_.state == State::Ready && status_.lastRunSucceeded))
    return;
  setState(State::Saving);
  // The results of the run that ended, into that run's workbook: names
  // chosen since have dropped them (namesChanged()).
  AfterRunOptions after = lastRunOutputs();
  if (tidyTable_->isChecked()) after.tidy = tidyBesideWorkbook(after.workbook);
  saveAndOpen(std::move(after));
}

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
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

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

void MainWindow::showLogText(const QString& log, const QString& why) {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("logText"));
  dialog.setWindowTitle(QStringLiteral("Problem with the Log file"));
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
  QFile file(log);
  if (file.open(QIODevice::ReadOnly))
    text->setPlainText(QString::fromLocal8Bit(file.readAll()));
  else
    text->setPlainText(
        QStringLiteral("The log file %1 cannot be read: %2").arg(native(log), file.errorString()));
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(px(10000), px(7000));
  dialog.exec();
}

void MainWindow::buildMenus() {
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(QStringLiteral("menuBar"));
  QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("fileMenu"));
  auto add = [this](QMenu* menu, const char* name, const QString& text, auto slot) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  add(file, "menuTemplates", QStringLiteral("Input templates\u2026"), &MainWindow::writeTemplates);
  writeTidy_ = add(file, "menuTidyTable", QStringLiteral("Write tidy table\u2026"),
                   &MainWindow::writeTidyTable);
  compare_ = add(file, "menuCompare", QStringLiteral("Compare samples\u2026"),
                 &MainWindow::compareSamples);
  file->addSeparator();
  add(file, "menuQuit", QStringLiteral("&Quit"), &QWidget::close);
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
  add(help, "menuUserGuide", QStringLiteral("User guide"), &MainWindow::openUserGuide);
  add(help, "menuAbout", QStringLiteral("About"), &MainWindow::showAbout);
  menuBar_->adjustSize();
  top_ = menuBar_->sizeHint().height();
  menuBar_->setGeometry(0, 0, px(10905), top_);
}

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
  auto admission = std::make_shared<Admission>();
  if (const std::optional<Failure> refused = admit(request, admission.get()))
    return showCritical(title, refused->message);
  AfterRunOptions after = lastRunOutputs();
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
  if (const std::optional<Failure> failed = readPairsWorkbook(request.pairs, env_.office, &pairs,
                                                              nullptr))
    error = failed->message;
  ResultsTable table;
  if (error.isEmpty()) readResultsTable(run_.names().resultsFile(), &table, &error);
  if (error.isEmpty()) {
    QStringList samples;
    for (int row : resultsLayout(table).sampleRows) samples << table.value(row).value(0).text;
    matchPairs(&pairs, samples, shown, &error);
  }
  if (!error.isEmpty()) {
    setState(State::Ready);
    return showCritical(title, error);
  }
  AfterRunOptions after = lastRunOutputs();
  after.pairs = pairs;
  const qsizetype count = pairs.size();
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

AnalysisRequest MainWindow::lastRunRequest() const {
  AnalysisRequest request;
  request.names = run_.names();
  request.runsEngine = false;
  return request;
}

AfterRunOptions MainWindow::lastRunOutputs() const {
  AfterRunOptions after;
  after.workbook = QDir(run_.names().dir).absoluteFilePath(run_.names().out);
  after.indices = run_.outcome().indices;
  after.office = env_.office;
  return after;
}

void MainWindow::saveAndOpen(AfterRunOptions after) {
  // The spreadsheet program may write the workbook while the window goes on
  // painting.
  afterRun(run_.names(), std::move(after), this, [this](const AfterRunOutcome& results) {
    if (!results.written.ok()) {
      showCritical(resultsFailureTitle(results.written), resultsFailureText(results.written),
                   results.written.message);
      setState(State::Ready);
      return;
    }
    if (!results.tableProblem.isEmpty())
      showCritical(QStringLiteral("Problem with the tidy results table"), results.tableProblem);
    env_.openWorkbook(results.workbook, this, [this](bool opened, const QString& message) {
      if (!opened) showCritical(QStringLiteral("Problem with the Output file"), message);
      setState(State::Ready);
    });
  });
}

void MainWindow::openUserGuide() {
  if (env_.userGuide.isEmpty() || !QFileInfo(env_.userGuide).isFile())
    return showCritical(
        QStringLiteral("Problem with the user guide"),
        env_.userGuide.isEmpty()
            ? QStringLiteral("The user guide is not installed")
            : QStringLiteral("The user guide %1 does not exist").arg(native(env_.userGuide)));
  env_.openGuide(env_.userGuide, this, [this](bool opened, const QString& message) {
    if (!opened) showCritical(QStringLiteral("Problem with the user guide"), message);
  });
}

void MainWindow::showAbout() {
  QMessageBox box(QMessageBox::Information, QStringLiteral("About veltrasom"),
                  aboutText(QStringLiteral(VELTRASOM_VERSION), env_.engine), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("aboutMessage"));
  box.exec();
}

}  // namespace veltrasom
