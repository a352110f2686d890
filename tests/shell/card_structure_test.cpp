// The card structure check, the card history and the input dialog.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "../test_support.h"
#include "document/card.h"
#include "document/element_kinds.h"
#include "shell/ask_text.h"
#include "shell/card_history.h"
#include "shell/card_structure.h"
#include "shell/settings.h"

namespace lantern {
namespace {

using testing::TestEnvironment;

// The number also sets the position and the text: box 2 stands at y 80 and reads 'Box 2', the text
// that the messages and the dialog question quote.
void AddText(Card& card, int number) {
  card.elements.Append(std::make_unique<TextElement>(number, 10, 40 * number, "Box " + std::to_string(number)));
}
// The width is text, as the element keeps it; "0" makes the connect invisible.
void AddConnect(Card& card, int number, int from, int to, const std::string& width = "1") {
  card.elements.Append(std::make_unique<ConnectElement>(number, from, to, "#000000", width));
}

// "from>to" of every connect, in card order.
std::string Connects(const Card& card) {
  std::string out;
  for (const CardElement& element : card.elements) {
    if (element.Kind() != ElementKind::Connect) continue;
    // The line width follows a slash, so "0>1/3" is a connect from 0 to 1 of width 3.
    out += (out.empty() ? "" : " ") + std::to_string(element.from) + ">" + std::to_string(element.to) + "/" +
           static_cast<const ConnectElement&>(element).lineWidth;
  }
  return out;
}

class StructureTest : public ::testing::Test {
 protected:
  // Builds a new StructureCheck for each call around the fixture's own members, so a choice
  // remembered on one card is still there for the next. The first callback stands in for the
  // dialog: it counts the question and gives back the prepared answer.
  bool Check(Card& card) {
    StructureCheck check{settings, remembered, [this](std::string_view question) {
                           ++dialogs;
                           lastQuestion = std::string(question);
                           return answer;
                         },
                         [this] { ++redraws; }};
    return CheckCardStructure(card, check);
  }

  TestEnvironment env;
  Settings settings;
  // Stays empty until an answer asks for its choice to be applied from then on.
  std::optional<JoinChoice> remembered;
  JoinAnswer answer;
  int dialogs = 0;
  int redraws = 0;
  std::string lastQuestion;
};

TEST_F(StructureTest, ReachableCardsPassUntouchedAndABrokenConnectRefusesSilently) {
  Card single;
  AddText(single, 0);
  EXPECT_TRUE(Check(single));

  Card joined;
  AddText(joined, 0);
  AddText(joined, 1);
  AddConnect(joined, 2, 0, 1);
  // Nothing connects to the label, yet the card passes: being reached is asked of textboxes, not
  // of decorations.
  joined.elements.Append(std::make_unique<LabelElement>());  // a decoration
  EXPECT_TRUE(Check(joined));
  EXPECT_EQ(Connects(joined), "0>1/1");

  Card broken;
  AddText(broken, 0);
  AddText(broken, 1);
  AddConnect(broken, 2, 0, 1);
  AddConnect(broken, 3, 0, 7);  // textbox 7 is gone
  EXPECT_FALSE(Check(broken));
  EXPECT_EQ(dialogs, 0);
  EXPECT_TRUE(env.ui.messages.empty());
}

TEST_F(StructureTest, TheOnlyUnreachedTextboxBecomesTheFirst) {
  // Box 1 comes first in the card, but the connect runs from 0 to 1, so box 0 is reached by
  // nothing. Moving it to the front makes both reachable with no new connect and no question.
  Card card;
  AddText(card, 1);
  AddText(card, 0);
  AddConnect(card, 2, 0, 1);
  env.ui.ExpectMessage("First Prompt/Question Text Altered to \n\n'Box 0'\n\ndue to layout of connections");
  EXPECT_TRUE(Check(card));
  EXPECT_EQ(card.elements.Head()->number, 0);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(env.ui.captions.back(), "Info");
}

TEST_F(StructureTest, TheDialogsChoicesJoinOrRefuse) {
  // Turns off the silent joining that is the default; otherwise the dialog would not be asked.
  settings.InvisibleConnectsStandardTF = false;
  // New connects take this width, hence the /3 on the expected ones.
  settings.DefaultConnectWidth = 3;
  struct Case {
    JoinChoice choice;
    bool result;
    const char* connects;
  };
  // Textbox 0 leads to 1; 2 and 3 are reached by nothing.
  const Case cases[] = {
      {JoinChoice::Radial, true, "0>1/3 0>2/3 0>3/3"},
      {JoinChoice::Sequential, true, "0>1/3 1>2/3 2>3/3"},
      {JoinChoice::Cancel, false, "0>1/3"},
  };
  // Radial joins each loose box to the first one, giving 0>2 and 0>3; Sequential carries on from
  // box to box, giving 1>2 and 2>3. Cancel leaves the card as it was and makes the check fail.
  for (const Case& c : cases) {
    Card card;
    AddText(card, 0);
    AddText(card, 1);
    AddText(card, 2);
    AddText(card, 3);
    AddConnect(card, 4, 0, 1, "3");
    answer = {c.choice, false};
    EXPECT_EQ(Check(card), c.result);
    EXPECT_EQ(Connects(card), c.connects) << static_cast<int>(c.choice);
  }
  EXPECT_EQ(dialogs, 3);
  EXPECT_NE(lastQuestion.find("First Textbox='Box 0...'"), std::string::npos) << lastQuestion;
  EXPECT_EQ(redraws, 1);  // the cancelled one
  EXPECT_FALSE(remembered.has_value());
}

TEST_F(StructureTest, AlwaysDoThisActionSkipsTheDialogAfterAConfirmation) {
  settings.InvisibleConnectsStandardTF = false;
  // Three boxes without a connect: 1 and 2 are both loose, so moving one box to the front cannot
  // solve it and a joining choice is needed.
  auto twoLoose = [](Card& card) {
    AddText(card, 0);
    AddText(card, 1);
    AddText(card, 2);
  };
  answer = {JoinChoice::Sequential, true};
  Card first;
  twoLoose(first);
  EXPECT_TRUE(Check(first));
  EXPECT_EQ(remembered, JoinChoice::Sequential);

  Card second;
  twoLoose(second);
  env.ui.ExpectMessage("Automatically Connecting...\n\nOK to Continue", Answer::Ok);
  EXPECT_TRUE(Check(second));
  EXPECT_EQ(Connects(second), "0>1/3 1>2/3");
  // Still the one dialog of the first card; the second card was joined from the remembered choice
  // after the message was confirmed.
  EXPECT_EQ(dialogs, 1);

  // Cancelling the confirmation brings the dialog back for this card only.
  Card third;
  twoLoose(third);
  env.ui.ExpectMessage("Automatically Connecting...", Answer::Cancel);
  answer = {JoinChoice::Radial, false};
  EXPECT_TRUE(Check(third));
  EXPECT_EQ(Connects(third), "0>1/3 0>2/3");
  EXPECT_EQ(dialogs, 2);
  // The answer for the third card did not ask to be remembered, so the earlier choice stands.
  EXPECT_EQ(remembered, JoinChoice::Sequential);
}

TEST_F(StructureTest, InvisibleJoiningKeepsItsConnectsOnceAndTheirNumbers) {
  // The setting's default: no dialog, radial joining with invisible connects.
  ASSERT_TRUE(settings.InvisibleConnectsStandardTF);
  Card card;
  AddText(card, 0);
  AddText(card, 1);
  AddText(card, 2);
  AddText(card, 3);
  AddConnect(card, 9, 0, 1, "0");  // invisible, the highest number on the card
  // Box 3 is reached from 2, but 2 is loose, so neither can be reached from box 0. The radial
  // joining ties both to box 0 and keeps this connect.
  AddConnect(card, 4, 2, 3);       // 2 itself is reached by nothing
  EXPECT_TRUE(Check(card));
  EXPECT_EQ(dialogs, 0);
  // 0>1 is not added a second time; 0>2 and 0>3 are added with new numbers.
  std::multiset<std::string> connects;
  // insert gives false on a repeated number, so a new connect that took 9 or 4 again would show up
  // here.
  std::set<int> numbers;
  for (const CardElement& element : card.elements) {
    EXPECT_TRUE(numbers.insert(element.number).second) << "number " << element.number << " twice";
    if (element.Kind() == ElementKind::Connect) {
      connects.insert(std::to_string(element.from) + ">" + std::to_string(element.to));
    }
  }
  // A multiset keeps repeats, so a second 0>1 would make the comparison fail; a plain set would
  // hide it.
  EXPECT_EQ(connects, (std::multiset<std::string>{"0>1", "0>2", "0>3", "2>3"}));
  EXPECT_NE(FindElement(card.elements, 9), nullptr);
  EXPECT_EQ(card.changedMark, 1);
}

TEST_F(StructureTest, ADecorationWithoutItsOwnerDoesNotKeepJoiningGoing) {
  settings.InvisibleConnectsStandardTF = false;
  Card card;
  AddText(card, 0);
  AddText(card, 1);
  // No joining of textboxes can ever reach this label, because its owner does not exist. Joining
  // that went on until everything was reached would not end; here it stops once box 1 is tied to
  // box 0.
  auto orphan = std::make_unique<LabelElement>();
  orphan->number = 5;
  orphan->owner = 42;  // no such textbox
  card.elements.Append(std::move(orphan));
  answer = {JoinChoice::Radial, false};
  EXPECT_TRUE(Check(card));
  EXPECT_EQ(Connects(card), "0>1/3");
}

TEST(CardHistoryTest, KeepsThirtyOneVisitsAndBranchesFromTheCursor) {
  CardHistory history;
  for (int card = 1; card <= 40; ++card) EXPECT_TRUE(history.AddVisit("a.tkb", card, card));
  // Of 40 visits the latest 31 stay, so cards 1 to 9 have dropped out and the oldest is card 10.
  // The cursor is an index, and 30 is the newest visit.
  ASSERT_EQ(history.Visits().size(), 31u);
  EXPECT_EQ(history.Visits().front().cardNumber, 10);
  EXPECT_EQ(history.Cursor(), 30u);
  EXPECT_FALSE(history.AddVisit("a.tkb", 40, 41));  // the visit at the cursor

  // Back moves the cursor and returns the visit it lands on; nothing is removed by it.
  EXPECT_EQ(history.Back()->cardNumber, 39);
  EXPECT_EQ(history.Back()->cardNumber, 38);
  EXPECT_FALSE(history.AddVisit("a.tkb", 38, 42));  // showing the card gone back to keeps the later visits
  EXPECT_EQ(history.Forward()->cardNumber, 39);
  EXPECT_EQ(history.Back()->cardNumber, 38);
  EXPECT_TRUE(history.AddVisit("b.tkb", 38, 43));  // another card drops them
  EXPECT_EQ(history.Visits().back(), (CardVisit{"b.tkb", 38, 43}));
  // Cards 10 to 38 are 29 visits, and the new one makes 30; the visits to 39 and 40 are gone, so
  // there is nothing to go forward to.
  EXPECT_EQ(history.Visits().size(), 30u);
  EXPECT_FALSE(history.Forward().has_value());

  CardHistory empty;
  EXPECT_FALSE(empty.Back().has_value());
  EXPECT_FALSE(empty.Forward().has_value());
}

TEST(AskTextTest, TrimsAndEscapesTheAnswer) {
  TestEnvironment env;
  struct Case {
    const char* prompt;
    std::optional<std::string> typed;
    bool ok;
    const char* answer;
    bool trimmed;
  };
  const Case cases[] = {
      {"Name", "plain", true, "plain", false},
      {"Name", "  padded ", true, "padded", true},
      {"Name", "a&b<c", true, "a&ampb&ltc", true},
      {"Name", std::nullopt, false, "start&amp", false},
  };
  // The "Trimmed Data" message also appears when characters were escaped and no blank was cut. The
  // escapes carry no semicolon. A cancelled dialog returns false without that message, but the
  // text passed in still comes back escaped, "start&" as "start&amp".
  for (const Case& c : cases) {
    env.ui.ExpectText(c.prompt, c.typed);
    if (c.trimmed) env.ui.ExpectMessage("Trimmed Data");
    std::string answer = "start&";
    EXPECT_EQ(AskText(c.prompt, answer), c.ok);
    EXPECT_EQ(answer, c.answer);
  }
}

}  // namespace
}  // namespace lantern
