/*
 * Reads and writes the fields of element records and does the box arithmetic of decorations. A
 * reader builds a FieldCursor on a record and asks for the tags in written order; the cursor's
 * position is the only state carried from one call to the next. Values of a restricted kind pass
 * through IsOfKind on the way in (Checked) and on the way out (WriteCheckedField), so both
 * directions accept the same texts. The geometry functions look up the owner textbox through
 * OwnerPosition, compute in 64 bits and clamp what they store back to 32.
 */
#include "document/element_record.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/string_helpers.h"
#include "document/tagged_text.h"

namespace lantern::element_detail {

// The cursor keeps only a view, so the record's text must outlive it and the views that Next
// returns.
FieldCursor::FieldCursor(std::string_view record) : record_(record) {
  std::size_t separator = record_.find("<#>");
  position_ = separator == std::string_view::npos ? 0 : separator + 3;
}

// A tag that is not found leaves the position where it was, so an optional field may be missing
// without costing the reader the fields after it. Asking for tags out of order does lose fields,
// since the search never goes back.
std::string_view FieldCursor::Next(std::string_view tag, bool* found) {
  if (found) *found = false;
  if (position_ >= record_.size()) return {};
  FieldSpan span = FindField(record_, tag, position_);
  if (span.closingTag == kNoPosition) return {};
  // Past the closing tag "</tag>", also for a broken field (its opening tag
  // after the closing one), which reads as empty.
  position_ = std::max(position_ + 1, span.closingTag + tag.size() + 3);
  if (found) *found = span.found;
  return span.value;
}

std::string FieldCursor::Text(std::string_view tag, std::string_view absent) {
  std::string_view value = Next(tag);
  return std::string(value.empty() ? absent : value);
}

// The default covers only an absent or empty field; any other text goes to ParseInt, even when it
// is no number.
std::int32_t FieldCursor::Number(std::string_view tag, std::int32_t absent) {
  std::string_view value = Next(tag);
  return value.empty() ? absent : ParseInt(value);
}

// A refused value is still consumed: the cursor already stands past its field, and the next read
// goes on from there.
std::string FieldCursor::Checked(std::string_view tag, ValueKind kind, std::string_view absent) {
  std::string_view value = Next(tag);
  return std::string(value.empty() || !IsOfKind(value, kind) ? absent : value);
}

std::uint32_t FieldCursor::Unsigned(std::string_view tag) { return ParseUnsigned(Next(tag)); }

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// At least one digit is needed on either side of the point: "-1.5", "5." and ".5" pass, while "-",
// "." and "1e3" do not. The limit of 16 characters counts the sign and the point.
bool IsNumber(std::string_view text) {
  if (text.size() > 16) return false;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  bool any = i > digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t fraction = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    any = any || i > fraction;
  }
  return any && i == text.size();
}

}  // namespace

bool IsOfKind(std::string_view value, ValueKind kind) {
  if (value.empty()) return true;
  switch (kind) {
    case ValueKind::Colour:
      // Seven characters starting with "#" are decided here alone, so "#12345G" is refused. Other
      // lengths fall to the word test, where "#" is no letter.
      if (value.size() == 7 && value[0] == '#') return std::all_of(value.begin() + 1, value.end(), IsHex);
      return IsOfKind(value, ValueKind::Word);  // a colour's name
    case ValueKind::Number: return IsNumber(value);
    case ValueKind::Arrow:
      for (std::string_view arrow : {"block", "classic", "diamond", "oval", "open"}) {
        if (EqualsNoCase(value, arrow)) return true;
      }
      return false;
    case ValueKind::Word: return value.size() <= 32 && std::all_of(value.begin(), value.end(), IsLetter);
    case ValueKind::FontFace:
      return value.size() <= 64 && std::all_of(value.begin(), value.end(),
                         [](char c) { return IsLetter(c) || IsDigit(c) || c == ' ' || c == '-' || c == ','; });
    case ValueKind::Name:
      return std::all_of(value.begin(), value.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the 0x20 test; the
        // cast lets names with non-ASCII letters through.
        const auto byte = static_cast<unsigned char>(c);
        return c != '<' && byte >= 0x20 && byte != 0x7F;
      });
  }
  return false;
}

std::string OfKind(std::string_view value, ValueKind kind, std::string_view fallback) {
  return std::string(IsOfKind(value, kind) ? value : fallback);
}

bool WriteCheckedField(std::string& out, std::string_view tag, std::string_view value, ValueKind kind) {
  return IsOfKind(value, kind) && WriteField(out, tag, value);
}

std::int32_t ClampToInt32(long long value) {
  constexpr long long low = std::numeric_limits<std::int32_t>::min();
  constexpr long long high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(value, low, high));
}

std::int32_t AddPoints(std::int32_t a, std::int32_t b) {
  return ClampToInt32(static_cast<long long>(a) + static_cast<long long>(b));
}

std::int32_t SubtractPoints(std::int32_t a, std::int32_t b) {
  return ClampToInt32(static_cast<long long>(a) - static_cast<long long>(b));
}

std::int32_t ScaleRounded(std::int32_t value, double factor) {
  double scaled = std::round(static_cast<double>(value) * factor);
  // This must come before the cast, because converting NaN to an integer is undefined. Infinities
  // are handled by the clamp.
  if (std::isnan(scaled)) return value;
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(scaled, low, high));
}

// The order of these fields must stay the same as in ReadStoreFields, whose cursor only moves
// forward. The checksum is written even when it is 0.
void WriteStoreFields(std::string& out, const std::string& extension, const std::string& primaryChapter,
                      const std::string& fileObjectNumber, std::uint32_t checksum) {
  WriteCheckedField(out, "EX", extension, ValueKind::Name);
  WriteCheckedField(out, "PCH", primaryChapter, ValueKind::Name);
  WriteCheckedField(out, "FON", fileObjectNumber, ValueKind::Name);
  WriteField(out, "cksm", std::to_string(checksum));
}

void ReadStoreFields(FieldCursor& fields, std::string& extension, std::string& primaryChapter,
                     std::string& fileObjectNumber, std::uint32_t& checksum) {
  extension = fields.Checked("EX", ValueKind::Name);
  primaryChapter = fields.Checked("PCH", ValueKind::Name);
  fileObjectNumber = fields.Checked("FON", ValueKind::Name);
  checksum = fields.Unsigned("cksm");
}

// Reading stops at the first character that is no digit: "12ab" gives 12, and "-5" gives 0.
std::uint32_t ParseUnsigned(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  unsigned long long value = 0;
  bool any = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    any = true;
    // Testing after each digit keeps the 64-bit value from overflowing, however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
    ++at;
  }
  return any ? static_cast<std::uint32_t>(value) : 0;
}

std::string DecimalText(std::int32_t value) { return std::to_string(value); }

bool OwnerPosition(const ElementList& card, std::int32_t owner, PagePoint& position) {
  const CardElement* textbox = FindTextbox(card, owner);
  if (!textbox) return false;
  position = {textbox->x, textbox->y};
  return true;
}

bool BoxInside(const Box& box, PagePoint origin, const PageRect& rectangle) {
  long long left = static_cast<long long>(origin.x) + box.left;
  long long top = static_cast<long long>(origin.y) + box.top;
  long long right = left + box.width;
  long long bottom = top + box.height;
  // A negative size or a rectangle given from any corner is put in order first. Touching edges do
  // not count as inside: a box from 110 to 130 fails against 110 to 140 but passes against 109 to
  // 131.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  long long outerLeft = std::min(rectangle.left, rectangle.right);
  long long outerRight = std::max(rectangle.left, rectangle.right);
  long long outerTop = std::min(rectangle.top, rectangle.bottom);
  long long outerBottom = std::max(rectangle.top, rectangle.bottom);
  return left > outerLeft && right < outerRight && top > outerTop && bottom < outerBottom;
}

bool MoveDecorationTo(CardElement& element, const ElementList& card, const Box& box, std::int32_t pageX,
                      std::int32_t pageY, bool exact) {
  PagePoint origin;
  if (!OwnerPosition(card, element.owner, origin)) return false;
  long long left = pageX;
  long long top = pageY;
  if (!exact) {
    left -= box.width / 2;
    top -= box.height / 2;
  }
  // The box may start away from the element's own position (a polyline's
  // leftmost point lies left of its first point); keep that distance.
  long long boxFromX = static_cast<long long>(box.left) - element.x;
  long long boxFromY = static_cast<long long>(box.top) - element.y;
  element.x = ClampToInt32(left - origin.x - boxFromX);
  element.y = ClampToInt32(top - origin.y - boxFromY);
  return true;
}

// The centre is in the box's own coordinates, so the owner's position is still to be added for a
// page point. Halves are cut as in MoveDecorationTo: a width of 5 counts as 2.
PagePoint BoxCentre(const Box& box, std::int32_t& height, std::int32_t& width) {
  height = box.height;
  width = box.width;
  return {ClampToInt32(static_cast<long long>(box.left) + box.width / 2),
          ClampToInt32(static_cast<long long>(box.top) + box.height / 2)};
}

bool AppendDecorationPosition(const CardElement& element, const ElementList& card, std::string& text) {
  PagePoint origin;
  // Checked before anything is appended, so the text is unchanged on false.
  if (!OwnerPosition(card, element.owner, origin)) return false;
  text += "<X>";
  text += std::to_string(AddPoints(origin.x, element.x));
  text += "</X><Y>";
  text += std::to_string(AddPoints(origin.y, element.y));
  text += "</Y>";
  return true;
}

}  // namespace lantern::element_detail
