// The drawings a textbox owns: polylines (and rectangles), labels and circles.
#include <algorithm>
#include <utility>

#include "document/element_dialogs.h"
#include "document/element_kinds.h"
#include "document/element_record.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "platform/ui.h"

namespace lantern {

using element_detail::Box;
using element_detail::ClampToInt32;
using element_detail::FieldCursor;
using element_detail::IsOfKind;
using element_detail::OfKind;
using element_detail::ScaleRounded;
using element_detail::ValueKind;
using element_detail::WriteCheckedField;

namespace {

// Shared by polylines and circles. With no dialogs installed nothing opens and the answer is
// false, the same as for a dialog that was not confirmed.
bool EditAsLine(CardElement& element) {
  ElementDialogs* dialogs = TheElementDialogs();
  return dialogs && dialogs->EditLine(element);
}

// A text without "<" is left exactly as it is, so a text that was escaped earlier and holds no raw
// "<" is not escaped a second time.
void EscapeRawText(std::string& text) {
  if (text.find('<') != std::string::npos) EscapeText(text);
}

}  // namespace

// ---- Polyline ----

PolylineElement::PolylineElement() : CardElement(ElementKind::Polyline) {}

// The three texts of the line's look pass through OfKind, so a value of the wrong kind is replaced
// before it can reach a record or a page: the pen width falls back to "1", the fill and the arrow
// to none.
PolylineElement::PolylineElement(std::int32_t elementNumber, std::int32_t ownerTextbox, std::int32_t left,
                                 std::int32_t top, std::string lineColour, std::string newPenWidth,
                                 std::string newFillColour, std::string newEndArrow)
    : CardElement(ElementKind::Polyline),
      fillColour(OfKind(newFillColour, ValueKind::Colour, "")),
      penWidth(OfKind(newPenWidth, ValueKind::Number, "1")),
      endArrow(OfKind(newEndArrow, ValueKind::Arrow, "")) {
  number = elementNumber;
  owner = ownerTextbox;
  x = left;
  y = top;
  // The fallback is the colour the base class has already set, so a refused colour leaves that
  // default in place.
  colour = OfKind(lineColour, ValueKind::Colour, colour);
}

// Adds one step at the end of the line. The two texts are distances from the point before, not
// positions, so changing x or y of the element moves the whole line. An empty or non-numeric text
// becomes "0", which keeps the point but does not move along that axis.
void PolylineElement::AddStep(std::string stepX, std::string stepY) {
  auto point = std::make_unique<DocNode>();
  point->text1 = stepX.empty() ? "0" : OfKind(stepX, ValueKind::Number, "0");
  point->text2 = stepY.empty() ? "0" : OfKind(stepY, ValueKind::Number, "0");
  children.Append(std::move(point));
}

// True for four steps that go across by w, along by h, and back by the same amounts. Steps
// (100,0), (0,50), (-100,0), (0,-50) give w = 100 and h = 50 and pass. The same outline begun with
// the vertical side fails, because the first step must have no Y part. RenderHtml picks its square
// corners by this answer.
bool PolylineElement::IsRectangle() const {
  // The array below has room for exactly four steps, so the count is settled before the walk fills
  // it.
  if (children.Size() != 4) return false;
  long long steps[4][2];
  int index = 0;
  for (const DocNode& point : children) {
    steps[index][0] = ParseInt(point.text1);
    steps[index][1] = ParseInt(point.text2);
    ++index;
  }
  const long long w = steps[0][0];
  const long long h = steps[1][1];
  return steps[0][1] == 0 && steps[1][0] == 0 && steps[2][0] == -w && steps[2][1] == 0 && steps[3][0] == 0 &&
         steps[3][1] == -h;
}

namespace {

// The box around every point of a polyline, relative to its owner.
Box PolylineBox(const PolylineElement& line) {
  // The running point is kept in 64 bits and clamped at the end, so a long chain of large steps
  // does not overflow on the way. The box starts as the first point alone and grows with each
  // step. From (10,20) with steps (30,0) and (0,-5) the points are (40,20) and (40,15), which
  // gives left 10, top 15, width 30 and height 5.
  long long pointX = line.x;
  long long pointY = line.y;
  long long left = pointX, right = pointX, top = pointY, bottom = pointY;
  for (const DocNode& point : line.children) {
    pointX += ParseInt(point.text1);
    pointY += ParseInt(point.text2);
    left = std::min(left, pointX);
    right = std::max(right, pointX);
    top = std::min(top, pointY);
    bottom = std::max(bottom, pointY);
  }
  return {ClampToInt32(left), ClampToInt32(top), ClampToInt32(right - left), ClampToInt32(bottom - top)};
}

}  // namespace

// Turns the relative steps into absolute page points for the page's points list. With the owner at
// (100,100), the line at (10,20) and one step (30,0), the text is "110pt,120pt,140pt,120pt". Only
// the written numbers are clamped, not the running sums, so a point that comes back from beyond
// the 32-bit range is still placed correctly.
std::string PolylineElement::PagePoints(PagePoint origin) const {
  long long pointX = static_cast<long long>(origin.x) + x;
  long long pointY = static_cast<long long>(origin.y) + y;
  std::string points = std::to_string(ClampToInt32(pointX)) + "pt," + std::to_string(ClampToInt32(pointY)) + "pt";
  for (const DocNode& point : children) {
    pointX += ParseInt(point.text1);
    pointY += ParseInt(point.text2);
    points += ",";
    points += std::to_string(ClampToInt32(pointX));
    points += "pt,";
    points += std::to_string(ClampToInt32(pointY));
    points += "pt";
  }
  return points;
}

// The owner is looked up before anything is appended, so a line without its textbox leaves the
// text untouched.
bool PolylineElement::AppendPositionUpdate(const ElementList& card, std::string& text) {
  PagePoint origin;
  if (!element_detail::OwnerPosition(card, owner, origin)) return false;
  text += "<Pts>";
  text += PagePoints(origin);
  text += "</Pts>";
  return true;
}

// Scales the steps and leaves the start point and the pen width alone. Each step is rounded by
// itself, so over many steps the rounding differences can add up.
bool PolylineElement::Scale(double factor) {
  for (DocNode& point : children) {
    point.text1 = std::to_string(ScaleRounded(ParseInt(point.text1), factor));
    point.text2 = std::to_string(ScaleRounded(ParseInt(point.text2), factor));
  }
  return true;
}

std::string PolylineElement::GetObjectSpecifics(const ElementList& card, std::string_view name) const {
  if (name == "Points") {
    PagePoint origin;
    element_detail::OwnerPosition(card, owner, origin);
    return PagePoints(origin);
  }
  // Counts the steps, which is one less than the points listed under "Points": a rectangle has 4
  // lines and 5 listed points.
  if (name == "NoLines") return std::to_string(children.Size());
  if (name == "Width") return penWidth;
  if (name == "EndArrow") return endArrow;
  ShowMessage("GetObjectSpecifics stub");
  return {};
}

bool PolylineElement::SetObjectSpecifics(const ElementList&, std::string_view name, std::string_view value) {
  // The name picks the field and the kind its value must have. An unknown name leaves the field
  // null and ends in the same refusal as a value of the wrong kind.
  std::string* field = nullptr;
  // Colour is the preset because two of the four names, "FillColor" and "OC", take one; the other
  // two set their own kind.
  ValueKind kind = ValueKind::Colour;
  if (name == "EndArrow") {
    field = &endArrow;
    kind = ValueKind::Arrow;
  } else if (name == "FillColor") {
    field = &fillColour;
  } else if (name == "OC") {
    field = &colour;
  } else if (name == "Width") {
    field = &penWidth;
    kind = ValueKind::Number;
  }
  // A value of another kind is refused: the element keeps what it had.
  if (!field || !IsOfKind(value, kind)) return false;
  *field = value;
  return true;
}

// The owner lookup must come first: it fills the origin that moves the owner-relative box onto the
// page. Without an owner the line counts as outside.
bool PolylineElement::IsInside(const ElementList& card, const PageRect& rectangle) const {
  PagePoint origin;
  return element_detail::OwnerPosition(card, owner, origin) &&
         element_detail::BoxInside(PolylineBox(*this), origin, rectangle);
}

// The whole box is handed over, not just x and y, because steps may run left of or above the start
// point, and then the start is not the box's corner.
bool PolylineElement::MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact) {
  return element_detail::MoveDecorationTo(*this, card, PolylineBox(*this), pageX, pageY, exact);
}

// ReadSpecifics asks for these fields in the same order, so the two methods have to be changed
// together. The steps come last because their number varies.
std::string PolylineElement::WriteRecord() const {
  std::string out = RecordStart();
  WriteCheckedField(out, "FC", fillColour, ValueKind::Colour);
  WriteCheckedField(out, "PW", penWidth, ValueKind::Number);
  WriteNumberField(out, "PR", owner);
  WriteCheckedField(out, "EA", endArrow, ValueKind::Arrow);
  for (const DocNode& point : children) {
    // The point texts can be changed from outside, so they are checked again here. A bad one is
    // written as "0", which keeps every X paired with its Y.
    WriteField(out, "X", OfKind(point.text1, ValueKind::Number, "0"));
    WriteField(out, "Y", OfKind(point.text2, ValueKind::Number, "0"));
  }
  FinishRecord(out);
  return out;
}

bool PolylineElement::EditProperties() { return EditAsLine(*this); }

// The centre comes from the owner-relative box, so the owner is not looked up and the card is not
// needed.
PagePoint PolylineElement::GetCentre(const ElementList&, std::int32_t& height, std::int32_t& width) const {
  return element_detail::BoxCentre(PolylineBox(*this), height, width);
}

// Takes the fields in the order WriteRecord puts them, checking colour, pen width and arrow
// against their kinds again, since a record may hold something else.
bool PolylineElement::ReadSpecifics(std::string_view record, bool) {
  FieldCursor fields(record);
  fillColour = fields.Checked("FC", ValueKind::Colour);
  penWidth = fields.Checked("PW", ValueKind::Number);
  owner = fields.Number("PR");
  endArrow = fields.Checked("EA", ValueKind::Arrow);
  // The steps read below are appended, so those of an earlier reading have to go first.
  children.Clear();
  while (true) {
    bool found = false;
    std::string_view stepX = fields.Next("X", &found);
    // The record holds no count of steps; the first X that is not found ends the line. An empty X
    // or Y text becomes "0" in AddStep.
    if (!found) break;
    std::string_view stepY = fields.Next("Y");
    AddStep(std::string(stepX), std::string(stepY));
  }
  return true;
}

// ---- Label ----

namespace {

// A label's text runs from its position in a font 3 x size points high; an
// average character is taken as half as wide as high.
Box LabelBox(const LabelElement& label) {
  // A text of 10 characters at size 4 is 12 high and 10 * 12 / 2 = 60 wide. The length is that of
  // the stored text, escapes included. The product is formed in 64 bits and clamped when the box
  // is made.
  long long fontHeight = 3LL * label.size;
  long long textWidth = static_cast<long long>(label.text.size()) * fontHeight / 2;
  return {label.x, label.y, ClampToInt32(textWidth), ClampToInt32(fontHeight)};
}

}  // namespace

LabelElement::LabelElement() : CardElement(ElementKind::Label) {}

// Font face and colour are checked as in the other drawings, with "Arial" and the base class
// colour as fallbacks. Size and angle are taken as given.
LabelElement::LabelElement(std::int32_t elementNumber, std::int32_t ownerTextbox, std::int32_t left,
                           std::int32_t top, std::string newText, std::int32_t newSize, std::int32_t newAngle,
                           std::string textColour, std::string newFontFace)
    : CardElement(ElementKind::Label),
      text(std::move(newText)),
      size(newSize),
      angle(newAngle),
      fontFace(OfKind(newFontFace, ValueKind::FontFace, "Arial")) {
  number = elementNumber;
  owner = ownerTextbox;
  x = left;
  y = top;
  colour = OfKind(textColour, ValueKind::Colour, colour);
  // Done in the body, after the text has been moved into its member; it works on the member, not
  // on the parameter.
  EscapeRawText(text);
}

bool LabelElement::AppendPositionUpdate(const ElementList& card, std::string& out) {
  // The page replaces the whole label with its redrawn fragment.
  std::string fragment;
  // Rendering goes into a separate string first, so a label without its owner leaves the caller's
  // text as it was.
  if (!RenderHtml(card, PageMode::Editing, fragment)) return false;
  out += "<OuterHTML>";
  out += fragment;
  out += "</OuterHTML>";
  return true;
}

bool LabelElement::Scale(double factor) {
  // Length and height of the drawn text both follow from the size, so this one number scales the
  // whole label. Its place and angle stay.
  size = ScaleRounded(size, factor);
  return true;
}

std::string LabelElement::GetObjectSpecifics(const ElementList&, std::string_view name) const {
  // Gives the text as it is stored, with its escapes, unlike the form of EditProperties, which
  // unescapes a copy before showing it.
  if (name == "Text") return text;
  ShowMessage("GetObjectSpecifics stub");
  return {};
}

bool LabelElement::IsInside(const ElementList& card, const PageRect& rectangle) const {
  PagePoint origin;
  return element_detail::OwnerPosition(card, owner, origin) &&
         element_detail::BoxInside(LabelBox(*this), origin, rectangle);
}

bool LabelElement::MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact) {
  return element_detail::MoveDecorationTo(*this, card, LabelBox(*this), pageX, pageY, exact);
}

std::string LabelElement::WriteRecord() const {
  std::string out = RecordStart();
  WriteNumberField(out, "SZ", size);
  WriteNumberField(out, "AG", angle);
  WriteNumberField(out, "PR", owner);
  WriteCheckedField(out, "FT", fontFace, ValueKind::FontFace);
  // The free text is the last field, after those of fixed kinds, and ReadSpecifics reads it last
  // too.
  WriteField(out, "TX", text);
  FinishRecord(out);
  return out;
}

PagePoint LabelElement::GetCentre(const ElementList&, std::int32_t& height, std::int32_t& width) const {
  return element_detail::BoxCentre(LabelBox(*this), height, width);
}

bool LabelElement::ReadSpecifics(std::string_view record, bool) {
  FieldCursor fields(record);
  size = fields.Number("SZ");
  angle = fields.Number("AG");
  owner = fields.Number("PR");
  fontFace = fields.Checked("FT", ValueKind::FontFace);
  // A raw "<" read back as it stands could, with a field before it left out,
  // be taken for that field: the text is escaped as a new one is.
  text = fields.Text("TX");
  EscapeRawText(text);
  return true;
}

// ---- Circle ----

namespace {

// The floor for a circle's pen width, applied when it is built, scaled, set by name and read from
// a record. A width of 1 scaled by 0.2 therefore stays 1 and the outline does not vanish.
std::int32_t AtLeastOne(std::int32_t width) { return std::max<std::int32_t>(1, width); }

// x and y are the upper left corner of the box around the circle, not its centre; unequal
// diameters make an ellipse.
Box CircleBox(const CircleElement& circle) {
  return {circle.x, circle.y, circle.horizontalDiameter, circle.verticalDiameter};
}

}  // namespace

CircleElement::CircleElement() : CardElement(ElementKind::Circle) {}

CircleElement::CircleElement(std::int32_t elementNumber, std::int32_t ownerTextbox, std::int32_t left,
                             std::int32_t top, std::string lineColour, std::int32_t newPenWidth,
                             std::int32_t newHorizontalDiameter, std::int32_t newVerticalDiameter,
                             std::string newFillColour)
    : CardElement(ElementKind::Circle),
      fillColour(OfKind(newFillColour, ValueKind::Colour, "")),
      penWidth(AtLeastOne(newPenWidth)),
      horizontalDiameter(newHorizontalDiameter),
      verticalDiameter(newVerticalDiameter) {
  number = elementNumber;
  owner = ownerTextbox;
  x = left;
  y = top;
  colour = OfKind(lineColour, ValueKind::Colour, colour);
}

bool CircleElement::AppendPositionUpdate(const ElementList& card, std::string& text) {
  return element_detail::AppendDecorationPosition(*this, card, text);
}

bool CircleElement::Scale(double factor) {
  // Only the pen has a lower limit; a small enough factor can bring a diameter down to 0.
  penWidth = AtLeastOne(ScaleRounded(penWidth, factor));
  horizontalDiameter = ScaleRounded(horizontalDiameter, factor);
  verticalDiameter = ScaleRounded(verticalDiameter, factor);
  return true;
}

std::string CircleElement::GetObjectSpecifics(const ElementList&, std::string_view name) const {
  if (name == "Width") return std::to_string(penWidth);
  ShowMessage("GetObjectSpecifics stub");
  return {};
}

bool CircleElement::SetObjectSpecifics(const ElementList&, std::string_view name, std::string_view value) {
  // The two colours are texts and share one path. The pen width is a number in this class and is
  // handled after them.
  std::string* field = nullptr;
  if (name == "FillColor") field = &fillColour;
  else if (name == "OC") field = &colour;
  if (field) {
    // A value of another kind is refused: the element keeps what it had.
    if (!IsOfKind(value, ValueKind::Colour)) return false;
    *field = value;
    return true;
  }
  // One test refuses both an unknown name and a width that is not a number.
  if (name != "Width" || !IsOfKind(value, ValueKind::Number)) return false;
  // A number below 1 is not refused: it is stored as 1 and the call still answers true.
  penWidth = AtLeastOne(ParseInt(value));
  return true;
}

bool CircleElement::IsInside(const ElementList& card, const PageRect& rectangle) const {
  PagePoint origin;
  return element_detail::OwnerPosition(card, owner, origin) &&
         element_detail::BoxInside(CircleBox(*this), origin, rectangle);
}

bool CircleElement::MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact) {
  return element_detail::MoveDecorationTo(*this, card, CircleBox(*this), pageX, pageY, exact);
}

std::string CircleElement::WriteRecord() const {
  std::string out = RecordStart();
  WriteCheckedField(out, "FC", fillColour, ValueKind::Colour);
  WriteNumberField(out, "PW", penWidth);
  WriteNumberField(out, "PR", owner);
  // The vertical diameter goes before the horizontal one, and ReadSpecifics takes them in that
  // order.
  WriteNumberField(out, "VD", verticalDiameter);
  WriteNumberField(out, "HD", horizontalDiameter);
  FinishRecord(out);
  return out;
}

bool CircleElement::EditProperties() { return EditAsLine(*this); }

PagePoint CircleElement::GetCentre(const ElementList&, std::int32_t& height, std::int32_t& width) const {
  return element_detail::BoxCentre(CircleBox(*this), height, width);
}

bool CircleElement::ReadSpecifics(std::string_view record, bool) {
  FieldCursor fields(record);
  fillColour = fields.Checked("FC", ValueKind::Colour);
  // The floor is applied again, so a width of 0 in the record is drawn as 1.
  penWidth = AtLeastOne(fields.Number("PW"));
  owner = fields.Number("PR");
  verticalDiameter = fields.Number("VD");
  horizontalDiameter = fields.Number("HD");
  return true;
}

}  // namespace lantern
