// The study window's open chapters: the periodic save, the removal of a card
// left without elements, and closing them all.
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/card.h"
#include "document/chapter.h"
#include "document/file_object_store.h"
#include "document/filled_text.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "shell/study_window.h"
#include "study/progress_store.h"

namespace lantern {
namespace {

constexpr std::string_view kUnableToSave =
    "Unable to Save Chapter !!\n(%s)\n\nChanges will be lost if this is not corrected.\n\nTry again?";
constexpr std::string_view kDeletingFault1 = "Exception During Deleting All Data 1";
constexpr std::string_view kDeletingFault2 = "Exception During Deleting All Data 2";
constexpr std::string_view kDeletingFault3 = "Exception During Deleting All Data 3";
constexpr std::int64_t kAutoSaveMinutes = 4;

}  // namespace

void StudyWindow::ShowStartCard(const std::string& cardNumber) {
  Guarded([&] {
    if (CurrentChapter() == nullptr) {
      ShowCard(false);
      return;
    }
    Card* card = cardNumber.empty() ? nullptr : FindCard(*CurrentChapter(), cardNumber);
    scheduler_.card = card != nullptr ? card : CurrentChapter()->cards.Head();
    ShowCard(true);
  });
}

bool StudyWindow::SaveWithRetry(Chapter& chapter) {
  if (chapter.readOnly) return false;  // another copy holds it
  while (!chapter.Save()) {
    if (ShowMessage(Filled(kUnableToSave, {chapter.Path()}), "Problem", Buttons::YesNo, Icon::Warning) !=
        Answer::Yes) {
      return false;
    }
  }
  scheduler_.CardsChanged();
  return true;
}

void StudyWindow::AutoSaveChapter() {
  Chapter* chapter = CurrentChapter();
  if (chapter == nullptr || mode_ == StudyMode::AddGraphics) return;
  if ((TheClock().Now() - chapter->lastSaved) / 60 <= kAutoSaveMinutes) return;
  if (SaveWithRetry(*chapter)) {
    if (CurrentCard() != nullptr) CurrentCard()->changedMark = 0;
    if (chapter->cards.Empty()) {
      scheduler_.chapter = nullptr;
      scheduler_.card = nullptr;
    }
  }
  for (const auto& other : chapters_) {
    if (other.get() != chapter && other->modified) other->Save();
  }
}

// A card whose last element went is deleted with its progress; the cards
// after it move up one number and their progress follows.
void StudyWindow::DeleteEmptyCard() {
  Chapter* chapter = CurrentChapter();
  Card* card = CurrentCard();
  if (chapter == nullptr || card == nullptr) return;
  progress_.RemoveFromCard(chapter->Path(), card->number, [](const ProgressEntry&) { return true; });
  scheduler_.card = nullptr;
  chapter->cards.Remove(card);
  RenumberCards(*chapter);
  if (emptyUndoHistory) emptyUndoHistory();
  AutoSaveChapter();
}

void StudyWindow::CloseAllChapters(bool keepPage) {
  EndEditing();
  scheduler_.chapter = nullptr;
  scheduler_.card = nullptr;
  // The chapters leave the window's list first: while they close, the window
  // shows none of them.
  std::vector<std::unique_ptr<Chapter>> closing = std::move(chapters_);
  chapters_.clear();
  SyncScheduler();
  try {
    std::unique_ptr<StudyView::ProgressWindow> window = view_.OpenProgress(
        {"Deleting from Memory Previous Chapters", "Progress ...", "Deleting Data", "",
         static_cast<int>(closing.size())});
    // One chapter's fault never keeps the others from being saved.
    for (auto& chapter : closing) {
      try {
        if (chapter->modified && SaveWithRetry(*chapter)) TheFileObjectStore().PurgeUnreferenced(*chapter);
        TheFileObjectStore().ReleaseTempFiles(chapter->Path());
        chapter.reset();
        if (window) window->Step();
      } catch (...) {
        ShowMessage(kDeletingFault1);
      }
    }
  } catch (...) {
    ShowMessage(kDeletingFault1);
  }
  closing.clear();
  chapterHolds_.clear();  // other copies may open them now
  try {
    history_.Clear();
  } catch (...) {
    ShowMessage(kDeletingFault2);
  }
  try {
    if (store_ != nullptr) store_->SaveAndRelease(progress_);
    progress_.Clear();
    if (emptyUndoHistory) emptyUndoHistory();
    chapterBeforeTesting_.clear();
    cardBeforeTesting_.clear();
    SyncScheduler();
    scheduler_.CardsChanged();
    scheduler_.UpdateNextTestButton(true);
    lastShownCard_.clear();
    if (!keepPage) ShowCard(false);
  } catch (...) {
    ShowMessage(kDeletingFault3);
  }
  Changed();
}

}  // namespace lantern
