// The study session: modes and window titles, "Force test mode", "Next
// Test" and the answers of a testing page, the break reminder, and the
// presentation with its closing countdown.
#include <gtest/gtest.h>

#include <string>

#include "study_window_fixture.h"

namespace lantern {
namespace {

using testing::StudyWindowTest;

// The flag is set after the base has built the window and still takes effect, because the window
// works on this same settings object. Without it, a tick with no card shown would bring the
// tutorial reminder, a message that none of these tests expects.
class SessionTest : public StudyWindowTest {
 protected:
  SessionTest() { settings.ViewedTutorialChapterTF = true; }
};

// With no chapter open the title is the bare program name. Once a card is shown in learning mode,
// the chapter name stands in front of the mode text.
TEST_F(SessionTest, TitlesFollowTheModeAndTheShownCard) {
  EXPECT_EQ(window->Title(), "Lantern");
  OpenAndShow("Heart", {1, 1});
  EXPECT_EQ(window->Title(), "Heart   QUILLSTONE -- LEARNING MODE");
  const struct {
    StudyMode mode;
    const char* title;
  } cases[] = {
      {StudyMode::Testing, "QUILLSTONE -- TESTING MODE    (CLICK ON 'END TEST' TO EXIT THIS MODE)"},
      {StudyMode::Integrating, "QUILLSTONE -- INTEGRATING MODE"},
      {StudyMode::TextEdit, "QUILLSTONE -- TEXT EDIT MODE      (CLICK ON BACKGROUND ONCE TO END THIS MODE)"},
      {StudyMode::AddGraphics, "QUILLSTONE -- ADD GRAPHICS MODE "},
      {StudyMode::Questionnaire, "QUILLSTONE -- ADD GRAPHICS MODE "},  // unchanged
  };
  // The rows depend on their order. Questionnaire sets no title of its own, so its row expects the
  // one left by AddGraphics; placed after another mode, it would have to expect that mode's title.
  for (const auto& c : cases) {
    window->SetMode(c.mode);
    EXPECT_EQ(window->Title(), c.title);
  }
}

// The same command switches both ways: the first run starts the test and holds the button down,
// the second ends it and returns to learning mode.
TEST_F(SessionTest, ForceTestModeTestsEveryConnectAndEndsAsItBegan) {
  OpenAndShow("Heart", {2});
  window->Run("ForceTestMode");
  EXPECT_EQ(window->Mode(), StudyMode::Testing);
  EXPECT_TRUE(window->ForceTestDown());
  EXPECT_EQ(view.pages.back().mode, 2);
  for (const CardElement& element : window->CurrentCard()->elements) {
    if (element.Kind() == ElementKind::Connect) {
      // The cast relies on the Kind check just above; an element of another kind must not reach
      // it.
      EXPECT_TRUE(static_cast<const ConnectElement&>(element).testing);
    }
  }
  // The caption blinks by the second while the button is down.
  window->Tick();
  // Which of the two captions comes first depends on the second the clock stands at. The test
  // therefore accepts either, and requires only that the caption differs one second later.
  const std::string first = window->ForceTestCaption();
  env.clock.Advance(1);
  window->Tick();
  EXPECT_NE(window->ForceTestCaption(), first);
  EXPECT_TRUE(first == "\nEnd Test" || first == "Click End Test") << first;

  window->Run("ForceTestMode");
  EXPECT_EQ(window->Mode(), StudyMode::Learning);
  EXPECT_FALSE(window->ForceTestDown());
  window->Tick();
  EXPECT_EQ(window->ForceTestCaption(), "Force Test Mode");
}

// Two editing modes behave differently under the same command: text editing can be ended on the
// user's behalf, while integrating refuses the switch and stays as it is.
TEST_F(SessionTest, EditingModesRefuseTheTestModeSwitch) {
  OpenAndShow("Heart", {1});
  window->SetMode(StudyMode::TextEdit);
  // Pending editing ends first (mode 1), so the switch then goes ahead.
  window->Run("ForceTestMode");
  EXPECT_EQ(window->Mode(), StudyMode::Testing);
  // SetMode goes straight from testing to integrating, without a second ForceTestMode. The button
  // must not remain down after that, or it would offer to end a test that is no longer running.
  window->SetMode(StudyMode::Integrating);
  window->Run("ForceTestMode");
  EXPECT_EQ(window->Mode(), StudyMode::Integrating);
  EXPECT_FALSE(window->ForceTestDown());
}

// Follows one round of testing from the first showing to the file. The cards have 1 and 2
// connects, so three entries are started, graded through the two card commands and finally read
// back from disk.
TEST_F(SessionTest, NextTestTestsTheDueCardAndItsAnswersReachTheProgressFile) {
  Chapter& chapter = OpenAndShow("Heart", {1, 2});
  window->Run("NextCard");  // both cards seen: their connects come due in ten minutes
  ASSERT_EQ(LastPage(), "2");
  EXPECT_EQ(window->Scheduler().Button().state, NextTestButton::State::Waiting);
  // Eleven minutes is one more than the ten the new entries wait. The button state is read after a
  // tick, which lets the window notice that time has passed.
  env.clock.Advance(11 * 60);
  window->Tick();
  EXPECT_EQ(window->Scheduler().Button().state, NextTestButton::State::Due);
  EXPECT_EQ(window->Scheduler().Button().background, "#C86464");

  window->Run("NextTest");
  EXPECT_EQ(window->Mode(), StudyMode::Testing);
  EXPECT_EQ(view.pages.back().mode, 2);
  EXPECT_EQ(LastPage(), "2");  // due together: the card seen last stands first in the list
  window->RunCardCommand("CommandThinketFINISHEDTESTINGMARKALLCORRECT");
  window->Run("NextTest");
  EXPECT_EQ(LastPage(), "1");
  window->RunCardCommand("CommandThinketFINISHEDTESTINGMARKALLCORRECT");
  // Both due cards are now answered and their entries lie in the future again, so the button goes
  // back to waiting.
  EXPECT_EQ(window->Scheduler().Button().state, NextTestButton::State::Waiting);
  // Back offers the card before testing once.
  env.ui.ExpectMessage("Would you like to jump back to the card BEFORE you started testing ?", Answer::Yes);
  window->Run("GoBack");
  EXPECT_EQ(LastPage(), "2");
  window->Run("ForceTestMode");  // end the test
  EXPECT_EQ(window->Mode(), StudyMode::Learning);

  // The path is copied before Exit, because Exit closes the chapters and the reference to this one
  // must not be used afterwards.
  const std::string path = chapter.Path();
  window->Run("Exit");
  ProgressList reread;
  // A second store on the same folder and user name reads what was really written, independent of
  // the list the window held in memory.
  ProgressStore other(folder.File("users/"), "_Anonymous_User");
  ASSERT_TRUE(other.LoadProgress({path}, reread));
  ASSERT_EQ(reread.Size(), 3u);
  // Marking all correct multiplied the first interval: 10 minutes times 8 is 80, for each of the
  // three entries.
  reread.ForEach([](const ProgressEntry& entry) { EXPECT_EQ(entry.interval, 80) << entry.card; });
}

TEST_F(SessionTest, TheBreakReminderComesAfterThirtyMinutesButNotAfterAnIdlePause) {
  OpenAndShow("Heart", {1, 1, 1});
  // Steady work for 31 minutes: the next new card brings the reminder.
  for (int minute = 0; minute < 31; minute += 5) {
    env.clock.Advance(5 * 60);
    window->CommandGuard(kAllowLearning);
  }
  // The answers steer the reminder: No brings another tip, Cancel leaves the tips and leads to the
  // break message. The expectations must stand in the order in which the messages come.
  env.ui.ExpectMessage("Short, regular sessions", Answer::No);  // NEXT TIP
  env.ui.ExpectMessage("Answer before you reveal", Answer::Cancel);
  env.ui.ExpectMessage("Please Press OK WHEN YOU RETURN FROM YOUR BREAK.\n\nAt the time you press OK, the next 30 "
                       "minute study time period begins");
  window->Run("NextCard");
  EXPECT_EQ(env.ui.captions[0], "Break Time - Well Done !!  (5 mins per 30 is optimal)");
  EXPECT_EQ(env.ui.captions.back(), "Next Study Session Starts on 'OK'");
  // The reminder only interrupts the command; after the break NextCard still shows the next card.
  EXPECT_EQ(LastPage(), "2");
  EXPECT_EQ(window->BreakStart(), env.clock.Now());

  // Twelve minutes without anything: the pause counts as the break.
  env.clock.Advance(12 * 60);
  window->Run("NextCard");
  EXPECT_EQ(LastPage(), "3");
  // Twelve minutes would not bring a reminder in any case, so it is the moved BreakStart that
  // shows the pause was counted as a break.
  EXPECT_EQ(window->BreakStart(), env.clock.Now());
}

TEST_F(SessionTest, ABreakDuringATestEndsTheTestAndChangesTheFrequency) {
  OpenAndShow("Heart", {1, 1});
  window->Run("ForceTestMode");
  for (int minute = 0; minute < 35; minute += 5) {
    env.clock.Advance(5 * 60);
    // The guard is called with the testing flag, as a call without it would be refused in this
    // mode with a message.
    window->CommandGuard(kAllowTesting);
  }
  env.ui.ExpectMessage("CHANGE BREAK FREQUENCY", Answer::Yes);
  // The 3 typed here is below the smallest allowed value of 5, so it is turned down and the break
  // message follows without a second question.
  env.ui.ExpectText("The time set presently between Break and Tip Reminders is 30 minutes.", "3");
  env.ui.ExpectMessage("Too Extreme a Number (5 mins - 9999999 mins possible)");
  env.ui.ExpectMessage("Please Press OK WHEN YOU RETURN");
  window->Run("NextCard");
  EXPECT_EQ(window->Mode(), StudyMode::Learning);
  EXPECT_EQ(window->CurrentCard(), nullptr);
  EXPECT_FALSE(window->ForceTestDown());

  env.ui.ExpectText("between Break and Tip Reminders", "45");
  window->SetBreakTime();
  EXPECT_EQ(settings.TimeInMinsBetweenBreaks, 45);
  // Loading into a fresh Settings object shows that the 45 reached the file and not just the
  // object in memory.
  Settings saved;
  ASSERT_TRUE(LoadSettings(saved, folder.path().string() + "/"));
  EXPECT_EQ(saved.TimeInMinsBetweenBreaks, 45);
}

TEST_F(SessionTest, APresentationRunsToTheEndThenCountsDownAndStartsAgain) {
  OpenAndShow("Heart", {1, 1});
  env.ui.ExpectMessage("Presentation of Rest of Chapter beginning...", Answer::Ok);
  // Auto goes on from the card being shown: card 1 is already on the page, so the first page of
  // the presentation is card 2, which is also the last card.
  window->Run("Auto");
  EXPECT_EQ(window->Mode(), StudyMode::Testing);
  EXPECT_TRUE(window->AutoDown());
  EXPECT_EQ(LastPage(), "2");
  EXPECT_EQ(view.pages.back().purpose, PagePurpose::Presentation);
  // The page's end of a card moves the presentation on; at the last card the countdown opens.
  window->RunCardCommand("CommandThinketFINISHEDTESTINGMARKALLCORRECT");
  EXPECT_TRUE(window->CountdownOpen());
  EXPECT_EQ(view.progressTitles.back(), "End of Presentation");
  // The countdown runs on ticks alone, as the clock is not moved here. By the 150th tick it has
  // closed and the presentation has begun again at card 1.
  for (int tick = 0; tick < 150; ++tick) window->Tick();
  EXPECT_FALSE(window->CountdownOpen());
  EXPECT_EQ(LastPage(), "1");
  EXPECT_TRUE(window->AutoDown());

  // Cancelled, the countdown ends the presentation and the test.
  window->Run("NextCard");
  // The first NextCard shows card 2; this one finds no further card and opens the countdown again.
  window->Run("NextCard");
  ASSERT_TRUE(window->CountdownOpen());
  view.cancelProgress = true;
  window->Tick();
  EXPECT_FALSE(window->CountdownOpen());
  EXPECT_FALSE(window->AutoDown());
  EXPECT_EQ(window->Mode(), StudyMode::Learning);
}

}  // namespace
}  // namespace lantern
