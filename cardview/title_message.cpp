/*
 * Appends tagged items to the message text; each call returns the message itself, so calls can be
 * chained.
 */
#include "cardview/title_message.h"

namespace lantern {

FastMessage& FastMessage::Item(std::string_view tag, std::string_view value) {
  text_ += '<';
  text_ += tag;
  text_ += '>';
  text_ += value;
  text_ += "</";
  text_ += tag;
  text_ += '>';
  return *this;
}

FastMessage& FastMessage::Point(std::string_view xTag, long long x, long long y) {
  std::string yTag(xTag);
  auto at = yTag.find('X');
  // Only the first X changes, or the first x when there is no X.
  if (at != std::string::npos) {
    yTag[at] = 'Y';
  } else if ((at = yTag.find('x')) != std::string::npos) {
    yTag[at] = 'y';
  }
  Item(xTag, x);
  return Item(yTag, y);
}

}  // namespace lantern
