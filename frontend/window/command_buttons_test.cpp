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

}  // namespace
}  // namespace veltrasom
