// Making and saving chapters and cards: a new card (built in, from the
// template, before and after with the renumbering that progress and links
// follow, and the size limits), a new chapter, saving in place, a copy and a
// new name, forgetting a chapter's progress, and moving between chapters
// and cards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/element_kinds.h"
#include "study_window_fixture.h"

namespace lantern {
namespace {

using testing::StudyWindowTest;

class MakingTest : public StudyWindowTest {
 protected:
  MakingTest() {
    settings.ViewedTutorialChapterTF = true;
    settings.WorkingDirectory = folder.path().string() + "/";
  }
  std::string Numbers(const Chapter& chapter) const {
    std::string numbers;
    for (const Card& card : chapter.cards) numbers += card.number + " ";
    return numbers;
  }
  // The first textbox's text of each card, in order.
  std::vector<std::string> Questions(const Chapter& chapter) const {
    std::vector<std::string> texts;
    for (const Card& card : chapter.cards) texts.push_back(testing::TextboxOf(const_cast<Card&>(card), 0).text);
    return texts;
  }
  // Ends the on-screen editing a new card opens in.
  void StopEditing() { window->SetMode(StudyMode::Learning); }
};

TEST_F(MakingTest, ANewCardAtTheEndIsTheBuiltInCardOpenForEditing) {
  env.ui.ExpectMessage("You need to either start a NEW CHAPTER");
  window->Run("AddCardEnd");

  Chapter& chapter = OpenAndShow("Heart", {1, 1});
  chapter.cards.Head()->number = "5";  // the next number follows the highest
  window->Run("AddCardEnd");
  EXPECT_EQ(Numbers(chapter), "5 2 6 ");
  Card& card = *chapter.cards.Last();
  EXPECT_EQ(window->CurrentCard(), &card);
  EXPECT_EQ(window->Mode(), StudyMode::TextEdit);
  EXPECT_EQ(view.pages.back().purpose, PagePurpose::OnscreenEdit);
  ASSERT_EQ(card.elements.Size(), 3u);
  EXPECT_EQ(testing::TextboxOf(card, 0).text, "\tFONT size=\"3\">*Single Click here* add Question or Prompt\t/FONT>");
  EXPECT_EQ(testing::TextboxOf(card, 0).width, "125");
  EXPECT_EQ(testing::TextboxOf(card, 1).text, "\tFONT size=\"3\">*Click* add Data\t/FONT>");
  EXPECT_EQ(testing::TextboxOf(card, 1).y, 75);
  EXPECT_EQ(testing::ConnectOf(card, 2).from, 0);
  EXPECT_EQ(testing::ConnectOf(card, 2).to, 1);
  EXPECT_TRUE(chapter.modified);

  // With a template the card takes its elements.
  StopEditing();
  Chapter scratch(folder.File("Scratch.tkb"));
  testing::AddStudyCard(scratch, "77", 2, "From the template");
  settings.OverrideDefaultNewCardXML = scratch.cards.Head()->WriteRecord();
  window->Run("AddCardEnd");
  EXPECT_EQ(window->CurrentCard()->number, "7");
  EXPECT_EQ(window->CurrentCard()->elements.Size(), 5u);
  EXPECT_EQ(testing::TextboxOf(*window->CurrentCard(), 0).text, "From the template");
}

TEST_F(MakingTest, CardsPutBeforeOrAfterRenumberAndProgressAndLinksFollow) {
  Chapter& heart = OpenAndShow("Heart", {1, 1, 1});
  window->SelectCard(2);  // card 3 gets its entry
  window->SelectCard(1);
  ASSERT_NE(window->Progress().Find(heart.Path(), "3", 2), nullptr);
  ASSERT_TRUE(window->OpenChapter(MakeChapter("Lungs", {1})));
  Chapter& lungs = *window->Chapters()[1];
  lungs.cards.Head()->elements.Append(std::make_unique<LinkElement>(9, 0, 100, "Heart", 3, "to card 3"));
  heart.cards.Head()->elements.Append(std::make_unique<LinkElement>(9, 0, 100, "Heart", 2, "to card 2"));
  window->SelectChapter(0);
  window->SelectCard(1);

  window->Run("AddCardBefore");  // before card 2
  EXPECT_EQ(Numbers(heart), "1 2 3 4 ");
  EXPECT_EQ(window->CurrentCard()->number, "2");
  EXPECT_EQ(window->Progress().Find(heart.Path(), "3", 2)->card, "3");  // the former card 2
  EXPECT_NE(window->Progress().Find(heart.Path(), "4", 2), nullptr);    // the former card 3
  auto linkOf = [](Card& card) { return static_cast<LinkElement*>(FindElement(card.elements, 9)); };
  EXPECT_EQ(linkOf(*lungs.cards.Head())->targetCard, 4);
  EXPECT_EQ(linkOf(*heart.cards.Head())->targetCard, 3);
  EXPECT_TRUE(lungs.modified);

  StopEditing();
  window->SelectCard(3);  // card 4, the last
  window->Run("AddCardAfter");
  EXPECT_EQ(Numbers(heart), "1 2 3 4 5 ");
  EXPECT_EQ(heart.cards.Last(), window->CurrentCard());
  EXPECT_EQ(linkOf(*lungs.cards.Head())->targetCard, 4);

  // Before without a current card works as after: at the front.
  StopEditing();
  window->SelectChapter(0);
  window->Run("AddCardBefore");
  EXPECT_EQ(heart.cards.Head(), window->CurrentCard());
  EXPECT_EQ(linkOf(*lungs.cards.Head())->targetCard, 5);
}

TEST_F(MakingTest, TheSizeLimitsAreMeasuredOnTheChapterAsItStands) {
  Chapter& chapter = OpenAndShow("Heart", {1});
  TextElement& question = testing::TextboxOf(*chapter.cards.Head(), 0);
  struct Case {
    std::size_t length;
    const char* message;  // empty: added without a word
    bool added;
  };
  const Case cases[] = {
      {1584000, "", true},
      {1584001, "You have now reached nearly the maximum size of a chapter.. ", true},
      {1683000, "You have now reached nearly the maximum size of a chapter.. ", true},
      {1683001, "You have now reached the maximum size of a chapter.. \n\nCannot Add More Cards", false},
  };
  for (const Case& c : cases) {
    // The chapter grew after it was opened: its present size counts.
    const auto grow = static_cast<std::ptrdiff_t>(c.length) - static_cast<std::ptrdiff_t>(chapter.TextLength());
    question.text.resize(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(question.text.size()) + grow), 'x');
    ASSERT_EQ(chapter.TextLength(), c.length);
    const std::size_t cards = chapter.cards.Size();
    if (*c.message) env.ui.ExpectMessage(c.message);
    window->Run("AddCardEnd");
    EXPECT_EQ(chapter.cards.Size(), cards + (c.added ? 1 : 0)) << c.length;
    StopEditing();
    window->SelectCard(0);
    if (c.added) chapter.cards.Remove(chapter.cards.Last());
  }
}

TEST_F(MakingTest, ANewChapterAsksForAGoodNewNameAndGetsItsFirstCard) {
  OpenAndShow("Heart", {1});
  // Refused outright: characters and reserved names.
  env.ui.ExpectSaveFile(folder.File("My.Notes.tkb"));
  env.ui.ExpectMessage("Cannot have the following list of characters in the name of the chapter.");
  window->Run("NewChapter");
  EXPECT_TRUE(window->Chapters().empty());

  // Asked again: the proposed name, a name in use; then a name with a blank.
  env.ui.ExpectSaveFile(folder.File("Type your NEW Chapter Name.tkb"));
  env.ui.ExpectSaveFile(folder.File("Heart.tkb"));
  env.ui.ExpectMessage("Unable to create chapter with name 'Heart', as already exists");
  env.ui.ExpectSaveFile(folder.File("sub/Plant life"));
  env.ui.ExpectMessage("Unable to start new chapter with this name");  // no such folder
  env.ui.ExpectSaveFile(folder.File("Plant life"));
  env.ui.ExpectMessage("New Chapter Created....");
  window->Run("NewChapter");
  ASSERT_EQ(window->Chapters().size(), 1u);
  Chapter& chapter = *window->CurrentChapter();
  EXPECT_EQ(chapter.Path(), folder.File("Plant life.tkb"));
  EXPECT_EQ(Numbers(chapter), "1 ");
  EXPECT_EQ(window->Mode(), StudyMode::TextEdit);
  EXPECT_EQ(settings.RecentFile1, chapter.Path());

  // The first card is saved with the chapter and found again.
  StopEditing();
  env.ui.ExpectMessage("Chapter Saved.");
  window->Run("Save");
  Chapter reread;
  ASSERT_TRUE(reread.Open(folder.File("Plant life.tkb"), false));
  EXPECT_EQ(Numbers(reread), "1 ");
}

TEST_F(MakingTest, ACopyIsAFileOfItsOwnAndTheOpenChapterStays) {
  Chapter& chapter = OpenAndShow("Heart", {1, 1});
  const std::string path = chapter.Path();
  chapter.cards.Head()->elements.Append(std::make_unique<LinkElement>(9, 0, 100, "Heart", 2, "to card 2"));
  // A link that already named the copy's name stays as it was in the open chapter.
  chapter.cards.Head()->elements.Append(std::make_unique<LinkElement>(10, 0, 100, "Heart copy", 1, "elsewhere"));
  chapter.modified = true;
  ASSERT_TRUE(window->CommandGuard(kAllowLearning | kSaveProgress));
  const std::string progress = store.FilePath(path);
  ASSERT_TRUE(std::filesystem::exists(progress));

  env.ui.ExpectSaveFile(folder.File("Heart copy.tkb"));
  env.ui.ExpectMessage("Chapter Save Complete");
  window->Run("SaveCopy");
  EXPECT_EQ(window->CurrentChapter()->Path(), path);
  EXPECT_TRUE(chapter.modified);  // the open chapter itself is not saved by the copy
  EXPECT_TRUE(std::filesystem::exists(progress));
  EXPECT_FALSE(std::filesystem::exists(store.FilePath(folder.File("Heart copy.tkb"))));
  Chapter copy;
  ASSERT_TRUE(copy.Open(folder.File("Heart copy.tkb"), false));
  EXPECT_EQ(copy.cards.Size(), 2u);
  // The copy's link to its own card names the copy; the open chapter's still names itself.
  EXPECT_EQ(static_cast<LinkElement*>(FindElement(copy.cards.Head()->elements, 9))->targetChapter, "Heart copy");
  EXPECT_EQ(static_cast<LinkElement*>(FindElement(chapter.cards.Head()->elements, 9))->targetChapter, "Heart");
  EXPECT_EQ(static_cast<LinkElement*>(FindElement(chapter.cards.Head()->elements, 10))->targetChapter, "Heart copy");

  env.ui.ExpectSaveFile(std::nullopt);
  env.ui.ExpectMessage("Copy incomplete");
  window->Run("SaveCopy");
}

TEST_F(MakingTest, ARenamedChapterTakesItsProgressAndTheLinksToIt) {
  Chapter& heart = OpenAndShow("Heart", {1, 1});
  const std::string oldPath = heart.Path();
  ASSERT_TRUE(window->OpenChapter(MakeChapter("Lungs", {1})));
  window->Chapters()[1]->cards.Head()->elements.Append(
      std::make_unique<LinkElement>(9, 0, 100, "Heart", 2, "to card 2"));
  window->SelectChapter(0);
  window->SelectCard(0);
  env.ui.ExpectSaveFile(folder.File("Cardiology.tkb"));
  env.ui.ExpectMessage("Chapter Name Change complete");
  window->Run("RenameChapter");
  EXPECT_TRUE(window->Chapters().empty());
  EXPECT_FALSE(std::filesystem::exists(oldPath));
  EXPECT_FALSE(std::filesystem::exists(store.FilePath(oldPath)));
  EXPECT_NE(testing::ReadFile(store.FilePath(folder.File("Cardiology.tkb"))).find("Cardiology"), std::string::npos);
  Chapter lungs;
  ASSERT_TRUE(lungs.Open(folder.File("Lungs.tkb"), false));
  EXPECT_EQ(static_cast<LinkElement*>(FindElement(lungs.cards.Head()->elements, 9))->targetChapter, "Cardiology");
  Chapter renamed;
  EXPECT_TRUE(renamed.Open(folder.File("Cardiology.tkb"), false));
}

TEST_F(MakingTest, ForgettingAChaptersProgressDeletesItsFileAndClosesTheChapters) {
  env.ui.ExpectMessage("Need to be working with a chapter to do this.");
  window->Run("ForgetChapterProgress");
  Chapter& chapter = OpenAndShow("Heart", {1});
  const std::string progress = store.FilePath(chapter.Path());
  ASSERT_TRUE(window->CommandGuard(kAllowLearning | kSaveProgress));
  ASSERT_TRUE(std::filesystem::exists(progress));
  env.ui.ExpectMessage("Are you sure you wish to have the system delete", Answer::No);
  window->Run("ForgetChapterProgress");
  EXPECT_EQ(window->Chapters().size(), 1u);
  env.ui.ExpectMessage("Are you sure you wish to have the system delete", Answer::Yes);
  window->Run("ForgetChapterProgress");
  EXPECT_TRUE(window->Chapters().empty());
  EXPECT_FALSE(std::filesystem::exists(progress));
}

TEST_F(MakingTest, MovingBetweenChaptersAndCards) {
  env.ui.ExpectMessage("You have not opened any chapters.\n\nJumping to Open Chapters");
  env.ui.ExpectOpenFiles(std::nullopt);
  window->Run("NextChapter");

  // One chapter and no card: its first card, after a word of help.
  OpenAndShow("Heart", {1, 1});
  window->Run("PreviousCard");  // at the first card: the first card again
  EXPECT_EQ(LastPage(), "1");
  window->Run("NextChapter");  // the only chapter: no card
  EXPECT_EQ(window->CurrentCard(), nullptr);
  env.ui.ExpectMessage("Opening first Card since you have only one chapter open");
  window->Run("NextChapter");
  EXPECT_EQ(LastPage(), "1");

  // Three chapters: round and round, with the progress of the one left written.
  ASSERT_TRUE(window->OpenChapter(MakeChapter("Lungs", {1})));
  ASSERT_TRUE(window->OpenChapter(MakeChapter("Liver", {1})));
  window->SelectChapter(2);
  const int noCardPages = view.noCardPages;
  window->Run("NextChapter");
  EXPECT_EQ(window->CurrentChapter()->Name(), "Heart");
  EXPECT_EQ(view.noCardPages, noCardPages + 1);
  window->Run("PreviousChapter");
  EXPECT_EQ(window->CurrentChapter()->Name(), "Liver");
  window->Run("PreviousChapter");
  EXPECT_EQ(window->CurrentChapter()->Name(), "Lungs");
  EXPECT_TRUE(std::filesystem::exists(store.FilePath(folder.File("Heart.tkb"))));
  // Previous card without a card shows the first card.
  window->Run("PreviousCard");
  EXPECT_EQ(window->CurrentCard(), window->CurrentChapter()->cards.Head());
}

}  // namespace
}  // namespace lantern
