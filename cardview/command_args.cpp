/*
 * Turns the text arguments of card commands into checked values. Split cuts the text into parts,
 * Number parses a part strictly, and Coordinate and PointArgs add a range limit and pairing on top
 * of it. Failed parsing or lookup comes back as an empty optional, so callers must test before
 * use. The string views returned point into the caller's text, which must outlive them.
 */
#include "cardview/command_args.h"

#include "cardview/card_commands.h"
#include "document/card.h"
#include "platform/log.h"

namespace lantern::command_args {

// N separators give N+1 parts, empty ones included: "3**4" cut at '*' gives "3", "" and "4", and
// empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// A fraction is cut off, not rounded: "-12.7" gives -12 and "12." gives 12, but ".5" fails because
// a digit must come first.
std::optional<std::int32_t> Number(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const std::size_t digitsStart = i;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps long digit runs from overflowing value. 2147483648 itself passes, since
    // with a minus sign it is INT32_MIN; without one, the later range check refuses it.
    if (value > 2'147'483'648LL) return std::nullopt;
  }
  if (i == digitsStart) return std::nullopt;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    }
  }
  if (i != text.size()) return std::nullopt;
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> Coordinate(std::string_view text) {
  std::optional<std::int32_t> value = Number(text);
  if (!value || *value > kFarOff || *value < -kFarOff) return std::nullopt;
  return value;
}

// Parts after the pair are ignored.
std::optional<PagePoint> PointArgs(const std::vector<std::string_view>& parts, std::size_t first) {
  if (parts.size() < first + 2) return std::nullopt;
  std::optional<std::int32_t> x = Coordinate(parts[first]);
  std::optional<std::int32_t> y = Coordinate(parts[first + 1]);
  if (!x || !y) return std::nullopt;
  return PagePoint{*x, *y};
}

std::optional<std::int32_t> NumberAfter(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return Number(text.substr(prefix.size()));
}

// The first closing tag after the opening one ends the content, so nested tags of the same name
// are cut short.
std::optional<std::string_view> Tagged(std::string_view text, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  std::size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  start += open.size();
  std::size_t end = text.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(start, end - start);
}

std::optional<PagePoint> BoxPosition(const Card& card, std::int32_t number) {
  const CardElement* box = FindTextbox(card.elements, number);
  if (!box) return std::nullopt;
  return PagePoint{box->x, box->y};
}

void Refuse(std::string_view word, std::string_view reason, std::string_view args) {
  Log("card command " + std::string(word) + " refused (" + std::string(reason) + "): " + LogSafe(args));
}

}  // namespace lantern::command_args
