/*
 * Keeps the visits in one vector with an index into it: adding cuts off what lies ahead of the
 * index and puts the new visit last, while going back or forward moves only the index.
 */
#include "shell/card_history.h"

namespace lantern {

bool CardHistory::AddVisit(const std::string& chapterPath, std::int32_t cardNumber, std::int64_t now) {
  if (!visits_.empty() && visits_[cursor_].chapterPath == chapterPath && visits_[cursor_].cardNumber == cardNumber) {
    return false;
  }
  if (!visits_.empty()) visits_.erase(visits_.begin() + static_cast<std::ptrdiff_t>(cursor_) + 1, visits_.end());
  // The cursor's visit is now the last, so dropping from the front never reaches it.
  if (visits_.size() > kKeptBeforeAdding) {
    // With 31 visits the oldest goes, 30 stay, and the new one makes 31 again.
    visits_.erase(visits_.begin(), visits_.end() - static_cast<std::ptrdiff_t>(kKeptBeforeAdding));
  }
  visits_.push_back({chapterPath, cardNumber, now});
  cursor_ = visits_.size() - 1;
  return true;
}

std::optional<CardVisit> CardHistory::Back() {
  if (visits_.empty() || cursor_ == 0) return std::nullopt;
  // The index is at least 1 here, so it cannot wrap below zero.
  return visits_[--cursor_];
}

std::optional<CardVisit> CardHistory::Forward() {
  if (visits_.empty() || cursor_ + 1 >= visits_.size()) return std::nullopt;
  return visits_[++cursor_];
}

void CardHistory::Clear() {
  visits_.clear();
  cursor_ = 0;
}

std::optional<std::size_t> CardHistory::Cursor() const {
  if (visits_.empty()) return std::nullopt;
  return cursor_;
}

}  // namespace lantern
