// The page fragments of the element kinds (declared in element_kinds.h) and
// what they share: page modes, event texts, inert values, the connect curve,
// the stored-object copies. Fragment texts are fixed byte for byte: the page
// script finds elements by their ids and the browser-side renderer reads the
// VML attributes as written here.
#include "document/element_fragments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <utility>

#include "document/element_kinds.h"
#include "document/element_record.h"
#include "document/file_object_store.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"

namespace lantern {

using element_detail::AddPoints;
using element_detail::ClampToInt32;
using element_detail::OwnerPosition;
using element_detail::ScaleRounded;

// ---- Program-wide copies and the page being written ----

namespace {

// Not owned: whoever installs the copies keeps them alive. While it is null no stored object gets
// an address, and pictures show the not-found image.
MediaCopies* g_mediaCopies = nullptr;
// Describes the page being written. FragmentScope swaps it in and out; AddLoadFix reads its body
// tag and StoredObjectAddress its card folder.
FragmentContext g_context;

}  // namespace

MediaCopies* TheMediaCopies() { return g_mediaCopies; }

// Hands back the copies installed before, so that a caller can put them back later.
MediaCopies* SetMediaCopies(MediaCopies* copies) { return std::exchange(g_mediaCopies, copies); }

const FragmentContext& CurrentFragmentContext() { return g_context; }

// The context in force is moved into the scope and returns when the scope ends. Nested scopes
// therefore work like a stack, and each inner page gives way to the outer one again.
FragmentScope::FragmentScope(FragmentContext context) : previous_(std::exchange(g_context, std::move(context))) {}

FragmentScope::~FragmentScope() { g_context = std::move(previous_); }

namespace {

// ---- Page modes ----

// Testing pages shift textboxes and pictures this far left until they are revealed.
constexpr std::int32_t kTestingShift = 10000;
// The holding textbox of objects that still need an owner.
constexpr std::int32_t kHoldingTextbox = 88888888;
// Where a picture without owner is shown.
constexpr std::int32_t kUnownedPicturePlace = 40;

// Written in the stored form of textbox texts. TextboxLayer compares it with the beginning of a
// box's stored text, and RenderAlternative sends it through FromStoredHtml before writing it, so
// the two uses depend on the same bytes.
constexpr std::string_view kDragHint = "\tFont size=1>Grab to Move.\r\n Right Click when positioned.\t/Font>";

bool IsTesting(PageMode mode) { return mode == PageMode::Testing; }

// Decorations take event attributes on every page but testing and integrating ones.
bool DecorationEvents(PageMode mode) { return mode != PageMode::Testing && mode != PageMode::Integrating; }

// The semicolon is part of the text, so another style part can follow directly. The same holds for
// Hidden.
std::string_view Cursor(PageMode mode) { return mode == PageMode::AddGraphic ? "cursor:default;" : "cursor:hand;"; }

std::string_view Hidden(PageMode mode) { return IsTesting(mode) ? "visibility: hidden;" : ""; }

// An event text with the element's number in place of every placeholder.
std::string Events(std::string_view text, std::int32_t number) {
  // The placeholders in the event texts below must match kElementIdPlaceholder byte for byte, or
  // the page would hand the script the placeholder instead of a number. What is put in is a
  // decimal number, which cannot end the quoted attribute around it.
  std::string events(text);
  ReplaceAll(events, kElementIdPlaceholder, std::to_string(number));
  return events;
}

// Takes 64 bits so that sums made wide to avoid overflow can be written without being cut.
std::string Decimal(long long value) { return std::to_string(value); }

// ---- The event texts of the page script ----

constexpr std::string_view kTextEvents =
    " \t\t\t\tONMOUSEMOVE=\"mousemoveTEXT(this,event)\" onmouseover=\"jdrawmouseover()\" "
    "\t\t\t\tONMOUSEDOWN=\"downonlyTEXT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \" "
    "\t\t\t\tONDBLCLICK= \"doubleclicktextELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\" "
    "\t\t\t\tONMOUSEUP=  \"mouseupTEXT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \" "
    "\t\t\t\tONCLICK=    \"clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\"  \t\t\t\t";

// The double click passes the page element itself and no number, unlike the other double-click
// handlers here.
constexpr std::string_view kConnectEvents =
    "onmousemove=\"mousemoveTEXT(this,event);\" "
    "ONMOUSEDOWN=\"   downonlyCONNECT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\" "
    "ONCLICK=\"clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \" "
    "ondblclick=\"doubleclickConnect(this);\"\r\n";

// Mouse-down goes to the same handler as for connects; polylines and labels do this too.
constexpr std::string_view kCircleEvents =
    " LANGUAGE=\"Javascript\" ONMOUSEMOVE=\" mousemoveTEXT(this,event);\"  "
    "ONCLICK=\"clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \" "
    "ONMOUSEDOWN=\" downonlyCONNECT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\" "
    "ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8');\"\r\n";

constexpr std::string_view kPolylineEvents =
    " LANGUAGE=\"Javascript\" ONMOUSEMOVE=\"mousemoveTEXT(this,event)\"  "
    "ONMOUSEDOWN=\" downonlyCONNECT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8');\" "
    "ONCLICK=\"clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \" "
    "ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8');\" \r\n";

// Has no line break at its end, because the label's writer closes the tag and breaks the line
// right after it.
constexpr std::string_view kLabelEvents =
    " LANGUAGE=\"Javascript\" onmousemove=\"mousemoveTEXT(this,event);\" "
    "ONCLICK=\"clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \" "
    "ONMOUSEDOWN=\" downonlyCONNECT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\"  "
    "ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8');\"";

// Links have a mouse-down handler of their own, while the rest follows the circle's events.
constexpr std::string_view kLinkEvents =
    " LANGUAGE=\"Javascript\" ONMOUSEMOVE=\" mousemoveTEXT(this,event);\"  "
    "ONCLICK=\"clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \" "
    "ONMOUSEDOWN=\" downonlyLINK(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\" "
    "ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8');\"\r\n";

// Attached files react to a click alone; there is no handler for dragging or for a double click.
constexpr std::string_view kPextEvents =
    "LANGUAGE=\"Javascript\" ONCLICK=\"clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \"";

constexpr std::string_view kMediaEvents =
    "LANGUAGE=\"Javascript\" onmousemove=\"mousemoveTEXT(this,event);\" "
    "ONMOUSEDOWN=\"downonlyIMAGE(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \" "
    "ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8');\"\r\n"
    "ONCLICK=\" clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\" ";

constexpr std::string_view kPictureEvents =
    " LANGUAGE=\"Javascript\" onmousemove=\"mousemoveTEXT(this,event);\"  "
    "ONMOUSEDOWN=\" downonlyIMAGE(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\"  "
    "ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8');\"  \r\n"
    "ONCLICK=\" clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\" ";

// ---- Inert values ----

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// These are the five characters the HTML standard counts as blanks inside a tag. TagEnd and
// ContainHtml split names and values by them, so adding or dropping one would make them read a tag
// differently from the browser.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Both kinds of quote are covered because the fragments put attribute values in double quotes in
// some places and in single quotes in others.
void AppendEscaped(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c;
  }
}

// The shape word of a textbox; anything else is drawn as a rectangle.
std::string_view ShapeWord(std::string_view shape) {
  // The result is a view of the argument or of a literal, so the shape passed in must outlive it.
  // The comparison is case-sensitive: "Oval" is drawn as a rectangle.
  if (shape == "roundrect" || shape == "oval") return shape;
  return "rect";
}

// A font face for a style: letters, digits, blanks, hyphens and commas.
std::string SafeFontFace(std::string_view face) {
  // The empty face is tested on its own, so a label without a font is shown in Arial.
  return face.empty() ? "Arial" : element_detail::OfKind(face, element_detail::ValueKind::FontFace, "Arial");
}

// The fill part of circles and polylines: none, the line colour for "same", or the fill colour.
std::string FillPart(std::string_view fillColour, std::string_view lineColour) {
  // The line colour is written as given, so callers pass one that has been through SafeColour. The
  // word "same" has to be tested before the colour check, since it is an instruction and not a
  // colour.
  std::string fill;
  if (EqualsNoCase(fillColour, "same")) fill = lineColour;
  else fill = SafeColour(fillColour, "");
  // Covers an empty fill colour and a refused one alike: both are drawn without a fill, not with
  // some default colour.
  if (fill.empty()) return "<v:fill on=\"false\" />";
  return "<v:fill type=\"uniform\" color=\"" + fill + "\"/>";
}

// ---- Containing stored HTML ----

// Elements that change how the browser reads what follows them (raw text,
// foreign content) or act on the page as a whole. Their tags go; their
// content stays as ordinary text and markup. (Scripts, frames and objects go
// with their content in the cleaner.)
bool IsPageLevelElement(std::string_view name) {
  // Compared without regard to case, as the browser does. The caller passes the bare name without
  // the slash, so one entry covers both the opening and the closing tag.
  static constexpr std::string_view kNames[] = {
      "style", "title", "textarea", "xmp",  "noembed", "noframes", "noscript", "plaintext", "template", "svg",
      "math",  "meta",  "base",     "link", "html",    "head",     "body",     "frameset",  "frame"};
  for (std::string_view known : kNames) {
    if (EqualsNoCase(name, known)) return true;
  }
  return false;
}

// Just past the ">" that ends a tag whose attributes begin at `at`, read with
// the browser's quoting rules; npos when the tag is never closed.
std::size_t TagEnd(std::string_view html, std::size_t at) {
  // A ">" inside a quoted value does not end the tag. In an "a" tag whose href is "x>y", a plain
  // search would stop between x and y; this walk skips the quoted value and stops at the ">" after
  // it. Every round either returns or moves on by at least one character, so the loop ends.
  std::size_t i = at;
  while (true) {
    while (i < html.size() && (IsBlank(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size()) return std::string_view::npos;
    if (html[i] == '>') return i + 1;
    ++i;  // a name is at least one character, even "="
    while (i < html.size() && !IsBlank(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
    // A second index looks ahead for "=", because blanks are allowed on both sides of it. If there
    // is none, the attribute has no value and the outer loop goes on from the end of the name.
    std::size_t j = i;
    while (j < html.size() && IsBlank(html[j])) ++j;
    if (j >= html.size() || html[j] != '=') continue;
    ++j;
    while (j < html.size() && IsBlank(html[j])) ++j;
    if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
      const std::size_t close = html.find(html[j], j + 1);
      // An open quote swallows everything to the end of the text, so the tag counts as not closed.
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 1;
    } else {
      while (j < html.size() && !IsBlank(html[j]) && html[j] != '>') ++j;
      // An unquoted value runs to the next blank or ">". A slash belongs to the value here, as in
      // href=a/b, although it separates names elsewhere.
      i = j;
    }
  }
}

// Leaves only complete tags of ordinary elements and text: comments,
// declarations and processing instructions go whole, page-level tags go, a
// "<" that opens no tag becomes "&lt;", and a tag left open at the end is cut.
// The browser then reads the text the same way as the cleaner did.
std::string ContainHtml(std::string_view html) {
  // Copies the text piece by piece and decides at each "<" what becomes of it. "a < b" comes out
  // as "a &lt; b", a comment disappears with its content, and an svg tag pair disappears while the
  // text between stays.
  std::string out;
  out.reserve(html.size());
  std::size_t i = 0;
  while (i < html.size()) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    std::size_t j = lt + 1;
    // Tested before the tag name, because neither character can begin one.
    if (j < html.size() && (html[j] == '!' || html[j] == '?')) {
      std::size_t end = std::string_view::npos;
      // A comment ends at its own closing mark, since a plain ">" may occur inside it. Other
      // declarations and processing instructions end at the first ">".
      if (html.substr(lt, 4) == "<!--") {
        end = html.find("-->", lt + 4);
        if (end != std::string_view::npos) end += 3;
      } else {
        end = html.find('>', j);
        if (end != std::string_view::npos) end += 1;
      }
      // If the closing mark is missing, everything after the opening is dropped; kept, it would
      // leave a comment open that swallows the page behind it.
      i = end == std::string_view::npos ? html.size() : end;
      continue;
    }
    const bool closing = j < html.size() && html[j] == '/';
    if (closing) ++j;
    // A tag name begins with an ASCII letter; a "<" before a digit, a blank or the end of the text
    // opens nothing.
    if (j >= html.size() || !IsAsciiLetter(html[j])) {
      if (closing) {
        // "</>" and "</ ...>" are dropped by the browser up to the next ">".
        const std::size_t end = html.find('>', j);
        i = end == std::string_view::npos ? html.size() : end + 1;
      } else {
        out += "&lt;";
        // Only the "<" itself is used up. The next character is examined afresh, so of two "<" in
        // a row the second can still open a tag.
        i = lt + 1;
      }
      continue;
    }
    std::size_t nameEnd = j;
    while (nameEnd < html.size() && !IsBlank(html[nameEnd]) && html[nameEnd] != '/' && html[nameEnd] != '>') ++nameEnd;
    const std::size_t end = TagEnd(html, nameEnd);
    // Everything from the open tag on is cut. If it stayed, the markup written after this text
    // would be read as more of its attributes.
    if (end == std::string_view::npos) break;
    // A kept tag is copied unchanged with all its attributes; removing dangerous ones is not done
    // here but left to the cleaner that PageSafeHtml runs between its two passes.
    if (!IsPageLevelElement(html.substr(j, nameEnd - j))) out.append(html.substr(lt, end - lt));
    i = end;
  }
  return out;
}

// Every "<FONT" tag gets the default cursor style unless it has it already.
void AddFontCursor(std::string& html) {
  constexpr std::string_view kCursor = "CURSOR:url('default');";
  std::size_t at = 0;
  // The shortest match is "<" and four letters, so with fewer than five characters left there is
  // nothing to find, and the name view below stays inside the text.
  while (at + 5 <= html.size()) {
    std::size_t lt = html.find('<', at);
    if (lt == std::string::npos || lt + 5 > html.size()) break;
    std::string_view name(html.data() + lt + 1, 4);
    // The character after the name must end it, otherwise a longer name that merely begins with
    // "font" would match.
    const bool font = EqualsNoCase(name, "font") &&
                      (lt + 5 == html.size() || IsBlank(html[lt + 5]) || html[lt + 5] == '>');
    if (!font) {
      at = lt + 1;
      continue;
    }
    const std::size_t gt = html.find('>', lt);
    if (gt == std::string::npos) break;
    // Without this test a tag that already carries the style, for instance from an earlier pass,
    // would get it twice.
    if (std::string_view(html).substr(lt, gt - lt).find(kCursor) != std::string_view::npos) {
      at = gt + 1;
      continue;
    }
    constexpr std::string_view kStyle = " style=\"CURSOR:url('default');\" >";
    // Replaces the closing ">" with the style text, which brings its own ">". The search then
    // resumes behind the inserted text, so it is not scanned again.
    html.replace(gt, 1, kStyle);
    at = gt + kStyle.size();
  }
}

// ---- The body's load handler ----

// Puts a textbox's height fix after the opening quote of the page's
// "ONLOAD=\"": in the body tag the page writer named, else in the body tag of
// the page text.
void AddLoadFix(std::string& page, std::string_view fix) {
  // Matched case-sensitively, like the body tag below, so the page writer has to write both in
  // capitals for the fix to find its place.
  constexpr std::string_view kOnload = "ONLOAD=\"";
  std::string* target = CurrentFragmentContext().bodyTag;
  std::size_t from = 0;
  if (!target) {
    target = &page;
    from = page.find("<BODY");
    // A fragment rendered alone, without a body and without a named body tag, simply gets no load
    // fix.
    if (from == std::string::npos) return;
  }
  const std::size_t at = target->find(kOnload, from);
  if (at == std::string::npos) return;
  // An ONLOAD found beyond the end of the body tag belongs to some later element, and the fix must
  // not go there.
  const std::size_t tagEnd = target->find('>', from);
  if (tagEnd != std::string::npos && tagEnd < at) return;
  // Goes in front of whatever the handler holds already, so the fix of a box rendered later runs
  // earlier. The fix has to end with a semicolon to keep the rest of the handler working.
  target->insert(at + kOnload.size(), fix);
}

// ---- Geometry ----

struct TextBoxShape {
  // All in page points. Doubles keep the half points that appear when widths and heights are
  // halved for a centre.
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool oval = false;
};

// Uses the layout height and not the height text, which may be empty for a box that takes its
// height from its content.
TextBoxShape ShapeOf(const TextElement& box) {
  return {static_cast<double>(box.x), static_cast<double>(box.y), static_cast<double>(box.WidthPoints()),
          static_cast<double>(box.LayoutHeight()), box.shape == "oval"};
}

// Where the line from the box's centre towards `target` leaves the box: its
// rectangle (a rounded rectangle's corners are close enough) or its ellipse.
void EdgePoint(const TextBoxShape& box, double targetX, double targetY, double& outX, double& outY) {
  // Walks from the centre towards the target by the fraction t. For a rectangle of 100 x 40 at
  // (0,0) and a target at (250,20), the centre is (50,20), dx is 200 and dy is 0, so t = 50 / 200
  // = 0.25 and the line leaves at (100,20).
  const double cx = box.left + box.width / 2;
  const double cy = box.top + box.height / 2;
  const double dx = targetX - cx;
  const double dy = targetY - cy;
  const double halfWidth = std::abs(box.width) / 2;
  const double halfHeight = std::abs(box.height) / 2;
  // Stays 0 when the target is the centre itself or the box has no area. The result is then the
  // centre, and the divisions below are not reached with a zero half side.
  double t = 0;
  if ((dx != 0 || dy != 0) && halfWidth > 0 && halfHeight > 0) {
    if (box.oval) {
      // Scales the direction so that the point meets the ellipse equation: the squares of x over
      // the half width and y over the half height add up to 1.
      t = 1 / std::sqrt((dx / halfWidth) * (dx / halfWidth) + (dy / halfHeight) * (dy / halfHeight));
    } else {
      // For a vertical line the left and right sides are not met, so infinity leaves the choice to
      // the other pair of sides; the smaller fraction is the side reached first.
      const double tx = dx != 0 ? halfWidth / std::abs(dx) : INFINITY;
      const double ty = dy != 0 ? halfHeight / std::abs(dy) : INFINITY;
      t = std::min(tx, ty);
    }
    // A target inside the box: the curve starts at the target's side of the centre.
    t = std::min(t, 1.0);
  }
  outX = cx + t * dx;
  outY = cy + t * dy;
}

std::int32_t Round(double value) {
  // Only a NaN differs from itself; it becomes 0, since rounding it has no defined result.
  if (!(value == value)) return 0;
  // llround has no defined result outside the 64-bit range. The first clamp keeps the value well
  // within that range, and the second brings it down to 32 bits.
  return ClampToInt32(std::llround(std::clamp(value, -4.0e18, 4.0e18)));
}

// The offsets are added as doubles, so a large offset cannot overflow before Round clamps the sum.
PagePoint Moved(double x, double y, std::int32_t dx, std::int32_t dy) {
  return {Round(x + dx), Round(y + dy)};
}

// The centre of a textbox found by number, in page points.
bool TextboxCentre(const ElementList& card, std::int32_t number, PagePoint& centre) {
  // On failure the centre is left as it was, so callers test the answer before using it.
  const CardElement* box = FindTextbox(card, number);
  if (!box) return false;
  std::int32_t height = 0;
  std::int32_t width = 0;
  centre = box->GetCentre(card, height, width);
  return true;
}

// The unit follows each number: (3,4) with "pt" gives "3pt,4pt".
std::string Point(PagePoint point, std::string_view unit) {
  return Decimal(point.x) + std::string(unit) + "," + Decimal(point.y) + std::string(unit);
}

}  // namespace

// ---- Public helpers ----

std::string EscapeAttribute(std::string_view value) {
  // For plain text: every "&" is escaped, so a text that already holds "&lt;" is shown with those
  // four characters. Values that are HTML already go through EscapeHtmlAttribute.
  std::string out;
  out.reserve(value.size());
  for (char c : value) AppendEscaped(out, c);
  return out;
}

// For text that is HTML already: an "&" followed by a letter or "#" is taken as the start of a
// character reference and kept. The text a &lt; "b" & c becomes a &lt; &quot;b&quot; &amp; c,
// where only the quotes and the lone "&" have changed.
std::string EscapeHtmlAttribute(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool reference = c == '&' && i + 1 < value.size() && (IsAsciiLetter(value[i + 1]) || value[i + 1] == '#');
    if (reference) out += c;
    else AppendEscaped(out, c);
  }
  return out;
}

// An empty colour gives the fallback without any check, so the fallback must itself be fit for the
// page. FillPart passes an empty one to learn that there is no usable colour.
std::string SafeColour(std::string_view colour, std::string_view fallback) {
  using element_detail::ValueKind;
  return colour.empty() ? std::string(fallback) : element_detail::OfKind(colour, ValueKind::Colour, fallback);
}

// Returns the text as it stands and does not reformat the number. As with colours, the fallback is
// written unchecked.
std::string SafeNumberText(std::string_view text, std::string_view fallback) {
  using element_detail::ValueKind;
  return text.empty() ? std::string(fallback) : element_detail::OfKind(text, ValueKind::Number, fallback);
}

std::string PageSafeHtml(std::string html) {
  // Contained first, so that the cleaner and the browser read the same tags;
  // contained again, so that nothing the cleaner left can open a new context.
  html = ContainHtml(html);
  // Works on the string in place, between the two containing passes.
  CleanPastedHtml(html);
  return ContainHtml(html);
}

// Depends on two things set up beforehand: a FragmentScope that names the card folder and
// installed media copies. Without a copy the result is empty; pictures then show the not-found
// image, and attached files are drawn all the same.
std::optional<std::string> StoredObjectAddress(std::string_view primaryChapter, std::string_view fileObjectNumber,
                                               std::uint32_t checksum, std::string_view extension) {
  // The store refuses the names that would reach out of the card's folder.
  const std::string chapterPath = StoreChapterPath(CurrentFragmentContext().cardFolder, primaryChapter);
  // An empty chapter path is the store's refusal. Path and extension are both checked before a
  // copy is asked for, so refused names do not get as far as TempCopy.
  if (chapterPath.empty() || !IsSafeStoreExtension(extension)) return std::nullopt;
  MediaCopies* copies = TheMediaCopies();
  if (!copies) return std::nullopt;
  std::optional<std::string> copy = copies->TempCopy(chapterPath, fileObjectNumber, checksum, extension);
  // An empty path counts as no copy, so that no page address is built from it.
  if (!copy || copy->empty()) return std::nullopt;
  return copies->PageAddress(*copy);
}

std::string ImageNotFoundAddress() {
  MediaCopies* copies = TheMediaCopies();
  // The file name is appended directly, so the program folder has to come with its closing
  // separator. Without installed copies the result is a bare relative path.
  std::string path = copies ? copies->ProgramFolder() : std::string();
  path += "HELP FILES/ImageNotFound.gif";
  return copies ? copies->PageAddress(path) : path;
}

// Finds both ends first, then bends the line between them. Each end is the point where the line
// towards the other box's centre leaves its own box, moved by the connect's stored offset. The
// answer is empty when either textbox is missing, and ConnectElement then draws nothing.
std::optional<CurvePoints> ConnectCurve(const ElementList& card, const ConnectElement& connect) {
  const CardElement* start = FindTextbox(card, connect.from);
  const CardElement* end = FindTextbox(card, connect.to);
  if (!start || !end) return std::nullopt;
  // The cast relies on FindTextbox returning nothing but textboxes.
  const TextBoxShape a = ShapeOf(static_cast<const TextElement&>(*start));
  const TextBoxShape b = ShapeOf(static_cast<const TextElement&>(*end));
  const double acx = a.left + a.width / 2;
  const double acy = a.top + a.height / 2;
  const double bcx = b.left + b.width / 2;
  const double bcy = b.top + b.height / 2;
  double fromX = 0, fromY = 0, toX = 0, toY = 0;
  // Each box aims at the centre of the other, not at its edge point, so the two results do not
  // depend on each other and their order does not matter.
  EdgePoint(a, bcx, bcy, fromX, fromY);
  EdgePoint(b, acx, acy, toX, toY);
  CurvePoints curve;
  curve.from = Moved(fromX, fromY, connect.baseDx, connect.baseDy);
  curve.to = Moved(toX, toY, connect.endDx, connect.endDy);
  // The control point starts from the middle of the ends after they were moved, so it follows when
  // an end is shifted. Ends (100,20) and (200,40) have their middle at (150,30); a curve offset of
  // (0,10) makes the control point (150,40).
  curve.control = Moved((static_cast<double>(curve.from.x) + curve.to.x) / 2,
                        (static_cast<double>(curve.from.y) + curve.to.y) / 2, connect.curveDx, connect.curveDy);
  return curve;
}

// ---- Textbox ----

namespace {

// The z-index of a textbox: behind decorations, the card's first one a step
// higher, and the drag hint above everything.
std::int32_t TextboxLayer(const ElementList& card, const TextElement& box) {
  // The hint is recognised by the beginning of the stored text and is tested first, so a hint box
  // that is also the card's first one still gets 0 and lies on top.
  if (std::string_view(box.text).substr(0, kDragHint.size()) == kDragHint) return 0;
  if (card.Head() == &box) return -3;
  return -4;
}

}  // namespace

// Not const, because a box pushed off the edge has its stored position corrected here. The order
// matters: that correction comes first, since the written position is taken from x and y, and the
// load fix comes last, as it changes the page text in front of this fragment.
bool TextElement::RenderHtml(const ElementList& card, PageMode mode, std::string& page) {
  const std::string id = Decimal(number);
  const std::int32_t given = ParseInt(height);
  // A height below 1 is written as 0; for an empty height text the load fix at the end supplies
  // the real height in the browser.
  const std::int32_t shownHeight = given >= 1 ? given : 0;
  // A box pushed off the top or left edge comes back to it, for good.
  if (static_cast<long long>(WidthPoints()) + x < 5) x = 0;
  // At least 5 points must remain visible. A box 40 high at y = -36 has 4 left and goes to 0; at y
  // = -35 it has 5 and stays.
  if (static_cast<long long>(shownHeight) + y < 5) y = 0;
  // The testing shift goes into the written position and not into x, so the element keeps its
  // place.
  const long long left = IsTesting(mode) ? static_cast<long long>(x) - kTestingShift : x;
  const std::int32_t layer = TextboxLayer(card, *this);
  const std::string_view shapeWord = ShapeWord(shape);
  const std::string boxColour = SafeColour(colour);
  // The checked text also feeds the inner width below, so the box and its content fall back to 510
  // together.
  const std::string widthText = SafeNumberText(width, "510");

  page += "\r\n<DIV>\r\n<v:";
  page += shapeWord;
  page += " id=\"text" + id + "\" strokeweight=\"2pt\" strokecolor=\"" + boxColour + "\" style=\"";
  page += Cursor(mode);
  page += ";position:absolute;padding:0;border:0;z-index:" + Decimal(layer) + " ; left:" + Decimal(left) +
          "pt; top:" + Decimal(y) + "pt;  width:" + widthText + "pt;height:" + Decimal(shownHeight) + "pt;";
  if (number == kHoldingTextbox) page += "visibility:hidden;";
  page += "\"\r\n fillcolor=\"" + boxColour + "\"\r\n";

  // Integrating pages match neither branch, so their boxes carry no event attributes.
  if (mode == PageMode::Editing || mode == PageMode::OnscreenEditing || mode == PageMode::AddGraphic) {
    page += Events(kTextEvents, number);
  } else if (IsTesting(mode)) {
    // Each box calls a function named after its number, Signaltext5 for box 5, so a testing page
    // needs one for each of its boxes. A double click sends two clicks.
    page += "ONCLICK=\"Signaltext" + id + "(event,'click');\" ONDBLCLICK=\"Signaltext" + id +
            "(event,'click');Signaltext" + id + "(event,'click');\" ONMOUSEDOWN=\" Signaltext" + id +
            "(event,'down');\"  ";
  }
  page += ">\r\n";

  // A plain fill needs no element of its own. Any other word comes from the stored box and is
  // escaped, not checked against a list.
  if (fillType != "solid") page += "<v:fill type=\"" + EscapeAttribute(fillType) + "\" />\r\n";
  page += "<v:extrusion on=\"True\" backdepth=\"" + SafeNumberText(extrusionDepth, "2") + "px\" skewangle=\"" +
          SafeNumberText(skewAngle, "225") + "\"/>";
  page += "<v:textbox inset=\"5px, 5px, 0px, 0px\"> \r\n";

  // Leaves room for the border, more of it for rounded corners, takes two thirds for an oval, and
  // turns points into pixels at 4 to 3. A width of 510 gives 490 and then 653 pixels for a
  // rectangle; for an oval 490 becomes 326 and then 434, each division dropping its remainder.
  long long inner = ParseInt(widthText) - (shapeWord == "roundrect" ? 30 : 20);
  if (shapeWord == "oval") inner = 2 * inner / 3;
  inner = 4 * inner / 3;
  page += "<DIV ";
  if (!fixedWidth) page += "noWrap=\"true\"";
  page += " style=\"CURSOR:url('default');LEFT:0pt;TOP:0pt;MARGIN-LEFT:0pt;MARGIN-TOP:0pt;\" id=\"textdiv" + id +
          "\" style=\"width:" + Decimal(inner) + "px;;padding:0;border:0;z-index:" + Decimal(layer) +
          "\"  OnKeyDown=\" ProcessKeyDown()\"  OnKeyUp=\"ProcessKeyUp() \">\r\n";

  // PageSafeHtml runs last on purpose: the replacements before it work on decoded text, and
  // whatever they insert is contained and cleaned along with the rest.
  std::string html = FromStoredHtml(text);
  ReplaceAll(html, "  ", "&nbsp ");
  AddFontCursor(html);
  page += PageSafeHtml(std::move(html));

  page += "\r\n</DIV>\r\n</v:textbox>\r\n\r\n</v:";
  page += shapeWord;
  page += ">\r\n</DIV>\r\n\r\n";

  // Only a box without a height of its own is fitted. The browser knows the height of the content
  // once the page is loaded, so the fix runs in the load handler; an oval gets a fifth more
  // because its usable area narrows towards top and bottom.
  if (height.empty()) {
    AddLoadFix(page, "text" + id + ".style.height=(textdiv" + id + ".clientHeight" +
                         (shapeWord == "oval" ? "*1.2" : "") + "+15);\r\n ");
  }
  return true;
}

bool TextElement::RenderAlternative(const ElementList& card, std::string& page) const {
  const std::string id = Decimal(number);
  const std::string_view shapeWord = ShapeWord(shape);
  // No script fits the height here, so the layout height takes the place of an empty height text.
  const std::string heightText = Decimal(LayoutHeight());
  page += "\r\n<DIV>\r\n<v:";
  page += shapeWord;
  // Shows the drag hint in a box of the element's own size and colour, not the element's text.
  // Position and size are written without a correction, since this method is const.
  page += " id=\"text" + id + "\" strokeweight=\"2pt\" strokecolor=\"red\" style=\"cursor:hand;" +
          ";position:absolute;padding:0;border:0;z-index:" + Decimal(TextboxLayer(card, *this)) +
          " ; left:" + Decimal(x) + "pt; top:" + Decimal(y) + "pt;  width:" + SafeNumberText(width, "510") +
          "pt;height:" + heightText + "pt;\"\r\n fillcolor=\"" + SafeColour(colour) + "\"" + ">" +
          FromStoredHtml(kDragHint) + "\r\n</v:";
  page += shapeWord;
  page += "></DIV>\r\n";
  page += "\r\n<v:rect style=\"position:absolute; left:-10000;\"></v:rect>\r\n\r\n";
  return true;
}

bool TextElement::RenderOverview(const ElementList&, double scale, std::string& page) const {
  // Position and size are scaled by the same factor as the line ends in the connect's overview, so
  // lines and boxes still meet.
  page += "<v:rect id='text" + Decimal(number) + "' strokeweight='1pt' strokecolor='red' fillcolor='" +
          SafeColour(colour) + "' ONCLICK='ClickTEXT(this," + Decimal(number) +
          ");' style='position:absolute;z-index:3; left:" + Decimal(ScaleRounded(x, scale)) +
          "; top:" + Decimal(ScaleRounded(y, scale)) + "; width:" + Decimal(ScaleRounded(WidthPoints(), scale)) +
          "; height:" + Decimal(ScaleRounded(LayoutHeight(), scale)) + ";' >";
  // What PlainText returns is text and not markup, so it is escaped in full to be shown literally.
  page += EscapeAttribute(PlainText(text));
  page += "</v:rect>\r\n";
  return true;
}

// ---- Connect ----

bool ConnectElement::RenderHtml(const ElementList& card, PageMode mode, std::string& page) {
  // Asked for before anything is written, so a connect with a missing textbox leaves the page
  // unchanged.
  const std::optional<CurvePoints> curve = ConnectCurve(card, *this);
  if (!curve) return false;
  const std::string id = Decimal(number);
  // A width of 0 marks an invisible connect. It is written hidden on every page and not left out,
  // so that the page still has an element with its id.
  std::int32_t pixels = ParseInt(lineWidth);
  const bool invisible = pixels == 0;
  page += "<DIV id='connect" + id + "'>\r\n<v:curve id=\"connect1_" + id + "\" style=\"";
  page += IsTesting(mode) || invisible ? "visibility: hidden;" : "";
  page += "position:absolute;z-index:-5;";
  page += Cursor(mode);
  page += "\"";
  if (IsTesting(mode)) {
    page += " ONCLICK=\" Signalconnect" + id + "();\"";
    // On a testing page an invisible connect gets a width of 1 and, below, a dashed stroke, so
    // that it can be seen if the script reveals it.
    if (invisible) pixels = 1;
  } else if (mode != PageMode::Integrating) {
    page += Events(kConnectEvents, number);
  }
  // Start, control and end point are absolute page points, so the style needs no left or top.
  page += " from=\"" + Point(curve->from, "pt") + "\" control1=\"" + Point(curve->control, "pt") + "\" to=\"" +
          Point(curve->to, "pt") + "\"  strokeweight=\"" + Decimal(pixels) + "px\" strokecolor=\"" +
          SafeColour(colour) + "\" ><v:stroke endarrow=\"block\"/><v:fill on=\"false\" />\r\n";
  page += IsTesting(mode) && invisible ? "<v:stroke dashstyle='dash' /></v:curve>\r\n" : "</v:curve>\r\n";
  page += "</DIV>\r\n\r\n";
  return true;
}

// Draws a straight line between the two centres, without the edge points and offsets of
// ConnectCurve. It appends nothing when either textbox is missing.
bool ConnectElement::RenderAlternative(const ElementList& card, std::string& page) const {
  PagePoint start;
  PagePoint end;
  if (!TextboxCentre(card, from, start) || !TextboxCentre(card, to, end)) return false;
  const PagePoint fromPoint{AddPoints(start.x, -8), AddPoints(start.y, -12)};
  const PagePoint toPoint{AddPoints(end.x, -8), AddPoints(end.y, -12)};
  page += "<v:line style=\"position:absolute;z-index:-5;\" to=\"" + Point(toPoint, "pt") + "\" from=\"" +
          Point(fromPoint, "pt") + "\" strokeweight=\"" + SafeNumberText(lineWidth, "1") + "px\" strokecolor=\"" +
          SafeColour(colour) + "\" ><v:fill on=\"false\" /></v:line>";
  return true;
}

bool ConnectElement::RenderOverview(const ElementList& card, double scale, std::string& page) const {
  PagePoint start;
  PagePoint end;
  if (!TextboxCentre(card, from, start) || !TextboxCentre(card, to, end)) return false;
  // The centres are scaled, not the finished line, with the same rounding helper as the boxes of
  // the overview.
  const PagePoint fromPoint{ScaleRounded(start.x, scale), ScaleRounded(start.y, scale)};
  const PagePoint toPoint{ScaleRounded(end.x, scale), ScaleRounded(end.y, scale)};
  page += "<v:line id='line" + Decimal(number) +
          "' strokeweight='1pt' strokecolor='black' style='position:absolute; "
          "top:0pt;left:0pt;Height:900pt;Width:900pt;' From='" +
          Point(fromPoint, "px") + "' To='" + Point(toPoint, "px") + "' ></v:line>\r\n";
  return true;
}

// ---- Circle ----

bool CircleElement::RenderHtml(const ElementList& card, PageMode mode, std::string& page) {
  PagePoint origin;
  // The position is relative to the owning textbox, so without that box there is nowhere to draw.
  // The lookup comes before the first append, which keeps the page free of half a fragment.
  if (!OwnerPosition(card, owner, origin)) return false;
  const std::string lineColour = SafeColour(colour);
  page += "\r\n<v:arc id=\"circle" + Decimal(number) + "\" \r\n";
  page += "style=\"";
  page += Hidden(mode);
  page += "position:absolute;z-index:-1; left:" + Decimal(AddPoints(origin.x, x)) + "pt;top:" +
          Decimal(AddPoints(origin.y, y)) + "pt;Height:" + Decimal(verticalDiameter) + "pt;Width:" +
          Decimal(horizontalDiameter) + "pt;";
  page += Cursor(mode);
  page += "\"\r\n";
  if (DecorationEvents(mode)) page += Events(kCircleEvents, number);
  // The arc runs past 360 degrees, so its ends meet and the outline is closed.
  page += " strokeweight=\"" + Decimal(penWidth) + "pt\" strokecolor=\"" + lineColour +
          "\" startangle=\"0\" endangle=\"365\">\r\n";
  page += FillPart(fillColour, lineColour);
  page += "\r\n</v:arc>";
  return true;
}

// ---- Polyline ----

bool PolylineElement::RenderHtml(const ElementList& card, PageMode mode, std::string& page) {
  PagePoint origin;
  if (!OwnerPosition(card, owner, origin)) return false;
  const std::string lineColour = SafeColour(colour);
  const bool rectangle = IsRectangle();
  // The points are absolute page positions already. That is why the style below places the shape
  // at 0 and gives it a fixed frame: an offset there would be added a second time.
  page += "<v:polyline id=\"polyline" + Decimal(number) + "\" points=\"" + PagePoints(origin) + "\"\r\n";
  page += "style=\"";
  page += Hidden(mode);
  page += "position:absolute;";
  page += Cursor(mode);
  page += " z-index:-1; top:0pt;left:0pt;Height:900pt;Width:900pt;\"\r\n";
  // Only testing pages go without events here; unlike circles and labels, a polyline keeps them on
  // integrating pages.
  if (!IsTesting(mode)) page += Events(kPolylineEvents, number);
  page += " strokeweight=\"" + SafeNumberText(penWidth, "1") + "pt\" strokecolor=\"" + lineColour + "\" >\r\n";
  // Rectangles get square ends and, below, mitred joins so that their corners are sharp. Open
  // lines get round ends.
  page += rectangle ? "<v:stroke endcap=\"Square\"/>" : "<v:stroke endcap=\"Round\"/>";
  page += FillPart(fillColour, lineColour);
  if (rectangle) page += "<v:stroke joinstyle=\"miter\"/>";
  if (!endArrow.empty()) page += "<v:stroke endarrow='" + EscapeAttribute(endArrow) + "' />";
  page += "\r\n</v:polyline>";
  return true;
}

// ---- Label ----

bool LabelElement::RenderHtml(const ElementList& card, PageMode mode, std::string& page) {
  PagePoint origin;
  if (!OwnerPosition(card, owner, origin)) return false;
  // The base line runs through the middle of the text's box, turned by the
  // angle (counter-clockwise) about its start.
  const double fontHeight = 3.0 * size;
  // The same width estimate as in LabelBox, kept in doubles, so the drawn line and the box used
  // for hit tests agree. With 10 characters of size 4 the height is 12 and the length 60; placed
  // at (100,50) with angle 0, the line runs from (100,56) to (160,56).
  const double length = static_cast<double>(text.size()) * fontHeight / 2;
  const double radians = angle * std::numbers::pi / 180;
  const double startX = static_cast<double>(origin.x) + x;
  const double startY = static_cast<double>(origin.y) + y + fontHeight / 2;
  const PagePoint start{Round(startX), Round(startY)};
  // The sine is subtracted because y grows downwards on the page, so a positive angle turns the
  // text upwards. The example above at 90 degrees ends at (100,-4).
  const PagePoint end{Round(startX + length * std::cos(radians)), Round(startY - length * std::sin(radians))};
  // A copy is cleaned, so drawing a label does not change its stored text.
  std::string shown = text;
  CleanPastedHtml(shown);

  page += "\r\n<v:line id=\"label" + Decimal(number) + "\" from=\"" + Decimal(start.x) + "pt " + Decimal(start.y) +
          "pt\" to=\"" + Decimal(end.x) + "pt " + Decimal(end.y) + "pt\"\t\r\n";
  page += "style=\"";
  page += Hidden(mode);
  page += "position:absolute;v-text-spacing:1.2;z-index:-1; left:0pt;top:0pt;Height:900pt;Width:900pt;\"\r\n";
  if (DecorationEvents(mode)) page += Events(kLabelEvents, number);
  page += ">\r\n";
  page += "<v:fill on=\"T\" color=\"" + SafeColour(colour) + "\"/>";
  page += "<v:path textpathok=\"T\"/>\r\n<v:textpath on=\"T\" style=\"";
  page += Cursor(mode);
  // The font size is three times the stored size, matching the height used for the line. The text
  // is escaped as HTML, so character references already in it are kept and not shown as typed.
  page += " font:normal normal normal " + Decimal(3LL * size) + "pt " + SafeFontFace(fontFace) + "\" \r\nstring=\"" +
          EscapeHtmlAttribute(shown) + "\"\t\r\n />";
  page += "\r\n</v:line>";
  return true;
}

// ---- Link and attached file ----

namespace {

// Shared by links and attached files. The table's opening tag is left open after the events, so
// the cells passed in must begin with the ">" that closes it. Kind, colour and width go to the
// page unescaped; both callers pass literals.
void AppendFileTable(std::string& page, std::string_view kind, std::int32_t number, PagePoint at, PageMode mode,
                     std::string_view colour, std::string_view width, std::string_view events,
                     std::string_view cells) {
  page += "\r\n<table id=\"";
  page += kind;
  page += Decimal(number) + "\" border=\"1\" bgcolor=\"";
  page += colour;
  page += "\" cellspacing=\"0\" cellpadding=\"0\" \r\n";
  page += "style=\"";
  page += Hidden(mode);
  page += "position:absolute;z-index:-4; left:" + Decimal(at.x) + "pt;top:" + Decimal(at.y) + "pt;Height:20pt;Width:";
  page += width;
  page += ";";
  page += Cursor(mode);
  page += "\"\r\n";
  if (DecorationEvents(mode)) page += Events(events, number);
  page += cells;
}

}  // namespace

bool LinkElement::RenderHtml(const ElementList& card, PageMode mode, std::string& page) {
  PagePoint origin;
  if (!OwnerPosition(card, owner, origin)) return false;
  // Shows a fixed symbol and not the target, so changing the link's chapter or card does not
  // change its fragment.
  AppendFileTable(page, "link", number, {AddPoints(origin.x, x), AddPoints(origin.y, y)}, mode, "#ddddff", "30pt",
                  kLinkEvents,
                  ">\r\n<tr><td>?</td><td>&nbsp;=<font face=\"Arial Black\">&gt</font> </td></tr></table>");
  return true;
}

bool PextElement::RenderHtml(const ElementList& card, PageMode mode, std::string& page) {
  PagePoint origin;
  if (!OwnerPosition(card, owner, origin)) return false;
  // The copy is made now, so that opening the file from the page finds it.
  StoredObjectAddress(primaryChapter, fileObjectNumber, checksum, extension);
  // Written whether or not the copy succeeded, so a file that is not available still has its place
  // on the card.
  AppendFileTable(page, "pext", number, {AddPoints(origin.x, x), AddPoints(origin.y, y)}, mode, "#ddffdd", "60pt",
                  kPextEvents,
                  ">\r\n<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;<font face=\"Arial Black\">&gt</font></td>"
                  "<td>&nbsp;&nbsp;&nbsp;&nbsp;O</td></tr></table>");
  return true;
}

// ---- Picture, sound and video ----

bool ImageElement::RenderHtml(const ElementList& card, PageMode mode, std::string& page) {
  const std::optional<std::string> copy = StoredObjectAddress(primaryChapter, fileObjectNumber, checksum, extension);
  // Sound and video need an actual copy. Without one the element takes the picture branch below,
  // where the not-found image can be shown.
  const bool media = copy && !MediaKind(extension).empty();
  const std::string source = EscapeAttribute(copy ? *copy : ImageNotFoundAddress());

  PagePoint origin;
  long long left = kUnownedPicturePlace;
  long long top = kUnownedPicturePlace;
  // A picture without an owner is not an error, unlike for the decorations: it is drawn at the
  // fixed place set above.
  if (OwnerPosition(card, owner, origin)) {
    left = static_cast<long long>(origin.x) + x;
    top = static_cast<long long>(origin.y) + y;
  }
  // Applied after the owner lookup, so pictures without an owner are moved out of sight as well.
  if (IsTesting(mode)) left -= kTestingShift;
  const std::string id = Decimal(number);

  if (media) {
    // The frame is 10 points wider than the player on every side, and the player sits 10 points
    // inside it, so it lands exactly at left and top. A player of 100 x 50 at (40,40) has a frame
    // of 120 x 70 at (30,30). The player keeps its mouse-downs to itself, so the border is where
    // the element can be grabbed.
    page += "<DIV  id=\"ImageBF" + id + "\" style=\"position:absolute;top:" + Decimal(top - 10) + "pt;left:" +
            Decimal(left - 10) + "pt;height:" + Decimal(static_cast<long long>(height) + 20) + "pt;width:" +
            Decimal(static_cast<long long>(width) + 20) + "pt;z-index:-9;\"";
    if (mode != PageMode::Integrating) page += Events(kMediaEvents, number);
    page += "><OBJECT ID=\"ActiveMovie1\" ONMOUSEDOWN=\" event.cancelBubble = true, event.returnValue = false; \"  "
            "style=\"position:relative;LEFT:10pt;TOP:10pt; WIDTH:" +
            Decimal(width) + "pt; HEIGHT:" + Decimal(height) + "pt;\"\r\n" +
            "CLASSID=\"CLSID:05589FA1-C356-11CE-BF01-00AA0055595A\">\r\n" +
            "<PARAM NAME = \"Filename\" VALUE = \"" + source + "\">" +
            "<PARAM NAME=\"EnableContextMenu\" VALUE=\"0\">" + "\r\n</OBJECT>\r\n </DIV>\r\n";
    return true;
  }

  page += "\r\n<v:image id=\"ImageBF" + id + "\" style=\"position:absolute;z-index:-7; ";
  page += "left:" + Decimal(left) + "pt;top:" + Decimal(top) + "pt;";
  // A height or width of 0 or less is not written at all, so the image is not squeezed to nothing
  // and the browser settles its size.
  if (height > 0) page += "Height:" + Decimal(height) + "pt;";
  // The style is closed whether or not a width is given.
  if (width > 0) page += "Width:" + Decimal(width) + "pt";
  page += "\"  \r\n";
  // Written in every mode, also for testing and integrating pages, unlike the events of the other
  // kinds.
  page += Events(kPictureEvents, number);
  page += "src =  \"" + source + "\" > \r\n</v:image>";
  return true;
}

}  // namespace lantern
