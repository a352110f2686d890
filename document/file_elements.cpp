// The decorations that point elsewhere: pictures and media (ImageBF) and
// attached files (pext), both kept in the chapter's file-object store, and
// links to other cards. Also the making of an empty element of any kind.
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

namespace {

// Takes the place of a height or a width given as 0, each side on its own: a picture made with
// height 0 and width 120 becomes 40 high and 120 wide.
constexpr std::int32_t kNewPictureSize = 40;
// The page draws a link as a table 30 points wide and an attached file 60,
// both 20 points high.
constexpr Box kLinkSize{0, 0, 30, 20};
constexpr Box kPextSize{0, 0, 60, 20};
constexpr std::size_t kLinkTitleLength = 200;

// Only the width and height of `size` are used; the position comes from the element, so the zeros
// in kLinkSize and kPextSize never reach a result.
Box At(const CardElement& element, Box size) { return {element.x, element.y, size.width, size.height}; }

}  // namespace

// ---- Picture or media ----

namespace {

// The box is relative to the owner textbox, not to the page; callers that compare it with page
// coordinates must also pass the owner's origin.
Box ImageBox(const ImageElement& image) { return {image.x, image.y, image.width, image.height}; }

// A name given to an element; one that could break its record is dropped.
std::string AsName(std::string_view name) {
  return element_detail::OfKind(name, element_detail::ValueKind::Name, "");
}

}  // namespace

ImageElement::ImageElement() : CardElement(ElementKind::Image) {}

// Height comes before width here, and both are plain integers, so arguments given in the other
// order compile without complaint. Names that fail AsName become empty instead of making the
// constructor fail.
ImageElement::ImageElement(std::int32_t elementNumber, std::int32_t ownerTextbox, std::int32_t left,
                           std::int32_t top, std::int32_t shownHeight, std::int32_t shownWidth,
                           std::string newExtension, std::string newPrimaryChapter, std::string newFileObjectNumber,
                           std::uint32_t newChecksum)
    : CardElement(ElementKind::Image),
      height(shownHeight == 0 ? kNewPictureSize : shownHeight),
      width(shownWidth == 0 ? kNewPictureSize : shownWidth),
      extension(AsName(newExtension)),
      primaryChapter(AsName(newPrimaryChapter)),
      fileObjectNumber(AsName(newFileObjectNumber)),
      checksum(newChecksum) {
  number = elementNumber;
  owner = ownerTextbox;
  x = left;
  y = top;
}

bool ImageElement::AppendPositionUpdate(const ElementList& card, std::string& text) {
  return element_detail::AppendDecorationPosition(*this, card, text);
}

// "cksm" and "ckpw" both give the same checksum as decimal text. An unknown name shows a message
// and returns an empty string, which a known but empty field returns too, so the result alone does
// not tell the two apart.
std::string ImageElement::GetObjectSpecifics(const ElementList&, std::string_view name) const {
  if (name == "PrimaryChapter") return primaryChapter;
  if (name == "FON") return fileObjectNumber;
  if (name == "Ext") return extension;
  if (name == "cksm" || name == "ckpw") return std::to_string(checksum);
  ShowMessage("GetObjectSpecifics stub");
  return {};
}

// "resizedata" is a command and not a field: it goes to Resize and may change position and size
// together. "ckpw" can be read but not set, and like any other unknown name it returns false with
// nothing changed.
bool ImageElement::SetObjectSpecifics(const ElementList& card, std::string_view name, std::string_view value) {
  if (name == "resizedata") return Resize(card, value);
  if (name == "cksm") {
    checksum = element_detail::ParseUnsigned(value);
    return true;
  }
  std::string* field = nullptr;
  if (name == "PrimaryChapter") field = &primaryChapter;
  else if (name == "FON") field = &fileObjectNumber;
  else if (name == "Ext") field = &extension;
  // A name that could break the record is refused: the element keeps what it had.
  if (!field || !element_detail::IsOfKind(value, element_detail::ValueKind::Name)) return false;
  *field = value;
  return true;
}

// Accepts "ResizeTL120*70", with a named corner, or just "120*70", where the corner is chosen by
// the point; the point is in page coordinates. With the owner at 100,50 and a 40 by 40 picture at
// offset 10,10, the picture covers 110 to 150 across and 60 to 100 down. "ResizeTL120*70" then
// gives offset 20,20 and size 30 by 30, with the right and bottom edges still at 150 and 100.
bool ImageElement::Resize(const ElementList& card, std::string_view resizeData) {
  std::string value(resizeData);
  std::replace(value.begin(), value.end(), '\\', '/');
  std::string_view point = value;
  enum class Corner { None, TopLeft, TopRight, BottomLeft, BottomRight } corner = Corner::None;
  if (value.starts_with("Resize")) {
    // substr stops at the end of the text, so a bare "Resize" gives a shorter word that matches no
    // corner and is refused.
    std::string_view word = std::string_view(value).substr(0, 8);
    if (word == "ResizeTL") corner = Corner::TopLeft;
    else if (word == "ResizeTR") corner = Corner::TopRight;
    else if (word == "ResizeBL") corner = Corner::BottomLeft;
    else if (word == "ResizeBR") corner = Corner::BottomRight;
    else return false;
    // `point` looks into the local `value`, so `value` must not be changed from here on.
    point.remove_prefix(8);
  }
  std::size_t star = point.find('*');
  // Every refusal, here and for a missing owner below, comes before the first field is written, so
  // a false result leaves the picture as it was.
  if (star == std::string_view::npos) return false;
  // The arithmetic runs in long long because the sum of an origin, an offset and a size can pass
  // the 32-bit range; only the final results are brought back by ClampToInt32.
  const long long pointX = ParseInt(point.substr(0, star));
  const long long pointY = ParseInt(point.substr(star + 1));
  PagePoint origin;
  if (!element_detail::OwnerPosition(card, owner, origin)) return false;

  const long long left = static_cast<long long>(origin.x) + x;
  const long long top = static_cast<long long>(origin.y) + y;
  // Without a named corner, the half of the picture that the point lies in decides which edge
  // moves, separately for each axis. With the picture at 110 to 150, a point at 129 moves the left
  // edge and one at 130 moves the right.
  bool moveLeft = pointX < left + width / 2;
  bool moveTop = pointY < top + height / 2;
  if (corner != Corner::None) {
    moveLeft = corner == Corner::TopLeft || corner == Corner::BottomLeft;
    moveTop = corner == Corner::TopLeft || corner == Corner::TopRight;
  }
  // The corner's two edges go to the point; the opposite edges stay. An edge
  // taken past the opposite one stops one point short of it: a picture keeps
  // a width and height of at least 1.
  if (moveLeft) {
    // For a right edge at 150, a point at 170 gives a new left edge of 149 and a width of 1. The
    // origin is taken off again because x is stored relative to the owner.
    const long long right = left + width;
    const long long newLeft = std::min(pointX, right - 1);
    width = ClampToInt32(right - newLeft);
    x = ClampToInt32(newLeft - origin.x);
  } else {
    // The left edge stays, so x is not touched: with left at 110, a point at 105 would give -5 and
    // is raised to 1.
    width = ClampToInt32(std::max(pointX - left, 1LL));
  }
  if (moveTop) {
    const long long bottom = top + height;
    const long long newTop = std::min(pointY, bottom - 1);
    height = ClampToInt32(bottom - newTop);
    y = ClampToInt32(newTop - origin.y);
  } else {
    height = ClampToInt32(std::max(pointY - top, 1LL));
  }
  return true;
}

// A picture whose owner cannot be placed on the card counts as outside every rectangle.
bool ImageElement::IsInside(const ElementList& card, const PageRect& rectangle) const {
  PagePoint origin;
  return element_detail::OwnerPosition(card, owner, origin) &&
         element_detail::BoxInside(ImageBox(*this), origin, rectangle);
}

bool ImageElement::MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact) {
  return element_detail::MoveDecorationTo(*this, card, ImageBox(*this), pageX, pageY, exact);
}

// ReadSpecifics asks for the same fields in this same order; a field added to one needs its
// partner in the other, or it is lost when the card is saved and read again. Resize leaves OH and
// OW alone, so they outlast changes to HT and WD.
std::string ImageElement::WriteRecord() const {
  std::string out = RecordStart();
  WriteNumberField(out, "PR", owner);
  WriteNumberField(out, "HT", height);
  WriteNumberField(out, "WD", width);
  WriteNumberField(out, "OH", naturalHeight);
  WriteNumberField(out, "OW", naturalWidth);
  element_detail::WriteStoreFields(out, extension, primaryChapter, fileObjectNumber, checksum);
  FinishRecord(out);
  return out;
}

// Returns false when no dialogs are installed, just as when the dialog itself reports false.
bool ImageElement::EditProperties() {
  ElementDialogs* dialogs = TheElementDialogs();
  return dialogs && dialogs->EditPicture(*this);
}

// Works on the box relative to the owner, so the card is not needed. The size comes back through
// the two references, height first.
PagePoint ImageElement::GetCentre(const ElementList&, std::int32_t& outHeight, std::int32_t& outWidth) const {
  return element_detail::BoxCentre(ImageBox(*this), outHeight, outWidth);
}

bool ImageElement::ReadSpecifics(std::string_view record, bool) {
  FieldCursor fields(record);
  owner = fields.Number("PR");
  height = fields.Number("HT");
  width = fields.Number("WD");
  // -1 marks a natural size that the record does not give, which keeps it distinct from a recorded
  // 0.
  naturalHeight = fields.Number("OH", -1);
  naturalWidth = fields.Number("OW", -1);
  element_detail::ReadStoreFields(fields, extension, primaryChapter, fileObjectNumber, checksum);
  return true;
}

// ---- Links and attached files: boxes of fixed size ----

bool FixedBoxDecoration::AppendPositionUpdate(const ElementList& card, std::string& text) {
  return element_detail::AppendDecorationPosition(*this, card, text);
}

// Reports success without changing anything: the size belongs to the kind of element, not to the
// single one.
bool FixedBoxDecoration::Scale(double) { return true; }

// The size comes from boxWidth_ and boxHeight_, which LinkElement and PextElement hand to the base
// constructor, so both kinds share this code. A missing owner again means false.
bool FixedBoxDecoration::IsInside(const ElementList& card, const PageRect& rectangle) const {
  PagePoint origin;
  return element_detail::OwnerPosition(card, owner, origin) &&
         element_detail::BoxInside(At(*this, {0, 0, boxWidth_, boxHeight_}), origin, rectangle);
}

bool FixedBoxDecoration::MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact) {
  return element_detail::MoveDecorationTo(*this, card, At(*this, {0, 0, boxWidth_, boxHeight_}), pageX, pageY,
                                          exact);
}

PagePoint FixedBoxDecoration::GetCentre(const ElementList&, std::int32_t& height, std::int32_t& width) const {
  return element_detail::BoxCentre(At(*this, {0, 0, boxWidth_, boxHeight_}), height, width);
}

// ---- Link to another card ----

LinkElement::LinkElement() : FixedBoxDecoration(ElementKind::Link, kLinkSize.width, kLinkSize.height) {}

// Setting x to the owner's width puts the link at the textbox's right edge, level with its top.
LinkElement::LinkElement(std::int32_t elementNumber, std::int32_t ownerTextbox, std::int32_t ownerWidth,
                         std::string newTargetChapter, std::int32_t newTargetCard, std::string newTargetTitle)
    : FixedBoxDecoration(ElementKind::Link, kLinkSize.width, kLinkSize.height),
      targetChapter(AsName(newTargetChapter)),
      targetCard(newTargetCard),
      targetTitle(std::move(newTargetTitle)) {
  number = elementNumber;
  owner = ownerTextbox;
  x = ownerWidth;
  y = 0;
  // The cut counts bytes and comes before the escaping, so it can never split an escape in two; an
  // escaped title may therefore be longer than 200 bytes.
  if (targetTitle.size() > kLinkTitleLength) targetTitle.resize(kLinkTitleLength);
  // A plain title may hold "<", which the record cannot.
  if (targetTitle.find('<') != std::string::npos) EscapeText(targetTitle);
}

// The title goes out through plain WriteField, while the chapter name is checked. It relies on the
// constructor and ReadSpecifics having escaped any "<" in the title.
std::string LinkElement::WriteRecord() const {
  std::string out = RecordStart();
  WriteNumberField(out, "PR", owner);
  element_detail::WriteCheckedField(out, "LO", targetChapter, element_detail::ValueKind::Name);
  WriteNumberField(out, "iC", targetCard);
  WriteField(out, "sT", targetTitle);
  FinishRecord(out);
  return out;
}

bool LinkElement::ReadSpecifics(std::string_view record, bool) {
  FieldCursor fields(record);
  owner = fields.Number("PR");
  targetChapter = fields.Checked("LO", element_detail::ValueKind::Name);
  // A record without "iC" gives -1, so that a missing target is not mistaken for card 0.
  targetCard = fields.Number("iC", -1);
  targetTitle = fields.Text("sT");
  // A raw "<" read back as it stands could, with "LO" left out, be taken for
  // that field: the title is escaped as a new one is.
  if (targetTitle.find('<') != std::string::npos) EscapeText(targetTitle);
  return true;
}

// ---- Attached file ----

PextElement::PextElement() : FixedBoxDecoration(ElementKind::Pext, kPextSize.width, kPextSize.height) {}

// Takes no size, unlike the picture's constructor, because the base class holds the fixed one. The
// three names pass through AsName in the same way.
PextElement::PextElement(std::int32_t elementNumber, std::int32_t ownerTextbox, std::int32_t left,
                         std::int32_t top, std::string newExtension, std::string newPrimaryChapter,
                         std::string newFileObjectNumber, std::uint32_t newChecksum)
    : FixedBoxDecoration(ElementKind::Pext, kPextSize.width, kPextSize.height),
      extension(AsName(newExtension)),
      primaryChapter(AsName(newPrimaryChapter)),
      fileObjectNumber(AsName(newFileObjectNumber)),
      checksum(newChecksum) {
  number = elementNumber;
  owner = ownerTextbox;
  x = left;
  y = top;
}

// No height or width is written: the default constructor supplies kPextSize again when the element
// is read back.
std::string PextElement::WriteRecord() const {
  std::string out = RecordStart();
  WriteNumberField(out, "PR", owner);
  element_detail::WriteStoreFields(out, extension, primaryChapter, fileObjectNumber, checksum);
  FinishRecord(out);
  return out;
}

bool PextElement::ReadSpecifics(std::string_view record, bool) {
  FieldCursor fields(record);
  owner = fields.Number("PR");
  element_detail::ReadStoreFields(fields, extension, primaryChapter, fileObjectNumber, checksum);
  return true;
}

// ---- Empty elements ----

std::unique_ptr<CardElement> NewElement(ElementKind kind) {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point here
  // when a kind is added.
  switch (kind) {
    case ElementKind::Text: return std::make_unique<TextElement>();
    case ElementKind::Connect: return std::make_unique<ConnectElement>();
    case ElementKind::Image: return std::make_unique<ImageElement>();
    case ElementKind::Polyline: return std::make_unique<PolylineElement>();
    case ElementKind::Label: return std::make_unique<LabelElement>();
    case ElementKind::Circle: return std::make_unique<CircleElement>();
    case ElementKind::Link: return std::make_unique<LinkElement>();
    case ElementKind::Pext: return std::make_unique<PextElement>();
  }
  // Reached only for a value outside the listed kinds, such as one cast from a number; callers
  // must be ready for a null pointer.
  return nullptr;
}

}  // namespace lantern
