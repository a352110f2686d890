// Reading the arguments of card commands. Internal to the card command
// processor (cardview/card_commands*.cpp).
//
// Every argument is text from the page, which anyone who can reach the page
// can send: numbers are read whole (an optional sign, digits, an optional
// fraction that is dropped) or not at all, coordinates must lie within
// kFarOff of the card's origin, and a refusal is logged with its reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/card_element.h"

namespace lantern {
class Card;
}

namespace lantern::command_args {

// The text split at every separator (an empty text gives one empty part).
std::vector<std::string_view> Split(std::string_view text, char separator);
// A whole number, the fraction dropped; none for anything else or beyond 32 bits.
std::optional<std::int32_t> Number(std::string_view text);
// A number within kFarOff of the origin.
std::optional<std::int32_t> Coordinate(std::string_view text);
// The point of parts[first] and parts[first + 1], both coordinates; none when
// either is missing or refused.
std::optional<PagePoint> PointArgs(const std::vector<std::string_view>& parts, std::size_t first);
// The number after `prefix` ("text12" with "text"); none without the prefix.
std::optional<std::int32_t> NumberAfter(std::string_view text, std::string_view prefix);
// The value of "<tag>value</tag>" in the text; none when absent.
std::optional<std::string_view> Tagged(std::string_view text, std::string_view tag);
// The page position of textbox `number` of the card, or none.
std::optional<PagePoint> BoxPosition(const Card& card, std::int32_t number);
// Logs a refused command: its word, the reason and the arguments (log-safe).
void Refuse(std::string_view word, std::string_view reason, std::string_view args);

}  // namespace lantern::command_args
