// The window's state table: which command buttons each state shows, with
// which caption, and whether they can be pressed.
#include <gtest/gtest.h>

#include "frontend/testing/test_support.h"
#include "frontend/window/command_buttons.h"

namespace veltrasom {
namespace {

// One letter a button: Q quit, R run, V view, F failed, S succeeded;
// lower case when shown but not enabled.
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
  return s;
}

TEST(CommandButtons, EachStateShowsItsButtons) {
  using S = WindowState;
  struct Case {
    S state;
    bool lastRunSucceeded;
    const char* buttons;
    const char* viewCaption;  // when the view button is shown
  } cases[] = {
      {S::Ready, false, "QR", ""},
      // After a run that succeeded, its results can be written again.
      {S::Ready, true, "QRS", ""},
      {S::Converting, false, "v", "Processing : Please wait ...  converting the workbooks"},
      {S::Running, false, "v", "Processing : Please wait ..."},
      {S::Waiting, false, "V", "Press to view results "},
      {S::Failed, false, "F", ""},
      {S::Closing, false, "f", ""},
      {S::Succeeded, true, "S", ""},
      {S::Saving, true, "s", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    SCOPED_TRACE(c.lastRunSucceeded);
    const CommandButtons b = commandButtons({c.state, c.lastRunSucceeded, 0, 0});
    EXPECT_EQ(shown(b), QString::fromLatin1(c.buttons));
    if (b.view.visible) {
      EXPECT_EQ(b.view.caption, QString::fromLatin1(c.viewCaption));
    }
    // The fixed captions do not depend on the state.
    EXPECT_EQ(b.quit.caption, QStringLiteral("Press to Quit program"));
    EXPECT_EQ(b.run.caption,
              QStringLiteral("Press to carry out the uncertainty analysis and store results "
                             "in the specified Output file"));
    EXPECT_EQ(b.failed.caption,
              QStringLiteral("Analysis could not be completed, Press to exit Program and "
                             "view progress and errors in the VELTRASOM.LOG file"));
    EXPECT_EQ(b.succeeded.caption,
              QStringLiteral("Analysis completed ok Press to view results in EXCEL"));
  }
}

TEST(CommandButtons, ProgressWhileTheEngineRuns) {
  struct Case {
    int sample, samples;
    const char* caption;
  } cases[] = {
      {0, 24, "Processing : Please wait ..."},
      {3, 24, "Processing : Please wait ...  sample 3 of 24"},
      // A header that named fewer samples than the engine reports.
      {5, 4, "Processing : Please wait ...  sample 5 of 5"},
      {2, 0, "Processing : Please wait ...  sample 2 of 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(commandButtons({WindowState::Running, false, c.sample, c.samples}).view.caption,
              QString::fromLatin1(c.caption));
  }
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
