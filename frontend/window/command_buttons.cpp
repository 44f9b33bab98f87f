/*
 * Turns a WindowStatus into what the command buttons, progress bar and note show, and moves that
 * status along as the user and the run act on it. commandButtons is the single table of looks, and
 * afterEvent reuses its namesEditable to decide whether a change of names may reset the window.
 * defaultButton picks the Return button from that table. outcomeStep applies a run's outcome only
 * once the window waits in Waiting, and notStartedStep handles a run that never began; both return
 * a new status plus an optional message box rather than changing anything themselves.
 */
#include "frontend/window/command_buttons.h"

#include <QDir>
#include <algorithm>

namespace veltrasom {

namespace {

const QString kProcessing = QStringLiteral("Processing : Please wait ...");

// Running with no finished sample shows the bare prefix; otherwise the total is max(samples,
// sample), so sample 5 against a header of 4 reads "sample 5 of 5". Every state other than
// Converting, Writing and Running gets the press caption.
QString viewCaption(const WindowStatus& s) {
  switch (s.state) {
    case WindowState::Converting:
      return kProcessing + QStringLiteral("  converting the workbooks");
    case WindowState::Writing:
      return kProcessing + QStringLiteral("  writing the results workbook");
    case WindowState::Running:
      if (s.sample <= 0) return kProcessing;
      return kProcessing +
             QStringLiteral("  sample %1 of %2").arg(s.sample).arg(std::max(s.samples, s.sample));
    default:
      return QStringLiteral("Press to view results ");
  }
}

// Called only for Converting, Running and Writing. The first two of these leave maximum at 0,
// which shows the bar busy. Running with sample 0 and samples 24 gives value 0, maximum 24 and
// "starting the engine"; sample 2 with samples 0 gives 2 of 2.
ProgressLook progressLook(const WindowStatus& s) {
  ProgressLook p;
  p.visible = true;
  if (s.state == WindowState::Converting) {
    p.text = QStringLiteral("converting the workbooks");
    return p;
  }
  if (s.state == WindowState::Writing) {
    p.text = QStringLiteral("writing the results workbook");
    return p;
  }
  p.maximum = std::max(s.samples, s.sample);
  p.value = s.sample;
  p.text = s.sample <= 0 ? QStringLiteral("starting the engine")
                         : QStringLiteral("sample %1 of %2").arg(s.sample).arg(p.maximum);
  return p;
}

}  // namespace

// Every look starts hidden and enabled. Captions are set whatever the state, so a button keeps its
// text when only its visibility changes; the run caption alone is replaced, in Failed.
CommandButtons commandButtons(const WindowStatus& s) {
  CommandButtons b;
  b.quit.caption = QStringLiteral("Press to Quit program");
  b.run.caption = QStringLiteral(
      "Press to carry out the uncertainty analysis and store results in the specified Output file");
  b.view.caption = viewCaption(s);
  // The failure button opens the log and leaves the window as it is: the
  // names can be mended and the analysis run again.
  b.failed.caption =
      QStringLiteral(
          "Analysis could not be completed, Press to view progress and errors in the %1 file")
          .arg(s.logName.isEmpty() ? QStringLiteral("log") : s.logName);
  b.succeeded.caption = QStringLiteral("Analysis completed ok Press to open the results workbook");
  b.note = s.note;

  // Once Stop is pressed the button stays on show but disabled, so the stop under way cannot be
  // asked for again.
  b.stop.caption = s.stopping ? QStringLiteral("Stopping the analysis ...")
                              : QStringLiteral("Stop the analysis");
  b.stop.enabled = !s.stopping;

  // Converting and Running show the view button disabled with Stop. Writing shows no Stop, so the
  // results workbook is not cut off halfway.
  switch (s.state) {
    case WindowState::Ready:
      b.quit.visible = b.run.visible = true;
      // The results of the last run stay one press away.
      b.succeeded.visible = s.lastRunSucceeded;
      break;
    case WindowState::Converting:
    case WindowState::Running:
      b.view.visible = true;
      b.view.enabled = false;
      b.stop.visible = true;
      b.progress = progressLook(s);
      break;
    case WindowState::Writing:
      b.view.visible = true;
      b.view.enabled = false;
      b.progress = progressLook(s);
      break;
    case WindowState::Waiting:
      b.view.visible = true;
      break;
    case WindowState::Failed:
      b.quit.visible = b.failed.visible = b.run.visible = true;
      b.run.caption = QStringLiteral("Mend the problem, then press to run the analysis again");
      b.report = true;
      break;
    case WindowState::Succeeded:
      b.succeeded.visible = true;
      break;
    case WindowState::Saving:
      b.succeeded.visible = true;
      b.succeeded.enabled = false;
      break;
  }
  // The names a run uses stay as they are until it has ended and its
  // results are written.
  b.namesEditable = s.state == WindowState::Ready || s.state == WindowState::Waiting ||
                    s.state == WindowState::Failed || s.state == WindowState::Succeeded;
  return b;
}

// Stop counts only while underWay; the end of a run also counts from Writing. An event that does
// not apply returns the status unchanged. A change of names resets to a default status, which also
// empties logName and note, so the failure caption falls back to "log".
WindowStatus afterEvent(const WindowStatus& s, WindowEvent event) {
  WindowStatus next = s;
  const bool underWay = s.state == WindowState::Converting || s.state == WindowState::Running;
  const bool ending = underWay || s.state == WindowState::Writing;
  switch (event) {
    case WindowEvent::NamesChanged:
      if (!commandButtons(s).namesEditable) return s;
      return WindowStatus{};
    case WindowEvent::StopPressed:
      if (underWay) next.stopping = true;
      return next;
    case WindowEvent::RunEnded:
      if (!ending) return s;
      if (s.stopping) return WindowStatus{};
      next.state = WindowState::Waiting;
      return next;
  }
  return next;
}

// Saving and the busy states have no default. A chosen button counts only when shown and enabled,
// so Ready after a failed run still gets Run.
const ButtonLook* defaultButton(const CommandButtons& b, WindowState state) {
  const ButtonLook* look = nullptr;
  switch (state) {
    case WindowState::Ready:
      look = &b.run;
      break;
    case WindowState::Waiting:
      look = &b.view;
      break;
    case WindowState::Failed:  // the log first: it says what to mend
      look = &b.failed;
      break;
    case WindowState::Succeeded:
      look = &b.succeeded;
      break;
    default:
      break;
  }
  return look && look->visible && look->enabled ? look : nullptr;
}

WindowMessage criticalMessage(const QString& title, const QString& text,
                              const QString& informative) {
  return {WindowMessage::Kind::Critical, QStringLiteral("criticalMessage"), title, text,
          informative};
}

// Outside Waiting the status comes back unchanged, with no message. A completed run with neither
// warnings nor notes succeeds silently; with warnings, the sheet notes become the box's
// informative text.
WindowStep outcomeStep(const WindowStatus& status, const RunOutcome& o, const RunNames& ran,
                       const QString& engine, const QStringList& logEnd) {
  WindowStep step{status, std::nullopt};
  if (status.state != WindowState::Waiting) return step;
  if (o.completed) {
    step.status.lastRunSucceeded = true;
    step.status.state = WindowState::Succeeded;
    // A warning never fails a run, but its result is one to look at; so is
    // the sheet read from a workbook of several.
    if (!o.warnings.isEmpty()) {
      step.message = WindowMessage{
          WindowMessage::Kind::Warning, QStringLiteral("warningMessage"),
          QStringLiteral("Analysis completed with warnings"),
          QStringLiteral("The engine wrote %1 %2 to the log:\n%3")
              .arg(o.warnings.size())
              .arg(o.warnings.size() == 1 ? QStringLiteral("warning") : QStringLiteral("warnings"))
              .arg(o.warnings.join(QLatin1Char('\n'))),
          o.notes.join(QLatin1Char('\n'))};
    } else if (!o.notes.isEmpty()) {
      step.message = WindowMessage{
          WindowMessage::Kind::Information, QStringLiteral("sheetsMessage"),
          QStringLiteral("Analysis completed"),
          QStringLiteral("Sheets read:\n%1").arg(o.notes.join(QLatin1Char('\n'))), QString()};
    }
    return step;
  }

  // What the engine said besides its log, with the workbook behind each
  // converted file it names.
  QStringList report = o.engineReport;
  const QString said = report.join(QLatin1Char('\n'));
  // The converted file names are searched in the whole joined output, ignoring case, so one
  // mention anywhere adds a line naming the workbook the file came from.
  for (Role in : kInputs) {
    const QString converted = QString::fromLatin1(convertedName(in));
    if (said.contains(converted, Qt::CaseInsensitive))
      report << QStringLiteral("%1 was converted from the %2 %3")
                    .arg(converted, roleNoun(in), ran.input(in));
  }

  const QString title = QStringLiteral("Analysis could not be completed");
  // Marker 1 with a non-negative exit code means the engine stopped on the input. The box appears
  // only when the engine itself reported something; the converted-file lines alone do not raise
  // it, and the reason then rests in step.report.
  if (o.marker == 1 && o.exitCode >= 0) {
    // The engine stopped on its own: its reasons are in the log.
    step.status.state = WindowState::Failed;
    step.report = failureReport(o, logEnd);
    if (!o.engineReport.isEmpty())
      step.message = criticalMessage(
          title, QStringLiteral("The engine reported:\n%1").arg(report.join(QLatin1Char('\n'))),
          QStringLiteral("Log file: %1").arg(o.logFile));
    return step;
  }
  // A crash (exit code -1) or any other failure returns the window to Ready, with the engine path
  // and the log in the details.
  step.status.state = WindowState::Ready;
  QString details = QStringLiteral("Engine: %1\nLog file: %2").arg(engine, o.logFile);
  if (!report.isEmpty()) details += QStringLiteral("\n") + report.join(QLatin1Char('\n'));
  step.message = criticalMessage(title, o.reason, details);
  return step;
}

// Only the state changes: lastRunSucceeded and the sample counts survive, so a failed start from
// Converting still leaves the last results one press away.
WindowStep notStartedStep(const WindowStatus& status, const QString& reason) {
  WindowStep step{status, criticalMessage(QStringLiteral("Analysis could not be started"), reason)};
  step.status.state = WindowState::Ready;
  return step;
}

}  // namespace veltrasom
