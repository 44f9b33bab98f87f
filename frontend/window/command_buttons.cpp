#include "frontend/window/command_buttons.h"

#include <algorithm>

namespace veltrasom {

namespace {

const QString kProcessing = QStringLiteral("Processing : Please wait ...");

QString viewCaption(const WindowStatus& s) {
  switch (s.state) {
    case WindowState::Converting:
      return kProcessing + QStringLiteral("  converting the workbooks");
    case WindowState::Running:
      if (s.sample <= 0) return kProcessing;
      return kProcessing +
             QStringLiteral("  sample %1 of %2").arg(s.sample).arg(std::max(s.samples, s.sample));
    default:
      return QStringLiteral("Press to view results ");
  }
}

}  // namespace

CommandButtons commandButtons(const WindowStatus& s) {
  CommandButtons b;
  b.quit.caption = QStringLiteral("Press to Quit program");
  b.run.caption = QStringLiteral(
      "Press to carry out the uncertainty analysis and store results in the specified Output file");
  b.view.caption = viewCaption(s);
  b.failed.caption = QStringLiteral(
      "Analysis could not be completed, Press to exit Program and view progress and errors in the "
      "VELTRASOM.LOG file");
  b.succeeded.caption = QStringLiteral("Analysis completed ok Press to view results in EXCEL");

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
      break;
    case WindowState::Waiting:
      b.view.visible = true;
      break;
    case WindowState::Failed:
      b.failed.visible = true;
      break;
    case WindowState::Closing:
      b.failed.visible = true;
      b.failed.enabled = false;
      break;
    case WindowState::Succeeded:
      b.succeeded.visible = true;
      break;
    case WindowState::Saving:
      b.succeeded.visible = true;
      b.succeeded.enabled = false;
      break;
  }
  return b;
}

}  // namespace veltrasom
