// Helpers shared by the element kinds: reading a record's own fields in their
// written order, whole-point arithmetic that cannot overflow, and the box
// geometry of decorations. Internal to the element code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/card_element.h"

namespace lantern::element_detail {

// The kinds of value a record's fields hold, beside free texts (a textbox's
// text, a label's text, a link's title), which are escaped instead. A value of
// one of these kinds never holds "<", so it can neither close its field nor
// open another one.
enum class ValueKind {
  Colour,    // "#RRGGBB" or a colour word of letters
  Number,    // decimal: an optional sign, digits, an optional fraction
  Arrow,     // an end arrow: "Block", "Classic", "Diamond", "Oval", "Open" in any case
  Word,      // letters only ("solid", "roundrect")
  FontFace,  // letters, digits, blanks, "-" and ","
  Name,      // chapter names, extensions, store numbers: no "<" and no control character
};

// True when the value is of its kind. An empty value is of every kind: it
// stands for a field that is absent.
bool IsOfKind(std::string_view value, ValueKind kind);
// The value when it is of its kind, else the fallback.
std::string OfKind(std::string_view value, ValueKind kind, std::string_view fallback);
// Writes "<tag>value</tag>" when the value is of its kind and not empty;
// any other value writes nothing, so the field reads back as absent.
bool WriteCheckedField(std::string& out, std::string_view tag, std::string_view value, ValueKind kind);

// Reads the own fields of an `<ON>` record in record order: each field is
// looked for from just past the closing tag of the field found before it, so
// a reader never takes a field that belongs further on, and every step moves
// forward (a damaged record cannot make it loop).
class FieldCursor {
 public:
  // Starts just past "<#>", or at the beginning when the record has none.
  explicit FieldCursor(std::string_view record);

  // The value of the next field `tag`; found tells whether it was there.
  std::string_view Next(std::string_view tag, bool* found = nullptr);
  // A text field; absent or empty gives `absent`.
  std::string Text(std::string_view tag, std::string_view absent = "");
  // A decimal field; absent or empty gives `absent`.
  std::int32_t Number(std::string_view tag, std::int32_t absent = 0);
  // A field of a kind; absent, empty or of another kind gives `absent`.
  std::string Checked(std::string_view tag, ValueKind kind, std::string_view absent = "");
  // An unsigned decimal field (checksums); absent gives 0.
  std::uint32_t Unsigned(std::string_view tag);

  std::string_view record() const { return record_; }

 private:
  std::string_view record_;
  std::size_t position_ = 0;
};

std::int32_t ClampToInt32(long long value);
std::int32_t AddPoints(std::int32_t a, std::int32_t b);
std::int32_t SubtractPoints(std::int32_t a, std::int32_t b);
// value x factor rounded to nearest, kept within 32 bits.
std::int32_t ScaleRounded(std::int32_t value, double factor);

// An unsigned decimal as checksums are written; beyond 32 bits gives the largest value.
std::uint32_t ParseUnsigned(std::string_view text);
std::string DecimalText(std::int32_t value);

// The fields that name an object of the chapter's store ("EX", "PCH", "FON",
// "cksm"), as pictures and attached files write and read them.
void WriteStoreFields(std::string& out, const std::string& extension, const std::string& primaryChapter,
                      const std::string& fileObjectNumber, std::uint32_t checksum);
void ReadStoreFields(FieldCursor& fields, std::string& extension, std::string& primaryChapter,
                     std::string& fileObjectNumber, std::uint32_t& checksum);

// A decoration's box relative to its owner: left/top offset and size.
struct Box {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The page position of the element's owner textbox, when it has one.
bool OwnerPosition(const ElementList& card, std::int32_t owner, PagePoint& position);
// True when the box, moved to the page by `origin`, lies strictly inside the rectangle.
bool BoxInside(const Box& box, PagePoint origin, const PageRect& rectangle);
// Moves a decoration so that its box's top-left corner (exact) or centre lands
// on the page point; false when it has no owner textbox.
bool MoveDecorationTo(CardElement& element, const ElementList& card, const Box& box, std::int32_t pageX,
                      std::int32_t pageY, bool exact);
// The centre of a box, with its size.
PagePoint BoxCentre(const Box& box, std::int32_t& height, std::int32_t& width);
// "<X>%d</X><Y>%d</Y>" with the decoration's absolute position; false without owner.
bool AppendDecorationPosition(const CardElement& element, const ElementList& card, std::string& text);

}  // namespace lantern::element_detail
