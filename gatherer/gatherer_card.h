// GathererCard: the one card that the gatherer builds at a time, a tree of
// textboxes ("T") joined by connects ("C") from a parent to its children.
//
// Pasted or typed text goes into the current textbox. After every paste the
// card keeps an empty textbox connected from the current one (the target of
// "Serial") and one connected from the current one's parent (the target of
// "Parallel"). Positions are those of a tree drawn left to right: a child
// stands one column right of its parent, siblings one under the other; they
// are counted in tens of points (the unit of the hand-off file), sizes in
// points. Texts are in the stored HTML form (TAB for "<").
//
// Plain data; no Ui, no files. The gatherer window shows the messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lantern {

struct GatheredElement {
  char kind = 'T';         // 'T' textbox, 'C' connect
  std::int32_t number = 0;
  std::string text;        // textbox: stored HTML form
  std::int32_t left = 0;   // textbox: tens of points
  std::int32_t top = 0;
  std::int32_t width = 0;  // textbox: points
  std::int32_t height = 0;
  std::int32_t from = -1;  // connect
  std::int32_t to = -1;
};

class GathererCard {
 public:
  GathererCard() { Clear(); }

  // A new card: one empty textbox, current.
  void Clear();

  const std::vector<GatheredElement>& Elements() const { return elements_; }
  std::int32_t Current() const { return current_; }
  const GatheredElement* Textbox(std::int32_t number) const;
  // Makes a textbox current; false when there is none of that number.
  bool SetCurrent(std::int32_t number);

  // The current textbox gets the text; then the empty targets of "Serial" and
  // "Parallel" are added where missing.
  void SetCurrentText(std::string storedText);
  // Empties the current textbox.
  void DeleteCurrent();

  enum class Move { Done, NoNext, FirstTextbox, NoParent, NoNextAfterParent };
  // Makes current the first empty textbox the current one connects to (else
  // the first it connects to).
  Move Serial();
  // Makes current the first empty textbox that the current one's parent
  // connects to (else the next one after the current).
  Move Parallel();

  // Fill in the blank: every occurrence of the selection (plain text) in the
  // current textbox becomes "...........", and the selection becomes the text
  // of the first empty textbox the current one connects to. False when the
  // selection is empty or the current textbox does not hold it.
  bool FillInBlank(std::string_view selection);

  // The card's block of the hand-off file for the chapter at chapterPath;
  // empty when no element line would be written.
  std::string HandOffBlock(std::string_view chapterPath, std::uint32_t time) const;

 private:
  std::int32_t NextNumber() const;
  std::int32_t ParentOf(std::int32_t number) const;
  std::vector<std::int32_t> ChildrenOf(std::int32_t number) const;
  GatheredElement* MutableTextbox(std::int32_t number);
  // Adds an empty textbox connected from `parent` unless one is there.
  void EnsureEmptyChild(std::int32_t parent);
  // Places every textbox (positions and sizes) as a tree.
  void Layout();

  std::vector<GatheredElement> elements_;
  std::int32_t current_ = 0;
};

// The height in points that a textbox 200 points wide needs for the text.
std::int32_t GatheredTextHeight(std::string_view storedText);

}  // namespace lantern
