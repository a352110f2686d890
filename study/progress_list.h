// ProgressList: the schedule of the current user, one ProgressEntry per
// connect of every card the user has been shown, for every open chapter.
//
// The list keeps its entries grouped: a chapter block per chapter path, in it
// a card block per card number, in it the entries. List order is chapter
// block by chapter block, card block by card block; every walk, save and tie
// rule of the scheduler follows it. Because the grouping is the structure
// itself, the entries of one card always stand together (a save never writes
// an entry under another card's number), and the entries of a card or a
// chapter are found through a map instead of a walk of the whole list.
//
// Entries live in std::list nodes, so a pointer to an entry (NextDue, the
// result of Find) stays valid until that entry is removed; every removal goes
// through the list, which clears NextDue when it removes that entry.
// Times are 64-bit seconds since 1970, intervals 64-bit minutes. Not
// thread-safe: the list lives on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lantern {

// A "known" answer never lengthens an interval beyond ten years of 365 days.
inline constexpr std::int64_t kLongestKnownInterval = 5256000;
// The largest interval and the latest due time that the scheduler makes and
// that a progress file may hold: an interval in 32 signed bits of minutes, a
// due time up to the end of the year 9999.
inline constexpr std::int64_t kLargestInterval = 2147483647;
inline constexpr std::int64_t kLatestDue = 253402300799;

struct ProgressEntry {
  std::string chapter;        // full path of the chapter file, as the open chapter holds it
  std::string card;           // the card's number text
  std::int32_t connect = -1;  // the connect's element number on the card
  std::int64_t interval = 0;  // minutes
  std::int64_t due = 0;       // seconds since 1970
  bool marked = false;        // SyncCard's note of the entries it has seen; no meaning elsewhere
};

class ProgressList {
 public:
  struct CardBlock {
    std::string number;
    std::list<ProgressEntry> entries;
  };
  struct ChapterBlock {
    std::string path;
    std::list<CardBlock> cards;
    std::unordered_map<std::string, std::list<CardBlock>::iterator> byCard;
  };

  ProgressList() = default;
  ProgressList(const ProgressList&) = delete;
  ProgressList& operator=(const ProgressList&) = delete;

  bool Empty() const { return size_ == 0; }
  std::size_t Size() const { return size_; }
  // Removes every entry; NextDue becomes none.
  void Clear();

  // Appends the entry at the end of its card block; a new card block goes to
  // the end of its chapter block, a new chapter block to the end of the list
  // (the order of a progress file that is read).
  ProgressEntry* Append(ProgressEntry entry);
  // Inserts the entry at the front of its card block; a new card block goes to
  // the front of its chapter block, a new chapter block to the head of the
  // list (where a card shown for the first time puts its entries).
  ProgressEntry* InsertFront(ProgressEntry entry);

  // The first entry in list order with this chapter path (empty: any), card
  // number (empty: any) and connect number (-1: any), or null.
  ProgressEntry* Find(std::string_view chapter, std::string_view card, std::int32_t connect) const;
  ChapterBlock* FindChapter(std::string_view chapter) const;
  CardBlock* FindCard(std::string_view chapter, std::string_view card) const;

  // Removes the entry (null or an entry of another list: false). A card or
  // chapter block left empty goes with it; NextDue becomes none when it was
  // this entry.
  bool Remove(const ProgressEntry* entry);
  // Removes every entry of a card block for which pred(entry) holds; returns how many.
  template <class Pred>
  std::size_t RemoveFromCard(std::string_view chapter, std::string_view card, Pred pred);
  // Removes every entry of a chapter; returns how many.
  std::size_t RemoveChapter(std::string_view chapter);
  // Renumbers the cards of a chapter: a card whose number is among the old
  // numbers takes its new number, every other card block is removed. Two
  // cards that end with one number are joined, in list order.
  void RenumberCards(std::string_view chapter, const std::vector<std::pair<std::string, std::string>>& mapping);

  // The chapter blocks in list order.
  const std::list<ChapterBlock>& Chapters() const { return chapters_; }
  // Calls f(entry) for every entry in list order.
  template <class F>
  void ForEach(F f) const;
  // Every entry in list order (tests and tools).
  std::vector<const ProgressEntry*> InOrder() const;

  // NextDueEntry: the last result of FindNextDue, or null.
  ProgressEntry* NextDue() const { return nextDue_; }
  void SetNextDue(ProgressEntry* entry) { nextDue_ = entry; }

 private:
  ChapterBlock& ChapterFor(const std::string& path, bool atFront);
  CardBlock& CardFor(ChapterBlock& chapter, const std::string& number, bool atFront);
  // Drops a card block (and its chapter block when that is left empty) that holds no entry.
  void DropIfEmpty(std::list<ChapterBlock>::iterator chapter, std::list<CardBlock>::iterator card);
  void Forget(const ProgressEntry& entry) {
    if (nextDue_ == &entry) nextDue_ = nullptr;
    --size_;
  }

  std::list<ChapterBlock> chapters_;
  std::unordered_map<std::string, std::list<ChapterBlock>::iterator> byChapter_;
  std::size_t size_ = 0;
  ProgressEntry* nextDue_ = nullptr;
};

template <class Pred>
std::size_t ProgressList::RemoveFromCard(std::string_view chapter, std::string_view card, Pred pred) {
  auto chapterAt = byChapter_.find(std::string(chapter));
  if (chapterAt == byChapter_.end()) return 0;
  auto cardAt = chapterAt->second->byCard.find(std::string(card));
  if (cardAt == chapterAt->second->byCard.end()) return 0;
  std::list<ProgressEntry>& entries = cardAt->second->entries;
  std::size_t removed = 0;
  for (auto entry = entries.begin(); entry != entries.end();) {
    if (pred(*entry)) {
      Forget(*entry);
      entry = entries.erase(entry);
      ++removed;
    } else {
      ++entry;
    }
  }
  DropIfEmpty(chapterAt->second, cardAt->second);
  return removed;
}

template <class F>
void ProgressList::ForEach(F f) const {
  for (const ChapterBlock& chapter : chapters_) {
    for (const CardBlock& card : chapter.cards) {
      for (const ProgressEntry& entry : card.entries) f(entry);
    }
  }
}

}  // namespace lantern
