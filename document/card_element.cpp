/*
 * Gives elements the behaviour they share: default answers for the virtual operations, the head of
 * the stored record in both directions, and the rules for references between elements. A reference
 * is a number resolved in the card's list, either by walking it or through an index built once for
 * work over many elements. Marking and pruning both rest on such an index, which must be built
 * after the last change to the list or its numbers. The defaults mostly answer that nothing was
 * done, so a kind that needs an operation has to override it.
 */
#include "document/card_element.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

#include "document/element_record.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"

namespace lantern {

using element_detail::OfKind;
using element_detail::ValueKind;
using element_detail::WriteCheckedField;

namespace {

// A template textbox keeps the number and place its caller gave it.
constexpr std::string_view kTemplateTextbox = "Default_TextBox_DontOverride_No_or_Position";
// The common fields stand in the first characters of a record.
constexpr std::size_t kCommonFieldWindow = 120;
// RecordStart leaves out a textbox position equal to these values and ReadCommon fills them in for
// a missing field, so changing one would move the textboxes already stored without it.
constexpr std::int32_t kTextboxDefaultX = 15;
constexpr std::int32_t kTextboxDefaultY = 26;

// The casts matter where char is signed: bytes from 0x80 up would compare as negative and be
// stripped like the line breaks and tabs around the number.
bool SortsBelowZero(char c) { return static_cast<unsigned char>(c) < static_cast<unsigned char>('0'); }

bool IsBlackColour(std::string_view colour) { return colour == "#000000" || colour == "black"; }

}  // namespace

CardElement::~CardElement() = default;

// ---- Base behaviour of the virtual operations ----

bool CardElement::RenderOverview(const ElementList&, double, std::string&) const { return true; }

bool CardElement::AppendPositionUpdate(const ElementList&, std::string&) { return false; }

bool CardElement::MoveBy(std::int32_t dx, std::int32_t dy) {
  x = element_detail::AddPoints(x, dx);
  y = element_detail::AddPoints(y, dy);
  return true;
}

bool CardElement::Scale(double) { return false; }

std::string CardElement::GetObjectSpecifics(const ElementList&, std::string_view) const { return {}; }

bool CardElement::SetObjectSpecifics(const ElementList&, std::string_view, std::string_view) { return false; }

bool CardElement::IsInside(const ElementList&, const PageRect&) const { return false; }

bool CardElement::MoveTo(const ElementList&, std::int32_t, std::int32_t, bool) { return false; }

std::string CardElement::WriteRecord() const { return {}; }

bool CardElement::EditProperties() { return false; }

PagePoint CardElement::GetCentre(const ElementList&, std::int32_t& height, std::int32_t& width) const {
  height = 0;
  width = 0;
  return {x, y};
}

bool CardElement::RenderHtml(const ElementList&, PageMode, std::string&) { return false; }

bool CardElement::RenderAlternative(const ElementList&, std::string&) const { return false; }

bool CardElement::ReadSpecifics(std::string_view, bool) { return false; }

// ---- Common part of the record ----

bool CardElement::ReadCommon(std::string_view record) {
  std::string_view leading = LeadingText(record);
  while (!leading.empty() && SortsBelowZero(leading.front())) leading.remove_prefix(1);
  while (!leading.empty() && SortsBelowZero(leading.back())) leading.remove_suffix(1);
  if (leading.empty()) return false;
  const bool keepPlace = leading == kTemplateTextbox;
  if (!keepPlace) number = ParseInt(leading);

  // Only the part before the own fields, and only its first characters, hold
  // the common fields: a text further on can never be taken for one.
  std::size_t limit = std::min(record.size(), kCommonFieldWindow);
  std::size_t separator = record.find("<#>");
  // A separator at 60 limits the search to 60 characters, one at 200 leaves it at 120.
  if (separator != std::string_view::npos) limit = std::min(limit, separator);
  std::string_view common = record.substr(0, limit);

  FieldSpan kindField = FindField(common, "OT");
  // A missing word passes for every kind. An unknown word passes too, because KindFromWord gives
  // back kind_ itself; a known word of another kind, such as label for a circle, fails.
  if (kindField.found && !kindField.value.empty()) {
    // The element object was made for one kind; a record of another kind
    // cannot be read into it.
    if (KindFromWord(kindField.value, kind_) != kind_) return false;
  }
  if (!keepPlace) {
    FieldSpan left = FindField(common, "OLx");
    FieldSpan top = FindField(common, "OLy");
    x = left.found && !left.value.empty() ? ParseInt(left.value) : kTextboxDefaultX;
    y = top.found && !top.value.empty() ? ParseInt(top.value) : kTextboxDefaultY;
  }
  FieldSpan colourField = FindField(common, "OC");
  if (colourField.found && !colourField.value.empty()) colour = OfKind(colourField.value, ValueKind::Colour, colour);
  return true;
}

std::string CardElement::RecordStart() const {
  std::string out = "\r\n\t<ON>";
  out += std::to_string(number);
  // Text is the kind RecordKind in card.cpp assumes when the word is missing, so a textbox goes
  // without it.
  if (kind_ != ElementKind::Text) WriteField(out, "OT", KindWord(kind_));
  if (kind_ == ElementKind::Text) {
    if (x != kTextboxDefaultX) WriteNumberField(out, "OLx", x);
    if (y != kTextboxDefaultY) WriteNumberField(out, "OLy", y);
  } else if (kind_ != ElementKind::Connect) {
    WriteNumberField(out, "OLx", x);
    WriteNumberField(out, "OLy", y);
  }
  if (kind_ == ElementKind::Text || kind_ == ElementKind::Connect) {
    // A missing colour leaves the black that a new element starts with, so leaving out black loses
    // nothing. An image gets no colour field at all.
    if (!IsBlackColour(colour)) WriteCheckedField(out, "OC", colour, ValueKind::Colour);
  } else if (kind_ != ElementKind::Image) {
    WriteCheckedField(out, "OC", colour, ValueKind::Colour);
  }
  out += "\r\n\t\t<#>";
  return out;
}

void CardElement::FinishRecord(std::string& record) { record += "\r\n\t</ON>"; }

const CardElement* CardElement::OwnerTextbox(const ElementList& card) const { return FindTextbox(card, owner); }

namespace {

template <typename Find>
bool AttachedBy(const CardElement& element, Find findTextbox) {
  switch (element.Kind()) {
    case ElementKind::Text: return true;
    case ElementKind::Connect:
      // The value -1 means not set. It is tested first because a new element also carries number
      // -1 and a look-up could find it.
      return element.from != -1 && element.to != -1 && findTextbox(element.from) && findTextbox(element.to);
    default: return findTextbox(element.owner) != nullptr;
  }
}

}  // namespace

bool CardElement::IsAttached(const ElementList& card) const {
  return AttachedBy(*this, [&card](std::int32_t textbox) { return FindTextbox(card, textbox); });
}

bool CardElement::IsAttached(const TextboxIndex& textboxes) const {
  return AttachedBy(*this, [&textboxes](std::int32_t textbox) { return textboxes.Find(textbox); });
}

// ---- Kind words ----

std::string_view KindWord(ElementKind kind) {
  switch (kind) {
    case ElementKind::Text: return "text";
    case ElementKind::Connect: return "connect";
    case ElementKind::Image: return "ImageBF";
    case ElementKind::Polyline: return "polyline";
    case ElementKind::Label: return "label";
    case ElementKind::Circle: return "circle";
    case ElementKind::Link: return "link";
    case ElementKind::Pext: return "pext";
  }
  return {};
}

ElementKind KindFromWord(std::string_view word, ElementKind current) {
  // The bounds are the first and last kind codes; a kind added after Pext is not recognised until
  // the upper one is raised.
  for (std::int32_t code = 1; code <= 8; ++code) {
    ElementKind kind = static_cast<ElementKind>(code);
    if (KindWord(kind) == word) return kind;
  }
  return current;
}

// ---- The element list ----

CardElement* FindElement(const ElementList& elements, std::int32_t number) {
  return elements.FindIf([number](const CardElement& element) { return element.number == number; });
}

CardElement* FindTextbox(const ElementList& elements, std::int32_t number) {
  CardElement* element = FindElement(elements, number);
  // Only the first element with the number counts: if that is a connect, a later textbox with the
  // same number is not found.
  return element && element->IsText() ? element : nullptr;
}

TextboxIndex::TextboxIndex(const ElementList& elements) {
  first_.reserve(elements.Size());
  // emplace keeps an entry that is already there, so the first element with a number wins, as it
  // does in FindElement.
  for (CardElement& element : elements) first_.emplace(element.number, &element);
}

CardElement* TextboxIndex::Find(std::int32_t number) const {
  const auto found = first_.find(number);
  return found != first_.end() && found->second->IsText() ? found->second : nullptr;
}

void MarkSubtree(CardElement& textbox, ElementList& elements) {
  for (CardElement& element : elements) element.marked = false;
  textbox.marked = true;
  if (!textbox.IsText()) return;
  // Textboxes whose connects and decorations are still to be visited; a
  // worklist rather than recursion, so a long chain of connects is safe.
  // The elements hang off textbox numbers (a connect off its start, a
  // decoration off its owner) so that each textbox reached is looked at once.
  const TextboxIndex textboxes(elements);
  std::unordered_multimap<std::int32_t, CardElement*> hanging;
  hanging.reserve(elements.Size());
  for (CardElement& element : elements) {
    if (element.Kind() == ElementKind::Connect) hanging.emplace(element.from, &element);
    else if (!element.IsText()) hanging.emplace(element.owner, &element);
  }
  // Starting at textbox 1, with connect 5 from 1 to 2 and circle 6 owned by 2: the first round
  // marks 5 and 2 and puts 2 on the list, the second marks 6.
  std::vector<std::int32_t> pending{textbox.number};
  while (!pending.empty()) {
    std::int32_t current = pending.back();
    pending.pop_back();
    const auto [begin, end] = hanging.equal_range(current);
    for (auto it = begin; it != end; ++it) {
      CardElement& element = *it->second;
      if (element.marked) continue;
      element.marked = true;
      if (element.Kind() != ElementKind::Connect) continue;
      CardElement* far = textboxes.Find(element.to);
      // Marking before pushing puts a textbox on the list once, so a ring of connects comes to an
      // end. A connect whose far end is missing stays marked itself.
      if (far && !far->marked) {
        far->marked = true;
        pending.push_back(far->number);
      }
    }
  }
}

std::size_t PruneDetached(ElementList& elements) {
  // Decide first, then delete: whether an element is attached depends only on
  // textboxes, which are always attached, but deciding on the whole list
  // keeps that independent of the order of deletion.
  const TextboxIndex textboxes(elements);
  std::vector<const CardElement*> detached;
  for (const CardElement& element : elements) {
    if (!element.IsAttached(textboxes)) detached.push_back(&element);
  }
  // std::less gives a total order even for pointers to unrelated objects, which the plain operator
  // does not promise. The sorted list lets each removal test be a binary search.
  std::sort(detached.begin(), detached.end(), std::less<>());
  std::size_t removed = elements.RemoveIf([&detached](const CardElement& element) {
    return std::binary_search(detached.begin(), detached.end(), &element, std::less<>());
  });
  // If no textbox is left, nothing else can have been attached, so the list is empty and there is
  // nothing to move.
  CardElement* firstTextbox = elements.FindIf([](const CardElement& element) { return element.IsText(); });
  if (firstTextbox) elements.MoveToFront(firstTextbox);
  return removed;
}

}  // namespace lantern
