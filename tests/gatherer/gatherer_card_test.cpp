/*
 * Drives a gathered card as a user would, by pasting and moving, and checks the block it hands
 * off. Textboxes and connects share one run of numbers, and pasting prepares empty textboxes that
 * Serial and Parallel then move to. The tests therefore name elements by number, and a change in
 * the order of creation breaks them.
 */
#include "gatherer/gatherer_card.h"

#include <gtest/gtest.h>

#include "gatherer/float_file.h"

namespace lantern {
namespace {

// A question with two answers: pasted, "Serial", pasted, "Parallel", pasted.
GathererCard QuestionWithTwoAnswers() {
  // Pasting into 0 prepares textbox 1, where Serial goes. Pasting into 1 prepares its child 3 and
  // its sibling 5; Parallel goes to 5, so both answers hang from 0.
  GathererCard card;
  card.SetCurrentText("Capital of \tB>France\t/B>?");
  EXPECT_EQ(card.Serial(), GathererCard::Move::Done);
  card.SetCurrentText("Paris");
  EXPECT_EQ(card.Parallel(), GathererCard::Move::Done);
  card.SetCurrentText("on the Seine");
  return card;
}

TEST(GathererCardTest, HandOffBlockIsTheExactTextWithoutEmptyTextboxesAndTheirConnects) {
  GathererCard card = QuestionWithTwoAnswers();
  // Empty targets stand after every paste (textboxes 3, 7, 9 and their connects 4, 8, 10).
  EXPECT_EQ(card.Elements().size(), 11u);
  // Elements keep their numbers when empty ones are left out, hence the jump from 2 to 5. The path
  // loses its outer blanks, and the TAB marks are written unchanged.
  EXPECT_EQ(card.HandOffBlock("  /home/ann/Geography.tkb ", 1700000000u),
            "<CH>/home/ann/Geography.tkb</CH>\r\n"
            "<Time>1700000000</Time>\r\n"
            "<O><T>T</T><ON>0</ON><Text>Capital of \tB>France\t/B>?</Text><Left>2</Left><Top>2</Top>"
            "<Width>200</Width><Height>35</Height></O>\r\n"
            "<O><T>T</T><ON>1</ON><Text>Paris</Text><Left>27</Left><Top>2</Top>"
            "<Width>200</Width><Height>35</Height></O>\r\n"
            "<O><T>C</T><ON>2</ON><From>0</From><To>1</To></O>\r\n"
            "<O><T>T</T><ON>5</ON><Text>on the Seine</Text><Left>27</Left><Top>9</Top>"
            "<Width>200</Width><Height>35</Height></O>\r\n"
            "<O><T>C</T><ON>6</ON><From>0</From><To>5</To></O>\r\n");
}

TEST(GathererCardTest, EmptyCardsAndEmptiedTextboxesWriteNothing) {
  GathererCard card;
  EXPECT_EQ(card.HandOffBlock("/a.tkb", 1), "");
  card.SetCurrentText("Q");
  card.DeleteCurrent();
  // With no text left, even the chapter and time lines are omitted.
  EXPECT_EQ(card.HandOffBlock("/a.tkb", 1), "");
}

TEST(GathererCardTest, SerialAndParallelFindTheirTargetsOrSayWhyNot) {
  GathererCard card;
  EXPECT_EQ(card.Serial(), GathererCard::Move::NoNext);
  EXPECT_EQ(card.Parallel(), GathererCard::Move::FirstTextbox);
  card.SetCurrentText("Q");
  EXPECT_EQ(card.Parallel(), GathererCard::Move::FirstTextbox);
  EXPECT_EQ(card.Serial(), GathererCard::Move::Done);
  EXPECT_EQ(card.Current(), 1);
  // The child's empty sibling is the parallel target once the child has text.
  EXPECT_EQ(card.Parallel(), GathererCard::Move::NoNextAfterParent);
  card.SetCurrentText("A");
  EXPECT_EQ(card.Parallel(), GathererCard::Move::Done);
  EXPECT_EQ(card.Current(), 5);
  EXPECT_TRUE(card.SetCurrent(0));
  EXPECT_FALSE(card.SetCurrent(42));
}

TEST(GathererCardTest, FillInTheBlankMovesTheSelectionIntoTheNextTextbox) {
  GathererCard card;
  card.SetCurrentText("The capital is Paris, Paris.");
  EXPECT_FALSE(card.FillInBlank(""));
  EXPECT_FALSE(card.FillInBlank("Rome"));
  ASSERT_TRUE(card.FillInBlank("Paris"));
  // Both places are blanked, though the answer is stored once; the last dot is the sentence's own
  // full stop.
  EXPECT_EQ(card.Textbox(0)->text, "The capital is ..........., ............");
  EXPECT_EQ(card.Textbox(1)->text, "Paris");
  // A fresh empty target stays after the filled one.
  bool emptyChild = false;
  for (const GatheredElement& e : card.Elements()) {
    if (e.kind == 'C' && e.from == 0 && card.Textbox(e.to)->text.empty()) emptyChild = true;
  }
  EXPECT_TRUE(emptyChild);
}

TEST(GathererCardTest, LongTextsGetTallerTextboxes) {
  EXPECT_EQ(GatheredTextHeight("short"), 35);
  // Only a lower bound, so the exact line width stays free.
  EXPECT_GT(GatheredTextHeight(std::string(300, 'x')), 100);
}

}  // namespace
}  // namespace lantern
