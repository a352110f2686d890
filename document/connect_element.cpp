// The connect: an association from one textbox to another, the unit that the
// study schedule tests.
#include <cstdlib>
#include <utility>

#include "document/element_dialogs.h"
#include "document/element_kinds.h"
#include "document/element_record.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "platform/ui.h"

namespace lantern {

using element_detail::ClampToInt32;
using element_detail::FieldCursor;
using element_detail::OfKind;
using element_detail::ValueKind;

namespace {

// Shared by WriteRecord and ReadSpecifics: a record without "SW" stands for this value, so
// changing it would alter the weighting of connects already stored that way.
constexpr std::int32_t kDefaultSignificance = 40;

void WriteUnlessZero(std::string& out, std::string_view tag, std::int32_t value) {
  if (value != 0) WriteNumberField(out, tag, value);
}

}  // namespace

ConnectElement::ConnectElement() : CardElement(ElementKind::Connect) {}

// The width falls back to "1" when it is not a number. The colour is checked against the value the
// base class gave it, which is why it is set in the body, once the base is built.
ConnectElement::ConnectElement(std::int32_t elementNumber, std::int32_t fromTextbox, std::int32_t toTextbox,
                               std::string lineColour, std::string newLineWidth)
    : CardElement(ElementKind::Connect), lineWidth(OfKind(newLineWidth, ValueKind::Number, "1")) {
  number = elementNumber;
  from = fromTextbox;
  to = toTextbox;
  colour = OfKind(lineColour, ValueKind::Colour, colour);
}

// Both searches come before the first append, so a false return leaves `text` as it was. The piece
// sent runs from the curve's opening tag up to, but not including, the closing DIV tag.
bool ConnectElement::AppendPositionUpdate(const ElementList& card, std::string& text) {
  // The page replaces the inside of the connect's DIV with the redrawn curve.
  std::string fragment;
  if (!RenderHtml(card, PageMode::Editing, fragment)) return false;
  std::size_t begin = fragment.find("<v:curve");
  if (begin == std::string::npos) return false;
  std::size_t end = fragment.find("</DIV>", begin);
  if (end == std::string::npos) return false;
  text += "<InnerHTML>";
  text.append(fragment, begin, end - begin);
  text += "</InnerHTML>";
  return true;
}

// A connect is placed by its two textboxes, so a move changes nothing here and reports false.
bool ConnectElement::MoveBy(std::int32_t, std::int32_t) { return false; }

std::string ConnectElement::GetObjectSpecifics(const ElementList&, std::string_view name) const {
  if (name == "TestingTF") return testing ? "t" : "f";
  if (name == "Width") return lineWidth;
  // The page takes the textbox numbers as single characters.
  if (name == "ToNumber") return std::string(1, static_cast<char>(to & 0xFF));
  // The result is one byte whose code is the number, not its decimal digits: textbox 65 gives "A".
  if (name == "FromNumber") return std::string(1, static_cast<char>(from & 0xFF));
  ShowMessage("GetObjectSpecifics stub");
  return {};
}

bool ConnectElement::SetObjectSpecifics(const ElementList&, std::string_view name, std::string_view value) {
  if (name == "TestingTF") {
    // Every value other than "t" switches testing off.
    testing = value == "t";
    return true;
  }
  // The name picks the field first, so parsing happens in one place and an unknown name returns
  // false with nothing changed.
  std::int32_t* field = nullptr;
  if (name == "SW") field = &significance;
  else if (name == "CurveXD") field = &curveDx;
  else if (name == "CurveYD") field = &curveDy;
  else if (name == "BaseXDispl") field = &baseDx;
  else if (name == "BaseYDispl") field = &baseDy;
  else if (name == "EndXDispl") field = &endDx;
  else if (name == "EndYDispl") field = &endDy;
  if (!field) return false;
  *field = ParseInt(value);
  return true;
}

// The fields go out in the order in which ReadSpecifics asks for them; keep the two in step when
// adding one.
std::string ConnectElement::WriteRecord() const {
  std::string out = RecordStart();
  WriteUnlessZero(out, "COF", from);
  WriteNumberField(out, "COT", to);
  element_detail::WriteCheckedField(out, "CW", lineWidth, ValueKind::Number);
  WriteUnlessZero(out, "CXD", curveDx);
  WriteUnlessZero(out, "CYD", curveDy);
  WriteUnlessZero(out, "BXD", baseDx);
  WriteUnlessZero(out, "BYD", baseDy);
  WriteUnlessZero(out, "EXD", endDx);
  WriteUnlessZero(out, "EYD", endDy);
  // Compared with the default rather than zero: a significance of 0 has to be written, or it would
  // come back as 40.
  if (significance != kDefaultSignificance) WriteNumberField(out, "SW", significance);
  FinishRecord(out);
  return out;
}

bool ConnectElement::EditProperties() {
  ElementDialogs* dialogs = TheElementDialogs();
  return dialogs && dialogs->EditLine(*this);
}

// Height and width are the distances between the two textbox centres. Centres (100, 50) and (40,
// 90) give width 60, height 40 and the midpoint (70, 70).
PagePoint ConnectElement::GetCentre(const ElementList& card, std::int32_t& height, std::int32_t& width) const {
  height = 0;
  width = 0;
  const CardElement* start = FindTextbox(card, from);
  const CardElement* end = FindTextbox(card, to);
  // The textboxes' own sizes go here so that they don't overwrite the connect's results.
  std::int32_t unusedHeight = 0;
  std::int32_t unusedWidth = 0;
  // With one textbox missing, the other's centre stands in and both sizes stay 0; with neither,
  // the connect's own x and y are used.
  if (!start || !end) {
    const CardElement* one = start ? start : end;
    return one ? one->GetCentre(card, unusedHeight, unusedWidth) : PagePoint{x, y};
  }
  PagePoint a = start->GetCentre(card, unusedHeight, unusedWidth);
  PagePoint b = end->GetCentre(card, unusedHeight, unusedWidth);
  // Widened before subtracting, since coordinates far apart could overflow 32 bits; the results
  // are clamped on the way back.
  long long dx = static_cast<long long>(b.x) - a.x;
  long long dy = static_cast<long long>(b.y) - a.y;
  width = ClampToInt32(std::llabs(dx));
  height = ClampToInt32(std::llabs(dy));
  return {ClampToInt32((static_cast<long long>(a.x) + b.x) / 2), ClampToInt32((static_cast<long long>(a.y) + b.y) / 2)};
}

// Missing fields take defaults instead of failing the read, so the result is true for every
// record.
bool ConnectElement::ReadSpecifics(std::string_view record, bool) {
  FieldCursor fields(record);
  from = fields.Number("COF", 0);
  to = fields.Number("COT", 0);
  lineWidth = fields.Checked("CW", ValueKind::Number, "1");
  curveDx = fields.Number("CXD");
  curveDy = fields.Number("CYD");
  baseDx = fields.Number("BXD");
  baseDy = fields.Number("BYD");
  endDx = fields.Number("EXD");
  endDy = fields.Number("EYD");
  significance = fields.Number("SW", kDefaultSignificance);
  return true;
}

}  // namespace lantern
