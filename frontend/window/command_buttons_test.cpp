// The window's state table: which command buttons each state shows, with
// which caption, and whether they can be pressed.
#include <gtest/gtest.h>

#include <map>

#include "frontend/testing/test_support.h"
#include "frontend/window/command_buttons.h"

namespace veltrasom {
namespace {

// One letter a button: Q quit, R run, V view, F failed, S succeeded,
// T stop; lower case when shown but not enabled.
QString shown(const CommandButtons& b) {
  QString s;
  auto add = [&s](const ButtonLook& look, char letter) {
    if (look.visible) s += QLatin1Char(look.enabled ? letter : static_cast<char>(letter + 32));
  };
  add(b.quit, 'Q');
  add(b.run, 'R');
  add(b.view, 'V');
  add(b.failed, 'F');
  add(b.succeeded, 'S');
  add(b.stop, 'T');
  return s;
}

TEST(CommandButtons, EachStateShowsItsButtons) {
  using S = WindowState;
  struct Case {
    S state;
    bool lastRunSucceeded;
    const char* buttons;
    const char* viewCaption;  // when the view button is shown
    bool progress;            // the progress bar is on show
    bool report;              // a failed run's reason is on show
    bool namesEditable;
  } cases[] = {
      {S::Ready, false, "QR", "", false, false, true},
      // After a run that succeeded, its results can be written again.
      {S::Ready, true, "QRS", "", false, false, true},
      {S::Converting, false, "vT", "Processing : Please wait ...  converting the workbooks", true,
       false, false},
      {S::Running, false, "vT", "Processing : Please wait ...", true, false, false},
      {S::Waiting, false, "V", "Press to view results ", false, false, true},
      {S::Writing, false, "v", "Processing : Please wait ...  writing the results workbook", true,
       false, false},
      // A way on after a failure: the log, the run again, quitting.
      {S::Failed, false, "QRF", "", false, true, true},
      {S::Succeeded, true, "S", "", false, false, true},
      {S::Saving, true, "s", "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    SCOPED_TRACE(c.lastRunSucceeded);
    const CommandButtons b = commandButtons({c.state, c.lastRunSucceeded, 0, 0});
    EXPECT_EQ(shown(b), QString::fromLatin1(c.buttons));
    EXPECT_EQ(b.progress.visible, c.progress);
    EXPECT_EQ(b.report, c.report);
    EXPECT_EQ(b.namesEditable, c.namesEditable);
    EXPECT_EQ(b.stop.caption, QStringLiteral("Stop the analysis"));
    if (b.view.visible) {
      EXPECT_EQ(b.view.caption, QString::fromLatin1(c.viewCaption));
    }
    // The fixed captions do not depend on the state.
    EXPECT_EQ(b.quit.caption, QStringLiteral("Press to Quit program"));
    EXPECT_EQ(b.run.caption,
              c.state == S::Failed
                  ? QStringLiteral("Mend the problem, then press to run the analysis again")
                  : QStringLiteral("Press to carry out the uncertainty analysis and store "
                                   "results in the specified Output file"));
    EXPECT_EQ(b.failed.caption,
              QStringLiteral("Analysis could not be completed, Press to view progress and "
                             "errors in the log file"));
    EXPECT_EQ(b.succeeded.caption,
              QStringLiteral("Analysis completed ok Press to open the results workbook"));
  }
}

TEST(CommandButtons, ProgressWhileTheEngineRuns) {
  struct Case {
    int sample, samples;
    const char* caption;
    ProgressLook bar;
  } cases[] = {
      {0, 24, "Processing : Please wait ...", {true, 0, 24, "starting the engine"}},
      {3, 24, "Processing : Please wait ...  sample 3 of 24", {true, 3, 24, "sample 3 of 24"}},
      // A header that named fewer samples than the engine reports.
      {5, 4, "Processing : Please wait ...  sample 5 of 5", {true, 5, 5, "sample 5 of 5"}},
      {2, 0, "Processing : Please wait ...  sample 2 of 2", {true, 2, 2, "sample 2 of 2"}},
      {72,
       300,
       "Processing : Please wait ...  sample 72 of 300",
       {true, 72, 300, "sample 72 of 300"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const CommandButtons b = commandButtons({WindowState::Running, false, c.sample, c.samples});
    EXPECT_EQ(b.view.caption, QString::fromLatin1(c.caption));
    EXPECT_EQ(b.progress, c.bar);
  }
  // Converting: busy, no count yet.
  EXPECT_EQ(commandButtons({WindowState::Converting, false, 0, 0}).progress,
            (ProgressLook{true, 0, 0, "converting the workbooks"}));
}

TEST(CommandButtons, StopWhileTheRunIsEnded) {
  WindowStatus s{WindowState::Running, false, 3, 9};
  s.stopping = true;
  const CommandButtons b = commandButtons(s);
  EXPECT_EQ(shown(b), QStringLiteral("vt"));
  EXPECT_EQ(b.stop.caption, QStringLiteral("Stopping the analysis ..."));
}

// Every event in every state: names chosen, Stop pressed, the run's end.
// Whatever a run left (its success, its progress) goes with a change of
// names, so that no button writes one run's results under another's names.
TEST(WindowEvents, EachEventInEachState) {
  using S = WindowState;
  using E = WindowEvent;
  const WindowStatus ready{};
  auto status = [](S state, bool succeeded, bool stopping = false) {
    WindowStatus s{state, succeeded, 4, 9};
    s.stopping = stopping;
    return s;
  };
  struct Case {
    WindowStatus before;
    E event;
    WindowStatus after;
  } cases[] = {
      // A change of names: back to Ready, the last outcome dropped.
      {status(S::Ready, false), E::NamesChanged, ready},
      {status(S::Ready, true), E::NamesChanged, ready},
      {status(S::Waiting, false), E::NamesChanged, ready},
      {status(S::Failed, false), E::NamesChanged, ready},
      {status(S::Succeeded, true), E::NamesChanged, ready},
      // ... but not while a run or the program it handed over to uses them.
      {status(S::Converting, false), E::NamesChanged, status(S::Converting, false)},
      {status(S::Running, false), E::NamesChanged, status(S::Running, false)},
      {status(S::Writing, false), E::NamesChanged, status(S::Writing, false)},
      {status(S::Saving, true), E::NamesChanged, status(S::Saving, true)},
      // Stop: only a run under way.
      {status(S::Converting, false), E::StopPressed, status(S::Converting, false, true)},
      {status(S::Running, false), E::StopPressed, status(S::Running, false, true)},
      {status(S::Ready, true), E::StopPressed, status(S::Ready, true)},
      {status(S::Waiting, false), E::StopPressed, status(S::Waiting, false)},
      {status(S::Failed, false), E::StopPressed, status(S::Failed, false)},
      {status(S::Succeeded, true), E::StopPressed, status(S::Succeeded, true)},
      {status(S::Saving, true), E::StopPressed, status(S::Saving, true)},
      {status(S::Writing, false), E::StopPressed, status(S::Writing, false)},
      // The run's end: its outcome one press away, or, stopped, Ready.
      {status(S::Converting, false), E::RunEnded, status(S::Waiting, false)},
      {status(S::Running, false), E::RunEnded, status(S::Waiting, false)},
      {status(S::Writing, false), E::RunEnded, status(S::Waiting, false)},
      {status(S::Converting, false, true), E::RunEnded, ready},
      {status(S::Running, false, true), E::RunEnded, ready},
      {status(S::Ready, true), E::RunEnded, status(S::Ready, true)},
      {status(S::Waiting, false), E::RunEnded, status(S::Waiting, false)},
      {status(S::Failed, false), E::RunEnded, status(S::Failed, false)},
      {status(S::Succeeded, true), E::RunEnded, status(S::Succeeded, true)},
      {status(S::Saving, true), E::RunEnded, status(S::Saving, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.event));
    SCOPED_TRACE(static_cast<int>(c.before.state));
    const WindowStatus after = afterEvent(c.before, c.event);
    EXPECT_EQ(after, c.after);
    // The success button, the one that writes the results workbook, is on
    // show after a change of names in no state.
    if (c.event == E::NamesChanged && commandButtons(c.before).namesEditable) {
      EXPECT_FALSE(commandButtons(after).succeeded.visible);
    }
  }
}

// The failure button names the log the user chose; the line under the
// buttons says what the window has to say.
TEST(CommandButtons, TheLogByItsNameAndTheNote) {
  WindowStatus s{WindowState::Failed, false, 0, 0};
  s.logName = QStringLiteral("broken.log");
  s.note = QStringLiteral("Stopped at sample 33 of 96");
  const CommandButtons b = commandButtons(s);
  EXPECT_EQ(b.failed.caption, QStringLiteral("Analysis could not be completed, Press to view "
                                             "progress and errors in the broken.log file"));
  EXPECT_EQ(b.note, QStringLiteral("Stopped at sample 33 of 96"));
}

// Return presses the way on: Run when ready, the view button when the run
// has ended, the log after a failure, the workbook after a success;
// nothing while a run is under way.
TEST(CommandButtons, TheDefaultButtonOfEachState) {
  using S = WindowState;
  struct Case {
    S state;
    char button;  // as in shown(); 0: none
  } cases[] = {
      {S::Ready, 'R'},   {S::Converting, 0}, {S::Running, 0},     {S::Writing, 0},
      {S::Waiting, 'V'}, {S::Failed, 'F'},   {S::Succeeded, 'S'}, {S::Saving, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    const CommandButtons b = commandButtons({c.state, true, 0, 0});
    const ButtonLook* look = defaultButton(b, c.state);
    const std::map<char, const ButtonLook*> byLetter = {
        {'R', &b.run}, {'V', &b.view}, {'F', &b.failed}, {'S', &b.succeeded}};
    EXPECT_EQ(look, c.button ? byLetter.at(c.button) : nullptr);
  }
}

// A failed run's reason as the batch mode prints it.
TEST(WindowSteps, TheFailureReport) {
  RunOutcome o;
  o.logFile = QStringLiteral("/w/run.LOG");
  o.marker = 1;
  o.exitCode = 0;
  o.reason = QStringLiteral(
      "The engine stopped on a problem in the input (the reason is at the end of the log)");
  const QStringList end{QStringLiteral("Program VELTRASOM :"),
                        QStringLiteral("No metric selected for Uncertainty assessment")};
  EXPECT_EQ(failureReport(o, end),
            QStringLiteral("The analysis could not be completed: The engine stopped on a problem "
                           "in the input (the reason is at the end of the log)\n"
                           "Log file: /w/run.LOG\n"
                           "End of the log:\n"
                           "  Program VELTRASOM :\n"
                           "  No metric selected for Uncertainty assessment"));
  EXPECT_EQ(failureReport(o, {}),
            QStringLiteral("The analysis could not be completed: The engine stopped on a problem "
                           "in the input (the reason is at the end of the log)\n"
                           "Log file: /w/run.LOG"));
  // What the engine said comes before the log's end.
  o.engineReport << QStringLiteral("mondrake: VELTRASOM_OBS.csv line 3: 'abc' is not a number");
  o.reason = QStringLiteral("the observed values workbook, cell C3: 'abc' is not a number");
  EXPECT_EQ(failureReport(o, end),
            QStringLiteral("The analysis could not be completed: the observed values workbook, "
                           "cell C3: 'abc' is not a number\n"
                           "Log file: /w/run.LOG\n"
                           "The engine reported:\n"
                           "  mondrake: VELTRASOM_OBS.csv line 3: 'abc' is not a number"));
  // The step to the failure button carries it.
  const WindowStep step =
      outcomeStep({WindowState::Waiting, false, 0, 0}, o, RunNames::defaults(QStringLiteral("/w")),
                  QStringLiteral("/bin/mondrake"), end);
  EXPECT_EQ(step.status.state, WindowState::Failed);
  EXPECT_EQ(step.report, failureReport(o, end));
}

// The outcomes the window meets when the view button is pressed.
enum class Ran { Clean, OneWarning, TwoWarnings, SheetsRead, StopWithReport, StopSilent, Crash };

RunOutcome outcomeOf(Ran ran) {
  RunOutcome o;
  o.logFile = QStringLiteral("/w/run.LOG");
  o.completed = ran == Ran::Clean || ran == Ran::OneWarning || ran == Ran::TwoWarnings ||
                ran == Ran::SheetsRead;
  o.marker = o.completed ? 0 : 1;
  o.exitCode = o.completed ? 0 : 1;
  switch (ran) {
    case Ran::TwoWarnings:
      o.warnings << QStringLiteral("E0 equals E1 for metric m2");
      [[fallthrough]];
    case Ran::OneWarning:
      o.warnings.prepend(QStringLiteral("correlation names no metric: m9"));
      o.notes << QStringLiteral("obs.xlsx: sheet Data");
      break;
    case Ran::SheetsRead:
      o.notes << QStringLiteral("obs.xlsx: sheet Data") << QStringLiteral("corr.ods: sheet 2");
      break;
    case Ran::StopWithReport:
      o.engineReport << QStringLiteral("mondrake: VELTRASOM_OBS.csv line 3: 'abc' is not a number");
      o.reason = QStringLiteral("the observed values workbook, cell C3: 'abc' is not a number");
      break;
    case Ran::Crash:
      o.exitCode = -1;
      o.reason = QStringLiteral("The engine crashed");
      o.engineReport << QStringLiteral("VELTRASOM_CORR.csv: memory");
      break;
    default:
      break;
  }
  return o;
}

TEST(WindowSteps, TheViewButtonOnEachOutcome) {
  using S = WindowState;
  using K = WindowMessage::Kind;
  RunNames ran = RunNames::defaults(QStringLiteral("/w"));
  ran.input(Role::Obs) = QStringLiteral("/w/obs.xlsx");
  ran.input(Role::Corr) = QStringLiteral("/w/corr.ods");
  struct Case {
    S before;
    Ran outcome;
    S after;
    bool succeeded;  // the results can be written again later
    std::optional<WindowMessage> message;
  } cases[] = {
      {S::Waiting, Ran::Clean, S::Succeeded, true, std::nullopt},
      {S::Waiting, Ran::OneWarning, S::Succeeded, true,
       WindowMessage{K::Warning, "warningMessage", "Analysis completed with warnings",
                     "The engine wrote 1 warning to the log:\ncorrelation names no metric: m9",
                     "obs.xlsx: sheet Data"}},
      {S::Waiting, Ran::TwoWarnings, S::Succeeded, true,
       WindowMessage{K::Warning, "warningMessage", "Analysis completed with warnings",
                     "The engine wrote 2 warnings to the log:\ncorrelation names no metric: "
                     "m9\nE0 equals E1 for metric m2",
                     "obs.xlsx: sheet Data"}},
      {S::Waiting, Ran::SheetsRead, S::Succeeded, true,
       WindowMessage{K::Information, "sheetsMessage", "Analysis completed",
                     "Sheets read:\nobs.xlsx: sheet Data\ncorr.ods: sheet 2", ""}},
      // The engine stopped on the input: the failure button leads to the log.
      {S::Waiting, Ran::StopWithReport, S::Failed, false,
       WindowMessage{K::Critical, "criticalMessage", "Analysis could not be completed",
                     "The engine reported:\nmondrake: VELTRASOM_OBS.csv line 3: 'abc' is not a "
                     "number\nVELTRASOM_OBS.csv was converted from the observed metric values "
                     "workbook /w/obs.xlsx",
                     "Log file: /w/run.LOG"}},
      {S::Waiting, Ran::StopSilent, S::Failed, false, std::nullopt},
      // Any other failure: the reason, and the window is ready for another run.
      {S::Waiting, Ran::Crash, S::Ready, false,
       WindowMessage{
           K::Critical, "criticalMessage", "Analysis could not be completed", "The engine crashed",
           "Engine: /bin/mondrake\nLog file: /w/run.LOG\nVELTRASOM_CORR.csv: "
           "memory\nVELTRASOM_CORR.csv was converted from the sampling correlation workbook "
           "/w/corr.ods"}},
      // Outside Waiting the outcome is not the window's to show.
      {S::Ready, Ran::Clean, S::Ready, false, std::nullopt},
      {S::Running, Ran::Crash, S::Running, false, std::nullopt},
      {S::Succeeded, Ran::OneWarning, S::Succeeded, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    SCOPED_TRACE(static_cast<int>(c.before));
    const WindowStatus before{c.before, false, 7, 9};
    const WindowStep step =
        outcomeStep(before, outcomeOf(c.outcome), ran, QStringLiteral("/bin/mondrake"));
    EXPECT_EQ(step.status.state, c.after);
    EXPECT_EQ(step.status.lastRunSucceeded, c.succeeded);
    // The progress stays as it was.
    EXPECT_EQ(step.status.sample, 7);
    EXPECT_EQ(step.status.samples, 9);
    ASSERT_EQ(step.message.has_value(), c.message.has_value());
    if (c.message) {
      EXPECT_EQ(step.message->kind, c.message->kind);
      EXPECT_EQ(step.message->name, c.message->name);
      EXPECT_EQ(step.message->title, c.message->title);
      EXPECT_EQ(step.message->text, c.message->text);
      EXPECT_EQ(step.message->informative, c.message->informative);
    }
  }
}

TEST(WindowSteps, ARunThatCouldNotStart) {
  for (WindowState before : {WindowState::Converting, WindowState::Ready}) {
    SCOPED_TRACE(static_cast<int>(before));
    const WindowStep step =
        notStartedStep({before, true, 0, 0}, QStringLiteral("No log file is named"));
    EXPECT_EQ(step.status, (WindowStatus{WindowState::Ready, true, 0, 0}));
    EXPECT_EQ(step.message, criticalMessage(QStringLiteral("Analysis could not be started"),
                                            QStringLiteral("No log file is named")));
    EXPECT_EQ(step.message->name, QStringLiteral("criticalMessage"));
    EXPECT_EQ(shown(commandButtons(step.status)), QStringLiteral("QRS"));
  }
}

}  // namespace
}  // namespace veltrasom
