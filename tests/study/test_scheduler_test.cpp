// The scheduler on real chapters and cards: SyncCard's entries and testing
// flags, the answer steps on a shown card, the choice of the next test (also
// against the plain list rule on random lists), "Next Test" with its
// messages and button, forgetting a card, the weighting commands and the
// text of an entry's description.
#include "study/test_scheduler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "document/chapter.h"
#include "shell/settings.h"
#include "study/progress_store.h"
#include "study/review_log.h"
#include "study_cards.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::AddStudyCard;
using testing::ConnectOf;
using testing::TextboxOf;

using Key = std::tuple<std::string, std::string, std::int32_t>;

// Runs a TestScheduler over real chapters and cards, with a clock that the tests advance by hand.
// ShowCard matches the entries in the ProgressList to the card's connects, decides which are
// tested and notes the time of showing; MarkAllCorrect and CycleTextboxMark then work on that card
// and count new due times from that moment. FindNextDue picks an entry from the list, NextTest
// acts on the choice, and the button follows the list's NextDue. Entries are compared by chapter,
// card and connect, so results from different lists can be matched.
Key KeyOf(const ProgressEntry& entry) { return {entry.chapter, entry.card, entry.connect}; }

// Keeps list order, so a comparison also shows whether an entry landed in the wrong place.
std::vector<Key> Keys(const ProgressList& list) {
  std::vector<Key> keys;
  for (const ProgressEntry* entry : list.InOrder()) keys.push_back(KeyOf(*entry));
  return keys;
}

// The members are built in the order declared: the chapters take their paths from folder, and the
// scheduler takes list and settings, so those must stay ahead of it. Tests change both after
// construction, and the scheduler works with the changed values.
class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() : heart(folder.File("Heart.tkb")), lungs(folder.File("Lungs.tkb")), scheduler(list, settings) {
    scheduler.openChapters = {&heart, &lungs};
  }

  std::int64_t Now() { return env.clock.Now(); }
  // The entry must exist already, made by Add or by ShowCard. The reference is good only until
  // that entry is removed from the list.
  ProgressEntry& EntryOf(Chapter& chapter, Card& card, int connect) {
    ProgressEntry* entry = list.Find(chapter.Path(), card.number, connect);
    EXPECT_NE(entry, nullptr) << card.number << ":" << connect;
    return *entry;
  }
  // Takes the card's number as text and checks nothing against the chapter, which lets a test add
  // entries for cards or connects that don't exist. The interval is in minutes, the due time in
  // seconds.
  ProgressEntry* Add(Chapter& chapter, const std::string& card, int connect, std::int64_t due,
                     std::int64_t interval = 10) {
    return list.Append({chapter.Path(), card, connect, interval, due, false});
  }

  testing::TestEnvironment env;
  testing::TempFolder folder;
  Settings settings;
  ProgressList list;
  Chapter heart;
  Chapter lungs;
  TestScheduler scheduler;
};

TEST_F(SchedulerTest, FirstShowingMakesEntriesAndLaterShowingsTestOnlyWhatIsDue) {
  Card& two = *AddStudyCard(heart, "2", 1);
  Card& one = *AddStudyCard(heart, "1", 3);
  // Gives the list a block for this chapter beforehand, so that the test can see card 1's new
  // block go in front of it.
  Add(heart, "2", 2, Now() + 5000);
  const std::int64_t shown = Now();
  scheduler.ShowCard(heart, one, false);

  // Three entries at the front of the card's block (each new one before the
  // last), interval 10, due 600 seconds on; every connect tested.
  const std::string path = heart.Path();
  EXPECT_EQ(Keys(list), (std::vector<Key>{{path, "1", 6}, {path, "1", 4}, {path, "1", 2}, {path, "2", 2}}));
  for (int connect : {2, 4, 6}) {
    EXPECT_EQ(EntryOf(heart, one, connect).interval, 10);
    EXPECT_EQ(EntryOf(heart, one, connect).due, shown + 600);
    EXPECT_TRUE(ConnectOf(one, connect).testing);
  }
  // All three entries are due at the same second. NextDue is the one for connect 2, which was made
  // first and so stands last in the block.
  EXPECT_EQ(list.NextDue(), &EntryOf(heart, one, 2));
  EXPECT_EQ(scheduler.cardShowTime, shown);
  EXPECT_EQ(scheduler.Button().state, NextTestButton::State::Waiting);

  env.clock.Advance(60);
  // After 60 of the 600 seconds nothing is due, so no connect is tested. With the third argument
  // true, as in the next showing, they all are, and the entries stay as they were.
  scheduler.ShowCard(heart, one, false);
  for (int connect : {2, 4, 6}) EXPECT_FALSE(ConnectOf(one, connect).testing);
  scheduler.ShowCard(heart, one, true);
  for (int connect : {2, 4, 6}) EXPECT_TRUE(ConnectOf(one, connect).testing);
  EXPECT_EQ(list.Size(), 4u);

  // A connect deleted from the card loses its entry when the card is shown.
  one.elements.Remove(FindElement(one.elements, 4));
  // Entries are matched to connects when a card is shown, so the leftover entry goes now. Card 2's
  // entry stays, since only the shown card's block is looked at.
  scheduler.ShowCard(heart, one, false);
  EXPECT_EQ(list.Find(path, "1", 4), nullptr);
  EXPECT_EQ(list.Size(), 3u);
  EXPECT_NE(list.Find(path, "2", 2), nullptr);
  (void)two;
}

TEST_F(SchedulerTest, ShowingACardLeavesAnotherChaptersCardOfTheSameNumberAlone) {
  // Every chapter starts at card 1: the new chapter's block goes to the head
  // of the list, right in front of Lungs' card 1.
  Card& heartOne = *AddStudyCard(heart, "1", 1);
  AddStudyCard(lungs, "1", 2);
  Add(lungs, "1", 2, Now() + 100);
  Add(lungs, "1", 4, Now() + 100);
  // The two blocks of card 1 now touch. If the block's end were judged by card number alone,
  // Lungs' entries would be taken for Heart's, and its connect 4, which Heart's card lacks, would
  // be removed.
  scheduler.ShowCard(heart, heartOne, false);
  EXPECT_EQ(Keys(list), (std::vector<Key>{{heart.Path(), "1", 2}, {lungs.Path(), "1", 2}, {lungs.Path(), "1", 4}}));
}

TEST_F(SchedulerTest, ANewConnectPullsTheCardsOverdueConnectsForward) {
  for (bool alignAlways : {false, true}) {
    // Each round starts from an empty list and a fresh card 1, since the round before left three
    // connects and changed due times.
    list.Clear();
    heart.ReleaseCards();
    Card& card = *AddStudyCard(heart, "1", 2);
    scheduler.ShowCard(heart, card, false);
    ProgressEntry& first = EntryOf(heart, card, 2);
    ASSERT_EQ(list.NextDue(), &first);
    // Both entries fell due 600 seconds after the showing, so they are now 6600 seconds late.
    env.clock.Advance(7200);
    // Adds a third answer and its connect, numbered as AddStudyCard would have done, so that the
    // next showing finds one connect without an entry.
    card.elements.Append(std::make_unique<TextElement>(5, 300, 300, "Answer 3"));
    card.elements.Append(std::make_unique<ConnectElement>(6, 0, 5));
    scheduler.ShowCard(heart, card, false, alignAlways);
    const std::int64_t fresh = Now() + 600;
    EXPECT_EQ(EntryOf(heart, card, 6).due, fresh);
    EXPECT_EQ(EntryOf(heart, card, 4).due, fresh) << alignAlways;
    // The overdue NextDue keeps its place unless alignment is asked always.
    EXPECT_EQ(first.due, alignAlways ? fresh : Now() - 7200 + 600) << alignAlways;
  }
}

TEST_F(SchedulerTest, MarkAllCorrectStepsTheConnectsThatWereDueOncePerShowing) {
  Card& card = *AddStudyCard(heart, "1", 3);
  scheduler.ShowCard(heart, card, false);
  // 660 seconds is past the 600 of a first interval, so at the second showing each connect is due.
  env.clock.Advance(660);
  scheduler.ShowCard(heart, card, false);
  const std::int64_t shown = Now();
  // One second after the showing: overdue by the time of the click 30 seconds later, yet it must
  // not be stepped, because what counts is whether it was due when the card was shown.
  EntryOf(heart, card, 6).due = shown + 1;  // not due when shown
  env.clock.Advance(30);

  EXPECT_EQ(scheduler.MarkAllCorrect(false), MarkAllOutcome::Marked);
  for (int connect : {2, 4}) {
    EXPECT_EQ(EntryOf(heart, card, connect).interval, 80);
    // The interval grew from 10 to 80 minutes, and 80 * 60 = 4800 seconds.
    EXPECT_EQ(EntryOf(heart, card, connect).due, shown + 4800);  // from the showing, not the click
  }
  EXPECT_EQ(EntryOf(heart, card, 6).interval, 10);
  EXPECT_EQ(EntryOf(heart, card, 6).due, shown + 1);
  // Each textbox is marked, including textbox 5, whose connect 6 was not stepped.
  for (int textbox : {1, 3, 5}) EXPECT_EQ(TextboxOf(card, textbox).answerState, AnswerState::Correct);
  // Connect 6 is due at shown + 1 and the others at shown + 4800, so NextDue has to move to it.
  EXPECT_EQ(list.NextDue(), &EntryOf(heart, card, 6));

  // Makes all three entries overdue, so the second call is ignored because this showing was
  // already marked and not because nothing is due.
  env.clock.Advance(10000);
  EXPECT_EQ(scheduler.MarkAllCorrect(false), MarkAllOutcome::Ignored);
  EXPECT_EQ(EntryOf(heart, card, 2).interval, 80);

  // An automatic presentation moves on and marks nothing.
  scheduler.ShowCard(heart, card, false);
  EXPECT_EQ(scheduler.MarkAllCorrect(true), MarkAllOutcome::PresentationMovesOn);
  EXPECT_EQ(EntryOf(heart, card, 6).interval, 10);
  // Textbox 5 was marked Correct before, so this also shows that a new showing clears the marks.
  EXPECT_EQ(TextboxOf(card, 5).answerState, AnswerState::NotMarked);
}

TEST_F(SchedulerTest, RightClicksCycleTheMarkAndAlignTheCardAtTenMinutes) {
  Card& card = *AddStudyCard(heart, "1", 2);
  scheduler.ShowCard(heart, card, false);
  env.clock.Advance(660);
  scheduler.ShowCard(heart, card, false);
  const std::int64_t shown = Now();
  scheduler.MarkAllCorrect(false);
  ProgressEntry& answered = EntryOf(heart, card, 2);
  ProgressEntry& other = EntryOf(heart, card, 4);
  ASSERT_EQ(answered.interval, 80);
  // Due earlier than the 600 seconds an interval of 10 gives, so the alignment below has something
  // to raise.
  other.due = shown + 100;

  struct Step {
    AnswerState mark;
    std::int64_t interval, due;
  };
  // MarkAllCorrect left the mark at Correct, so the first click gives Almost: 80 / 8 = 10 minutes,
  // due 600 seconds after the showing. Incorrect stays at 10, the lowest interval here. Correct
  // multiplies by 8 again, to 80 minutes or 4800 seconds. The fourth step shows that the cycle
  // closes.
  const Step steps[] = {
      {AnswerState::Almost, 10, shown + 600},
      {AnswerState::Incorrect, 10, shown + 600},
      {AnswerState::Correct, 80, shown + 4800},
      {AnswerState::Almost, 10, shown + 600},
  };
  for (const Step& step : steps) {
    scheduler.CycleTextboxMark(1, false);
    EXPECT_EQ(TextboxOf(card, 1).answerState, step.mark);
    EXPECT_EQ(answered.interval, step.interval);
    EXPECT_EQ(answered.due, step.due);
  }
  // The card's other connect is moved to the same due time so that both come up together. Only its
  // due time changes; its interval stays at 80.
  EXPECT_EQ(other.due, shown + 600);  // raised when the interval became 10
  EXPECT_EQ(other.interval, 80);

  env.ui.ExpectMessage("Demo mode.. you cannot mark yourself on cards in this mode");
  scheduler.CycleTextboxMark(1, true);
  EXPECT_EQ(env.ui.captions.back(), "Info");
  env.ui.ExpectMessage("Error 82.. cannot modify unknown");
  scheduler.CycleTextboxMark(77, false);
  // Neither refused click changed the mark: the first was in demo mode, the second named a textbox
  // the card doesn't have.
  EXPECT_EQ(TextboxOf(card, 1).answerState, AnswerState::Almost);
}

TEST_F(SchedulerTest, AlignmentFollowsTenMinutesNotTheMinimum) {
  // Lets an interval fall below 10, so that the minimum and the ten minutes that trigger alignment
  // are no longer the same number.
  settings.MinimumInterval = 5;
  struct Case {
    std::int64_t interval;
    bool aligned;
  };
  // One click from Correct divides by 8. 80 becomes 10, which raises the other connect to shown +
  // 600; 40 becomes 5, the new minimum, and the other connect keeps shown + 100.
  for (const Case& c : {Case{80, true}, Case{40, false}}) {
    list.Clear();
    heart.ReleaseCards();
    Card& card = *AddStudyCard(heart, "1", 2);
    scheduler.ShowCard(heart, card, false);
    const std::int64_t shown = Now();
    ProgressEntry& answered = EntryOf(heart, card, 2);
    answered.interval = c.interval;
    answered.due = shown + c.interval * 60;
    EntryOf(heart, card, 4).due = shown + 100;
    TextboxOf(card, 1).answerState = AnswerState::Correct;
    scheduler.CycleTextboxMark(1, false);
    EXPECT_EQ(answered.interval, c.interval / 8);
    EXPECT_EQ(EntryOf(heart, card, 4).due, c.aligned ? answered.due : shown + 100) << c.interval;
  }
}

TEST_F(SchedulerTest, OneRightClickStepsEachIncomingConnectFromTheMarkTheLastOneLeft) {
  // Built by hand because AddStudyCard gives each answer one connect. Here connects 2 and 4 lead
  // from two questions to the same textbox 1.
  auto built = std::make_unique<Card>();
  built->number = "1";
  built->elements.Append(std::make_unique<TextElement>(0, 0, 0, "Q"));
  built->elements.Append(std::make_unique<TextElement>(1, 0, 0, "A"));
  built->elements.Append(std::make_unique<ConnectElement>(2, 0, 1));
  built->elements.Append(std::make_unique<TextElement>(3, 0, 0, "Q2"));
  built->elements.Append(std::make_unique<ConnectElement>(4, 3, 1));
  Card& card = *heart.AddCard(std::move(built));
  scheduler.ShowCard(heart, card, false);
  TextboxOf(card, 1).answerState = AnswerState::Correct;
  EntryOf(heart, card, 2).interval = 800;
  EntryOf(heart, card, 4).interval = 800;
  // Connect 2 finds the mark at Correct and moves it to Almost; connect 4 then finds Almost and
  // moves it to Incorrect. Each step divides its own entry's interval, 800 / 8 = 100, so one click
  // takes the shared mark two steps.
  scheduler.CycleTextboxMark(1, false);
  EXPECT_EQ(TextboxOf(card, 1).answerState, AnswerState::Incorrect);
  EXPECT_EQ(EntryOf(heart, card, 2).interval, 100);  // corr -> alm
  EXPECT_EQ(EntryOf(heart, card, 4).interval, 100);  // alm -> incorr
}

TEST_F(SchedulerTest, FindNextDuePrefersDueWeightThenEarliestAndDropsWhatItCannotResolve) {
  Card& one = *AddStudyCard(heart, "1", 3);
  Card& two = *AddStudyCard(heart, "2", 1);
  // Lower than the 40 a connect starts with, so card 2's entry must lose to card 1's as long as
  // one of those is due.
  ConnectOf(two, 2).significance = 20;
  const std::int64_t now = Now();
  // The three entries that resolve are due 100, 150 and 190 seconds ago. The last is the oldest
  // but has weighting 20, so the choice falls between the two of weighting 40 and goes to the
  // older. The four entries after them are older still and would win if they weren't dropped
  // first.
  ProgressEntry* later = Add(heart, "1", 2, now - 100);
  ProgressEntry* earlier = Add(heart, "1", 4, now - 50 - 100);
  ProgressEntry* light = Add(heart, "2", 2, now - 190);
  Add(heart, "1", 1, now - 1000);   // element 1 is a textbox
  Add(heart, "9", 2, now - 1000);   // no such card
  Add(lungs, "1", 2, now - 1000);   // Lungs has no cards
  list.Append({folder.File("Closed.tkb"), "1", 2, 10, now - 1000, false});
  EXPECT_EQ(scheduler.FindNextDue(), earlier);
  // Choosing also cleans the list: of seven entries, the four that lead to no connect in an open
  // chapter are gone.
  EXPECT_EQ(list.Size(), 3u);

  // None due: the earliest due time, whatever its weighting.
  later->due = now + 300;
  earlier->due = now + 200;
  light->due = now + 100;
  EXPECT_EQ(scheduler.FindNextDue(), light);
  // A weighting below 0 is never chosen. The change is seen once the
  // chapter is marked modified, as every edit marks it, or after CardsChanged.
  ConnectOf(two, 2).significance = -20;
  // Without this mark the scheduler could go on using the weighting it read before. The next two
  // calls give the same answer with the mark on and off, so what was read while it was on is kept.
  heart.modified = true;
  EXPECT_EQ(scheduler.FindNextDue(), earlier);
  heart.modified = false;
  EXPECT_EQ(scheduler.FindNextDue(), earlier);
  ConnectOf(two, 2).significance = 40;
  // The weighting was changed directly and modified is off, so the scheduler has to be told in
  // this way.
  scheduler.CardsChanged();
  EXPECT_EQ(scheduler.FindNextDue(), light);
  // A card removed from the chapter drops its entries.
  heart.cards.Remove(&two);
  EXPECT_EQ(scheduler.FindNextDue(), earlier);
  // The entry of the removed card was dropped during the choice, which leaves the two of card 1.
  EXPECT_EQ(list.Size(), 2u);
  (void)one;
}

// The choice as a plain walk of the list: resolve each entry on its own; on
// one that does not resolve, remove it and start again.
const ProgressEntry* ChosenByListWalk(ProgressList& list, const std::vector<Chapter*>& open, std::int64_t now) {
  while (true) {
    const ProgressEntry* best = nullptr;
    // Starts at the largest value so that the first entry of weighting 0 or more is taken, however
    // far off its due time is.
    std::int64_t bestTime = std::numeric_limits<std::int64_t>::max();
    // Starting at 0 shuts out negative weightings for good, since this value only rises.
    std::int32_t bestWeighting = 0;
    const ProgressEntry* unresolved = nullptr;
    for (const ProgressEntry* entry : list.InOrder()) {
      const ResolvedEntry resolved = ResolveEntry(*entry, open);
      if (!resolved.connect) {
        unresolved = entry;
        break;
      }
      const std::int32_t weighting = resolved.connect->significance;
      if (weighting < bestWeighting) continue;
      // Strictly earlier: an entry due at this very second doesn't count as due yet.
      const bool due = entry->due < now;
      // A due entry of greater weighting wins even if it fell due later: weighting 60 due 50
      // seconds ago replaces weighting 40 due 100 seconds ago. Otherwise only an earlier due time
      // wins, so of two equal entries the first in the list stays.
      if ((weighting > bestWeighting && due) || entry->due < bestTime) {
        best = entry;
        bestTime = entry->due;
        // Raised by due entries only. If an entry that isn't due raised it, a heavy one far in the
        // future would shut out lighter ones that are due now.
        if (due) bestWeighting = weighting;
      }
    }
    if (!unresolved) return best;
    // Each pass that gets here takes one entry out, so the loop ends, at the latest with an empty
    // list and no choice.
    list.Remove(unresolved);
  }
}

TEST_F(SchedulerTest, FindNextDueChoosesAsTheListWalkOnRandomLists) {
  // A fixed seed and plain remainders give the same lists on each run and with each standard
  // library, so a round number in a failure can be run again. The library's distributions would
  // not promise that.
  std::mt19937 random(20261215);
  // Never put in openChapters, so its entries can't be resolved and have to be dropped, although
  // its cards exist.
  Chapter closed(folder.File("Closed.tkb"));
  std::vector<Chapter*> all = {&heart, &lungs, &closed};
  for (Chapter* chapter : all) {
    for (int number = 1; number <= 6; ++number) {
      Card& card = *AddStudyCard(*chapter, std::to_string(number), 1 + number % 4);
      for (CardElement& element : card.elements) {
        if (element.Kind() == ElementKind::Connect) {
          // The negative value tests connects that must never be chosen, and 40 is listed twice to
          // make ties in weighting more frequent.
          static_cast<ConnectElement&>(element).significance = std::vector<int>{-20, 0, 20, 40, 40, 60, 80}[random() % 7];
        }
      }
    }
  }
  const std::int64_t now = Now();
  for (int round = 0; round < 300; ++round) {
    ProgressList fast;
    ProgressList walked;
    const int entries = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < entries; ++i) {
      Chapter* chapter = all[random() % all.size()];
      // Card 7 doesn't exist, and connects 0 to 9 include textboxes and numbers past the card's
      // end, so many entries don't resolve. Due times run from 400 seconds ago to 400 ahead in
      // steps of 100, which makes equal times, and times equal to now, common.
      ProgressEntry entry{chapter->Path(), std::to_string(1 + random() % 7), static_cast<std::int32_t>(random() % 10),
                          10, now + static_cast<std::int64_t>(random() % 9) * 100 - 400, false};
      // Drawn once for both lists. Drawing inside the loop would give them different orders, and
      // with ties the two choices could then rightly differ.
      const bool front = random() % 2 == 0;
      for (ProgressList* target : {&fast, &walked}) {
        if (!target->Find(entry.chapter, entry.card, entry.connect)) {
          front ? target->InsertFront(entry) : target->Append(entry);
        }
      }
    }
    TestScheduler fastScheduler(fast, settings);
    fastScheduler.openChapters = {&heart, &lungs};
    const ProgressEntry* chosen = fastScheduler.FindNextDue();
    // Runs on its own copy of the list, because both ways of choosing remove entries as they go.
    const ProgressEntry* expected = ChosenByListWalk(walked, {&heart, &lungs}, now);
    ASSERT_EQ(chosen == nullptr, expected == nullptr) << "round " << round;
    if (chosen) {
      EXPECT_EQ(KeyOf(*chosen), KeyOf(*expected)) << "round " << round;
    }
    // The entries left over must agree too, in content and order, even in rounds where nothing is
    // chosen.
    EXPECT_EQ(Keys(fast), Keys(walked)) << "round " << round;
  }
}

TEST_F(SchedulerTest, NextTestMessagesAndOutcomes) {
  // No chapter is open here, which gives the first message. The fixture's scheduler has open
  // chapters but an empty list, which gives the second.
  TestScheduler alone(list, settings);
  env.ui.ExpectMessage("Have to load (and view) some chapters first !!");
  EXPECT_EQ(alone.NextTest().kind, NextTestOutcome::Kind::Nothing);
  env.ui.ExpectMessage("You are viewing a chapter that has not been viewed before.");
  EXPECT_EQ(scheduler.NextTest().kind, NextTestOutcome::Kind::Nothing);
  EXPECT_EQ(env.ui.captions.back(), "Information about Testing");

  Card& one = *AddStudyCard(heart, "1", 1);
  Card& two = *AddStudyCard(heart, "2", 1);
  scheduler.ShowCard(heart, two, false);
  // Overdue by one second, while card 2, just shown, isn't due for 600, so NextTest has to leave
  // the card on view.
  const ProgressEntry* oneEntry = Add(heart, "1", 2, Now() - 1);

  const NextTestOutcome test = scheduler.NextTest();
  EXPECT_EQ(test.kind, NextTestOutcome::Kind::TestCard);
  // The outcome carries the place the user was at, because the scheduler's own card has already
  // moved on to the card under test.
  EXPECT_EQ(test.chapterBeforeTesting, heart.Path());
  EXPECT_EQ(test.cardBeforeTesting, "2");
  EXPECT_TRUE(scheduler.testingMode);
  EXPECT_EQ(scheduler.card, &one);
  EXPECT_EQ(scheduler.cardShowTime, Now());
  EXPECT_EQ(list.NextDue(), oneEntry);

  struct Case {
    std::int64_t toGo;
    const char* text;
    Answer answer;
    NextTestOutcome::Kind kind;
  };
  // 7384 seconds is 2 * 3600 + 3 * 60 + 4. The second case shows that hours go on past 24 and
  // aren't turned into days. The user's Yes or No decides which outcome comes back.
  const Case cases[] = {
      {7384, "Time until next test due:2 hours 3 minutes 4 seconds.", Answer::Yes,
       NextTestOutcome::Kind::ReviewUnseenCard},
      {26 * 3600, "Time until next test due:26 hours 0 minutes 0 seconds.", Answer::No,
       NextTestOutcome::Kind::RedrawCard},
  };
  for (const Case& c : cases) {
    // Puts each entry 500 seconds after the wanted time; the next line then brings card 1's entry
    // forward, so it is the earliest and its time is the one shown.
    for (const ProgressEntry* entry : list.InOrder()) const_cast<ProgressEntry*>(entry)->due = Now() + c.toGo + 500;
    const_cast<ProgressEntry*>(oneEntry)->due = Now() + c.toGo;
    env.ui.ExpectMessage(c.text, c.answer);
    EXPECT_EQ(scheduler.NextTest().kind, c.kind);
    // Testing mode was switched on by the test card above and has to go off again when nothing is
    // due.
    EXPECT_FALSE(scheduler.testingMode);
    EXPECT_EQ(env.ui.buttonSets.back(), Buttons::YesNo);
    EXPECT_NE(env.ui.messages.back().find("\n\nWould you like to review a card you have not seen?\n\t(from the "
                                          "opened chapters)"),
              std::string::npos);
  }
}

TEST_F(SchedulerTest, NextTestButtonLooksAndCaption) {
  Card& card = *AddStudyCard(heart, "1", 1);
  // The title holds formatting marks around its second word; the tooltip further down must show it
  // as plain 'Heart valves'.
  static_cast<TextElement&>(*card.elements.Head()).text = "Heart \tB>valves\t/B>";
  // The result tells whether the button was updated. Nothing has changed yet, so only the forced
  // call after it returns true.
  EXPECT_FALSE(scheduler.UpdateNextTestButton(false));
  EXPECT_TRUE(scheduler.UpdateNextTestButton(true));
  EXPECT_EQ(scheduler.Button().background, "#D4D0C8");
  EXPECT_EQ(scheduler.Button().highlight, "#F2EEE6");
  EXPECT_EQ(scheduler.Button().tooltip,
            "Once chapters are open and cards have been reviewed,\n if cards are due for revision this button goes "
            "RED.");

  ProgressEntry* entry = Add(heart, "1", 2, Now() + 3600);
  // Set by hand, since the entry was added straight to the list and no card was shown.
  list.SetNextDue(entry);
  EXPECT_TRUE(scheduler.UpdateNextTestButton(false));
  EXPECT_FALSE(scheduler.UpdateNextTestButton(false));
  EXPECT_EQ(scheduler.Button().state, NextTestButton::State::Waiting);
  // The clock starts at 09:05 on 1 March 2004 and the entry is due 3600 seconds later. The day
  // comes first in the date by default.
  EXPECT_EQ(scheduler.Button().tooltip,
            "When turns RED, means that it is TIME to revise a card.\n\nNext Test Due 01/03/2004  10:05");
  EXPECT_EQ(scheduler.Button().background, "#64C864");
  EXPECT_EQ(scheduler.Button().highlight, "#96FA96");
  EXPECT_EQ(scheduler.NextTestCaption(), "Next Test");

  env.clock.Advance(3600);
  // The clock now stands exactly on the due time. The button already counts that as due, while
  // FindNextDue's rule asks for an earlier time.
  EXPECT_TRUE(scheduler.UpdateNextTestButton(false));
  EXPECT_EQ(scheduler.Button().state, NextTestButton::State::Due);
  EXPECT_EQ(scheduler.Button().tooltip, "Click for Next Card due for testing.\n\nCard Title=\n'Heart valves'");
  EXPECT_EQ(scheduler.Button().background, "#C86464");
  EXPECT_EQ(scheduler.Button().highlight, "#FA9696");
  // The caption blinks every fifth second while testing mode is off.
  env.clock.Set(Now() - Now() % 5);
  EXPECT_EQ(scheduler.NextTestCaption(), "      ");
  env.clock.Advance(1);
  EXPECT_EQ(scheduler.NextTestCaption(), "Next Test");
  // Another multiple of five, so the caption would be blank again if testing mode didn't stop the
  // blinking.
  env.clock.Advance(4);
  scheduler.testingMode = true;
  EXPECT_EQ(scheduler.NextTestCaption(), "Next Test");

  // A due entry whose card is gone: NextDue becomes none, the button stays.
  heart.ReleaseCards();
  // Even a forced update returns false here, because there is no card to take a title from.
  EXPECT_FALSE(scheduler.UpdateNextTestButton(true));
  EXPECT_EQ(list.NextDue(), nullptr);
  EXPECT_EQ(scheduler.Button().state, NextTestButton::State::Due);
}

TEST_F(SchedulerTest, ForgetCardRemovesTheCardsEntriesAndSaysHowMany) {
  Card& card = *AddStudyCard(heart, "1", 3);
  Card& other = *AddStudyCard(heart, "2", 1);
  scheduler.ShowCard(heart, other, false);
  scheduler.ShowCard(heart, card, false);
  // Leaves the card with three connects but two entries. The message and the result must count the
  // entries removed, so both say 2.
  list.Remove(list.Find(heart.Path(), "1", 4));
  env.ui.ExpectMessage(
      "Number of Items Previously Known and Due for Testing \r\nthat are now DELETED from Testing Memory ='2'");
  EXPECT_EQ(scheduler.ForgetCard(), 2);
  EXPECT_EQ(Keys(list), (std::vector<Key>{{heart.Path(), "2", 2}}));
  // NextDue can't stay on a removed entry; it passes to the other card, whose entry is the only
  // one left.
  EXPECT_EQ(list.NextDue(), list.Find(heart.Path(), "2", 2));
}

TEST_F(SchedulerTest, CardWeightingAcceptsOnlyTheFourWeights) {
  Card& card = *AddStudyCard(heart, "1", 2);
  scheduler.ShowCard(heart, card, false);
  struct Case {
    std::optional<std::string> answer;
    bool refused;
    int weighting;
  };
  // The weighting carries over from case to case, so their order matters: 40 from the start until
  // 80 is accepted, then 60. An empty answer and a cancelled one end without a message, a wrong
  // number or a word gets the refusal, and a leading space is allowed.
  const Case cases[] = {{"30", true, 40},  {"0", true, 40},       {"100", true, 40}, {"abc", true, 40},
                        {"", false, 40},   {std::nullopt, false, 40}, {"80", false, 80}, {" 60", false, 60}};
  for (const Case& c : cases) {
    env.ui.ExpectText("Please enter a new weighting for this entire card.", c.answer);
    const bool changes = !c.refused && c.answer && !c.answer->empty();
    if (c.refused) env.ui.ExpectMessage("Possible Values for Significance Weighting are 20,40,60 and 80. \n\nQuitting.");
    if (changes) env.ui.ExpectMessage("All Weightings Changed");
    EXPECT_EQ(scheduler.SetCardWeight(), changes) << c.answer.value_or("(cancel)");
    EXPECT_EQ(ConnectOf(card, 2).significance, c.weighting) << c.answer.value_or("(cancel)");
    EXPECT_EQ(ConnectOf(card, 4).significance, c.weighting);
  }
  // The chapter was saved with the new weighting.
  Chapter reopened;
  // Read from the file and not from memory, so this proves that SetCardWeight saved the chapter
  // itself; 60 is the last value accepted above.
  ASSERT_TRUE(reopened.Open(heart.Path(), false));
  EXPECT_EQ(ConnectOf(*reopened.cards.Head(), 2).significance, 60);
}

TEST_F(SchedulerTest, ChapterWeighting) {
  TestScheduler noChapter(list, settings);
  env.ui.ExpectMessage("Need to be working with a chapter to change it's weighting");
  EXPECT_FALSE(noChapter.SetChapterWeight());

  Card& one = *AddStudyCard(heart, "1", 1);
  Card& two = *AddStudyCard(heart, "2", 2);
  // Set directly, with no card shown: this command needs a chapter only.
  scheduler.chapter = &heart;
  env.ui.ExpectText("Please enter a new weighting for this entire chapter.", "20");
  env.ui.ExpectMessage("Weights Altered");
  EXPECT_TRUE(scheduler.SetChapterWeight());
  EXPECT_EQ(env.ui.captions.back(), "Complete");
  EXPECT_EQ(ConnectOf(one, 2).significance, 20);
  // Connect 4 is the second on its card, so the change reaches past the first connect as well as
  // past the first card.
  EXPECT_EQ(ConnectOf(two, 4).significance, 20);
  EXPECT_TRUE(heart.modified);
  // Cleared so that the refused value below can be seen to leave the chapter unmarked.
  heart.modified = false;
  env.ui.ExpectText("Please enter a new weighting for this entire chapter.", "50");
  env.ui.ExpectMessage("Possible Values for Significance Weighting are 20,40,60 and 80.");
  EXPECT_FALSE(scheduler.SetChapterWeight());
  EXPECT_FALSE(heart.modified);
}

TEST_F(SchedulerTest, DescriptionsOfEntries) {
  Card& card = *AddStudyCard(heart, "1", 1);
  scheduler.ShowCard(heart, card, false);
  ProgressEntry& entry = EntryOf(heart, card, 2);
  // 26 * 60 + 10 minutes, shown as hours and minutes without days.
  entry.interval = 1570;
  entry.due = 4102444800;  // 2100-01-01 00:00, past 32 bits
  const std::string expected =
      "Time to be tested '01/01/2100  00:00'             (4102444800) \r\nTimenow              '01/03/2004  "
      "09:05'             (1078131900) \r\n  Interval=26 hours 10 Min";
  EXPECT_EQ(scheduler.DescribeEntry(entry), expected);
  // Read again for each description, so the change takes effect at once and the month moves in
  // front of the day.
  settings.AmericanDatesTF = true;
  EXPECT_NE(scheduler.DescribeEntry(entry).find("'03/01/2004  09:05'"), std::string::npos);
  // Descriptions belong to the textbox a connect leads to. Textbox 1 has one incoming connect and
  // gives one text; textbox 0, the question, has none and gives the message instead.
  EXPECT_EQ(scheduler.DescribeTextbox(1).size(), 1u);
  env.ui.ExpectMessage("Your card is structured so that this Text is NOT TESTED");
  EXPECT_TRUE(scheduler.DescribeTextbox(0).empty());
}

TEST_F(SchedulerTest, ReviewLogRecordsEachAnswerThatChangedAnEntry) {
  ProgressStore store(folder.path().string() + "/users/", "ann");
  // The fixture's scheduler has no store; this one is given one, which is where its reviews are
  // recorded.
  TestScheduler recorded(list, settings, &store);
  recorded.openChapters = {&heart};
  Card& card = *AddStudyCard(heart, "1", 2);
  recorded.ShowCard(heart, card, false);
  const std::int64_t first = Now();
  // Past the first 600 seconds, so both connects are due at the second showing and MarkAllCorrect
  // writes a line for each.
  env.clock.Advance(700);
  recorded.ShowCard(heart, card, false);
  const std::int64_t shown = Now();
  env.clock.Advance(20);
  recorded.MarkAllCorrect(false);
  env.clock.Advance(5);
  recorded.CycleTextboxMark(3, false);
  recorded.CycleTextboxMark(3, false);
  const std::string t = std::to_string(shown);
  // Builds a line by hand rather than with ReviewLineText, so the two can't be wrong together. The
  // intervals and due times come in pairs, before and after, and the chapter is named by its file
  // without the folder.
  auto line = [&](std::int64_t at, int connect, const char* grade, std::int64_t i0, std::int64_t i1, std::int64_t d0,
                  std::int64_t d1) {
    return std::to_string(at) + "\tHeart.tkb\t1\t" + std::to_string(connect) + "\t" + grade + "\t" +
           std::to_string(i0) + "\t" + std::to_string(i1) + "\t" + std::to_string(d0) + "\t" + std::to_string(d1) +
           "\n";
  };
  // The first field is the time of the click, 20 or 25 seconds after the showing, while new due
  // times count from the showing itself. The last click leaves interval and due time as they were,
  // 10 and shown + 600, and is still recorded because the grade went from almost to not-known.
  const std::string expected = line(shown + 20, 2, "known", 10, 80, first + 600, shown + 4800) +
                               line(shown + 20, 4, "known", 10, 80, first + 600, shown + 4800) +
                               line(shown + 25, 4, "almost", 80, 10, shown + 4800, shown + 600) +
                               line(shown + 25, 4, "not-known", 10, 10, shown + 600, shown + 600);
  // Comparing the whole file also shows that the two showings, which made the entries, wrote no
  // lines of their own.
  EXPECT_EQ(testing::ReadFile(folder.File("users/ann/reviews.log")), expected);
}

}  // namespace
}  // namespace lantern
