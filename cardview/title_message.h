// TitleCommand and FastMessage: the program's messages to a page, written
// into the document title.
//
// A TitleCommand is "<APP>" followed by a command; the page's timer reads it
// within 100 ms, clears the title and acts. A FastMessage is "<FM>" followed
// by items; the program clicks the page's hidden element
// "FastMessageForProcess" and the page works through the items at once. While
// the title still begins with "<FM>" the page has not read the last fast
// message, and nothing else may be written into the title.
//
// Values are put between the tags as they stand: the page reads each value up
// to its closing tag.
#pragma once

#include <string>
#include <string_view>

namespace lantern {

inline constexpr std::string_view kTitleCommandMark = "<APP>";
inline constexpr std::string_view kFastMessageMark = "<FM>";
// The page's element whose click makes it process a fast message.
inline constexpr std::string_view kFastMessageElement = "FastMessageForProcess";

// True while the title holds a fast message that the page has not processed.
inline bool HoldsFastMessage(std::string_view title) { return title.starts_with(kFastMessageMark); }

inline std::string TitleCommand(std::string_view command) {
  return std::string(kTitleCommandMark) + std::string(command);
}

class FastMessage {
 public:
  FastMessage() : text_(kFastMessageMark) {}

  // "<tag>" value "</tag>".
  FastMessage& Item(std::string_view tag, std::string_view value);
  FastMessage& Item(std::string_view tag, long long value) { return Item(tag, std::to_string(value)); }
  // "<E>" id "</E>": selects the element that the following items act on.
  FastMessage& Element(std::string_view id) { return Item("E", id); }
  // An item of two values: the y tag is the x tag with its "X" (or "x") made
  // "Y" (or "y"): "fX" gives "fY", "XCursor" gives "YCursor", "dx" gives "dy".
  FastMessage& Point(std::string_view xTag, long long x, long long y);

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace lantern
