// The study window takes the gatherer's cards from "float.dat".
#include <gtest/gtest.h>

#include <filesystem>

#include "document/element_kinds.h"
#include "gatherer/float_file.h"
#include "platform/file_lock.h"
#include "platform/fake/fake_shell.h"
#include "study_window_fixture.h"

namespace lantern::testing {
namespace {

class FloatCardsTest : public StudyWindowTest {
 protected:
  FloatCardsTest() { settings.ViewedTutorialChapterTF = true; }
  std::string Home() const { return folder.path().string() + "/"; }
  std::string FloatPath() const { return Home() + std::string(kFloatFileName); }
  // A block of the hand-off file: a question (width 30, height 20) and its answer.
  static std::string Block(const std::string& chapter, const std::string& question, const std::string& answer) {
    // Element 0 is the question, 1 the answer and 2 the line joining them. Left and Top are a
    // tenth of the page position, so Left 27 becomes x 270 and Top 3 becomes y 30; widths and
    // heights are not multiplied.
    return "<CH>" + chapter + "</CH>\r\n<Time>1700000000</Time>\r\n"
           "<O><T>T</T><ON>0</ON><Text>" + question +
           "</Text><Left>2</Left><Top>3</Top><Width>30</Width><Height>20</Height></O>\r\n"
           "<O><T>T</T><ON>1</ON><Text>" + answer +
           "</Text><Left>27</Left><Top>3</Top><Width>200</Width><Height>60</Height></O>\r\n"
           "<O><T>C</T><ON>2</ON><From>0</From><To>1</To></O>\r\n";
  }
  // The files left in the home besides the chapters, the users and the locks.
  std::vector<std::string> LeftOver() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      // The prefix matches the hand-off file as well as the "float-....taken" files, so an empty
      // result means that neither kind is left.
      if (name.starts_with("float")) names.push_back(name);
    }
    return names;
  }
};

TEST_F(FloatCardsTest, TwoCardsBecomeCardsOfTheOpenChapterInOrderAndAreSaved) {
  Chapter& chapter = OpenAndShow("Geography", {1});
  // The hand-off gives no colour or width for a connect, so the new one must get both from these
  // settings; the number 4 comes back as the text "4".
  settings.DefaultConnectColor = "#112233";
  settings.DefaultConnectWidth = 4;
  // In the gathered text a tab stands where a tag's "<" would be. The second question has bold
  // tags, which are kept, and a script, which is removed together with its content.
  WriteFile(FloatPath(), Block(chapter.Path(), "Capital of France?", "Paris") +
                             Block(chapter.Path(), "Capital of \tB>Spain\t/B>?\tscript>x()\t/script>", "Madrid"));
  // This test goes through the announcement and a tick, after which nothing is waiting. The later
  // tests that take cards call TakeFloatCards directly.
  window->FloatCardsArrived();
  window->Tick();
  EXPECT_FALSE(window->FloatCardsWaiting());

  // One card was there and two are added. The last one added becomes the current card and is the
  // page shown.
  ASSERT_EQ(chapter.cards.Size(), 3u);
  EXPECT_EQ(window->CurrentCard(), chapter.cards.Last());
  EXPECT_EQ(LastPage(), "3");
  EXPECT_TRUE(LeftOver().empty());  // the hand-off is deleted once the chapter is saved

  // What the chapter file holds now: the cards in order, their textboxes as gathered.
  Chapter saved;
  // A second Chapter object reads the file again, so the checks below concern what was saved and
  // not what the window holds in memory.
  ASSERT_TRUE(saved.Open(chapter.Path(), false));
  ASSERT_EQ(saved.cards.Size(), 3u);
  Card* second = CardList::NextOf(saved.cards.Head());
  Card* third = saved.cards.Last();
  EXPECT_EQ(second->number, "2");
  EXPECT_EQ(third->number, "3");
  // Elements keep the numbers of the hand-off, so 0, 1 and 2 find the question, the answer and the
  // connect. The casts are unchecked and rely on this.
  auto* question = static_cast<TextElement*>(second->FindElement(0));
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->text, "Capital of France?");
  EXPECT_EQ(question->x, 20);
  EXPECT_EQ(question->y, 30);
  EXPECT_EQ(question->width, "50");   // at least 50
  EXPECT_EQ(question->height, "35");  // at least 35
  EXPECT_EQ(question->colour, "#E0E0E0");
  EXPECT_TRUE(question->fixedWidth);
  auto* answer = static_cast<TextElement*>(second->FindElement(1));
  EXPECT_EQ(answer->x, 270);
  // 200 and 60 lie above the least sizes of 50 and 35 and are taken over unchanged.
  EXPECT_EQ(answer->width, "200");
  EXPECT_EQ(answer->height, "60");
  auto* connect = static_cast<ConnectElement*>(second->FindElement(2));
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->from, 0);
  EXPECT_EQ(connect->to, 1);
  EXPECT_EQ(connect->colour, "#112233");
  EXPECT_EQ(connect->lineWidth, "4");
  // Gathered text is cleaned as pasted text is.
  EXPECT_EQ(static_cast<TextElement*>(third->FindElement(0))->text, "Capital of \tB>Spain\t/B>?");
}

TEST_F(FloatCardsTest, ACardForAnotherChapterOpensThatChapterWithItsProgressAndTheShownCardIsSaved) {
  Chapter& geography = OpenAndShow("Geography", {1});
  // The shown card is changed and marked, but not saved by the test. Taking cards for another
  // chapter must write this edit to Geography's own file, or moving away would lose it.
  static_cast<TextElement*>(window->CurrentCard()->elements.Head())->text = "Edited question";
  window->CurrentCard()->changedMark = 1;
  const std::string history = MakeChapter("History", {2, 1});
  // The second block names the same file in another spelling: it is the chapter just opened.
  WriteFile(FloatPath(), Block(history, "When?", "1066") + Block(Home() + "./History.tkb", "Where?", "Hastings"));
  // Comparing the paths as plain text would open History a second time for the second block.
  // Instead two chapters are open, and History has its own two cards and the two new ones.
  window->TakeFloatCards();
  Chapter savedGeography;
  ASSERT_TRUE(savedGeography.Open(geography.Path(), false));
  EXPECT_EQ(savedGeography.cards.Head()->Title(), "Edited question");
  ASSERT_EQ(window->Chapters().size(), 2u);
  ASSERT_EQ(window->CurrentChapter()->Path(), history);
  EXPECT_EQ(window->CurrentChapter()->cards.Size(), 4u);
  EXPECT_EQ(window->CurrentCard()->number, "4");
  EXPECT_EQ(window->CurrentCard()->Title(), "Where?");
  EXPECT_TRUE(LeftOver().empty());
}

TEST_F(FloatCardsTest, BadHandOffsAreSkippedWithAMessageAndTheWindowStays) {
  Chapter& chapter = OpenAndShow("Geography", {1});
  WriteFile(folder.File("notes.txt"), "not a chapter");
  // One good card lies among four faults: an element before any chapter, a file that is no
  // chapter, a relative path, and a connect to textbox 5, which its card lacks. That connect
  // follows the good block, so it belongs to the card "Kept", which is added without it.
  WriteFile(FloatPath(), "<O><T>T</T><ON>0</ON></O>" + Block(folder.File("notes.txt"), "Q", "A") +
                             Block("relative.tkb", "Q", "A") + Block(chapter.Path(), "Kept", "too") +
                             "<O><T>C</T><ON>9</ON><From>0</From><To>5</To></O>");
  env.ui.ExpectMessage("Some of the cards from the Gatherer could not be added");
  window->TakeFloatCards();
  EXPECT_EQ(chapter.cards.Size(), 2u);
  EXPECT_EQ(window->CurrentCard()->Title(), "Kept");
  // Bad input must not end the window or start closing it.
  EXPECT_EQ(view.ended, 0);
  EXPECT_FALSE(window->Closing());
  // The faults are gathered into one message, so each part is looked for in the last message
  // shown.
  const std::string& skipped = env.ui.messages.back();
  for (const char* problem : {"notes.txt', which is no chapter file", "'relative.tkb', which is no chapter file",
                              "an element before its card", "connect 9 to a missing textbox"}) {
    EXPECT_NE(skipped.find(problem), std::string::npos) << problem;
  }
}

TEST_F(FloatCardsTest, NoFileNoChange) {
  Chapter& chapter = OpenAndShow("Geography", {1});
  // The pages shown so far are counted, so that even showing the same card again would be noticed.
  const std::size_t pages = view.pages.size();
  window->TakeFloatCards();
  EXPECT_EQ(chapter.cards.Size(), 1u);
  EXPECT_EQ(view.pages.size(), pages);
}

TEST_F(FloatCardsTest, ATakeLeftUnfinishedByAnEndedCopyIsAddedWithTheNextOne) {
  Chapter& chapter = OpenAndShow("Geography", {1});
  // One copy ended between taking the file and saving; another copy is still
  // working on its take, which holds its lock.
  WriteFile(Home() + "float-1700000000-0.taken", Block(chapter.Path(), "Capital of Peru?", "Lima"));
  // The two taken files differ in their lock: the first has none and counts as left behind, the
  // second is locked below and must be left alone.
  WriteFile(Home() + "float-1700000000-1.taken", Block(chapter.Path(), "Capital of Chile?", "Santiago"));
  // No time is spent waiting for the lock. The object lives to the end of the test, so the file
  // stays locked during the take.
  FileLock working(Home() + "float-1700000000-1.taken", std::chrono::milliseconds(0));
  ASSERT_TRUE(working.Held());
  WriteFile(FloatPath(), Block(chapter.Path(), "Capital of France?", "Paris"));
  window->TakeFloatCards();

  // The chapter's own card, Peru from the file left behind and France from the new hand-off make
  // three. The older take is added first, and Chile stays in its locked file.
  ASSERT_EQ(chapter.cards.Size(), 3u);
  Chapter saved;
  ASSERT_TRUE(saved.Open(chapter.Path(), false));
  ASSERT_EQ(saved.cards.Size(), 3u);
  EXPECT_EQ(static_cast<TextElement*>(CardList::NextOf(saved.cards.Head())->FindElement(0))->text, "Capital of Peru?");
  EXPECT_EQ(static_cast<TextElement*>(saved.cards.Last()->FindElement(0))->text, "Capital of France?");
  EXPECT_EQ(LeftOver(), std::vector<std::string>{"float-1700000000-1.taken"});
}

TEST_F(FloatCardsTest, AChapterThatCannotBeOpenedKeepsItsCardsWhenThePersonSaysNo) {
  OpenAndShow("Geography", {1});
  const std::string broken = folder.File("Broken.tkb");
  WriteFile(broken, "this is no chapter");
  WriteFile(FloatPath(), Block(broken, "Q", "A"));
  // The chapter's own messages of the failed open; it keeps the file.
  env.ui.ExpectMessage("");
  env.ui.ExpectMessage("Do you wish to SAVE", Answer::Yes);
  env.ui.ExpectMessage("Unable to load '" + broken + "' to add float cards to !!");
  // Answering No keeps the cards: the hand-off is back under its own name with the same content,
  // and no taken file remains.
  env.ui.ExpectMessage("Delete List of Cards added Via Gatherer??", Answer::No);
  window->TakeFloatCards();
  EXPECT_EQ(window->Chapters().size(), 1u);
  EXPECT_EQ(ReadFile(FloatPath()), Block(broken, "Q", "A"));  // waits for the next hand-off
  EXPECT_EQ(LeftOver(), std::vector<std::string>{std::string(kFloatFileName)});
}

TEST_F(FloatCardsTest, TheGathererMenuItemStartsTheGathererForTheCurrentChapter) {
  FakeShell shell;
  // The shell is set for the whole program, so the earlier one is remembered and put back at the
  // end, before the local fake is destroyed.
  Shell* previous = SetShell(&shell);
  Chapter& chapter = OpenAndShow("Geography", {1});
  window->gathererProgram = "/opt/lantern/quillstone-floater";
  window->gathererOptions = {"--home", Home()};
  EXPECT_TRUE(window->Run("Gatherer"));
  ASSERT_EQ(shell.started.size(), 1u);
  EXPECT_EQ(shell.started[0].program, "/opt/lantern/quillstone-floater");
  // The options come first, then "--", then the chapter path. By common convention what follows
  // "--" is not read as an option, whatever the path begins with.
  EXPECT_EQ(shell.started[0].arguments, (std::vector<std::string>{"--home", Home(), "--", chapter.Path()}));
  // From here a start reports that the program was not found, and the person is told which program
  // it was.
  shell.answer = StartError::FileNotFound;
  env.ui.ExpectMessage("The Gatherer (/opt/lantern/quillstone-floater) cannot be started.");
  window->Run("Gatherer");
  SetShell(previous);
}

}  // namespace
}  // namespace lantern::testing
