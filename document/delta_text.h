// DeltaText: a compact change code of two versions of a text, kept by the
// undo history. The code is the digit w, then the common prefix length p and
// the common suffix length s in w digits each, then the changed middle.
#pragma once

#include <string>
#include <string_view>

namespace lantern::DeltaText {

// The change code that turns oldText into newText. Callers pass k = 0 and
// m = -1 (the length of the old text).
std::string Encode(std::string_view oldText, std::string_view newText, long long k = 0, long long m = -1);

// The new text rebuilt from the old text and a code. An empty code gives the
// old text. A code whose numbers do not fit the old text gives the old text
// unchanged and sets *ok to false.
std::string Apply(std::string_view oldText, std::string_view code, bool* ok = nullptr);

}  // namespace lantern::DeltaText
