#include "document/element_record.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/string_helpers.h"
#include "document/tagged_text.h"

namespace lantern::element_detail {

FieldCursor::FieldCursor(std::string_view record) : record_(record) {
  std::size_t separator = record_.find("<#>");
  position_ = separator == std::string_view::npos ? 0 : separator + 3;
}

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

std::int32_t FieldCursor::Number(std::string_view tag, std::int32_t absent) {
  std::string_view value = Next(tag);
  return value.empty() ? absent : ParseInt(value);
}

std::uint32_t FieldCursor::Unsigned(std::string_view tag) { return ParseUnsigned(Next(tag)); }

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
  if (std::isnan(scaled)) return value;
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(scaled, low, high));
}

void WriteStoreFields(std::string& out, const std::string& extension, const std::string& primaryChapter,
                      const std::string& fileObjectNumber, std::uint32_t checksum) {
  WriteField(out, "EX", extension);
  WriteField(out, "PCH", primaryChapter);
  WriteField(out, "FON", fileObjectNumber);
  WriteField(out, "cksm", std::to_string(checksum));
}

void ReadStoreFields(FieldCursor& fields, std::string& extension, std::string& primaryChapter,
                     std::string& fileObjectNumber, std::uint32_t& checksum) {
  extension = fields.Text("EX");
  primaryChapter = fields.Text("PCH");
  fileObjectNumber = fields.Text("FON");
  checksum = fields.Unsigned("cksm");
}

std::uint32_t ParseUnsigned(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  unsigned long long value = 0;
  bool any = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    any = true;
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

PagePoint BoxCentre(const Box& box, std::int32_t& height, std::int32_t& width) {
  height = box.height;
  width = box.width;
  return {ClampToInt32(static_cast<long long>(box.left) + box.width / 2),
          ClampToInt32(static_cast<long long>(box.top) + box.height / 2)};
}

bool AppendDecorationPosition(const CardElement& element, const ElementList& card, std::string& text) {
  PagePoint origin;
  if (!OwnerPosition(card, element.owner, origin)) return false;
  text += "<X>";
  text += std::to_string(AddPoints(origin.x, element.x));
  text += "</X><Y>";
  text += std::to_string(AddPoints(origin.y, element.y));
  text += "</Y>";
  return true;
}

}  // namespace lantern::element_detail
