// Fuzzes the readers of tagged text: every field of the input walked with
// NextField, one tag looked for from every start with FindField, the fields
// of an element record in order, stored HTML and quoted lists. Readers must
// stay inside the text and every step must move forward. Writing and reading
// back must give each value unchanged: an escaped field, stored HTML without
// a TAB, and an escaped text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/element_record.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace lantern;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The tag looked for: one to four characters of the first byte's choosing.
  static constexpr std::string_view kTags[] = {"T", "ON", "CN", "OT", "X", "PR", "#", "TMFM"};
  const std::string_view tag = kTags[data[0] % 8];

  std::size_t position = 0;
  while (true) {
    const NextFieldResult field = NextField(text, position);
    if (field.after == kNoPosition) break;
    if (field.after <= position || field.after > text.size()) std::abort();
    if (field.value.data() < text.data() || field.value.data() + field.value.size() > text.data() + text.size()) {
      std::abort();
    }
    position = field.after;
  }
  for (std::size_t start = 0; start < text.size(); start += 1 + start / 8) {
    const FieldSpan span = FindField(text, tag, start, start + (data[0] >> 3));
    if (span.found && (span.valueStart < start || span.closingTag > text.size())) std::abort();
  }
  element_detail::FieldCursor fields(text);
  for (int i = 0; i < 64; ++i) {
    bool found = false;
    fields.Next(tag, &found);
    if (!found) break;
  }
  PlainText(text);
  QuotedList::ItemAt(text, data[0] % 4);
  QuotedList::Normalise(text);
  std::string stored = ToStoredHtml(text);
  if (text.find('\t') == std::string_view::npos && FromStoredHtml(stored) != text) std::abort();

  std::string escaped(text);
  EscapeText(escaped);
  std::string unescaped = escaped;
  UnescapeText(unescaped);
  if (unescaped != text) std::abort();
  std::string record;
  WriteField(record, tag, text, true);
  if (ReadField(record, tag, 0, kNoPosition, nullptr, true) != text) std::abort();
  return 0;
}
