// TaggedText: writing and reading the tagged fields "<TAG>value</TAG>" that
// every file of the system is made of, the stored HTML form, and quoted lists.
//
// Readers work on positions in the source (std::string_view) and never copy the
// rest of the text, so walking every field of a 2 MB record run is one linear
// pass. Readers never fail: a missing field, a missing closing tag or an empty
// source gives an empty value, which callers treat as "not present".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lantern {

inline constexpr std::size_t kNoPosition = std::string_view::npos;

// Appends "<tag>value</tag>" to out, the value escaped first when `escape` is
// set. An empty value writes nothing and gives false: empty values never appear
// in files.
bool WriteField(std::string& out, std::string_view tag, std::string_view value, bool escape = false);

// Appends "<tag>number</tag>"; always writes, also 0 and negative numbers.
void WriteNumberField(std::string& out, std::string_view tag, std::int32_t number);

// Where a field was found. `value` views the source; the positions are
// positions in the whole source. A broken field (its opening tag after the
// closing one) is not found but keeps the positions of both tags.
struct FieldSpan {
  std::string_view value;
  std::size_t valueStart = kNoPosition;  // first character of the value
  std::size_t closingTag = kNoPosition;  // first character of "</tag>"
  bool found = false;
};

// The first field `tag` inside the window [start, end] of the source (end is
// inclusive; kNoPosition means the last character), by the reading rule of
// the system: a window that begins with the closing tag of a previous field of
// the same name is skipped past. Nothing found gives found == false.
FieldSpan FindField(std::string_view source, std::string_view tag, std::size_t start = 0,
                    std::size_t end = kNoPosition);

// The value of FindField as a new string, unescaped when `unescape` is set.
// The optional outputs receive the closing-tag and value positions when both
// tags are found (a broken field reads as empty but still gives them) and are
// left unchanged otherwise.
std::string ReadField(std::string_view source, std::string_view tag, std::size_t start = 0,
                      std::size_t end = kNoPosition, std::size_t* closingTag = nullptr, bool unescape = false,
                      std::size_t* valueStart = nullptr);

// The next field at or after `start`: its tag name and value (views of the
// source) and the position just past its closing tag. An empty value with
// after == kNoPosition means no further field.
struct NextFieldResult {
  std::string_view tag;
  std::string_view value;
  std::size_t after = kNoPosition;
};
NextFieldResult NextField(std::string_view source, std::size_t start);

// "&" to "&amp", then "<" to "&lt" (no semicolons), in place.
void EscapeText(std::string& text);
// "&lt" to "<", then "&amp" to "&", in place.
void UnescapeText(std::string& text);

// The characters before the first "<", CR or LF (all of the text when it has none).
std::string_view LeadingText(std::string_view text);

// The stored HTML form: HTML kept inside a field has every "<" replaced by a TAB.
std::string ToStoredHtml(std::string_view html);
std::string FromStoredHtml(std::string_view stored);

// Quoted lists: "first"+"second"+"third".
namespace QuotedList {
// Item `index` (from 0) without its quotes; empty when the list is shorter than
// 2 characters or has no such item.
std::string ItemAt(std::string_view list, int index);
// A "+"-separated list rebuilt with every item in double quotes (a quote already
// at the start or the end of an item is not doubled).
std::string Normalise(std::string_view list);
}  // namespace QuotedList

}  // namespace lantern
