// History: the undo and redo list of card changes, one for the whole program.
//
// An entry holds the record of a whole card (element -1) or of one element of
// it (the textbox being typed in), with the chapter's name and the card's
// number, so that stepping back or forward can find the card again. The
// cursor is the entry that equals the state shown; a new entry discards every
// entry after the cursor (a new change ends the redo chain). At most 30
// entries are kept besides the newest, the cursor entry never removed.
//
// The history knows no page and no window: Snapshot and SnapshotElement record,
// StepBack and StepForward move the cursor and give the entry to restore, and
// Restore puts an entry back into a card. Showing the result is the card
// command processor's part (cardview/card_commands.h). Not saved; used on the
// user-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace lantern {

class Card;
class CardElement;
class Chapter;

// The undo list has a namespace of its own: the patient record's history of
// problems has entries and items of the same names.
namespace undo {

struct HistoryEntry {
  std::int64_t time = 0;
  std::string chapterName;  // "unknown" without a chapter
  std::int32_t cardNumber = -1;
  std::int32_t elementNumber = -1;  // -1: the whole card
  std::string record;               // the card without its "<CN>" wrapper, or the element's "<ON>" record
};

class History {
 public:
  static constexpr std::size_t kKept = 30;

  // Records the card. Nothing is added when the cursor entry holds the same
  // record. The chapter is marked modified and, when the cursor entry was of
  // the same card, the card's changed mark is set. True when an entry was added.
  bool Snapshot(Chapter* chapter, Card& card);
  // Records one element; at most one such entry a second (typing).
  bool SnapshotElement(Chapter* chapter, const Card& card, const CardElement& element);

  // Moves the cursor one entry back (forward) and gives the entry now under
  // it; none when there is nothing to undo (redo), and the cursor stays.
  const HistoryEntry* StepBack();
  const HistoryEntry* StepForward();

  // Puts the entry back into the card: a whole-card entry replaces the
  // card's own fields and every element; an element entry replaces that one
  // element (a missing one is left alone). False when the record could not
  // be read back (what was read stays).
  static bool Restore(const HistoryEntry& entry, Chapter* chapter, Card& card);

  void Clear();
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  // The cursor's position from the oldest entry; none while empty.
  std::optional<std::size_t> Cursor() const;
  bool AtFirst() const { return !entries_.empty() && cursor_ == 0; }
  const HistoryEntry* CursorEntry() const;

 private:
  void Add(HistoryEntry entry);

  std::deque<HistoryEntry> entries_;
  std::size_t cursor_ = 0;  // valid while entries_ is not empty
};

// The chapter name as history entries keep it.
std::string HistoryChapterName(const Chapter* chapter);

}  // namespace undo
}  // namespace lantern
