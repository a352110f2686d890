// Filling the system's message texts: each "%s" or "%d" of the text is
// replaced by the next value, given already as text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace lantern {

inline std::string Filled(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  std::size_t position = 0;
  while (value != values.end()) {
    const std::size_t mark = text.find('%', position);
    if (mark == std::string_view::npos || mark + 1 >= text.size()) break;
    if (text[mark + 1] != 's' && text[mark + 1] != 'd') {
      out.append(text.substr(position, mark + 1 - position));
      position = mark + 1;
      continue;
    }
    out.append(text.substr(position, mark - position));
    out.append(*value++);
    position = mark + 2;
  }
  out.append(text.substr(position));
  return out;
}

}  // namespace lantern
