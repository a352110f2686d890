// The study window's making and saving of chapters and cards: a new
// chapter, a new card (with the size limits of a chapter), saving in place
// and under a new name, renaming, forgetting a chapter's progress, the
// renumbering of cards, and moving between the open chapters and cards.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/card.h"
#include "document/chapter.h"
#include "document/element_kinds.h"
#include "document/filled_text.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "shell/chapter_naming.h"
#include "shell/settings.h"
#include "shell/study_window.h"
#include "study/progress_store.h"

namespace lantern {
namespace {

constexpr std::string_view kNewChapterCreated =
    "New Chapter Created.... Now you need to Add the first Question or Prompt of the First Card of the New Chapter";
constexpr std::string_view kCardNeedsChapter =
    "You need to either start a NEW CHAPTER\n\n or\n\n have OPENED some chapters ---> because a CARD is part of a "
    "CHAPTER.";
constexpr std::string_view kChapterFull =
    "You have now reached the maximum size of a chapter.. \n\nCannot Add More Cards";
constexpr std::string_view kChapterNearlyFull =
    "You have now reached nearly the maximum size of a chapter.. \n\nPlease consider this one of your last card "
    "additions";
constexpr std::string_view kSaved =
    "Chapter Saved.\n\nNB the program is designed to save the chapter\n when it is closed whether you ask to or "
    "not.. \n\nTypically then this is not necessary.";
constexpr std::string_view kNotSaved = "Unable to save chapter error !!";
constexpr std::string_view kReadOnlyNotSaved =
    "This chapter is open in another copy of Lantern and was opened here read-only: it is not saved here.";
constexpr std::string_view kCopySaved = "Chapter Save Complete";
constexpr std::string_view kCopyFailed = "Copy incomplete";
constexpr std::string_view kNeedChapterToRename = "Need to be working with a chapter to change it's name";
constexpr std::string_view kRenamed = "Chapter Name Change complete";
constexpr std::string_view kNeedChapter = "Need to be working with a chapter to do this.";
constexpr std::string_view kForgetQuestion =
    "Are you sure you wish to have the system delete all of your previous revision information for this "
    "chapter?.\n\ni.e. if you have used this chapter previously for revision, if you do this it will lose track of "
    "what is due for testing next.";
constexpr std::string_view kOnlyOneChapter = "Opening first Card since you have only one chapter open";
constexpr std::string_view kNoChapters = "You have not opened any chapters.\n\nJumping to Open Chapters";
constexpr std::string_view kNewCardText = "\tFONT size=\"%d\">%s\t/FONT>";
constexpr std::string_view kQuestionText = "*Single Click here* add Question or Prompt";
constexpr std::string_view kDataText = "*Click* add Data";
// The chapter text lengths at which adding cards is discouraged, and refused:
// past the second the chapter would soon be too big to be saved.
constexpr std::size_t kNearlyFullLength = 1584000;
// Both limits are compared with "greater than": a length of 1600000 brings the warning but still
// adds the card, 1683000 does too, and 1683001 is refused.
constexpr std::size_t kFullLength = 1683000;

// Differs from the mask below by also allowing testing. The commands that move between chapters
// and cards use it, and NewChapter adds kSaveProgress to it.
constexpr unsigned kChoose = kAllowLearning | kAllowTesting | kStoreCard | kQuestionnaireCheck;
constexpr unsigned kLearningOnly = kAllowLearning | kStoreCard | kQuestionnaireCheck;

// The inside of a card record: a stored template may carry the "<CN>" wrapper.
std::string_view RecordInside(std::string_view record) {
  // Gives a view into the caller's text, without copying. Line ends are cut before the closing tag
  // is looked for, so "<CN>abc</CN>" followed by a line break still gives "abc".
  if (record.starts_with("<CN>")) record.remove_prefix(4);
  while (!record.empty() && (record.back() == '\n' || record.back() == '\r')) record.remove_suffix(1);
  if (record.ends_with("</CN>")) record.remove_suffix(5);
  return record;
}

// The card's elements from the default new-card template; false when it
// does not read.
bool FillFromTemplate(Card& card, const std::string& record, std::int32_t versionStyle) {
  // Read into a card of its own, so that a template that fails leaves the caller's card untouched.
  // Only the elements and the background colour are carried over; the number and id already given
  // stay.
  Card read(card.folder);
  ChapterContext context;
  context.versionStyle = versionStyle;
  context.folder = card.folder;
  // A template without elements counts as failed, which is why AddCard can take the head's number
  // without testing for null.
  if (!read.ReadRecord(RecordInside(record), context) || read.elements.Empty()) return false;
  card.elements = std::move(read.elements);
  card.backgroundColour = read.backgroundColour;
  return true;
}

// The numbers are fixed: 0 is the question, 1 the data, and connect 2 leads from 0 to 1. AddCard
// relies on the question being 0, and the connect makes both textboxes reachable from the first.
void FillBuiltIn(Card& card) {
  auto question = std::make_unique<TextElement>(0, 37, 20, Filled(kNewCardText, {"3", std::string(kQuestionText)}));
  question->width = "125";
  card.elements.Append(std::move(question));
  card.elements.Append(
      std::make_unique<TextElement>(1, 37, 75, Filled(kNewCardText, {"3", std::string(kDataText)})));
  card.elements.Append(std::make_unique<ConnectElement>(2, 0, 1));
}

}  // namespace

// ---- new chapters and cards ----

void StudyWindow::NewChapter() {
  if (!CommandGuard(kChoose | kSaveProgress)) return;
  // The open chapters are closed before the naming, so a person who gives up there is left with
  // none open.
  CloseAllChapters(false);
  std::string working = settings_.WorkingDirectory;
  auto chapter = std::make_unique<Chapter>(working + "default.tkb");
  chapter->tagNumber = 1;
  chapter->keyKind = 1;
  // Until it is named and saved the chapter belongs to this function alone, so returning here
  // simply discards it.
  if (!SaveChapterAs(*chapter, NamingMode::New, working, {}, store_)) return;
  HoldChapter(*chapter);
  chapters_.push_back(std::move(chapter));
  // Taken from the list, since `chapter` is null after the move.
  SetCurrentChapter(chapters_.back().get());
  SyncScheduler();
  scheduler_.CardsChanged();
  PushRecentFile(CurrentChapter()->Path());
  ShowMessage(kNewChapterCreated, "New Chapter !!", Buttons::Ok, Icon::Information);
  // Kept as the working directory, from which the naming of new chapters and copies starts.
  const std::string folder = CurrentChapter()->Folder();
  SaveSettings([&](Settings& s) { s.WorkingDirectory = folder; });
  // The chapter has no cards yet, and adding at the end needs no current card.
  AddCard(CardPlace::End);
}

void StudyWindow::AddCard(CardPlace place) {
  if (CurrentChapter() == nullptr) {
    ShowMessage(kCardNeedsChapter, "Tip", Buttons::Ok, Icon::Information);
    return;
  }
  // There is no card to stand before, so the request is treated as After.
  if (place == CardPlace::Before && CurrentCard() == nullptr) place = CardPlace::After;
  EndEditing();
  // The chapter is tested again because editing has been ended and the guard has run since the
  // first test, and the reference below needs one that is still open.
  if (!CommandGuard(kLearningOnly) || chapters_.empty() || CurrentChapter() == nullptr) return;
  Chapter& chapter = *CurrentChapter();
  // Measured on the chapter as it stands: a chapter that grew since it was
  // opened must not pass the size at which it can no longer be saved.
  const std::size_t length = chapter.TextLength();
  if (length > kFullLength) {
    ShowMessage(kChapterFull, "", Buttons::Ok, Icon::Information);
    return;
  }
  if (length > kNearlyFullLength) ShowMessage(kChapterNearlyFull, "", Buttons::Ok, Icon::Information);
  const std::string number = chapter.NewCardNumber(true);
  // Leaves before a card is made or an id is used up, so a refused number changes nothing in the
  // cards.
  if (!IsValidCardNumber(number)) return;

  auto made = std::make_unique<Card>(chapter.Folder());
  made->number = number;
  // The id is counted on from card to card and, unlike the number, is not touched by
  // RenumberCards.
  made->id = chapter.nextCardId++;
  bool subjectFromTemplate = false;
  if (!settings_.OverrideDefaultNewCardXML.empty()) {
    subjectFromTemplate = FillFromTemplate(*made, settings_.OverrideDefaultNewCardXML, chapter.versionStyle);
  }
  if (!subjectFromTemplate) FillBuiltIn(*made);
  // The element that is opened for editing: the template's head, or 0 for the built-in question.
  // It is passed on below, for example as "0&Nil".
  const std::int32_t subject = subjectFromTemplate ? made->elements.Head()->number : 0;
  made->changedMark = 1;

  Card* card = nullptr;
  // The chapter's list takes ownership in each case; `card` is only a pointer to the card now in
  // the list.
  switch (place) {
    case CardPlace::End: card = chapter.cards.Append(std::move(made)); break;
    case CardPlace::Before: card = chapter.cards.InsertAfter(chapter.cards.Before(CurrentCard()), std::move(made)); break;
    case CardPlace::After: card = chapter.cards.InsertAfter(CurrentCard(), std::move(made)); break;
  }
  chapter.modified = true;
  scheduler_.card = card;
  // A card at the end shifts no other. One inserted after card 2 of 4 becomes 3, and the former 3
  // and 4 become 4 and 5.
  if (place != CardPlace::End) RenumberCards(chapter);
  scheduler_.CardsChanged();
  SetMode(StudyMode::TextEdit);
  FillLists();
  ShowCard(true, PagePurpose::OnscreenEdit, false, std::to_string(subject) + "&Nil");
}

// ---- saving ----

void StudyWindow::SaveChapter() {
  EndEditing();
  // Tested on both sides of the guard, since the reference below must not be formed from a chapter
  // that went away while the guard ran.
  if (CurrentChapter() == nullptr || !CommandGuard(kLearningOnly) || CurrentChapter() == nullptr) return;
  Chapter& chapter = *CurrentChapter();
  if (chapter.readOnly) {
    ShowMessage(kReadOnlyNotSaved, "Problem", Buttons::Ok, Icon::Information);
    return;
  }
  if (chapter.Save()) {
    if (CurrentCard() != nullptr) CurrentCard()->changedMark = 0;
    scheduler_.CardsChanged();
    ShowMessage(kSaved, "Save Complete", Buttons::Ok, Icon::Information);
  } else {
    ShowMessage(kNotSaved);
  }
}

void StudyWindow::SaveChapterCopy() {
  EndEditing();
  if (CurrentChapter() == nullptr || !CommandGuard(kLearningOnly) || CurrentChapter() == nullptr) return;
  // The open chapter stays what it is: the copy is a file of its own.
  if (SaveChapterAs(*CurrentChapter(), NamingMode::Copy, settings_.WorkingDirectory, {}, store_)) {
    ShowMessage(kCopySaved, "Success", Buttons::Ok, Icon::Information);
  } else {
    ShowMessage(kCopyFailed, "Problem", Buttons::Ok, Icon::Information);
  }
}

void StudyWindow::RenameChapter() {
  EndEditing();
  if (!CommandGuard(kLearningOnly)) return;
  if (CurrentChapter() == nullptr) {
    ShowMessage(kNeedChapterToRename);
    return;
  }
  Chapter& chapter = *CurrentChapter();
  if (chapter.readOnly) {
    ShowMessage(kReadOnlyNotSaved, "Problem", Buttons::Ok, Icon::Information);
    return;
  }
  // The other chapters' links follow the new name; they are saved as they close.
  std::vector<Chapter*> open;
  // Borrowed pointers: they hold only until CloseAllChapters empties the list.
  for (const auto& each : chapters_) open.push_back(each.get());
  // Copied, not referenced, because the former path is still needed once the chapter has its new
  // one.
  const std::string oldPath = chapter.Path();
  // The progress is written first, so that the file that moves is up to
  // date, and leaves the list: it is not written under the former name again.
  SaveProgressOf(&chapter);
  progress_.RemoveChapter(oldPath);
  if (SaveChapterAs(chapter, NamingMode::Rename, settings_.WorkingDirectory, open, store_)) {
    // Only a rename that worked gives up the former path here.
    ReleaseChapterHold(oldPath);
    ShowMessage(kRenamed, "Information");
  }
  // Runs whether or not the rename worked, and `chapter` must not be used after it. The page is
  // kept because ShowCard draws it once the lists are filled.
  CloseAllChapters(true);
  FillLists();
  ShowCard(false);
}

void StudyWindow::ForgetChapterProgress() {
  EndEditing();
  if (!CommandGuard(kLearningOnly)) return;
  if (CurrentChapter() == nullptr) {
    ShowMessage(kNeedChapter);
    return;
  }
  if (ShowMessage(kForgetQuestion, "Are you sure ?", Buttons::YesNo) != Answer::Yes) return;
  // Copied now, because the chapter is gone after the closing.
  const std::string path = CurrentChapter()->Path();
  // Must come before the deletion: closing writes the progress out, and done afterwards it could
  // bring back what was just deleted.
  CloseAllChapters(true);
  if (store_ != nullptr) store_->DeleteProgress(path);
  ShowCard(false);
}

// ---- renumbering ----

void StudyWindow::RenumberCards(Chapter& chapter) {
  // `mapping` takes every card, `links` only those whose number changes. If card 2 of 4 has gone,
  // the cards 1, 3 and 4 give the links 3 to 2 and 4 to 3, while `mapping` also holds 1 to 1.
  std::vector<std::pair<std::string, std::string>> mapping;
  std::vector<std::pair<std::int32_t, std::int32_t>> links;
  std::int32_t number = 1;
  for (Card& card : chapter.cards) {
    std::string renumbered = std::to_string(number);
    if (card.number != renumbered) links.emplace_back(ParseInt(card.number), number);
    mapping.emplace_back(card.number, renumbered);
    // The former number has been copied into both lists by now; overwriting it sooner would lose
    // it.
    card.number = std::move(renumbered);
    ++number;
  }
  ProgressStore::RemapCards(progress_, chapter.Path(), std::move(mapping));
  // Links into this chapter name its cards by number: they follow too, in
  // every open chapter (this one among them).
  if (!links.empty()) {
    const std::string name = chapter.Name();
    for (const auto& open : chapters_) {
      bool changed = false;
      for (Card& card : open->cards) {
        for (CardElement& element : card.elements) {
          if (element.Kind() != ElementKind::Link) continue;
          auto& link = static_cast<LinkElement&>(element);
          // Links name their chapter by its name, not its path, so the comparison uses Name()
          // although the progress above goes by Path().
          if (link.targetChapter != name) continue;
          for (const auto& [from, to] : links) {
            if (link.targetCard == from) {
              link.targetCard = to;
              changed = true;
              // Stops at the first match, so that a link moves once. With the pairs 3 to 4 and 4
              // to 5 after an insertion, a link to 3 would otherwise run on to 5.
              break;
            }
          }
        }
      }
      // Only ever set, so a chapter with earlier unsaved changes stays marked.
      if (changed) open->modified = true;
    }
  }
  chapter.modified = true;
  scheduler_.CardsChanged();
  lastShownCard_.clear();
}

// ---- moving between chapters and cards ----

bool StudyWindow::NoChaptersJump() {
  // True tells the caller to stop: its command is dropped even if the person opens chapters in the
  // dialog.
  if (!chapters_.empty()) return false;
  ShowMessage(kNoChapters, "First things first", Buttons::Ok, Icon::Information);
  OpenChapters(false);
  return true;
}

void StudyWindow::NextChapter(int step) {
  EndEditing();
  if (!CommandGuard(kChoose) || NoChaptersJump()) return;
  // With no current chapter the first one is shown, whatever the direction.
  if (CurrentChapter() == nullptr) {
    SetCurrentChapter(chapters_.front().get());
    ShowCard(true);
    return;
  }
  SaveProgressOf(CurrentChapter());
  // With one chapter, stepping would only come back to it, so its first card is brought up
  // instead.
  if (chapters_.size() == 1 && CurrentCard() == nullptr) {
    ShowMessage(kOnlyOneChapter, "Helping out", Buttons::Ok, Icon::Information);
    NextPresentationCard();
    return;
  }
  std::size_t at = 0;
  while (at < chapters_.size() && chapters_[at].get() != CurrentChapter()) ++at;
  const std::size_t count = chapters_.size();
  // Only the sign of `step` counts, and zero goes forward. Adding `count` keeps the unsigned index
  // from wrapping below zero: of three chapters, back from 0 gives (0 + 3 - 1) % 3 = 2, and
  // forward from 2 gives 0.
  at = step < 0 ? (at + count - 1) % count : (at + 1) % count;
  scheduler_.chapter = nullptr;  // the card goes even when the chapter stays
  SetCurrentChapter(chapters_[at].get());
  ShowCard(true);
}

void StudyWindow::PreviousCard() {
  EndEditing();
  if (!CommandGuard(kChoose) || NoChaptersJump()) return;
  if (CurrentChapter() == nullptr) SetCurrentChapter(chapters_.front().get());
  Card* card = CurrentCard();
  // Without a current card this goes to the first one. At the first card there is none before it,
  // so `card` stays and is shown again. It is null further down only for a chapter without cards.
  if (card == nullptr) {
    card = CurrentChapter()->cards.Head();
  } else if (Card* before = CurrentChapter()->cards.Before(card)) {
    card = before;
  }
  if (card == nullptr) return;
  scheduler_.card = card;
  ShowCard(true);
}

void StudyWindow::SelectChapter(std::size_t index) {
  Guarded([&] {
    EndEditing();
    // The index is tested again after the guard, since the list may have become shorter while it
    // ran.
    if (index >= chapters_.size() || !CommandGuard(kChoose) || index >= chapters_.size()) return;
    if (CurrentChapter() != nullptr) SaveProgressOf(CurrentChapter());
    scheduler_.chapter = nullptr;
    SetCurrentChapter(chapters_[index].get());
    ShowCard(true);
  });
}

void StudyWindow::SelectCard(std::size_t index) {
  Guarded([&] {
    EndEditing();
    if (CurrentChapter() == nullptr || !CommandGuard(kChoose) || CurrentChapter() == nullptr) return;
    std::size_t at = 0;
    for (Card& card : CurrentChapter()->cards) {
      // Counts from 0 along the list; an index past the last card changes nothing and shows
      // nothing.
      if (at++ == index) {
        scheduler_.card = &card;
        ShowCard(true);
        return;
      }
    }
  });
}

}  // namespace lantern
