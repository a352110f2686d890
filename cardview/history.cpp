/*
 * Keeps a linear list of card states with a cursor in it, and writes a listed state back into a
 * card. Both snapshot methods check the cursor entry first, then hand a new entry to Add, which
 * moves the cursor to the end. Stepping moves only the cursor and returns a pointer into the list,
 * to be used before the next snapshot or Clear can destroy the entry. Restore works on the card
 * and chapter alone and leaves the list and cursor as they are.
 */
#include "cardview/history.h"

#include <utility>

#include "document/card.h"
#include "document/chapter.h"
#include "document/string_helpers.h"
#include "platform/clock.h"

namespace lantern::undo {

std::string HistoryChapterName(const Chapter* chapter) { return chapter ? chapter->Name() : "unknown"; }

bool History::Snapshot(Chapter* chapter, Card& card) {
  std::string record = card.WriteRecord(true);
  const HistoryEntry* current = CursorEntry();
  // Equal text returns before Add, so an unchanged card does not cost the redo entries.
  if (current && current->record == record) return false;
  if (chapter) chapter->modified = true;
  const std::int32_t number = ParseInt(card.number);
  if (current && current->cardNumber == number) card.changedMark = 1;
  Add({TheClock().Now(), HistoryChapterName(chapter), number, -1, std::move(record)});
  return true;
}

bool History::SnapshotElement(Chapter* chapter, const Card& card, const CardElement& element) {
  const std::int64_t now = TheClock().Now();
  const HistoryEntry* current = CursorEntry();
  // The limit counts from the cursor entry, whichever kind it is: after one at time 100, a call at
  // 101 is dropped and one at 102 is recorded.
  if (current && now - current->time <= 1) return false;
  Add({now, HistoryChapterName(chapter), ParseInt(card.number), element.number, element.WriteRecord()});
  return true;
}

void History::Add(HistoryEntry entry) {
  // With five entries and the cursor at 2, entries 3 and 4 go.
  if (!entries_.empty()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(cursor_) + 1, entries_.end());
  // The cursor is the newest entry now, so dropping from the front never takes it.
  while (entries_.size() > kKept) entries_.pop_front();
  entries_.push_back(std::move(entry));
  cursor_ = entries_.size() - 1;
}

const HistoryEntry* History::StepBack() {
  if (entries_.empty() || cursor_ == 0) return nullptr;
  return &entries_[--cursor_];
}

const HistoryEntry* History::StepForward() {
  if (entries_.empty() || cursor_ + 1 >= entries_.size()) return nullptr;
  return &entries_[++cursor_];
}

bool History::Restore(const HistoryEntry& entry, Chapter* chapter, Card& card) {
  ChapterContext context;
  if (chapter) {
    context.versionStyle = chapter->versionStyle;
    context.folder = chapter->Folder();
  }
  bool read = true;
  if (entry.elementNumber < 0) {
    if (entry.cardNumber == -1) return true;
    // ReadRecord sets the card's own fields (colour, multiple choice, level)
    // from the record, so nothing of the later state survives the undo.
    card.backgroundColour.clear();
    card.multipleChoice = false;
    card.level = 0;
    // An empty record counts as restored even when ReadRecord fails on it.
    read = card.ReadRecord(entry.record, context) || entry.record.empty();
  } else {
    CardElement* element = card.FindElement(entry.elementNumber);
    if (!element) return true;
    ElementList restored;
    // Read into a separate list first, so an unreadable record leaves the card and its marks as
    // they were.
    if (!ElementFactory::ReadElements(restored, entry.record, 0, context, false) || restored.Empty()) return false;
    std::unique_ptr<CardElement> fresh = restored.Unlink(restored.Head());
    // The old element is removed last because the place of the new one is found through it.
    card.elements.InsertAfter(card.elements.Before(element), std::move(fresh));
    card.elements.Remove(element);
  }
  // The restored state is a change like any other: it must reach the file.
  card.changedMark = 1;
  if (chapter) chapter->modified = true;
  return read;
}

void History::Clear() {
  entries_.clear();
  cursor_ = 0;
}

std::optional<std::size_t> History::Cursor() const {
  if (entries_.empty()) return std::nullopt;
  return cursor_;
}

const HistoryEntry* History::CursorEntry() const { return entries_.empty() ? nullptr : &entries_[cursor_]; }

}  // namespace lantern::undo
