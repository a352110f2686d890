/*
 * Holds the schedule entries in nested lists, chapter then card then entry, with a hash map at the
 * chapter and card levels that leads from a path or number to its list node. Additions pass
 * through ChapterFor and CardFor, which make a missing block and its map item together; removals
 * pass through Forget, which keeps size_ and nextDue_ right, and emptied blocks then leave both
 * list and map. List, map and count must change together. List nodes do not move, so the iterators
 * stored in the maps survive changes to their neighbours.
 */
#include "study/progress_list.h"

#include <map>

namespace lantern {

// The maps hold iterators into the lists, so neither may outlive the other, and nextDue_ would
// point at a destroyed entry if it were kept.
void ProgressList::Clear() {
  chapters_.clear();
  byChapter_.clear();
  size_ = 0;
  nextDue_ = nullptr;
}

// atFront matters only when the block is made: a path already listed keeps its place in the list
// order.
ProgressList::ChapterBlock& ProgressList::ChapterFor(const std::string& path, bool atFront) {
  auto found = byChapter_.find(path);
  if (found != byChapter_.end()) return *found->second;
  auto made = chapters_.emplace(atFront ? chapters_.begin() : chapters_.end());
  made->path = path;
  byChapter_.emplace(path, made);
  return *made;
}

ProgressList::CardBlock& ProgressList::CardFor(ChapterBlock& chapter, const std::string& number, bool atFront) {
  auto found = chapter.byCard.find(number);
  if (found != chapter.byCard.end()) return *found->second;
  auto made = chapter.cards.emplace(atFront ? chapter.cards.begin() : chapter.cards.end());
  made->number = number;
  chapter.byCard.emplace(number, made);
  return *made;
}

ProgressEntry* ProgressList::Append(ProgressEntry entry) {
  // A file's entries come card by card: the last card block is most often the one.
  ChapterBlock* chapter = nullptr;
  // When only the chapter matches, CardFor still looks the number up, so a card that comes back
  // later in a file joins its earlier block instead of getting a second one.
  CardBlock* card = nullptr;
  if (!chapters_.empty() && chapters_.back().path == entry.chapter) {
    chapter = &chapters_.back();
    if (!chapter->cards.empty() && chapter->cards.back().number == entry.card) card = &chapter->cards.back();
  }
  if (!card) card = &CardFor(chapter ? *chapter : ChapterFor(entry.chapter, false), entry.card, false);
  ++size_;
  return &card->entries.emplace_back(std::move(entry));
}

// Entries inserted one after another for one card end up reversed: connects 1, 2, 3 stand as 3, 2,
// 1.
ProgressEntry* ProgressList::InsertFront(ProgressEntry entry) {
  CardBlock& card = CardFor(ChapterFor(entry.chapter, true), entry.card, true);
  ++size_;
  return &card.entries.emplace_front(std::move(entry));
}

ProgressList::ChapterBlock* ProgressList::FindChapter(std::string_view chapter) const {
  auto found = byChapter_.find(std::string(chapter));
  return found == byChapter_.end() ? nullptr : &*found->second;
}

ProgressList::CardBlock* ProgressList::FindCard(std::string_view chapter, std::string_view card) const {
  ChapterBlock* block = FindChapter(chapter);
  if (!block) return nullptr;
  auto found = block->byCard.find(std::string(card));
  return found == block->byCard.end() ? nullptr : &*found->second;
}

// A given name is looked up in its map, an empty one is walked. With no chapter, card "7" and
// connect 2, each chapter is tried in turn until one has card 7 with connect 2.
ProgressEntry* ProgressList::Find(std::string_view chapter, std::string_view card, std::int32_t connect) const {
  auto inCard = [connect](CardBlock& block) -> ProgressEntry* {
    for (ProgressEntry& entry : block.entries) {
      if (connect == -1 || entry.connect == connect) return &entry;
    }
    return nullptr;
  };
  auto inChapter = [&](ChapterBlock& block) -> ProgressEntry* {
    if (!card.empty()) {
      auto found = block.byCard.find(std::string(card));
      return found == block.byCard.end() ? nullptr : inCard(*found->second);
    }
    for (CardBlock& cardBlock : block.cards) {
      if (ProgressEntry* entry = inCard(cardBlock)) return entry;
    }
    return nullptr;
  };
  if (!chapter.empty()) {
    ChapterBlock* block = FindChapter(chapter);
    return block ? inChapter(*block) : nullptr;
  }
  for (const ChapterBlock& block : chapters_) {
    if (ProgressEntry* entry = inChapter(const_cast<ChapterBlock&>(block))) return entry;
  }
  return nullptr;
}

// Each map item is erased before its list node, because the key is read from that node.
void ProgressList::DropIfEmpty(std::list<ChapterBlock>::iterator chapter, std::list<CardBlock>::iterator card) {
  if (!card->entries.empty()) return;
  chapter->byCard.erase(card->number);
  chapter->cards.erase(card);
  if (!chapter->cards.empty()) return;
  byChapter_.erase(chapter->path);
  chapters_.erase(chapter);
}

// The entry's own chapter and card lead to its block, but the match is by address, so an equal
// copy is not removed.
bool ProgressList::Remove(const ProgressEntry* entry) {
  if (!entry) return false;
  auto chapterAt = byChapter_.find(entry->chapter);
  if (chapterAt == byChapter_.end()) return false;
  auto cardAt = chapterAt->second->byCard.find(entry->card);
  if (cardAt == chapterAt->second->byCard.end()) return false;
  std::list<ProgressEntry>& entries = cardAt->second->entries;
  for (auto at = entries.begin(); at != entries.end(); ++at) {
    if (&*at != entry) continue;
    // Must come before the erase, while the entry still exists.
    Forget(*at);
    entries.erase(at);
    DropIfEmpty(chapterAt->second, cardAt->second);
    return true;
  }
  return false;
}

std::size_t ProgressList::RemoveChapter(std::string_view chapter) {
  auto chapterAt = byChapter_.find(std::string(chapter));
  if (chapterAt == byChapter_.end()) return 0;
  std::size_t removed = 0;
  for (CardBlock& card : chapterAt->second->cards) {
    for (ProgressEntry& entry : card.entries) {
      Forget(entry);
      ++removed;
    }
  }
  chapters_.erase(chapterAt->second);
  byChapter_.erase(chapterAt);
  return removed;
}

// All blocks are taken out and rebuilt, so old and new numbers cannot collide: with 1 to 2 and 2
// to 1 the cards swap, where renaming in place would join them.
void ProgressList::RenumberCards(std::string_view chapter,
                                 const std::vector<std::pair<std::string, std::string>>& mapping) {
  auto chapterAt = byChapter_.find(std::string(chapter));
  if (chapterAt == byChapter_.end()) return;
  ChapterBlock& block = *chapterAt->second;
  std::map<std::string_view, std::string_view> newNumber;
  // emplace keeps the first pair when an old number is listed twice. The views point into mapping,
  // which outlives this map.
  for (const auto& [oldNumber, renumbered] : mapping) newNumber.emplace(oldNumber, renumbered);

  std::list<CardBlock> cards = std::move(block.cards);
  block.cards.clear();
  block.byCard.clear();
  for (CardBlock& card : cards) {
    auto mapped = newNumber.find(card.number);
    if (mapped == newNumber.end()) {
      // The entries are only uncounted here; they are destroyed with the local list when the
      // method ends.
      for (ProgressEntry& entry : card.entries) Forget(entry);
      continue;
    }
    const std::string number(mapped->second);
    CardBlock& target = CardFor(block, number, false);
    for (ProgressEntry& entry : card.entries) entry.card = number;
    // splice keeps the entries' nodes, so pointers to them (NextDue) stay valid.
    target.entries.splice(target.entries.end(), card.entries);
  }
  if (block.cards.empty()) {
    chapters_.erase(chapterAt->second);
    byChapter_.erase(chapterAt);
  }
}

std::vector<const ProgressEntry*> ProgressList::InOrder() const {
  std::vector<const ProgressEntry*> entries;
  entries.reserve(size_);
  ForEach([&](const ProgressEntry& entry) { entries.push_back(&entry); });
  return entries;
}

}  // namespace lantern
