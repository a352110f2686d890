// CardHistory: the cards shown as new cards, for the study window's back and
// forward buttons. Each visit is a chapter path, a card number and the moment
// it was added; a cursor marks the visit the person stands on.
//
// Adding a visit first drops the visits after the cursor (going back and then
// showing another card starts a new branch), then the oldest visits until 30
// remain (never the one at the cursor), and appends the new one at the cursor:
// at most 31 visits are kept. A visit equal to the one at the cursor is not
// added, so that showing a card reached by going back keeps the later visits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lantern {

struct CardVisit {
  std::string chapterPath;
  std::int32_t cardNumber = 0;
  std::int64_t added = 0;  // seconds since 1970
  bool operator==(const CardVisit&) const = default;
};

class CardHistory {
 public:
  static constexpr std::size_t kKeptBeforeAdding = 30;

  // False when the visit at the cursor already has this path and number.
  bool AddVisit(const std::string& chapterPath, std::int32_t cardNumber, std::int64_t now);
  // Moves the cursor one visit back or forward; no value at either end.
  std::optional<CardVisit> Back();
  std::optional<CardVisit> Forward();
  void Clear();

  const std::vector<CardVisit>& Visits() const { return visits_; }
  // The cursor's index; no value while the history is empty.
  std::optional<std::size_t> Cursor() const;

 private:
  std::vector<CardVisit> visits_;
  std::size_t cursor_ = 0;  // meaningful only while visits_ is not empty
};

}  // namespace lantern
