// The study window: the command guard, the periodic save, the removal of an
// empty card, going back and forward, closing, and the fault report.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "study_window_fixture.h"

namespace lantern {
namespace {

using testing::StudyWindowTest;

class GuardTest : public StudyWindowTest {
 protected:
  GuardTest() { settings.ViewedTutorialChapterTF = true; }
};

// Each refusing mode row takes away the one flag that would allow its mode and leaves the others
// set, so the refusal can come from that flag alone.
TEST_F(GuardTest, RefusesByModeWithTheTextsOfEachMode) {
  OpenAndShow("Heart", {1, 1});
  struct Case {
    StudyMode mode;
    unsigned flags;
    bool allowed;
    const char* message;  // empty: refused silently or allowed
  };
  const unsigned all = kAllowLearning | kAllowEditing | kAllowTesting | kAllowIntegrating;
  const Case cases[] = {
      {StudyMode::Learning, all, true, ""},
      {StudyMode::Learning, all & ~kAllowLearning, false, ""},
      {StudyMode::AddGraphics, all & ~kAllowEditing, false,
       "Please Exit 'Add Graphic Mode' by Double clicking on the background."},
      {StudyMode::TextEdit, all & ~kAllowEditing, false,
       "Please Exit 'Onscreen Edit Mode' by left clicking on the background or Closing the Editing Toolbar."},
      {StudyMode::Testing, all & ~kAllowTesting, false, "Please Exit 'Test Mode' by Clicking on End Test Mode First"},
      {StudyMode::Testing, all, true, ""},
      {StudyMode::Integrating, all & ~kAllowIntegrating, false, ""},
      {StudyMode::Questionnaire, all | kQuestionnaireCheck, false, "Please complete the Questionairre if Possible."},
  };
  for (const Case& c : cases) {
    window->SetMode(c.mode);
    // A message is expected only where the row has a text. An empty text covers both the allowed
    // and the silently refused rows; the allowed column tells them apart.
    if (*c.message) env.ui.ExpectMessage(c.message, Answer::Ok);
    EXPECT_EQ(window->CommandGuard(c.flags), c.allowed) << static_cast<int>(c.mode) << " " << c.flags;
  }
  // The questionnaire row was answered with OK, which refuses the command but keeps the program
  // running.
  EXPECT_EQ(view.ended, 0);
}

// The mode alone would allow both calls. The first is refused because no chapter is open and so no
// card is shown.
TEST_F(GuardTest, NeedsACardAndSavesProgressWhenAsked) {
  env.ui.ExpectMessage("Need to Be Showing a Card");
  EXPECT_FALSE(window->CommandGuard(kAllowLearning | kNeedsCard));

  OpenAndShow("Heart", {2});
  EXPECT_TRUE(window->CommandGuard(kAllowLearning | kNeedsCard | kStoreCard | kSaveProgress));
  // The shown card's two connects were registered and written.
  const std::string file = testing::ReadFile(store.FilePath(window->CurrentChapter()->Path()));
  EXPECT_NE(file.find("Heart"), std::string::npos);
  EXPECT_EQ(window->Progress().Size(), 2u);
}

// The chapter's cards have 1, 2 and 1 connects. Entries are registered as cards are visited, so
// the test walks through all of them before it empties the middle one.
TEST_F(GuardTest, AnEmptiedCardIsDeletedWithItsProgressAndTheRestMoveUp) {
  Chapter& chapter = OpenAndShow("Heart", {1, 2, 1});
  // SelectCard counts from 0 while card numbers count from 1, so index 1 is card "2".
  window->SelectCard(1);  // card 2 gets its entries
  window->SelectCard(2);
  window->SelectCard(1);
  ASSERT_EQ(window->CurrentCard()->number, "2");
  // 1 + 2 + 1 connects give four entries. Deleting the middle card takes its two away, which
  // leaves the 2 checked below.
  EXPECT_EQ(window->Progress().Size(), 4u);
  window->CurrentCard()->elements.Clear();
  // The deletion happens inside the guard, when it stores the card and finds it without elements.
  // The command is still allowed, but afterwards there is no current card, so a pointer taken
  // before this call must not be used.
  EXPECT_TRUE(window->CommandGuard(kAllowLearning | kStoreCard));
  EXPECT_EQ(window->CurrentCard(), nullptr);
  std::string numbers;
  for (const Card& card : chapter.cards) numbers += card.number;
  // The remaining cards are renumbered without a gap: former card 3 is now "2".
  EXPECT_EQ(numbers, "12");
  // Card 3's entry is now card 2's; card 2's own are gone.
  EXPECT_EQ(window->Progress().Size(), 2u);
  EXPECT_NE(window->Progress().Find(chapter.Path(), "2", 2), nullptr);
  EXPECT_EQ(window->Progress().Find(chapter.Path(), "3", -1), nullptr);
}

TEST_F(GuardTest, AutoSaveWaitsFourWholeMinutesAfterTheLastSave) {
  Chapter& chapter = OpenAndShow("Heart", {1});
  // Card and chapter are marked changed anew on each call, because a save clears both marks. The
  // guard with kStoreCard is what gives the window its chance to save.
  auto changeCard = [&] {
    window->CurrentCard()->changedMark = 1;
    chapter.modified = true;
    ASSERT_TRUE(window->CommandGuard(kAllowLearning | kStoreCard));
  };
  const std::int64_t opened = chapter.lastSaved;
  // 4 * 60 + 59 is 299 seconds, and 299 / 60 truncates to 4, which is not yet enough. One second
  // more makes 300, five whole minutes, and the save takes place.
  env.clock.Advance(4 * 60 + 59);  // four whole minutes
  changeCard();
  EXPECT_EQ(chapter.lastSaved, opened);
  EXPECT_TRUE(chapter.modified);
  env.clock.Advance(1);  // five
  changeCard();
  // The time of the save becomes the start of the next wait, so it must move to the present
  // moment.
  EXPECT_EQ(chapter.lastSaved, env.clock.Now());
  EXPECT_FALSE(chapter.modified);
  EXPECT_EQ(window->CurrentCard()->changedMark, 0);
}

// Going back moves a position through the list of visits and does not shorten it. That is why
// GoForward can return to card 2 and all three visits are still counted afterwards.
TEST_F(GuardTest, BackAndForwardWalkTheCardsShown) {
  OpenAndShow("Heart", {1, 1, 1});
  window->Run("NextCard");
  window->Run("NextCard");
  ASSERT_EQ(LastPage(), "3");
  window->Run("GoBack");
  EXPECT_EQ(LastPage(), "2");
  window->Run("GoBack");
  EXPECT_EQ(LastPage(), "1");
  window->Run("GoForward");
  EXPECT_EQ(LastPage(), "2");
  EXPECT_EQ(window->History().Visits().size(), 3u);
  // Back past the first visit: first no card, then all chapters close.
  window->Run("GoBack");
  // The position stood at card 2: the first step back reached card 1, and this one goes past it to
  // no card. A further step closes the chapters and empties the history.
  window->Run("GoBack");
  EXPECT_EQ(window->CurrentCard(), nullptr);
  window->Run("GoBack");
  EXPECT_TRUE(window->Chapters().empty());
  EXPECT_TRUE(window->History().Visits().empty());
}

TEST_F(GuardTest, OnlineItemsSayTheyAreNotAvailableUntilAnAddressIsSet) {
  for (const char* command : {"OnlineDiscussion", "OnlineFaqs", "Contact", "Questionnaire"}) {
    env.ui.ExpectMessage("This online service is not available");
    // Run tells whether the command name is known, not whether it achieved something: a service
    // without an address still gives true, and the unknown name at the end gives false.
    EXPECT_TRUE(window->Run(command));
  }
  EXPECT_TRUE(view.opened.empty());
  // The questionnaire command was among those turned down, and it must not leave the window in
  // questionnaire mode.
  EXPECT_EQ(window->Mode(), StudyMode::Learning);
  // The address is changed on the settings the window already uses, so the next command sees it
  // without a new window.
  settings.OnlineServicesAddress = "https://example.org/lantern";
  window->Run("OnlineFaqs");
  EXPECT_EQ(view.opened, (std::vector<std::string>{"https://example.org/lantern/faq"}));
  EXPECT_FALSE(window->Run("NoSuchCommand"));
}

// Closing has two stages, which these tests observe separately: Exit or Close saves and sets
// Closing, and a tick in a later second then ends the program. A close that the user declines
// leaves Closing false.
class CloseTest : public GuardTest {};

TEST_F(CloseTest, SavesChaptersAndProgressThenEndsAtALaterSecond) {
  Chapter& chapter = OpenAndShow("Heart", {2});
  const std::string path = chapter.Path();
  window->CurrentCard()->changedMark = 1;
  chapter.modified = true;
  window->Run("Exit");
  EXPECT_TRUE(window->Chapters().empty());
  EXPECT_EQ(view.progressTitles, (std::vector<std::string>{"Deleting from Memory Previous Chapters"}));
  // One chapter was open, so the progress window made one step.
  EXPECT_EQ(view.progressSteps, 1);
  EXPECT_TRUE(window->Closing());
  EXPECT_NE(testing::ReadFile(store.FilePath(path)).find("Heart"), std::string::npos);
  window->Tick();
  // The window closed in this very second, so the tick does not end the program yet; the clock
  // must move on first.
  EXPECT_EQ(view.ended, 0);  // the same second
  env.clock.Advance(1);
  window->Tick();
  EXPECT_EQ(view.ended, 1);
  EXPECT_TRUE(window->Ended());
}

TEST_F(CloseTest, AFailedStructureCheckIsToldAndTheCloseGoesOn) {
  OpenAndShow("Heart", {1});
  // The connect is appended directly to the card, which leaves it pointing to a textbox the card
  // does not have. That makes the structure check fail.
  window->CurrentCard()->elements.Append(std::make_unique<ConnectElement>(50, 0, 77));  // to a missing textbox
  env.ui.ExpectMessage("could not be checked");
  env.ui.ExpectMessage("could not be checked");
  // The failure is told twice on the way, and neither message stops the close.
  window->Close();
  EXPECT_TRUE(window->Closing());
}

TEST_F(CloseTest, TheQuestionnaireKeepsTheWindowOnOkAndCancelCloses) {
  OpenAndShow("Heart", {1});
  window->SetMode(StudyMode::Integrating);  // never keeps the window open silently
  window->Close();
  ASSERT_TRUE(window->Closing());
  // A closing window cannot be used for the second half, so a new one takes its place. The new
  // window is built before the old one is destroyed, and for a moment both share the view and the
  // store.
  window = std::make_unique<StudyWindow>(settings, folder.path().string() + "/", view, &store);
  OpenAndShow("Heart", {1});
  window->SetMode(StudyMode::Questionnaire);
  env.ui.ExpectMessage("Please complete the Questionairre if Possible.", Answer::Ok);
  // The answer decides: OK keeps the window for the questionnaire, Cancel lets the close go
  // through. The mode stays the same between the two calls.
  window->Close();
  EXPECT_FALSE(window->Closing());
  env.ui.ExpectMessage("Please complete the Questionairre if Possible.", Answer::Cancel);
  window->Close();
  EXPECT_TRUE(window->Closing());
}

TEST_F(CloseTest, OneChaptersFaultNeverKeepsTheOthersFromBeingSaved) {
  OpenAndShow("Heart", {1});
  ASSERT_TRUE(window->OpenChapter(MakeChapter("Lungs", {1})));
  // Chapters stand in the order in which they were opened, so index 1 is the second one.
  Chapter& lungs = *window->Chapters()[1];
  window->Chapters()[0]->modified = lungs.modified = true;
  const std::string lungsPath = lungs.Path();
  // The changed card number serves as a mark: finding "7" in the file again proves that this
  // chapter was saved after the fault in the first.
  lungs.cards.Head()->number = "7";
  view.faultOnStep = 1;  // a fault while the first chapter closes
  env.ui.ExpectMessage("Exception During Deleting All Data 1");
  window->CloseAllChapters(true);
  // The reference to the closed chapter is no longer valid here, so the file is read into a new
  // object through the copied path.
  Chapter reread;
  ASSERT_TRUE(reread.Open(lungsPath, false));
  EXPECT_EQ(reread.cards.Head()->number, "7");
  EXPECT_TRUE(window->Chapters().empty());
  // Closing all chapters by itself does not close the window, even when a fault was reported on
  // the way.
  EXPECT_FALSE(window->Closing());
}

TEST_F(CloseTest, TheFirstFaultIsReportedOnceAndClosesThroughTheSavingPath) {
  Chapter& chapter = OpenAndShow("Heart", {1});
  const std::string path = chapter.Path();
  // Any card command now throws. RunCardCommand must catch that itself, since the test calls it
  // without a handler of its own.
  window->cardCommands = [](const std::string&) { throw std::runtime_error("broken"); };
  env.ui.ExpectMessage("Exception in Quillstone");
  env.ui.ExpectMessage("requires Lantern to close");
  window->RunCardCommand("CommandThinketSOMETHING");
  EXPECT_TRUE(window->FaultShown());
  EXPECT_TRUE(window->Closing());
  EXPECT_TRUE(window->Chapters().empty());
  // The hook is still in place, but FaultShown is already set, so no further message is expected.
  window->RunCardCommand("CommandThinketSOMETHING");  // silent from now on
  // The progress of the open chapter is on disk, so the close after a fault went through saving
  // and did not just drop the data.
  EXPECT_NE(testing::ReadFile(store.FilePath(path)).find("Heart"), std::string::npos);
}

}  // namespace
}  // namespace lantern

namespace lantern {
namespace {

using testing::StudyWindowTest;

// Uses the plain fixture and not one of the derived ones, as those mark the tutorial as viewed and
// would keep the reminder from coming.
TEST_F(StudyWindowTest, HelpPrintAndTheTutorialReminderReachThePageAndTheCardCommands) {
  std::vector<std::string> commands;
  window->cardCommands = [&](const std::string& command) { commands.push_back(command); };
  // No card: the reminder comes once, on the first tick, and OK opens the tutorial.
  env.ui.ExpectMessage("it is suggested that you review the 'Tutorial Chapter'", Answer::Ok);
  window->Tick();
  // The second tick must add nothing: the first one set the viewed flag, and the list below still
  // holds a single command.
  window->Tick();
  EXPECT_TRUE(settings.ViewedTutorialChapterTF);
  EXPECT_EQ(commands, (std::vector<std::string>{"CommandThinketOPENFIRSTTIMEUSER"}));

  OpenAndShow("Heart", {1});
  // Help's "No" opens the help page of the mode.
  const struct {
    StudyMode mode;
    const char* page;
  } cases[] = {{StudyMode::Learning, "help files/QuillstoneLearning.htm"},
               {StudyMode::Testing, "help files/QuillstoneTesting.htm"},
               {StudyMode::AddGraphics, "help files/QuillstoneAddGraphics.htm"}};
  for (const auto& c : cases) {
    window->SetMode(c.mode);
    env.ui.ExpectMessage("You have 2 Options", Answer::No);
    window->Run("Help");
    // The page is looked up below the home folder the window was given, so the expected path joins
    // that folder and the page name.
    EXPECT_EQ(view.opened.back(), folder.path().string() + "/" + c.page);
  }
  window->SetMode(StudyMode::Learning);
  env.ui.ExpectMessage("You have 2 Options", Answer::Yes);  // the tutorial
  window->Run("Help");
  // The first command came from the reminder, the second from answering Yes here. The three No
  // answers before it opened pages and sent no command.
  EXPECT_EQ(commands.size(), 2u);
  window->Run("Print");
  EXPECT_EQ(view.titleCommands, (std::vector<std::string>{"<APP>Print"}));
  // The toolbar's undo and redo are the card page's.
  window->Run("Undo");
  window->Run("Redo");
  EXPECT_EQ(commands.back(), "CommandThinketREDO");
  EXPECT_EQ(commands[commands.size() - 2], "CommandThinketUNDO");
  // A command of a window still to come says so after its guard.
  env.ui.ExpectMessage("'Export Open Chapters as HTML' is not available in this version of Lantern.");
  window->Run("ExportHtml");
}

}  // namespace
}  // namespace lantern
