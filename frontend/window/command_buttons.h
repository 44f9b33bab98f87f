// What the window's command buttons show in each state of the window: one
// table, so a state looks the same however the window reached it.
#pragma once

#include <QString>

namespace veltrasom {

enum class WindowState {
  Ready,       // names can be chosen, a run started
  Converting,  // the spreadsheet program converts the input workbooks
  Running,     // the engine runs
  Waiting,     // the engine has ended; the outcome is one press away
  Failed,      // the engine stopped on the input: the log tells why
  Succeeded,   // the results can be written to the results workbook
  Saving,      // the results workbook is written and handed to the spreadsheet program
  Closing,     // the log is handed to the text editor before the window closes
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
};

struct CommandButtons {
  ButtonLook quit;       // Command8
  ButtonLook run;        // Command9
  ButtonLook view;       // Command10: progress, then the way to the outcome
  ButtonLook failed;     // Command11
  ButtonLook succeeded;  // Command12
  bool operator==(const CommandButtons&) const = default;
};

CommandButtons commandButtons(const WindowStatus& status);

}  // namespace veltrasom
