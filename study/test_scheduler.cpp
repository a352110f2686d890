/*
 * Decides which card is tested next and carries answers over to the progress entries, which name
 * their place by chapter, card number and connect number. Showing a card first brings its entries
 * in line with its connects. The marking methods then work on the card last shown, with its show
 * time. A search over the list picks the next entry, and the Next Test button takes its state from
 * that entry. The search removes entries it cannot find in openChapters, so openChapters has to be
 * complete before a search runs.
 */
#include "study/test_scheduler.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "document/chapter.h"
#include "document/element_kinds.h"
#include "document/string_helpers.h"
#include "document/time_stamp.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "shell/settings.h"
#include "document/filled_text.h"
#include "study/progress_store.h"
#include "study/review_log.h"

namespace lantern {

namespace {

constexpr std::string_view kDemoMode = "Demo mode.. you cannot mark yourself on cards in this mode";
constexpr std::string_view kUnknownElement = "Error 82.. cannot modify unknown";
constexpr std::string_view kForgotten =
    "Number of Items Previously Known and Due for Testing \r\nthat are now DELETED from Testing Memory ='%d'";
constexpr std::string_view kCardWeightingPrompt =
    "Please enter a new weighting for this entire card.\n\nThis will affect all of the elements on the card. "
    "Options are 80,60,40,20 only.\n\nDEFAULT FOR ALL IS 40. ";
// The chapter's command (Chapter::SetWeightingForAll) refuses with the same text.
constexpr std::string_view kWeightingValues =
    "Possible Values for Significance Weighting are 20,40,60 and 80. \n\nQuitting.";
constexpr std::string_view kAllWeightingsChanged = "All Weightings Changed";
constexpr std::string_view kNoChapterToWeight = "Need to be working with a chapter to change it's weighting";
constexpr std::string_view kWeightsAltered = "Weights Altered";
constexpr std::string_view kNotTested = "Your card is structured so that this Text is NOT TESTED";
constexpr std::string_view kDescription =
    "Time to be tested '%s'             (%d) \r\nTimenow              '%s'             (%d) \r\n  Interval=%d hours "
    "%d Min";
constexpr std::string_view kNoChapters =
    "Have to load (and view) some chapters first !!\n\n(After you open some chapters, Quillstone will find the "
    "card\namoungst them, which is next due for testing). ";
constexpr std::string_view kNoneViewed =
    "You are viewing a chapter that has not been viewed before.\n\nCards are only 'registered' as being due for "
    "testing \nAFTER THEY HAVE BEEN VIEWED ONCE. \nTherefore presently none are due for testing.\n\nIf this is "
    "the first time you have seen this chapter either flick through it or click demo mode.";
constexpr std::string_view kNoneViewedCaption = "Information about Testing";
constexpr std::string_view kTimeUntilDue =
    "Time until next test due:%d hours %d minutes %d seconds.\n\nWould you like to review a card you have not "
    "seen?\n\t(from the opened chapters)";
constexpr std::string_view kNoneTooltip =
    "Once chapters are open and cards have been reviewed,\n if cards are due for revision this button goes RED.";
constexpr std::string_view kWaitingTooltip = "When turns RED, means that it is TIME to revise a card.\n\nNext Test Due %s";
constexpr std::string_view kDueTooltip = "Click for Next Card due for testing.\n\nCard Title=\n'%s'";

// Null passes through, so the result of FindElement can be handed in without a test. The cast is
// valid only because the kind is checked first.
ConnectElement* AsConnect(CardElement* element) {
  return element && element->Kind() == ElementKind::Connect ? static_cast<ConnectElement*>(element) : nullptr;
}

TextElement* AsTextbox(CardElement* element) {
  return element && element->IsText() ? static_cast<TextElement*>(element) : nullptr;
}

std::string Number(std::int64_t value) { return std::to_string(value); }

// The file name of a chapter path, without its folder.
std::string FileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The open chapter an entry's chapter text names: by path, or by title.
Chapter* OpenChapterFor(std::string_view entryChapter, const std::vector<Chapter*>& openChapters) {
  for (Chapter* open : openChapters) {
    if (open && (open->Path() == entryChapter || ChapterTitle(open->Path()) == entryChapter)) return open;
  }
  return nullptr;
}

Card* FirstCardNumbered(Chapter& chapter, std::string_view number) {
  for (Card& card : chapter.cards) {
    if (card.number == number) return &card;
  }
  return nullptr;
}

}  // namespace

// Fills the result step by step and stops at the first part it cannot find, so a caller has to
// test each pointer it uses. A chapter and card without a connect means that the card has no
// connect of that number.
ResolvedEntry ResolveEntry(const ProgressEntry& entry, const std::vector<Chapter*>& openChapters) {
  ResolvedEntry resolved;
  resolved.chapter = OpenChapterFor(entry.chapter, openChapters);
  if (!resolved.chapter) return resolved;
  resolved.card = FirstCardNumbered(*resolved.chapter, entry.card);
  if (!resolved.card) return resolved;
  resolved.connect = AsConnect(FindElement(resolved.card->elements, entry.connect));
  return resolved;
}

// The store may be null; answers then still change the entries, but Review writes no log line.
TestScheduler::TestScheduler(ProgressList& list, const Settings& settings, ProgressStore* store)
    : list_(list), settings_(settings), store_(store) {}

Timing TestScheduler::CurrentTiming() const { return Timing::From(settings_); }

// Works by mark and sweep: the marks of the card's entries are cleared, each connect marks its
// entry or gets a new one, and entries still unmarked at the end are removed. A card whose
// connects are all gone therefore loses all its entries.
void TestScheduler::SyncCard(Chapter& syncChapter, Card& syncCard, bool forceAll, bool alignAlways) {
  const std::string& path = syncChapter.Path();
  if (ProgressList::CardBlock* block = list_.FindCard(path, syncCard.number)) {
    for (ProgressEntry& entry : block->entries) entry.marked = false;
  }
  const std::int64_t now = TheClock().Now();
  const Timing timing = CurrentTiming();
  for (CardElement& element : syncCard.elements) {
    ConnectElement* connect = AsConnect(&element);
    if (!connect) continue;
    ProgressEntry* entry = list_.Find(path, syncCard.number, connect->number);
    if (entry) {
      entry->marked = true;
      // An existing entry is tested only once its due time has passed, unless forceAll is set. A
      // connect without an entry is always tested, as further down.
      connect->testing = entry->due < now || forceAll;
      continue;
    }
    // Made already marked, or the sweep at the end would remove it again.
    ProgressEntry made{path, syncCard.number, connect->number, 0, 0, true};
    StartEntry(made, now, timing);
    entry = list_.InsertFront(std::move(made));
    // Has to come before the alignment below, which is given the next due entry and should see the
    // new one if it is the earliest.
    if (!list_.NextDue() || list_.NextDue()->due > entry->due) list_.SetNextDue(entry);
    connect->testing = true;
    AlignCardDueTimes(list_, *entry, list_.NextDue(), alignAlways, now);
  }
  list_.RemoveFromCard(path, syncCard.number, [](const ProgressEntry& entry) { return !entry.marked; });
}

void TestScheduler::ShowCard(Chapter& shownChapter, Card& shownCard, bool forceAll, bool alignAlways) {
  chapter = &shownChapter;
  card = &shownCard;
  cardShowTime = TheClock().Now();
  answeredThisShowing_ = false;

  const ProgressEntry* before = list_.NextDue();
  // The due time is copied because the sync may change it in place or remove the entry. After the
  // sync, `before` is only compared and never read through.
  const std::int64_t dueBefore = before ? before->due : 0;
  SyncCard(shownChapter, shownCard, forceAll, alignAlways);
  const ProgressEntry* after = list_.NextDue();
  bool recomputed = false;
  // Searches again in two cases: outside testing mode when the next due time has moved, or in
  // either mode when the sync left no next due entry where there was one.
  if ((!testingMode && before && after && after->due != dueBefore) || (after != before && !after)) {
    list_.SetNextDue(FindNextDue());
    recomputed = true;
  }
  if (recomputed || list_.NextDue() != before) UpdateNextTestButton(true);
  for (CardElement& element : shownCard.elements) {
    if (TextElement* textbox = AsTextbox(&element)) textbox->answerState = AnswerState::NotMarked;
  }
}

// Gives a lookup table of the chapter's cards and elements, so that a search need not walk the
// chapter for each entry. It is reused only while the chapter is unmodified and its path, save
// time, next card id and card count are as before. The table holds copies of the weightings, so
// code that changes one has to set `modified`, or an old weighting may be used.
const TestScheduler::ChapterIndex& TestScheduler::IndexOf(Chapter& open) {
  ChapterIndex& index = chapterIndexes_[&open];
  if (index.reusable && !open.modified && index.path == open.Path() && index.lastSaved == open.lastSaved &&
      index.nextCardId == open.nextCardId && index.cards == open.cards.Size()) {
    return index;
  }
  index.byCard.clear();
  index.elements.clear();
  for (Card& openCard : open.cards) {
    // The first card of a number is the one an entry stands for.
    if (index.byCard.contains(openCard.number)) continue;
    const std::size_t start = index.elements.size();
    for (CardElement& element : openCard.elements) {
      const ConnectElement* connect = AsConnect(&element);
      index.elements.push_back({element.number, connect ? connect->significance : 0, connect != nullptr});
    }
    // Stable, and the first of a number kept: the element FindElement gives.
    auto first = index.elements.begin() + static_cast<std::ptrdiff_t>(start);
    // FindNextDue looks elements up by binary search, which needs this order within each card.
    // Elements numbered 5, 2, 2 become 2, 5, with the 2 that came first on the card.
    std::stable_sort(first, index.elements.end(),
                     [](const IndexedElement& a, const IndexedElement& b) { return a.number < b.number; });
    index.elements.erase(std::unique(first, index.elements.end(),
                                     [](const IndexedElement& a, const IndexedElement& b) { return a.number == b.number; }),
                         index.elements.end());
    // The card's elements are the half-open range from start to the present size. An empty card
    // gives an empty range.
    index.byCard.emplace(openCard.number, std::make_pair(start, index.elements.size()));
  }
  // A modified chapter may change under it at any moment: built anew each time.
  index.reusable = !open.modified;
  index.path = open.Path();
  index.lastSaved = open.lastSaved;
  index.nextCardId = open.nextCardId;
  index.cards = open.cards.Size();
  return index;
}

// Picks the entry to test next: among those already due, the one of highest weighting and, within
// that weighting, the earliest. When none is due, the earliest of all wins whatever its weighting.
// Entries whose chapter, card or connect is not found among the open chapters are removed from the
// list.
ProgressEntry* TestScheduler::FindNextDue() {
  const std::int64_t now = TheClock().Now();
  ProgressEntry* best = nullptr;
  std::int64_t bestTime = std::numeric_limits<std::int64_t>::max();
  std::int32_t bestWeighting = 0;
  std::vector<const ProgressEntry*> unresolved;
  // The tables are keyed by the chapter's address, so those of chapters no longer open are dropped
  // before another chapter can appear at the same address.
  std::erase_if(chapterIndexes_, [this](const auto& index) {
    return std::find(openChapters.begin(), openChapters.end(), index.first) == openChapters.end();
  });

  for (const ProgressList::ChapterBlock& chapterBlock : list_.Chapters()) {
    Chapter* open = OpenChapterFor(chapterBlock.path, openChapters);
    const ChapterIndex* index = open ? &IndexOf(*open) : nullptr;
    for (const ProgressList::CardBlock& cardBlock : chapterBlock.cards) {
      // Without an open chapter or a matching card the range stays empty, so each entry of the
      // block falls through to unresolved.
      auto first = index ? index->elements.end() : std::vector<IndexedElement>::const_iterator();
      auto last = first;
      if (index) {
        auto found = index->byCard.find(cardBlock.number);
        if (found != index->byCard.end()) {
          first = index->elements.begin() + static_cast<std::ptrdiff_t>(found->second.first);
          last = index->elements.begin() + static_cast<std::ptrdiff_t>(found->second.second);
        }
      }
      for (const ProgressEntry& constEntry : cardBlock.entries) {
        ProgressEntry& entry = const_cast<ProgressEntry&>(constEntry);
        auto element = std::lower_bound(first, last, entry.connect, [](const IndexedElement& known, std::int32_t number) {
          return known.number < number;
        });
        // A number that now belongs to an element of another kind counts as not found, just like a
        // missing one.
        if (element == last || element->number != entry.connect || !element->connect) {
          unresolved.push_back(&entry);
          continue;
        }
        const std::int32_t weighting = element->weighting;
        if (weighting < bestWeighting) continue;
        const bool due = entry.due < now;
        // With now 1000, an entry of weighting 40 due at 900 is taken first. One of 80 due at 950
        // replaces it, although later, and raises bestWeighting to 80. One of 40 due at 100 is
        // then skipped, and one of 80 due at 920 wins by time. On equal times the entry met first
        // stays.
        if ((weighting > bestWeighting && due) || entry.due < bestTime) {
          best = &entry;
          bestTime = entry.due;
          // Only a due entry raises the bar. If one not yet due did, a heavy card due next week
          // would hide a lighter one due today.
          if (due) bestWeighting = weighting;
        }
      }
    }
  }
  // Removing them all after the pass chooses as removing each and starting again would.
  for (const ProgressEntry* entry : unresolved) list_.Remove(entry);
  return best;
}

// Clears the list's next due entry first, so it stays null when the list is empty or the search
// finds nothing.
DueCard TestScheduler::FindNextDueCard() {
  list_.SetNextDue(nullptr);
  DueCard result;
  if (list_.Empty()) return result;
  result.entry = FindNextDue();
  list_.SetNextDue(result.entry);
  if (!result.entry) return result;
  const ResolvedEntry resolved = ResolveEntry(*result.entry, openChapters);
  result.chapter = resolved.chapter;
  result.card = resolved.card;
  result.due = result.entry->due < TheClock().Now();
  return result;
}

void TestScheduler::RefreshNextDue() {
  const ProgressEntry* before = list_.NextDue();
  FindNextDueCard();
  // Forced when another entry is next, since the button's tooltip may be out of date even if its
  // state is the same.
  UpdateNextTestButton(list_.NextDue() != before);
}

// Needs the entry as it was before the step, because the steps change entries in place; callers
// copy it first.
void TestScheduler::Review(const ProgressEntry& before, const ProgressEntry& after, Grade grade) {
  if (!store_) return;
  ReviewLine line;
  line.time = TheClock().Now();
  line.chapter = FileName(after.chapter);
  line.card = after.card;
  line.connect = after.connect;
  line.grade = grade;
  line.intervalBefore = before.interval;
  line.intervalAfter = after.interval;
  line.dueBefore = before.due;
  line.dueAfter = after.due;
  store_->RecordReview(after.chapter, line);
}

MarkAllOutcome TestScheduler::MarkAllCorrect(bool autoPresentation) {
  if (answeredThisShowing_) return MarkAllOutcome::Ignored;
  // Set even when a presentation moves on without marking, so a second call in the same showing is
  // ignored. ShowCard clears it.
  answeredThisShowing_ = true;
  if (autoPresentation) return MarkAllOutcome::PresentationMovesOn;
  if (card) {
    for (CardElement& element : card->elements) {
      if (ConnectElement* connect = AsConnect(&element)) MarkConnectCorrect(connect->number);
    }
  }
  // Done once after the last connect, so the search sees all the new due times.
  RefreshNextDue();
  return MarkAllOutcome::Marked;
}

void TestScheduler::MarkConnectCorrect(std::int32_t connectNumber) {
  if (!chapter || !card) return;
  ConnectElement* connect = AsConnect(FindElement(card->elements, connectNumber));
  if (!connect) return;
  TextElement* answer = AsTextbox(FindElement(card->elements, connect->to));
  if (!answer) return;
  // The mark is shown even when the connect has no entry; only the schedule and the log need one.
  answer->answerState = AnswerState::Correct;
  ProgressEntry* entry = list_.Find(chapter->Path(), card->number, connectNumber);
  if (!entry) return;
  const ProgressEntry before = *entry;
  if (KnownStep(*entry, cardShowTime, CurrentTiming())) Review(before, *entry, Grade::Known);
}

void TestScheduler::CycleTextboxMark(std::int32_t textboxNumber, bool autoDown) {
  if (autoDown) {
    ShowMessage(kDemoMode, "Info", Buttons::Ok, Icon::Information);
    return;
  }
  CardElement* marked = chapter && card ? FindElement(card->elements, textboxNumber) : nullptr;
  if (!marked) {
    ShowMessage(kUnknownElement);
    return;
  }
  TextElement* textbox = AsTextbox(marked);
  if (!textbox) return;
  const Timing timing = CurrentTiming();
  for (CardElement& element : card->elements) {
    ConnectElement* connect = AsConnect(&element);
    if (!connect || connect->to != textboxNumber) continue;
    ProgressEntry* entry = list_.Find(chapter->Path(), card->number, connect->number);
    const std::optional<ProgressEntry> before = entry ? std::optional<ProgressEntry>(*entry) : std::nullopt;
    const CycleResult step = CycleStep(textbox->answerState, entry, cardShowTime, timing);
    textbox->answerState = step.mark;
    if (!step.changed) continue;
    // Reading through both relies on CycleStep reporting a change only when it was given an entry.
    Review(*before, *entry, step.grade);
    if (entry->interval == kAlignAfterInterval) {
      AlignCardDueTimes(list_, *entry, list_.NextDue(), true, TheClock().Now());
    }
  }
}

// Removes only the progress entries and leaves the card as it is; showing the card again makes new
// entries for its connects. The count is shown even when it is zero.
int TestScheduler::ForgetCard() {
  int removed = 0;
  if (chapter && card) {
    for (CardElement& element : card->elements) {
      ConnectElement* connect = AsConnect(&element);
      if (connect && list_.Remove(list_.Find(chapter->Path(), card->number, connect->number))) ++removed;
    }
  }
  ShowMessage(Filled(kForgotten, {Number(removed)}), "", Buttons::Ok, Icon::Information);
  RefreshNextDue();
  return removed;
}

bool TestScheduler::SetCardWeight() {
  if (!card) return false;
  const std::optional<std::string> answer = TheUi().AskText(kCardWeightingPrompt);
  if (!answer) return false;
  // The input dialog hands its answer over trimmed of blanks.
  std::string_view text = *answer;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  // Nine digits at most keep the number within 32 bits. Anything else becomes 0, which the range
  // check below refuses.
  const bool digits = text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::int32_t weighting = digits ? ParseInt(text) : 0;
  // Leaves exactly 20, 40, 60 and 80: 50 fails the remainder test, and 100 the upper limit.
  if (weighting < 1 || weighting > 99 || weighting % 20 != 0) {
    ShowMessage(kWeightingValues);
    return false;
  }
  for (CardElement& element : card->elements) {
    if (ConnectElement* connect = AsConnect(&element)) connect->significance = weighting;
  }
  ShowMessage(kAllWeightingsChanged, "", Buttons::Ok, Icon::Information);
  if (chapter) {
    chapter->modified = true;
    chapter->Save();
  }
  return true;
}

bool TestScheduler::SetChapterWeight() {
  if (!chapter) {
    ShowMessage(kNoChapterToWeight);
    return false;
  }
  // The chapter's own command asks, checks and sets; it marks the chapter
  // modified exactly when it changed the weightings.
  const bool wasModified = chapter->modified;
  // Cleared so that the flag afterwards tells whether this command changed anything, not whether
  // earlier edits did.
  chapter->modified = false;
  chapter->SetWeightingForAll();
  const bool changed = chapter->modified;
  // Puts earlier edits back into the flag: a modified chapter whose weightings were left alone is
  // still marked modified.
  chapter->modified = changed || wasModified;
  if (changed) ShowMessage(kWeightsAltered, "Complete", Buttons::Ok, Icon::Information);
  return changed;
}

std::string TestScheduler::DescribeEntry(const ProgressEntry& entry) const {
  const std::int64_t now = TheClock().Now();
  const bool american = settings_.AmericanDatesTF;
  // The values follow the order of the places in kDescription. The interval is in minutes, so 150
  // is shown as 2 hours 30 Min.
  return Filled(kDescription, {TimeStamp::Display(TimeStamp::FromTime(entry.due), american), Number(entry.due),
                               TimeStamp::Display(TimeStamp::FromTime(now), american), Number(now),
                               Number(entry.interval / 60), Number(entry.interval % 60)});
}

std::vector<std::string> TestScheduler::DescribeTextbox(std::int32_t textboxNumber) const {
  std::vector<std::string> descriptions;
  bool tested = false;
  if (chapter && card) {
    for (CardElement& element : card->elements) {
      ConnectElement* connect = AsConnect(&element);
      if (!connect || connect->to != textboxNumber) continue;
      // Set by the connect, not by its entry, so a tested text without an entry gives an empty
      // result and no message.
      tested = true;
      if (const ProgressEntry* entry = list_.Find(chapter->Path(), card->number, connect->number)) {
        descriptions.push_back(DescribeEntry(*entry));
      }
    }
  }
  if (!tested) ShowMessage(kNotTested);
  return descriptions;
}

NextTestOutcome TestScheduler::NextTest() {
  NextTestOutcome outcome;
  auto nothingDue = [this] {
    if (openChapters.empty()) {
      ShowMessage(kNoChapters, "", Buttons::Ok, Icon::Information);
    } else {
      ShowMessage(kNoneViewed, kNoneViewedCaption, Buttons::Ok, Icon::Information);
    }
  };
  if (list_.Empty()) {
    nothingDue();
    return outcome;
  }
  const DueCard next = FindNextDueCard();
  if (!next.entry || !next.chapter || !next.card) {
    nothingDue();
    return outcome;
  }
  if (next.due) {
    // The place to return to is noted only on entering testing mode, so further tests in the same
    // run report none.
    if (!testingMode && chapter && card) {
      outcome.chapterBeforeTesting = chapter->Path();
      outcome.cardBeforeTesting = card->number;
    }
    // Has to be set before ShowCard, which in testing mode does not search again merely because
    // the next due time moved.
    testingMode = true;
    ShowCard(*next.chapter, *next.card, false);
    outcome.kind = NextTestOutcome::Kind::TestCard;
    return outcome;
  }
  testingMode = false;
  const std::int64_t seconds = next.entry->due - TheClock().Now();
  // Splits the wait for display: 3725 seconds become 1 hour, 2 minutes and 5 seconds.
  const Answer answer = ShowMessage(
      Filled(kTimeUntilDue, {Number(seconds / 3600), Number((seconds / 60) % 60), Number(seconds % 60)}), "",
      Buttons::YesNo, Icon::Information);
  outcome.kind = answer == Answer::Yes ? NextTestOutcome::Kind::ReviewUnseenCard : NextTestOutcome::Kind::RedrawCard;
  return outcome;
}

// Rebuilds the button when its state changes or when forced, and returns whether it did. An
// unforced call still notices time passing, as Waiting turns to Due once the due time is reached.
bool TestScheduler::UpdateNextTestButton(bool force) {
  const ProgressEntry* next = list_.NextDue();
  using State = NextTestButton::State;
  if (!next) {
    if (button_.state == State::None && !force) return false;
    button_ = {State::None, std::string(kNoneTooltip), "#D4D0C8", "#F2EEE6"};
    return true;
  }
  if (next->due > TheClock().Now()) {
    if (button_.state == State::Waiting && !force) return false;
    const std::string when = TimeStamp::Display(TimeStamp::FromTime(next->due), settings_.AmericanDatesTF);
    button_ = {State::Waiting, Filled(kWaitingTooltip, {when}), "#64C864", "#96FA96"};
    return true;
  }
  if (button_.state == State::Due && !force) return false;
  const ResolvedEntry resolved = ResolveEntry(*next, openChapters);
  if (!resolved.chapter || !resolved.card) {
    // The entry no longer leads to an open card, so it is dropped as next due; the button keeps
    // its present look.
    list_.SetNextDue(nullptr);
    return false;
  }
  const TextElement* first = AsTextbox(resolved.card->elements.Head());
  button_ = {State::Due, Filled(kDueTooltip, {first ? PlainText(first->text) : std::string()}), "#C86464", "#FA9696"};
  return true;
}

std::string TestScheduler::NextTestCaption() const {
  const ProgressEntry* next = list_.NextDue();
  const std::int64_t now = TheClock().Now();
  // Makes the caption blink while a test is due outside testing mode: it is blank in each second
  // divisible by five, such as 1000, and reads "Next Test" from 1001 to 1004.
  if (next && next->due <= now && !testingMode && now % 5 == 0) return "      ";
  return "Next Test";
}

}  // namespace lantern
