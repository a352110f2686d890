/*
 * Keeps the textboxes and connects of a card in one flat list and works out parents and children
 * from the connects whenever they are needed. Methods that change a text or add elements finish by
 * laying the whole tree out again; EnsureEmptyChild does not, so its callers must. Serial and
 * Parallel only move the current number. The hand-off lays out a copy without the empty textboxes,
 * so the card on screen is left as it is.
 */
#include "gatherer/gatherer_card.h"

#include <algorithm>
#include <functional>
#include <set>

#include "document/string_helpers.h"
#include "gatherer/float_file.h"

namespace lantern {
namespace {

constexpr std::int32_t kWidth = 200;         // points, as the main program's gathered textboxes
// 250 points a column leave a gap of 50 between a textbox 200 points wide and its children, which
// is where the connects are drawn.
constexpr std::int32_t kColumn = 25;         // tens of points from a parent to its children
constexpr std::int32_t kMargin = 2;          // tens of points around the tree
constexpr std::int32_t kCharactersPerLine = 28;
constexpr std::string_view kBlank = "...........";

// Places the textboxes of `elements` (the empty ones only when asked) as a
// tree; the others keep their positions.
void LayoutTree(std::vector<GatheredElement>& elements, bool withEmpty) {
  auto included = [&](const GatheredElement& e) { return e.kind == 'T' && (withEmpty || !e.text.empty()); };
  auto find = [&](std::int32_t number) -> GatheredElement* {
    for (GatheredElement& e : elements) {
      if (e.kind == 'T' && e.number == number) return &e;
    }
    return nullptr;
  };
  // Keeps a textbox from being placed twice when two parents connect to it, and ends the recursion
  // when connects form a cycle.
  std::set<std::int32_t> placed;
  std::int32_t row = kMargin;
  // Places a box and then its children, depth first. The first child shares its parent's row, and
  // each finished subtree moves `row` down for the next. A childless box of 35 points at row 2
  // ends at 2 + (35 + 19) / 10 + 2 = 9, so its next sibling starts at row 9.
  std::function<void(GatheredElement&, std::int32_t)> place = [&](GatheredElement& box, std::int32_t depth) {
    placed.insert(box.number);
    box.left = kMargin + depth * kColumn;
    box.top = row;
    box.width = kWidth;
    box.height = GatheredTextHeight(box.text);
    const std::int32_t bottom = box.top + (box.height + 19) / 10 + 2;
    bool hasChild = false;
    for (const GatheredElement& connect : elements) {
      if (connect.kind != 'C' || connect.from != box.number || placed.contains(connect.to)) continue;
      GatheredElement* child = find(connect.to);
      if (child == nullptr || !included(*child)) continue;
      hasChild = true;
      place(*child, depth + 1);
    }
    // A parent taller than all its children together still pushes the next box below itself.
    row = std::max(hasChild ? row : bottom, bottom);
  };
  for (GatheredElement& e : elements) {
    if (!included(e) || placed.contains(e.number)) continue;
    // A root: no included textbox connects to it.
    bool hasParent = false;
    for (const GatheredElement& connect : elements) {
      if (connect.kind != 'C' || connect.to != e.number) continue;
      const GatheredElement* parent = find(connect.from);
      // Only included parents count. When the empty textboxes are left out, a filled child of an
      // empty one becomes a root and moves to the first column.
      if (parent != nullptr && included(*parent)) hasParent = true;
    }
    if (!hasParent) place(e, 0);
  }
  // In a cycle every textbox has a parent, so the loop above finds no root there; the first one in
  // list order serves as the root.
  for (GatheredElement& e : elements) {  // what only a cycle reaches
    if (included(e) && !placed.contains(e.number)) place(e, 0);
  }
}

}  // namespace

// An estimate: one line, one more for each line break, and one for every 28 plain characters, at
// 14 points a line plus 12. 60 characters without a break give 1 + 2 = 3 lines and 54 points; a
// single line would need 26 and gets the minimum of 35.
std::int32_t GatheredTextHeight(std::string_view storedText) {
  std::string plain = PlainText(storedText);
  std::int32_t lines = 1 + static_cast<std::int32_t>(std::count(storedText.begin(), storedText.end(), '\n'));
  lines += static_cast<std::int32_t>(plain.size() / kCharactersPerLine);
  return std::max<std::int32_t>(35, lines * 14 + 12);
}

// The first textbox gets number 0 and stays at the front of the list, since later elements are
// only appended; Parallel relies on that to recognise it.
void GathererCard::Clear() {
  elements_.clear();
  GatheredElement first;
  first.number = 0;
  elements_.push_back(first);
  current_ = 0;
  Layout();
}

const GatheredElement* GathererCard::Textbox(std::int32_t number) const {
  for (const GatheredElement& e : elements_) {
    if (e.kind == 'T' && e.number == number) return &e;
  }
  return nullptr;
}

// The cast is sound because this method is not const, so neither are the elements. The pointer
// holds only until an element is added, as the vector may then move its contents.
GatheredElement* GathererCard::MutableTextbox(std::int32_t number) {
  return const_cast<GatheredElement*>(Textbox(number));
}

bool GathererCard::SetCurrent(std::int32_t number) {
  if (Textbox(number) == nullptr) return false;
  current_ = number;
  return true;
}

// Textboxes and connects share one series of numbers, so a number names one element of the card
// whatever its kind.
std::int32_t GathererCard::NextNumber() const {
  std::int32_t next = 0;
  for (const GatheredElement& e : elements_) next = std::max(next, e.number + 1);
  return next;
}

std::int32_t GathererCard::ParentOf(std::int32_t number) const {
  for (const GatheredElement& e : elements_) {
    if (e.kind == 'C' && e.to == number && Textbox(e.from) != nullptr) return e.from;
  }
  return -1;
}

// The children come in the order their connects were added, which is what "first" means in Serial
// and "next" in Parallel.
std::vector<std::int32_t> GathererCard::ChildrenOf(std::int32_t number) const {
  std::vector<std::int32_t> children;
  for (const GatheredElement& e : elements_) {
    if (e.kind == 'C' && e.from == number && Textbox(e.to) != nullptr) children.push_back(e.to);
  }
  return children;
}

void GathererCard::EnsureEmptyChild(std::int32_t parent) {
  for (std::int32_t child : ChildrenOf(parent)) {
    if (Textbox(child)->text.empty()) return;
  }
  GatheredElement box;
  box.number = NextNumber();
  elements_.push_back(box);
  GatheredElement connect;
  connect.kind = 'C';
  // The new textbox must already be in the list here, or the connect would get the same number. On
  // a new card they become 1 and 2.
  connect.number = NextNumber();
  connect.from = parent;
  connect.to = box.number;
  elements_.push_back(connect);
}

void GathererCard::SetCurrentText(std::string storedText) {
  GatheredElement* box = MutableTextbox(current_);
  if (box == nullptr) return;
  box->text = std::move(storedText);
  // After the first paste into textbox 0 there is an empty textbox 1. A paste into 1 then adds 3
  // below it and 5 beside it, with connects 4 and 6. `box` must not be used after these calls,
  // since they can move the elements.
  if (!box->text.empty()) {
    EnsureEmptyChild(current_);
    const std::int32_t parent = ParentOf(current_);
    if (parent >= 0) EnsureEmptyChild(parent);
  }
  Layout();
}

void GathererCard::DeleteCurrent() {
  // Only the text goes. The textbox and its connects stay, so its children keep their place in the
  // tree.
  if (GatheredElement* box = MutableTextbox(current_)) box->text.clear();
  Layout();
}

GathererCard::Move GathererCard::Serial() {
  const std::vector<std::int32_t> children = ChildrenOf(current_);
  if (children.empty()) return Move::NoNext;
  auto empty = std::find_if(children.begin(), children.end(), [&](std::int32_t c) { return Textbox(c)->text.empty(); });
  current_ = empty != children.end() ? *empty : children.front();
  return Move::Done;
}

GathererCard::Move GathererCard::Parallel() {
  const std::int32_t parent = ParentOf(current_);
  if (parent < 0) return elements_.front().number == current_ ? Move::FirstTextbox : Move::NoParent;
  const std::vector<std::int32_t> siblings = ChildrenOf(parent);
  for (std::int32_t sibling : siblings) {
    // The current textbox is passed over even when it is empty, as choosing it would report a move
    // that did not happen.
    if (sibling != current_ && Textbox(sibling)->text.empty()) {
      current_ = sibling;
      return Move::Done;
    }
  }
  auto at = std::find(siblings.begin(), siblings.end(), current_);
  if (at == siblings.end() || at + 1 == siblings.end()) return Move::NoNextAfterParent;
  current_ = *(at + 1);
  return Move::Done;
}

bool GathererCard::FillInBlank(std::string_view selection) {
  GatheredElement* box = MutableTextbox(current_);
  // All refusals come before the first change, so a false result leaves the card untouched.
  if (selection.empty() || box == nullptr || box->text.find(selection) == std::string::npos) return false;
  ReplaceAll(box->text, selection, kBlank);
  // Makes sure the loop finds an empty textbox for the selection. The second call below replaces
  // the one just used, so that Serial still has an empty target.
  EnsureEmptyChild(current_);
  for (std::int32_t child : ChildrenOf(current_)) {
    GatheredElement* target = MutableTextbox(child);
    if (target->text.empty()) {
      target->text = std::string(selection);
      break;
    }
  }
  EnsureEmptyChild(current_);
  Layout();
  return true;
}

void GathererCard::Layout() { LayoutTree(elements_, true); }

std::string GathererCard::HandOffBlock(std::string_view chapterPath, std::uint32_t time) const {
  // The hand-off leaves the empty textboxes out; the others close up.
  std::vector<GatheredElement> laidOut = elements_;
  LayoutTree(laidOut, false);
  // Looks in elements_ and not in the copy, because the loop below moves elements out of the copy
  // and a moved text may read as empty.
  auto filled = [&](std::int32_t number) {
    const GatheredElement* box = Textbox(number);
    return box != nullptr && !box->text.empty();
  };
  FloatCard card;
  for (GatheredElement& e : laidOut) {
    if (e.kind == 'T' ? !e.text.empty() : filled(e.from) && filled(e.to)) card.elements.push_back(std::move(e));
  }
  if (card.elements.empty()) return {};
  std::string_view path = chapterPath;
  while (!path.empty() && (path.front() == ' ' || path.front() == '\t')) path.remove_prefix(1);
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.remove_suffix(1);
  card.chapterPath = std::string(path);
  card.time = time;
  return WriteFloatBlock(card);
}

}  // namespace lantern
