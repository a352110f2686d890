#include "document/tagged_text.h"

#include <string>

#include "document/string_helpers.h"

namespace lantern {

bool WriteField(std::string& out, std::string_view tag, std::string_view value, bool escape) {
  if (value.empty()) return false;
  out += '<';
  out += tag;
  out += '>';
  if (escape) {
    std::string escaped(value);
    EscapeText(escaped);
    out += escaped;
  } else {
    out += value;
  }
  out += "</";
  out += tag;
  out += '>';
  return true;
}

void WriteNumberField(std::string& out, std::string_view tag, std::int32_t number) {
  out += '<';
  out += tag;
  out += '>';
  out += std::to_string(number);
  out += "</";
  out += tag;
  out += '>';
}

FieldSpan FindField(std::string_view source, std::string_view tag, std::size_t start, std::size_t end) {
  FieldSpan span;
  if (source.empty() || tag.empty() || start >= source.size()) return span;
  if (end >= source.size()) end = source.size() - 1;
  if (end < start) return span;
  const std::string_view window = source.substr(start, end - start + 1);

  // Tags are short, so building the two tag texts costs nothing next to the search.
  std::string opening;
  opening.reserve(tag.size() + 2);
  opening += '<';
  opening += tag;
  opening += '>';
  std::string closing;
  closing.reserve(tag.size() + 3);
  closing += "</";
  closing += tag;
  closing += '>';

  // A window that begins with the closing tag of the previous field of this
  // name is how callers step from one field to the next: skip past it.
  std::size_t close = window.find(closing);
  if (close == 0) close = window.find(closing, 1);
  const std::size_t open = window.find(opening);
  if (close == std::string_view::npos || open == std::string_view::npos) return span;

  const std::size_t valueBegin = open + opening.size();
  span.valueStart = start + valueBegin;
  span.closingTag = start + close;
  // An opening tag after the closing one: the field is broken and reads as
  // empty, but its positions are still those of the two tags.
  if (open > close) return span;
  span.value = window.substr(valueBegin, close - valueBegin);
  span.found = true;
  return span;
}

std::string ReadField(std::string_view source, std::string_view tag, std::size_t start, std::size_t end,
                      std::size_t* closingTag, bool unescape, std::size_t* valueStart) {
  const FieldSpan span = FindField(source, tag, start, end);
  if (span.closingTag == kNoPosition) return {};
  if (closingTag) *closingTag = span.closingTag;
  if (valueStart) *valueStart = span.valueStart;
  std::string value(span.value);
  if (unescape) UnescapeText(value);
  return value;
}

NextFieldResult NextField(std::string_view source, std::size_t start) {
  NextFieldResult result;
  if (start >= source.size()) return result;

  // The next "<" that opens a field (not the "</" of a closing tag).
  std::size_t lt = source.find('<', start);
  while (lt != std::string_view::npos && lt + 1 < source.size() && source[lt + 1] == '/') {
    lt = source.find('<', lt + 1);
  }
  if (lt == std::string_view::npos) return result;

  const std::size_t gt = source.find('>', lt + 2);
  if (gt == std::string_view::npos) return result;
  const std::string_view name = source.substr(lt + 1, gt - lt - 1);

  std::string closing;
  closing.reserve(name.size() + 3);
  closing += "</";
  closing += name;
  closing += '>';
  const std::size_t close = source.find(closing, gt + 1);
  if (close == std::string_view::npos) return result;

  result.tag = name;
  result.value = source.substr(gt + 1, close - gt - 1);
  result.after = close + closing.size();
  return result;
}

void EscapeText(std::string& text) {
  ReplaceAll(text, "&", "&amp");
  ReplaceAll(text, "<", "&lt");
}

void UnescapeText(std::string& text) {
  ReplaceAll(text, "&lt", "<");
  ReplaceAll(text, "&amp", "&");
}

std::string_view LeadingText(std::string_view text) {
  const std::size_t stop = text.find_first_of("<\r\n");
  return stop == std::string_view::npos ? text : text.substr(0, stop);
}

std::string ToStoredHtml(std::string_view html) {
  std::string stored(html);
  for (char& c : stored) {
    if (c == '<') c = '\t';
  }
  return stored;
}

std::string FromStoredHtml(std::string_view stored) {
  std::string html(stored);
  for (char& c : html) {
    if (c == '\t') c = '<';
  }
  return html;
}

namespace QuotedList {

namespace {
constexpr std::string_view kSeparator = "\"+\"";
}

std::string ItemAt(std::string_view list, int index) {
  if (list.size() < 2 || index < 0) return {};
  // Items are separated by the quote-plus-quote between them, so a "+" inside
  // an item stays part of it.
  if (list.front() == '"') list.remove_prefix(1);
  if (!list.empty() && list.back() == '"') list.remove_suffix(1);
  std::size_t begin = 0;
  for (int i = 0; i < index; ++i) {
    const std::size_t separator = list.find(kSeparator, begin);
    if (separator == std::string_view::npos) return {};
    begin = separator + kSeparator.size();
  }
  const std::size_t separator = list.find(kSeparator, begin);
  return std::string(list.substr(begin, separator == std::string_view::npos ? std::string_view::npos
                                                                             : separator - begin));
}

std::string Normalise(std::string_view list) {
  if (list.empty()) return {};
  std::string result;
  result.reserve(list.size() + 8);
  std::size_t begin = 0;
  while (true) {
    const std::size_t plus = list.find('+', begin);
    const std::string_view item =
        list.substr(begin, plus == std::string_view::npos ? std::string_view::npos : plus - begin);
    const bool opens = !item.empty() && item.front() == '"';
    // A lone quote opens the item; it cannot close it as well.
    const bool closes = item.size() >= (opens ? 2u : 1u) && item.back() == '"';
    if (!result.empty()) result += '+';
    if (!opens) result += '"';
    result += item;
    if (!closes) result += '"';
    if (plus == std::string_view::npos) break;
    begin = plus + 1;
  }
  return result;
}

}  // namespace QuotedList

}  // namespace lantern
