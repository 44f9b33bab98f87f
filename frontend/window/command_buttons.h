// What the window's command buttons show in each state of the window: one
// table, so a state looks the same however the window reached it.
#pragma once

#include <QString>
#include <optional>

#include "frontend/analysis/run_controller.h"
#include "frontend/basics/run_names.h"

namespace veltrasom {

enum class WindowState {
  Ready,       // names can be chosen, a run started
  Converting,  // the spreadsheet program converts the input workbooks
  Running,     // the engine runs
  Writing,     // the engine completed; its results go into the results workbook
  Waiting,     // the run has ended; the outcome is one press away
  Failed,      // the engine stopped on the input: the log tells why; the names may be
               // mended and the run started again
  Succeeded,   // the results workbook can be opened
  Saving,      // the results workbook is handed to the spreadsheet program (written first
               // when it could not be written at the run's end)
};

struct ButtonLook {
  bool visible = false;
  bool enabled = true;
  QString caption;
  bool operator==(const ButtonLook&) const = default;
};

// Everything the buttons depend on besides the state.
struct WindowStatus {
  WindowState state = WindowState::Ready;
  bool lastRunSucceeded = false;  // the last run's results can be written again
  int sample = 0;                 // the last sample the engine finished, 0 before the first
  int samples = 0;                // the samples of the run, 0 when not known
  bool stopping = false;          // Stop was pressed; the run is being ended
  QString logName{};              // the log's file name, as the failure button names it
  QString note{};                 // what the window says under the buttons ("Stopped at ...")
  bool operator==(const WindowStatus&) const = default;
};

// The progress bar of a run: `maximum` 0 shows it busy.
struct ProgressLook {
  bool visible = false;
  int value = 0;
  int maximum = 0;
  QString text;
  bool operator==(const ProgressLook&) const = default;
};

struct CommandButtons {
  ButtonLook quit;       // Command8
  ButtonLook run;        // Command9
  ButtonLook view;       // Command10: progress, then the way to the outcome
  ButtonLook failed;     // Command11
  ButtonLook succeeded;  // Command12
  ButtonLook stop;       // ends the run under way
  ProgressLook progress;
  bool report = false;        // the failed run's reason is on show
  bool namesEditable = true;  // the Edit buttons and the working directory's
  QString note;               // the line under the buttons; empty: none
  bool operator==(const CommandButtons&) const = default;
};

CommandButtons commandButtons(const WindowStatus& status);

// What happens to the window besides the steps of a run.
enum class WindowEvent {
  NamesChanged,  // a working directory or a file name was chosen
  StopPressed,   // the Stop button during a run
  RunEnded,      // the run under way ended (its outcome waits for the view button)
};

// The status after `event`.  A change of names returns the window to Ready
// and drops the outcome of the run before, so that its results are never
// written under the new names; while a run uses the names they cannot
// change.  A run that was stopped ends in Ready, its outcome dropped.  A
// run ends from Converting, Running or Writing.
WindowStatus afterEvent(const WindowStatus& status, WindowEvent event);

// A message box the window shows.
struct WindowMessage {
  enum class Kind { Information, Warning, Critical };
  Kind kind = Kind::Critical;
  QString name;  // the box's object name
  QString title;
  QString text;
  QString informative;  // the box's informative text; empty: none
  bool operator==(const WindowMessage&) const = default;
};

// Where the window goes on an event of a run, and what it says there.
struct WindowStep {
  WindowStatus status;
  std::optional<WindowMessage> message;  // shown once the status is in place
  QString report{};  // a failed run's reason, shown in the window beside the failure button
  bool operator==(const WindowStep&) const = default;
};

// The button that Return presses in the state: the one the user is most
// likely to want next (Run, the view button, the outcome buttons); nullptr
// when none is shown enabled.
const ButtonLook* defaultButton(const CommandButtons& buttons, WindowState state);

// The critical message of the window.
WindowMessage criticalMessage(const QString& title, const QString& text,
                              const QString& informative = {});

// The view button pressed on the outcome of the run of `ran` with the
// engine `engine`: the results can be written (with the warnings and the
// sheets read), the log tells why the engine stopped on the input (the
// report says why, with `logEnd`, the last lines of the log), or the run
// failed for a reason of its own.  Outside Waiting nothing changes.
WindowStep outcomeStep(const WindowStatus& status, const RunOutcome& outcome, const RunNames& ran,
                       const QString& engine, const QStringList& logEnd = {});

// A run that could not be started: the window is ready again.
WindowStep notStartedStep(const WindowStatus& status, const QString& reason);

}  // namespace veltrasom
