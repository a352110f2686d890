// TestScheduler: what the study window asks of the schedule. It brings a
// shown card's entries in line with its connects (SyncCard), finds the next
// connect to test among the open chapters (FindNextDue), applies the answers
// given on a testing page, forgets a card, changes weightings, describes an
// entry, and keeps the look of the "Next Test" button.
//
// The scheduler works on the study window's state, which it holds here until
// the window exists: the ProgressList of the current user (with NextDue), the
// open chapters, the current chapter and card, CardShowTime and whether the
// window is in testing mode. Where the window has the last word (showing a
// page, switching modes, starting a search) the operations return what the
// window is to do. Messages go through the Ui; the time comes from TheClock().
// Every answer that changes an entry is written to the review log through the
// ProgressStore, when one is given. Not thread-safe: user-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "study/answer_rules.h"
#include "study/progress_list.h"

namespace lantern {

class Card;
class Chapter;
class ConnectElement;
class ProgressStore;
struct Settings;

// What an entry stands for among the open chapters.
struct ResolvedEntry {
  Chapter* chapter = nullptr;
  Card* card = nullptr;
  ConnectElement* connect = nullptr;
};
// The open chapter whose path (or title) is the entry's chapter, its first
// card with the entry's card number, and the element with the entry's connect
// number when it is a connect. Fields stay null from the first that is missing.
ResolvedEntry ResolveEntry(const ProgressEntry& entry, const std::vector<Chapter*>& openChapters);

// The "Next Test" button's look.
struct NextTestButton {
  enum class State { None, Waiting, Due };
  State state = State::None;
  std::string tooltip;
  std::string background;  // "#RRGGBB"
  std::string highlight;   // when pointed at or focused
};

// The result of FindNextDueCard.
struct DueCard {
  ProgressEntry* entry = nullptr;  // none: nothing is due, ever
  Chapter* chapter = nullptr;
  Card* card = nullptr;
  bool due = false;  // due now (its due time is earlier than the present time)
};

// What "Next Test" leaves the window to do.
struct NextTestOutcome {
  enum class Kind {
    Nothing,           // a message was shown; nothing else happens
    TestCard,          // the due card is now current and was shown as a new card: write its page
    ReviewUnseenCard,  // nothing is due; the learner asked for a card not seen before (the search)
    RedrawCard,        // nothing is due; draw the current card again (not as a new card)
  };
  Kind kind = Kind::Nothing;
  // For TestCard when testing mode began with a card shown: the card to offer a return to.
  std::string chapterBeforeTesting;
  std::string cardBeforeTesting;
};

// What the page's "mark all correct" did.
enum class MarkAllOutcome {
  Ignored,              // already carried out for this showing of the card
  PresentationMovesOn,  // an automatic presentation: the window shows its next card; nothing marked
  Marked,               // every connect marked known; the window releases "Auto" and notes the card finished
};

class TestScheduler {
 public:
  TestScheduler(ProgressList& list, const Settings& settings, ProgressStore* store = nullptr);

  // ---- the window's state ----
  std::vector<Chapter*> openChapters;
  Chapter* chapter = nullptr;  // current chapter and card
  Card* card = nullptr;
  std::int64_t cardShowTime = 0;  // when the current card was last shown as a new card
  bool testingMode = false;

  ProgressList& List() const { return list_; }
  const NextTestButton& Button() const { return button_; }

  // A card shown as a new card: it becomes current, CardShowTime is now,
  // SyncCard runs, NextDue is brought up to date (and the button with it),
  // and every textbox of the card is unmarked.
  void ShowCard(Chapter& shownChapter, Card& shownCard, bool forceAll, bool alignAlways = false);
  // Brings the card's entries in line with its connects: a connect without an
  // entry gets a new one at the front of the card's block (and may become
  // NextDue), an entry whose connect is gone is removed; every connect's
  // `testing` is set (true for a new entry, a due one, or all with forceAll).
  // Only the card's own entries of its own chapter are touched.
  void SyncCard(Chapter& syncChapter, Card& syncCard, bool forceAll, bool alignAlways);

  // The entry to test next, or none; removes the entries that ResolveEntry
  // cannot find. When some entry is due: the due entry with the highest
  // weighting, then the earliest due time, then the first in list order;
  // otherwise the entry with the earliest due time. Weightings below 0 are
  // never chosen.
  //
  // What it learns of a chapter's cards (each card's connects and their
  // weightings) it keeps while the chapter stays unmodified (not `modified`,
  // saved at the same moment, no card added or removed): walking every
  // element of every open card at each call is what would make it slow.
  // Whoever changes a card without marking its chapter modified calls
  // CardsChanged.
  ProgressEntry* FindNextDue();
  // Forgets what FindNextDue learnt of the open chapters' cards.
  void CardsChanged() { chapterIndexes_.clear(); }
  // FindNextDue into NextDue, with the entry's chapter and card.
  DueCard FindNextDueCard();

  // The page's "mark all correct": at most once per showing.
  MarkAllOutcome MarkAllCorrect(bool autoPresentation);
  // The "known" answer for one connect of the current card.
  void MarkConnectCorrect(std::int32_t connectNumber);
  // The right click on a revealed textbox: one cycle step for every connect
  // that leads into it, the mark read anew for each.
  void CycleTextboxMark(std::int32_t textboxNumber, bool autoDown);

  // "Set as if never seen before": removes the entries of the current card's
  // connects and says how many; the window then clears the current card.
  int ForgetCard();
  // "Modify Card's weight": asks for 20, 40, 60 or 80 and gives it to every
  // connect of the current card; the chapter is saved. True when changed.
  bool SetCardWeight();
  // "Alter Weight of Entire Chapter": the same for every connect of the
  // current chapter (saved with the chapter's next save). True when changed.
  bool SetChapterWeight();

  // The text of a connect's property dialog.
  std::string DescribeEntry(const ProgressEntry& entry) const;
  // The descriptions of the entries of the connects that lead into a textbox
  // of the current card; none leads into it: the NOT TESTED message, and none.
  std::vector<std::string> DescribeTextbox(std::int32_t textboxNumber) const;

  // The "Next Test" button.
  NextTestOutcome NextTest();
  // Sets the button's look from NextDue; true when it changed.
  bool UpdateNextTestButton(bool force);
  // The caption at this moment: blank every fifth second while the next
  // entry is due and testing mode is off.
  std::string NextTestCaption() const;

 private:
  Timing CurrentTiming() const;
  void Review(const ProgressEntry& before, const ProgressEntry& after, Grade grade);
  // FindNextDueCard, then the button, forced when NextDue changed.
  void RefreshNextDue();

  // FindNextDue's index of one open chapter: for the first card of each
  // number, its elements sorted by number (the first of a number kept).
  struct IndexedElement {
    std::int32_t number;
    std::int32_t weighting;
    bool connect;
  };
  struct ChapterIndex {
    bool reusable = false;
    std::string path;
    std::int64_t lastSaved = 0;
    std::int32_t nextCardId = 0;
    std::size_t cards = 0;
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> byCard;  // range in `elements`
    std::vector<IndexedElement> elements;
  };
  const ChapterIndex& IndexOf(Chapter& open);

  std::unordered_map<const Chapter*, ChapterIndex> chapterIndexes_;
  ProgressList& list_;
  const Settings& settings_;
  ProgressStore* store_;
  NextTestButton button_;
  bool answeredThisShowing_ = false;
};

}  // namespace lantern
