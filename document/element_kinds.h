// The eight kinds of card element and their own fields.
//
// A textbox holds text in the stored HTML form (a TAB for every "<" of its
// HTML); a raw "<" given to it is escaped with EscapeText. A connect joins two
// textboxes by number. Every other kind is a decoration owned by one textbox:
// its x and y are an offset from the owner's position.
//
// Each kind overrides only the operations it gives a meaning; the page
// fragments (RenderHtml, RenderOverview, RenderAlternative) are written by
// element_fragments.cpp (see element_fragments.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "document/card_element.h"

namespace lantern {

// The answer state of a textbox during a test ("KnUnkAlm"); never stored.
enum class AnswerState : std::int32_t { Correct = 0, Incorrect = 1, Almost = 2, NotMarked = 3 };
std::string_view AnswerWord(AnswerState state);    // "corr", "incorr", "alm", "NotM"
AnswerState AnswerFromWord(std::string_view word);  // anything unknown is NotMarked

class TextElement final : public CardElement {
 public:
  TextElement();
  TextElement(std::int32_t number, std::int32_t x, std::int32_t y, std::string text, std::string height = "",
              std::string width = "510");

  bool AppendPositionUpdate(const ElementList& card, std::string& text) override;
  std::string GetObjectSpecifics(const ElementList& card, std::string_view name) const override;
  bool SetObjectSpecifics(const ElementList& card, std::string_view name, std::string_view value) override;
  bool IsInside(const ElementList& card, const PageRect& rectangle) const override;
  bool MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact) override;
  std::string WriteRecord() const override;
  PagePoint GetCentre(const ElementList& card, std::int32_t& height, std::int32_t& width) const override;
  bool ReadSpecifics(std::string_view record, bool legacy) override;
  bool RenderOverview(const ElementList& card, double scale, std::string& page) const override;
  bool RenderHtml(const ElementList& card, PageMode mode, std::string& page) override;
  bool RenderAlternative(const ElementList& card, std::string& page) const override;

  // The height used for layout: `height` when positive, else estimated from
  // the text (12 points a line of width / 7 characters, doubled for an oval).
  std::int32_t LayoutHeight() const;
  std::int32_t WidthPoints() const;
  // Sets the text, escaping it when it holds a raw "<".
  void SetText(std::string newText);

  std::string text;               // stored HTML form
  std::string height;             // points; empty means estimated
  std::string width = "510";      // points
  bool fixedWidth = true;
  std::string extrusionDepth = "2";  // pixels
  std::string skewAngle = "225";     // degrees
  std::string fillType = "gradient";  // or "solid"
  std::string shape = "rect";         // or "roundrect", "oval"
  AnswerState answerState = AnswerState::NotMarked;
  bool allConnectsShown = false;
};

class ConnectElement final : public CardElement {
 public:
  ConnectElement();
  ConnectElement(std::int32_t number, std::int32_t from, std::int32_t to, std::string colour = "#000000",
                 std::string lineWidth = "1");

  bool AppendPositionUpdate(const ElementList& card, std::string& text) override;
  bool MoveBy(std::int32_t dx, std::int32_t dy) override;
  std::string GetObjectSpecifics(const ElementList& card, std::string_view name) const override;
  bool SetObjectSpecifics(const ElementList& card, std::string_view name, std::string_view value) override;
  std::string WriteRecord() const override;
  bool EditProperties() override;
  PagePoint GetCentre(const ElementList& card, std::int32_t& height, std::int32_t& width) const override;
  bool ReadSpecifics(std::string_view record, bool legacy) override;
  bool RenderOverview(const ElementList& card, double scale, std::string& page) const override;
  bool RenderHtml(const ElementList& card, PageMode mode, std::string& page) override;
  bool RenderAlternative(const ElementList& card, std::string& page) const override;

  std::string lineWidth = "1";
  std::int32_t curveDx = 0;  // displacements in points
  std::int32_t curveDy = 0;
  std::int32_t baseDx = 0;
  std::int32_t baseDy = 0;
  std::int32_t endDx = 0;
  std::int32_t endDy = 0;
  std::int32_t significance = 40;  // weighting used by the study schedule
  bool testing = false;
};

class ImageElement final : public CardElement {
 public:
  ImageElement();
  // A shown height or width of 0 becomes 40.
  ImageElement(std::int32_t number, std::int32_t owner, std::int32_t x, std::int32_t y, std::int32_t height,
               std::int32_t width, std::string extension, std::string primaryChapter, std::string fileObjectNumber,
               std::uint32_t checksum);

  bool AppendPositionUpdate(const ElementList& card, std::string& text) override;
  std::string GetObjectSpecifics(const ElementList& card, std::string_view name) const override;
  bool SetObjectSpecifics(const ElementList& card, std::string_view name, std::string_view value) override;
  bool IsInside(const ElementList& card, const PageRect& rectangle) const override;
  bool MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact) override;
  std::string WriteRecord() const override;
  bool EditProperties() override;
  PagePoint GetCentre(const ElementList& card, std::int32_t& height, std::int32_t& width) const override;
  bool ReadSpecifics(std::string_view record, bool legacy) override;
  bool RenderHtml(const ElementList& card, PageMode mode, std::string& page) override;

  // Moves edges of the picture to a page point ("resizedata").
  bool Resize(const ElementList& card, std::string_view resizeData);

  std::int32_t height = 0;  // shown size in points
  std::int32_t width = 0;
  std::int32_t naturalHeight = -1;  // size of the picture itself
  std::int32_t naturalWidth = -1;
  std::string extension;  // with its dot: ".jpg"
  std::string primaryChapter;
  std::string fileObjectNumber;
  std::uint32_t checksum = 0;
};

class PolylineElement final : public CardElement {
 public:
  PolylineElement();
  PolylineElement(std::int32_t number, std::int32_t owner, std::int32_t x, std::int32_t y, std::string colour,
                  std::string penWidth, std::string fillColour = "", std::string endArrow = "");

  bool AppendPositionUpdate(const ElementList& card, std::string& text) override;
  bool Scale(double factor) override;
  std::string GetObjectSpecifics(const ElementList& card, std::string_view name) const override;
  bool SetObjectSpecifics(const ElementList& card, std::string_view name, std::string_view value) override;
  bool IsInside(const ElementList& card, const PageRect& rectangle) const override;
  bool MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact) override;
  std::string WriteRecord() const override;
  bool EditProperties() override;
  PagePoint GetCentre(const ElementList& card, std::int32_t& height, std::int32_t& width) const override;
  bool ReadSpecifics(std::string_view record, bool legacy) override;
  bool RenderHtml(const ElementList& card, PageMode mode, std::string& page) override;

  // Appends a step (a child point): the next point is the previous one moved
  // by (stepX, stepY). Empty texts are kept as "0" so that every point keeps
  // both of its fields in the record.
  void AddStep(std::string stepX, std::string stepY);
  std::size_t StepCount() const { return children.Size(); }
  // Exactly four steps (w, 0), (0, h), (-w, 0), (0, -h).
  bool IsRectangle() const;
  // The page point list "%dpt,%dpt" then ",%dpt,%dpt" for every further point,
  // starting at `origin` + (x, y).
  std::string PagePoints(PagePoint origin) const;

  std::string fillColour;
  std::string penWidth;
  std::string endArrow;
};

class LabelElement final : public CardElement {
 public:
  LabelElement();
  // A raw "<" in the text is escaped so that the record keeps its shape.
  LabelElement(std::int32_t number, std::int32_t owner, std::int32_t x, std::int32_t y, std::string text,
               std::int32_t size, std::int32_t angle, std::string colour, std::string fontFace = "Arial");

  bool AppendPositionUpdate(const ElementList& card, std::string& text) override;
  bool Scale(double factor) override;
  std::string GetObjectSpecifics(const ElementList& card, std::string_view name) const override;
  bool IsInside(const ElementList& card, const PageRect& rectangle) const override;
  bool MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact) override;
  std::string WriteRecord() const override;
  PagePoint GetCentre(const ElementList& card, std::int32_t& height, std::int32_t& width) const override;
  bool ReadSpecifics(std::string_view record, bool legacy) override;
  bool RenderHtml(const ElementList& card, PageMode mode, std::string& page) override;
  // The label's form: text, size, angle, font and colour (element_forms.cpp).
  bool EditProperties() override;

  std::string text;
  std::int32_t size = 0;
  std::int32_t angle = 0;  // degrees
  std::string fontFace = "Arial";
};

class CircleElement final : public CardElement {
 public:
  CircleElement();
  CircleElement(std::int32_t number, std::int32_t owner, std::int32_t x, std::int32_t y, std::string colour,
                std::int32_t penWidth, std::int32_t horizontalDiameter, std::int32_t verticalDiameter,
                std::string fillColour = "");

  bool AppendPositionUpdate(const ElementList& card, std::string& text) override;
  bool Scale(double factor) override;
  std::string GetObjectSpecifics(const ElementList& card, std::string_view name) const override;
  bool SetObjectSpecifics(const ElementList& card, std::string_view name, std::string_view value) override;
  bool IsInside(const ElementList& card, const PageRect& rectangle) const override;
  bool MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact) override;
  std::string WriteRecord() const override;
  bool EditProperties() override;
  PagePoint GetCentre(const ElementList& card, std::int32_t& height, std::int32_t& width) const override;
  bool ReadSpecifics(std::string_view record, bool legacy) override;
  bool RenderHtml(const ElementList& card, PageMode mode, std::string& page) override;

  std::string fillColour;
  std::int32_t penWidth = 1;  // never below 1
  std::int32_t horizontalDiameter = 0;
  std::int32_t verticalDiameter = 0;
};

// A decoration drawn as a box of fixed size at its offset from the owner
// textbox (links and attached files): it moves with its owner, keeps its size
// when the card is scaled, and is attached while its owner is a textbox.
class FixedBoxDecoration : public CardElement {
 public:
  bool AppendPositionUpdate(const ElementList& card, std::string& text) override;
  bool Scale(double factor) override;
  bool IsInside(const ElementList& card, const PageRect& rectangle) const override;
  bool MoveTo(const ElementList& card, std::int32_t pageX, std::int32_t pageY, bool exact) override;
  PagePoint GetCentre(const ElementList& card, std::int32_t& height, std::int32_t& width) const override;

 protected:
  FixedBoxDecoration(ElementKind kind, std::int32_t boxWidth, std::int32_t boxHeight)
      : CardElement(kind), boxWidth_(boxWidth), boxHeight_(boxHeight) {}

 private:
  std::int32_t boxWidth_;
  std::int32_t boxHeight_;
};

class LinkElement final : public FixedBoxDecoration {
 public:
  LinkElement();
  // A new link sits at the owner's right edge (x = the owner's width, y = 0);
  // the title is cut to 200 characters and a raw "<" in it escaped.
  LinkElement(std::int32_t number, std::int32_t owner, std::int32_t ownerWidth, std::string targetChapter,
              std::int32_t targetCard, std::string targetTitle);

  std::string WriteRecord() const override;
  bool ReadSpecifics(std::string_view record, bool legacy) override;
  bool RenderHtml(const ElementList& card, PageMode mode, std::string& page) override;
  // The link's form: its target (element_forms.cpp).
  bool EditProperties() override;

  std::string targetChapter;  // file name without folder and extension
  std::int32_t targetCard = -1;
  std::string targetTitle;
};

class PextElement final : public FixedBoxDecoration {
 public:
  PextElement();
  PextElement(std::int32_t number, std::int32_t owner, std::int32_t x, std::int32_t y, std::string extension,
              std::string primaryChapter, std::string fileObjectNumber, std::uint32_t checksum);

  std::string WriteRecord() const override;
  bool ReadSpecifics(std::string_view record, bool legacy) override;
  bool RenderHtml(const ElementList& card, PageMode mode, std::string& page) override;

  std::string extension;
  std::string primaryChapter;
  std::string fileObjectNumber;
  std::uint32_t checksum = 0;
};

// An empty element of a kind with its defaults, ready for ReadCommon and
// ReadSpecifics; null for an unknown kind.
std::unique_ptr<CardElement> NewElement(ElementKind kind);

}  // namespace lantern
