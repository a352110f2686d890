// Element fragments: the HTML and VML that each card element writes into the
// card page (RenderHtml, RenderAlternative, RenderOverview of the kinds), and
// what they need from outside the element: the temporary copies of stored
// pictures, sounds, videos and attached files, and the page being written.
//
// Every value taken from a record is made inert before it reaches the page:
// attribute values are escaped, colours must be "#RRGGBB" or a colour word,
// numbers written as text must be numbers, the shape word is one of the three
// shapes, and textbox HTML is cleaned (CleanPastedHtml) and closed so that it
// cannot reach into the markup that follows it. Chapters come from other
// people, and the page can send every command of the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/card_element.h"

namespace lantern {

class ConnectElement;

// The temporary plain copies of stored objects that pages show.
class MediaCopies {
 public:
  virtual ~MediaCopies() = default;
  // The path of a plain copy of object `fileObjectNumber` of the store that
  // belongs to the chapter at `chapterPath`, or no value when it cannot be had.
  virtual std::optional<std::string> TempCopy(const std::string& chapterPath, std::string_view fileObjectNumber,
                                              std::uint32_t checksum, std::string_view extension) = 0;
  // The program folder (ending with "/"); its "HELP FILES/ImageNotFound.gif"
  // stands in for a picture that cannot be had.
  virtual std::string ProgramFolder() const = 0;
  // The address under which the page reaches a file: the path itself unless
  // the program serves the file's folder under an address of its own.
  virtual std::string PageAddress(const std::string& path) const { return path; }
};

// The program-wide copies; null until the program installs them (every copy
// then fails and pictures show the not-found picture). Returns the previous.
MediaCopies* TheMediaCopies();
MediaCopies* SetMediaCopies(MediaCopies* copies);

// What the fragments know of the page they are written into. The page writer
// sets it, with FragmentScope, while the elements of one card render.
struct FragmentContext {
  // The folder of the card's chapter; stored objects are found through it.
  std::string cardFolder;
  // The page's body opening tag: a textbox without a height adds its height
  // fix after the opening quote of its "ONLOAD=\"" attribute. Without one the
  // fix goes into the body tag of the page text itself, when it has one.
  std::string* bodyTag = nullptr;
};

const FragmentContext& CurrentFragmentContext();

class FragmentScope {
 public:
  explicit FragmentScope(FragmentContext context);
  ~FragmentScope();
  FragmentScope(const FragmentScope&) = delete;
  FragmentScope& operator=(const FragmentScope&) = delete;

 private:
  FragmentContext previous_;
};

// The placeholder that every event text carries for the element number.
inline constexpr std::string_view kElementIdPlaceholder = "*8*8*8*8ElementIDNo*8*8*8*8";

// The three points of a connect's curve, in page points.
struct CurvePoints {
  PagePoint from;
  PagePoint control;
  PagePoint to;
};

// The curve of a connect: from the start box's edge towards the end box,
// moved by the base displacement, to the end box's edge, moved by the end
// displacement, bent through the middle moved by the curve displacement.
// No value when either textbox is missing.
std::optional<CurvePoints> ConnectCurve(const ElementList& card, const ConnectElement& connect);

// ---- Making record values inert ----

// "&", both quotes, "<" and ">" as character references.
std::string EscapeAttribute(std::string_view value);
// The same for a value that is already HTML text: an "&" that begins a
// character reference stays, so "&amp" and "&lt" keep their meaning.
std::string EscapeHtmlAttribute(std::string_view value);
// "#RRGGBB" or a colour word (letters only) as it is, anything else `fallback`.
std::string SafeColour(std::string_view colour, std::string_view fallback = "#000000");
// A decimal number (optional sign, digits, optional fraction) as it is, else `fallback`.
std::string SafeNumberText(std::string_view text, std::string_view fallback);
// Stored textbox HTML as the page shows it: cleaned of active content, with
// comments, page-level and raw-text elements and a tag left open at its end
// removed, so that it is parsed by the browser as it was checked.
std::string PageSafeHtml(std::string html);

// The page address of the temporary copy of a stored object named by a
// record, or no value when the record's chapter name or extension is refused
// (StoreChapterPath, IsSafeStoreExtension) or the copy cannot be had.
std::optional<std::string> StoredObjectAddress(std::string_view primaryChapter, std::string_view fileObjectNumber,
                                               std::uint32_t checksum, std::string_view extension);
// The address of the picture shown when a stored object cannot be had.
std::string ImageNotFoundAddress();

}  // namespace lantern
