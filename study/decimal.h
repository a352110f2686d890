// Reading a whole decimal number of the progress files and the review log:
// digits with an optional minus sign, nothing before or after, within the
// bounds given; no value otherwise.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace lantern {

template <class Number>
std::optional<Number> Decimal(std::string_view text, Number lowest, Number highest) {
  Number value{};
  if (text.empty() || text.front() == '+') return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

}  // namespace lantern
