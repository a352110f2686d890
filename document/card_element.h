// CardElement: one element of a card (a textbox, a connect between two
// textboxes, or a decoration owned by one textbox), the base of the eight
// element kinds of element_kinds.h.
//
// Elements live in their card's ElementList, which owns them. They refer to
// each other only by element number within that list: a connect by its `from`
// and `to` textboxes, a decoration by its `owner` textbox. Every operation that
// resolves such a reference is given the card's list. A reference that finds
// nothing, or finds an element that is not a textbox, leaves the referring
// element not attached (IsAttached).
//
// Every element is stored as one `<ON>` record (WriteRecord, ReadCommon and
// ReadSpecifics); docs/formats.md gives the layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "document/doc_node.h"

namespace lantern {

enum class ElementKind : std::int32_t {
  Text = 1,
  Connect = 2,
  Image = 3,  // "ImageBF": a picture, video or sound
  Polyline = 4,
  Label = 5,
  Circle = 6,
  Link = 7,
  Pext = 8,  // an attached file
};

// The study mode a card page is written for; every element's fragment depends on it.
enum class PageMode : std::int32_t {
  Editing = 1,
  Testing = 2,      // hidden shapes, signal events
  Integrating = 3,  // inert: no event attributes
  OnscreenEditing = 4,
  AddGraphic = 5,   // like editing with the default cursor
};

struct PagePoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// A page rectangle in points (rubber-band selection).
struct PageRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

class CardElement;
using ElementList = DocList<CardElement>;

// The textboxes of an element list by number, made in one pass, for walks
// that resolve many references (checking, pruning, marking): each look-up
// then takes constant time where FindTextbox walks the list. It gives what
// FindTextbox gives, and holds while the list and its numbers are unchanged.
class TextboxIndex {
 public:
  explicit TextboxIndex(const ElementList& elements);
  // The first element with this number when it is a textbox, else null.
  CardElement* Find(std::int32_t number) const;

 private:
  std::unordered_map<std::int32_t, CardElement*> first_;  // the first element of each number
};

class CardElement : public DocNode {
 public:
  ~CardElement() override;

  // ---- Virtual operations ----

  // Appends the simple VML of overview pages (textbox and connect draw themselves there).
  virtual bool RenderOverview(const ElementList& card, double scale, std::string& page) const;
  // Appends the part of a page update message that moves or redraws this element.
  virtual bool AppendPositionUpdate(const ElementList& card, std::string& text);
  // Adds to x and y.
  virtual bool MoveBy(std::int32_t dx, std::int32_t dy);
  // Multiplies the kind's sizes by the factor, rounding to nearest.
  virtual bool Scale(double factor);
  // A named property as a string; empty for a name the kind does not know.
  virtual std::string GetObjectSpecifics(const ElementList& card, std::string_view name) const;
  // Sets a named property; false for a name the kind does not know.
  virtual bool SetObjectSpecifics(const ElementList& card, std::string_view name, std::string_view value);
  // True when the element's absolute box lies strictly inside the rectangle.
  virtual bool IsInside(const ElementList& card, const PageRect& rectangle) const;
  // Places the element at an absolute page point: its top-left corner when
  // `exact` is set, otherwise its centre.
  virtual bool MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact);
  // The element's `<ON>` record.
  virtual std::string WriteRecord() const;
  // Opens the kind's property dialog; true when the user confirmed.
  virtual bool EditProperties();
  // The element's centre and size: a textbox's page centre, a decoration's
  // centre relative to its owner, a connect's middle between its textboxes.
  virtual PagePoint GetCentre(const ElementList& card, std::int32_t& height, std::int32_t& width) const;
  // Appends the element's HTML for the card page. The kinds' fragments are
  // drawn by the element fragment code; an element without one appends nothing.
  virtual bool RenderHtml(const ElementList& card, PageMode mode, std::string& page);
  // The textbox's drag outline and the connect's straight-line form.
  virtual bool RenderAlternative(const ElementList& card, std::string& page) const;
  // Reads the kind's own fields (after "<#>") from the inside of an `<ON>`
  // record; `legacy` for chapters written by an older version.
  virtual bool ReadSpecifics(std::string_view record, bool legacy);

  // ---- Common part ----

  // True when the element's references hold: a textbox always, a connect
  // when both its textboxes exist, a decoration when its owner does.
  bool IsAttached(const ElementList& card) const;
  bool IsAttached(const TextboxIndex& textboxes) const;

  // Reads the number and the common fields of the inside of an `<ON>` record.
  // False when the number part is empty, or when the record names another kind.
  bool ReadCommon(std::string_view record);

  ElementKind Kind() const { return kind_; }
  bool IsText() const { return kind_ == ElementKind::Text; }

  std::int32_t x = -1;  // a textbox's page position; a decoration's offset from its owner
  std::int32_t y = -1;
  std::string colour = "#000000";
  std::int32_t from = -1;    // connect: textbox it starts at
  std::int32_t to = -1;      // connect: textbox it ends at
  std::int32_t owner = -1;   // decoration: owning textbox
  std::int32_t number = -1;  // unique within the card

 protected:
  explicit CardElement(ElementKind kind) : kind_(kind) {}

  // "\r\n\t<ON>", the number, the common fields and "\r\n\t\t<#>".
  std::string RecordStart() const;
  static void FinishRecord(std::string& record);

  // The owner when it exists and is a textbox, else null.
  const CardElement* OwnerTextbox(const ElementList& card) const;

 private:
  const ElementKind kind_;
};

// The `OT` word of a kind ("text", "connect", "ImageBF", "polyline", "label",
// "circle", "link", "pext"); empty for an unknown code.
std::string_view KindWord(ElementKind kind);
// The kind of an `OT` word; an unknown word gives `current` unchanged.
ElementKind KindFromWord(std::string_view word, ElementKind current);

// The first element of the list with this number, or null.
CardElement* FindElement(const ElementList& elements, std::int32_t number);
// The element with this number when it is a textbox, else null.
CardElement* FindTextbox(const ElementList& elements, std::int32_t number);

// Clears every mark of the list, then marks `textbox`, every connect that
// starts at a marked textbox together with the textbox at its other end
// (following on from there), and every decoration owned by a marked textbox.
void MarkSubtree(CardElement& textbox, ElementList& elements);

// Deletes every element that is not attached, then moves the first textbox to
// the head of the list when another element stands before it. Returns how
// many elements were deleted.
std::size_t PruneDetached(ElementList& elements);

}  // namespace lantern
