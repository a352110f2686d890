// Opening chapters: the chosen files, all chapters of the working folder,
// the command tail and the recent files, one chapter per tick with the
// loading window and its Cancel, a file that cannot be opened, and a
// chapter another copy holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/element_kinds.h"
#include "study/progress_store.h"
#include "study_window_fixture.h"

namespace lantern {

// Reaches the window's recent-file list directly.
class StudyWindowTestAccess {
 public:
  static void PushRecentFile(StudyWindow& window, const std::string& path) { window.PushRecentFile(path); }
};

namespace {

using testing::StudyWindowTest;

class OpeningTest : public StudyWindowTest {
 protected:
  // The working folder is stored with a closing slash, the same form the first test expects the
  // window to write back.
  OpeningTest() {
    settings.ViewedTutorialChapterTF = true;
    settings.WorkingDirectory = folder.path().string() + "/";
  }
  // Ticks until loading has finished (at most `limit` ticks); returns how many it took.
  int LoadAll(int limit = 20) {
    // The limit keeps a load that does not end from hanging the test. In that case the limit
    // itself is returned and the window is still loading.
    int ticks = 0;
    while (window->Loading() && ticks < limit) {
      window->Tick();
      ++ticks;
    }
    return ticks;
  }
  // Names come in the order of the window's list, so comparing them checks the order of loading as
  // well as which chapters are open.
  std::vector<std::string> OpenNames() const {
    std::vector<std::string> names;
    for (const auto& chapter : window->Chapters()) names.push_back(chapter->Name());
    return names;
  }
};

TEST_F(OpeningTest, ChosenChaptersLoadOnePerTickBehindTheLoadingWindow) {
  OpenAndShow("Old", {1});  // opening replaces what is open
  const std::string heart = MakeChapter("Heart", {1, 1});
  const std::string lungs = MakeChapter("Lungs", {1});
  const std::string structs = MakeChapter("MyChapterofStructs", {1});
  // Liver lies in a folder of its own, so that the later check of the working folder can tell a
  // changed value from the one set by the fixture.
  std::filesystem::create_directory(folder.File("elsewhere"));
  const std::string liver = folder.File("elsewhere/Liver.tkb");
  std::filesystem::copy_file(MakeChapter("Liver", {1}), liver);

  // The structures chapter stands second among the chosen files but is left out: it gets no name
  // in the list, no progress text and no tick.
  env.ui.ExpectOpenFiles(std::vector<std::string>{liver, structs, heart, lungs});
  window->Run("OpenChapters");
  // Run closes the old chapter at once and only queues the chosen ones; the first of them opens on
  // the first tick.
  EXPECT_TRUE(window->Chapters().empty());
  EXPECT_TRUE(window->Loading());
  EXPECT_EQ(view.progressTitles.back(), "Loading Chapter(s)");
  // The tick interval is 1 while chapters are waiting to load and goes back to 100 when loading
  // ends.
  EXPECT_EQ(view.tickIntervals, (std::vector<int>{1}));
  window->Tick();
  EXPECT_EQ(OpenNames(), (std::vector<std::string>{"Liver"}));
  // Of the three chapters that count, Liver came with the tick above, so two ticks are left. The
  // tick that loads Lungs also ends the loading; no empty tick follows.
  EXPECT_EQ(LoadAll(), 2);
  EXPECT_EQ(OpenNames(), (std::vector<std::string>{"Liver", "Heart", "Lungs"}));
  EXPECT_EQ(view.progressTexts, (std::vector<std::string>{"Liver", "Heart", "Lungs"}));
  EXPECT_EQ(view.tickIntervals.back(), 100);
  EXPECT_FALSE(window->Loading());
  // Several open: none is current, and they are numbered in list order.
  EXPECT_EQ(window->CurrentChapter(), nullptr);
  // Tag numbers start at 1 while the list starts at 0: Liver at index 0 has tag 1 and Lungs at
  // index 2 has tag 3.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(window->Chapters()[i]->tagNumber, static_cast<int>(i) + 1);
  // The working folder follows the first chosen file.
  EXPECT_EQ(settings.WorkingDirectory, folder.File("elsewhere") + "/");
  // Several chapters push no recent file.
  EXPECT_EQ(settings.RecentFile1, "");
}

TEST_F(OpeningTest, AllChaptersOfTheWorkingFolderLeaveOutTheStructuresAndAnEmptyFolderOffersTheDialog) {
  // Beta is made before Alpha but is expected after it, so the list does not follow the order in
  // which the files were made.
  MakeChapter("Beta", {1});
  MakeChapter("Alpha", {1});
  MakeChapter("ChapterofStructs", {1});
  window->Run("OpenAllChapters");
  LoadAll();
  EXPECT_EQ(OpenNames(), (std::vector<std::string>{"Alpha", "Beta"}));

  settings.WorkingDirectory = folder.File("empty") + "/";
  std::filesystem::create_directory(folder.File("empty"));
  // No value stands for a dialog closed without a choice. Alpha and Beta are closed all the same,
  // and no loading begins.
  env.ui.ExpectOpenFiles(std::nullopt);
  window->Run("OpenAllChapters");
  EXPECT_TRUE(window->Chapters().empty());
  EXPECT_FALSE(window->Loading());
}

TEST_F(OpeningTest, AChapterThatCannotBeOpenedAsksWhetherToGoOn) {
  struct Case {
    Answer goOn;
    std::vector<std::string> open;
  };
  // Both passes queue First, Second and Third, and Second fails. Yes goes on to Third; No drops it
  // but keeps First. In the second pass, opening first closes what the pass before left open.
  for (const Case& c : {Case{Answer::Yes, {"First", "Third"}}, Case{Answer::No, {"First"}}}) {
    const std::string first = MakeChapter("First", {1});
    const std::string second = folder.File("Second.tkb");
    // The readable words at the end serve as a mark: finding them again shows that the failed open
    // did not overwrite the file.
    testing::WriteFile(second, std::string(3000, '\x7f') + "not a chapter at all");
    const std::string third = MakeChapter("Third", {1});
    env.ui.ExpectOpenFiles(std::vector<std::string>{first, second, third});
    window->Run("OpenChapters");
    // These messages are expected after Run because the files are not opened until the ticks in
    // LoadAll. The chapter reports its own failure and asks its question; the window then asks
    // whether to go on.
    env.ui.ExpectMessage("(decryption error)");
    env.ui.ExpectMessage("Do you wish to SAVE this this chapter", Answer::Yes);
    env.ui.ExpectMessage("Failed to Load Chapter '" + second + "'\r\n\r\nContinue To Load Any Others ?", c.goOn);
    LoadAll();
    EXPECT_EQ(OpenNames(), c.open);
    // The file is kept as it was; the chapters that opened are whole.
    EXPECT_NE(testing::ReadFile(second).find("not a chapter"), std::string::npos);
    EXPECT_EQ(window->Chapters().front()->cards.Size(), 1u);
  }
  // The last one failing: said once, and loading ends.
  env.ui.ExpectOpenFiles(std::vector<std::string>{folder.File("Missing.tkb")});
  window->Run("OpenChapters");
  env.ui.ExpectMessage("Unable to Load Chapter");
  env.ui.ExpectMessage("Failed to Load Chapter '" + folder.File("Missing.tkb") + "'\r\n");
  LoadAll();
  EXPECT_TRUE(window->Chapters().empty());
  EXPECT_FALSE(window->Loading());
}

TEST_F(OpeningTest, CancelKeepsWhatLoadedAndABusyWindowRefusesAnotherOpen) {
  const std::vector<std::string> paths = {MakeChapter("A", {1}), MakeChapter("B", {1}), MakeChapter("C", {1})};
  env.ui.ExpectOpenFiles(paths);
  window->Run("OpenChapters");
  // The refusal comes inside the second Run, so it has to be expected beforehand. The queue of the
  // first open is untouched and goes on below.
  env.ui.ExpectMessage("Events Occuring... Busy");
  window->Run("OpenAllChapters");
  window->Tick();
  // A is loaded by now. The next tick still loads B before Cancel takes effect, so B is kept and
  // only C is left out.
  view.cancelProgress = true;
  env.ui.ExpectMessage("Pressed Cancel while loading Chapters... some chapters not loaded");
  LoadAll();
  EXPECT_EQ(OpenNames(), (std::vector<std::string>{"A", "B"}));
  // As many progress windows were closed as were opened, so a cancelled load leaves none standing.
  EXPECT_EQ(view.progressClosed, static_cast<int>(view.progressTitles.size()));  // the loading window too

  // In testing mode the open chapters stay.
  window->SetMode(StudyMode::Testing);
  env.ui.ExpectMessage("Please jump out of Test and or Demo Mode");
  window->Run("OpenChapters");
  EXPECT_EQ(window->Chapters().size(), 2u);
}

TEST_F(OpeningTest, TheLastChapterReopensAtItsLastCardAndBecomesTheFirstRecentFile) {
  const std::string heart = MakeChapter("Heart", {1, 1, 1});
  // The chapter opened below has the same full path as the stored one, and this is what brings
  // back the stored card. The card is kept as the text of its number, not as a position.
  settings.LastChapterOpenedFullFilename = heart;
  settings.sLastCardOpened = "2";
  // The first place is already taken, so the push has to move this entry to the second place and
  // not overwrite it.
  settings.RecentFile1 = folder.File("Other.tkb");
  window->OpenFromCommandTail(heart);
  LoadAll();
  ASSERT_NE(window->CurrentCard(), nullptr);
  EXPECT_EQ(window->CurrentCard()->number, "2");
  EXPECT_EQ(LastPage(), "2");
  EXPECT_EQ(view.frameTitle, "Quillstone : Heart");
  EXPECT_EQ(settings.RecentFile1, heart);
  EXPECT_EQ(settings.RecentFile2, folder.File("Other.tkb"));
  // The settings file holds them too.
  Settings stored;
  // A fresh Settings object is read from the folder, so the value must have been written by the
  // window; the test itself saves nothing.
  ASSERT_TRUE(LoadSettings(stored, folder.path().string() + "/"));
  EXPECT_EQ(stored.RecentFile1, heart);

  // Another chapter opens without a card shown.
  window->OpenFromCommandTail(MakeChapter("Lungs", {1}));
  LoadAll();
  // A chapter opened alone becomes the current one, unlike several opened together. Its path is
  // not the stored last chapter, so no card is chosen.
  EXPECT_EQ(window->CurrentChapter()->Name(), "Lungs");
  EXPECT_EQ(window->CurrentCard(), nullptr);
}

TEST_F(OpeningTest, RecentFilesMoveToTheFrontAndOnlyChapterItemsOpen) {
  settings.RecentFile1 = "a.tkb";
  settings.RecentFile2 = "b.tkb";
  settings.RecentFile3 = "c.tkb";
  settings.RecentFile4 = "d.tkb";
  struct Case {
    const char* pushed;
    std::vector<std::string> after;
  };
  // The cases build on each other: each starts from the list the one before left. For "b.tkb" the
  // list is e, a, b, c; e and a move down one place and c stays where it is.
  const Case cases[] = {
      {"e.tkb", {"e.tkb", "a.tkb", "b.tkb", "c.tkb"}},  // new: the fourth is dropped
      {"b.tkb", {"b.tkb", "e.tkb", "a.tkb", "c.tkb"}},  // third: those above move down
      {"c.tkb", {"c.tkb", "b.tkb", "e.tkb", "a.tkb"}},  // fourth
      {"c.tkb", {"c.tkb", "b.tkb", "e.tkb", "a.tkb"}},  // already first
  };
  for (const Case& c : cases) {
    StudyWindowTestAccess::PushRecentFile(*window, c.pushed);
    EXPECT_EQ((std::vector<std::string>{settings.RecentFile1, settings.RecentFile2, settings.RecentFile3,
                                        settings.RecentFile4}),
              c.after)
        << c.pushed;
  }

  const std::string heart = MakeChapter("Heart", {1});
  // The table leaves c, b, e, a. Replacing the second and third entries gives the captions below:
  // a chapter path loses its folder and extension, other text is shown as it stands.
  settings.RecentFile2 = heart;
  settings.RecentFile3 = "Some note";
  EXPECT_EQ(window->RecentCaptions(), (std::vector<std::string>{"c", "Heart", "Some note", "a"}));
  window->Run("Recent3");  // not a chapter: nothing
  EXPECT_FALSE(window->Loading());
  window->Run("Recent2");
  LoadAll();
  EXPECT_EQ(OpenNames(), (std::vector<std::string>{"Heart"}));
  EXPECT_EQ(settings.RecentFile1, heart);
}

TEST_F(OpeningTest, AChapterOpenInAnotherCopyOpensReadOnlyAndIsNeverSavedHere) {
  const std::string heart = MakeChapter("Heart", {1});
  // The bytes of the file are kept to show later that neither Save nor closing wrote to it.
  const std::string before = testing::ReadFile(heart);
  {
    // The hold lasts until the end of this block. The reopening further down depends on its being
    // released there.
    ProgressHold otherCopy(heart);  // the other copy's hold on the chapter file
    ASSERT_TRUE(otherCopy.Held());
    env.ui.ExpectMessage("is open in another copy of Lantern");
    window->OpenFromCommandTail(heart);
    LoadAll();
    ASSERT_EQ(window->Chapters().size(), 1u);
    Chapter& chapter = *window->CurrentChapter();
    EXPECT_TRUE(chapter.readOnly);
    // The card is really changed and the chapter marked as modified, so that Save and closing both
    // have something they could write.
    chapter.cards.Head()->number = "9";
    chapter.modified = true;
    env.ui.ExpectMessage("opened here read-only");
    window->Run("Save");
    window->CloseAllChapters(true);
    EXPECT_EQ(testing::ReadFile(heart), before);
  }
  // Once the other copy has let go it opens as usual, and holds the file itself.
  window->OpenFromCommandTail(heart);
  LoadAll();
  EXPECT_FALSE(window->CurrentChapter()->readOnly);
  // A temporary hold serves as a probe: it fails while the window has the chapter open and
  // succeeds once the chapter is closed. It is released at the end of the statement.
  EXPECT_FALSE(ProgressHold(heart).Held());
  window->CloseAllChapters(true);
  EXPECT_TRUE(ProgressHold(heart).Held());
}

TEST_F(OpeningTest, TheSynchronousOpenSelectsAChapterThatIsAlreadyOpen) {
  const std::string heart = MakeChapter("Heart", {1});
  const std::string lungs = MakeChapter("Lungs", {1});
  // This open needs no ticks and adds to the open chapters instead of replacing them.
  ASSERT_TRUE(window->OpenChapter(heart));
  ASSERT_TRUE(window->OpenChapter(lungs));
  EXPECT_EQ(window->CurrentChapter()->Name(), "Lungs");
  // Heart is found in the list and made current again, so the count stays at two. The failed open
  // below leaves both chapters in place too.
  ASSERT_TRUE(window->OpenChapter(heart));
  EXPECT_EQ(window->CurrentChapter()->Name(), "Heart");
  EXPECT_EQ(window->Chapters().size(), 2u);
  env.ui.ExpectMessage("Unable to Load Chapter");
  EXPECT_FALSE(window->OpenChapter(folder.File("Missing.tkb")));
  EXPECT_EQ(window->Chapters().size(), 2u);
}

TEST_F(OpeningTest, AChapterWhoseStoreIsMissingOpensWithTheNotFoundPicture) {
  Chapter chapter(folder.File("Pictures.tkb"));
  Card* card = testing::AddStudyCard(chapter, "1", 1);
  card->elements.Append(std::make_unique<ImageElement>(3, 0, 10, 10, 40, 40, ".png", "Pictures", "1", 1234));
  // The chapter is saved directly with a picture element but no picture store; the next line makes
  // sure that no store file came about on the way.
  ASSERT_TRUE(chapter.Save());
  ASSERT_FALSE(std::filesystem::exists(folder.File("Pictures.tkf")));
  window->OpenFromCommandTail(chapter.Path());
  LoadAll();
  ASSERT_EQ(OpenNames(), (std::vector<std::string>{"Pictures"}));
  Card& opened = *window->CurrentChapter()->cards.Head();
  std::string page;
  // Opening succeeds without the store. The loss shows when the picture element is rendered, which
  // still returns true and puts the substitute picture into the page.
  ASSERT_TRUE(FindElement(opened.elements, 3)->RenderHtml(opened.elements, PageMode::Editing, page));
  EXPECT_NE(page.find("ImageNotFound.gif"), std::string::npos);
}

}  // namespace
}  // namespace lantern
