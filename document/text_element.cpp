// The textbox: the only element that stands on the page by itself.
#include <algorithm>
#include <utility>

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
using element_detail::ValueKind;
using element_detail::WriteCheckedField;

namespace {

// WriteRecord leaves out the width, depth, skew, fill and shape when they equal these texts, and
// ReadSpecifics puts the same texts back for missing fields. Changing one would therefore change
// how records already written without that field read.
constexpr std::string_view kDefaultWidth = "510";
constexpr std::string_view kDefaultDepth = "2";
constexpr std::string_view kDefaultSkew = "225";
constexpr std::string_view kDefaultFill = "gradient";
constexpr std::string_view kDefaultShape = "rect";
// The estimate of a text's height: an average character is 7 points wide and a line 12 points high.
constexpr long long kCharacterWidth = 7;
constexpr long long kLineHeight = 12;

// A text that reaches the record with a raw "<" would break its fields.
void EscapeRawText(std::string& text) {
  // Only a text holding "<" is escaped, and then its "&" too: "a<b & c" becomes "a&ltb &amp c",
  // while "a & b" stays as it is. The result holds no "<", so a second call changes nothing.
  if (text.find('<') != std::string::npos) EscapeText(text);
}

}  // namespace

std::string_view AnswerWord(AnswerState state) {
  switch (state) {
    case AnswerState::Correct: return "corr";
    case AnswerState::Incorrect: return "incorr";
    case AnswerState::Almost: return "alm";
    case AnswerState::NotMarked: return "NotM";
  }
  return "NotM";
}

// The inverse of AnswerWord, so the two word lists must agree. An unknown or empty word gives
// NotMarked.
AnswerState AnswerFromWord(std::string_view word) {
  if (word == "corr") return AnswerState::Correct;
  if (word == "incorr") return AnswerState::Incorrect;
  if (word == "alm") return AnswerState::Almost;
  return AnswerState::NotMarked;
}

TextElement::TextElement() : CardElement(ElementKind::Text) {}

TextElement::TextElement(std::int32_t elementNumber, std::int32_t left, std::int32_t top, std::string newText,
                         std::string newHeight, std::string newWidth)
    : CardElement(ElementKind::Text),
      height(OfKind(newHeight, ValueKind::Number, "")),
      width(OfKind(newWidth, ValueKind::Number, kDefaultWidth)) {
  number = elementNumber;
  x = left;
  y = top;
  SetText(std::move(newText));
}

void TextElement::SetText(std::string newText) {
  EscapeRawText(newText);
  text = std::move(newText);
}

std::int32_t TextElement::WidthPoints() const { return ParseInt(width); }

// A given height above 0 wins; otherwise the height is estimated from the text. With width 510 a
// line takes 510 / 7 = 72 characters, so 100 characters without a break make 1 + 100 / 72 = 2
// lines, 24 points high. Characters of tags count as well, and an empty text still gives one line.
std::int32_t TextElement::LayoutHeight() const {
  std::int32_t given = ParseInt(height);
  if (!height.empty() && given > 0) return given;
  // At least 1, because a width below 7 points would otherwise lead to a division by zero.
  const long long perLine = std::max<long long>(1, WidthPoints() / kCharacterWidth);
  long long lines = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find("\r\n", start);
    std::size_t length = (end == std::string::npos ? text.size() : end) - start;
    lines += 1 + static_cast<long long>(length) / perLine;
    if (end == std::string::npos) break;
    // Steps past both CR and LF. A text that ends with a break gets one more, empty line: "ab\r\n"
    // counts as 2.
    start = end + 2;
  }
  long long estimate = lines * kLineHeight;
  // Doubles the estimate only; a given height has already been returned unchanged.
  if (shape == "oval") estimate *= 2;
  return ClampToInt32(estimate);
}

bool TextElement::AppendPositionUpdate(const ElementList&, std::string& out) {
  out += "<X>";
  out += std::to_string(x);
  out += "</X><Y>";
  out += std::to_string(y);
  out += "</Y>";
  return true;
}

std::string TextElement::GetObjectSpecifics(const ElementList&, std::string_view name) const {
  if (name == "height") return height;
  if (name == "width") return width;
  if (name == "text") return text;
  if (name == "color") return colour;
  if (name == "KnUnkAlm") return std::string(AnswerWord(answerState));
  ShowMessage("GetObjectSpecifics stub");
  return {};
}

bool TextElement::SetObjectSpecifics(const ElementList&, std::string_view name, std::string_view value) {
  // Sizes are numbers; a value of another kind is refused and the size kept.
  if (name == "Height") {
    if (!IsOfKind(value, ValueKind::Number)) return false;
    height = value;
  } else if (name == "Width") {
    // An empty width would read as 0 points, and LayoutHeight would then reckon with one character
    // per line.
    if (value.empty() || !IsOfKind(value, ValueKind::Number)) return false;
    width = value;
  } else if (name == "TextSafeXML") {
    // Taken as it is; only a raw "<", which the record cannot hold, is escaped
    // (as reading the record back would do).
    SetText(std::string(value));
  } else if (name == "TextNotSafeXML") {
    std::string escaped(value);
    // Escapes in every case, unlike SetText: "Q&A" becomes "Q&ampA" here. A value that is already
    // escaped would be escaped twice, "&lt" turning into "&amplt".
    EscapeText(escaped);
    text = std::move(escaped);
  } else if (name == "FixedWidthTF") {
    // Any word other than "true" clears the flag and still counts as success.
    fixedWidth = value == "true";
  } else if (name == "AllConnectsFromShownTF") {
    allConnectsShown = value == "t";
  } else if (name == "KnUnkAlm") {
    answerState = AnswerFromWord(value);
  } else {
    return false;
  }
  return true;
}

bool TextElement::IsInside(const ElementList&, const PageRect& rectangle) const {
  // Without a given height the test uses the estimate, so the answer can change with the text.
  return element_detail::BoxInside(Box{0, 0, WidthPoints(), LayoutHeight()}, {x, y}, rectangle);
}

bool TextElement::MoveTo(const ElementList&, std::int32_t pageX, std::int32_t pageY, bool exact) {
  if (exact) {
    x = pageX;
    y = pageY;
  } else {
    // The point given is the wanted centre: pageX 300 with width 510 puts x at 300 - 255 = 45, and
    // GetCentre gives 300 again. Subtracting in 64 bits keeps extreme positions from overflowing
    // before the clamp.
    x = ClampToInt32(static_cast<long long>(pageX) - WidthPoints() / 2);
    y = ClampToInt32(static_cast<long long>(pageY) - LayoutHeight() / 2);
  }
  return true;
}

std::string TextElement::WriteRecord() const {
  std::string out = RecordStart();
  // Written without escaping because the text was already made fit for a field when it was set or
  // read; escaping again would turn its "&lt" into "&amplt".
  WriteField(out, "T", text);
  WriteCheckedField(out, "HT", height, ValueKind::Number);
  if (width != kDefaultWidth) WriteCheckedField(out, "TW", width, ValueKind::Number);
  // Written for both states, since ReadSpecifics takes a missing FW as true and false would
  // otherwise be lost.
  WriteField(out, "FW", fixedWidth ? "t" : "f");
  if (extrusionDepth != kDefaultDepth) WriteCheckedField(out, "TEBD", extrusionDepth, ValueKind::Number);
  if (skewAngle != kDefaultSkew) WriteCheckedField(out, "TESA", skewAngle, ValueKind::Number);
  if (fillType != kDefaultFill) WriteCheckedField(out, "TG", fillType, ValueKind::Word);
  if (shape != kDefaultShape) WriteCheckedField(out, "TSH", shape, ValueKind::Word);
  FinishRecord(out);
  return out;
}

PagePoint TextElement::GetCentre(const ElementList&, std::int32_t& outHeight, std::int32_t& outWidth) const {
  outHeight = LayoutHeight();
  outWidth = WidthPoints();
  return {ClampToInt32(static_cast<long long>(x) + outWidth / 2),
          ClampToInt32(static_cast<long long>(y) + outHeight / 2)};
}

// For a legacy record, colour must already hold the record's colour when this is called: it goes
// into the FONT tag before the background replaces it.
bool TextElement::ReadSpecifics(std::string_view record, bool legacy) {
  FieldCursor fields(record);
  std::string readText = fields.Text("T");
  EscapeRawText(readText);
  text = std::move(readText);
  height = fields.Checked("HT", ValueKind::Number);
  if (legacy) {
    // Older chapters kept the look of the text in fields of its own; the
    // record's colour was the text colour. Both move into the text.
    std::string background = fields.Checked("TBC", ValueKind::Colour, "#E0E0E0");
    std::string face = fields.Checked("TFF", ValueKind::FontFace, "Arial");
    std::string size = fields.Checked("TS", ValueKind::Number, "3");
    // The tags begin with a TAB, the stored form of "<". They are added after the escaping above,
    // so a raw "<" here would stay in the text and break the record's fields.
    text = "\tFONT color=\"" + colour + "\" size=\"" + size + "\" face=\"" + face + "\">" + text + "\t/FONT>";
    colour = std::move(background);
  }
  width = fields.Checked("TW", ValueKind::Number, kDefaultWidth);
  fixedWidth = fields.Text("FW") != "f";
  extrusionDepth = fields.Checked("TEBD", ValueKind::Number, kDefaultDepth);
  skewAngle = fields.Checked("TESA", ValueKind::Number, kDefaultSkew);
  fillType = fields.Checked("TG", ValueKind::Word, kDefaultFill);
  shape = fields.Checked("TSH", ValueKind::Word, kDefaultShape);
  // Runs only when the first read left the height empty. ReadField searches the whole record from
  // its start, so HT is found wherever it stands among the other fields.
  if (legacy && height.empty()) height = OfKind(ReadField(record, "HT"), ValueKind::Number, "");
  return true;
}

}  // namespace lantern
