#include "document/delta_text.h"

#include <algorithm>
#include <string>

namespace lantern::DeltaText {
namespace {

std::string Padded(std::size_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// The w digits at `at` as a number; false when any is not a digit.
bool ReadDigits(std::string_view code, std::size_t at, std::size_t width, std::size_t& number) {
  number = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (code[i] < '0' || code[i] > '9') return false;
    number = number * 10 + static_cast<std::size_t>(code[i] - '0');
  }
  return true;
}

}  // namespace

std::string Encode(std::string_view oldText, std::string_view newText, long long k, long long /*m*/) {
  if (oldText == newText) return {};

  const auto firstDifference = std::mismatch(oldText.begin(), oldText.end(), newText.begin(), newText.end());
  long long p = firstDifference.first - oldText.begin();
  long long s = 0;
  const long long oldLength = static_cast<long long>(oldText.size());
  const long long newLength = static_cast<long long>(newText.size());
  if (p < oldLength) {
    const auto lastDifference =
        std::mismatch(oldText.rbegin(), oldText.rend(), newText.rbegin(), newText.rend());
    s = std::max(0LL, (lastDifference.first - oldText.rbegin()) - k);
  }
  // The offset moves the prefix into the caller's whole text, unless the
  // suffix covers all of the old text.
  if (s == oldLength) {
    p = 0;
  } else {
    p += k;
  }
  // Prefix and suffix may overlap in the new text ("aaa" to "aa"); then the
  // two together are the whole new text and there is no middle.
  if (p + s > newLength) {
    if (p >= s) {
      p = newLength - s;
    } else {
      s = newLength - p;
    }
  }
  p = std::max(0LL, p);
  s = std::max(0LL, s);
  const std::string middle(newText.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(newLength - p - s)));

  const std::size_t width = std::to_string(std::max(p, s)).size();
  if (width > 9) {
    std::string whole = "0";
    whole.append(newText);
    return whole;
  }
  std::string code;
  code.reserve(1 + 2 * width + middle.size());
  code += static_cast<char>('0' + width);
  code += Padded(static_cast<std::size_t>(p), width);
  code += Padded(static_cast<std::size_t>(s), width);
  code += middle;
  return code;
}

std::string Apply(std::string_view oldText, std::string_view code, bool* ok) {
  if (ok) *ok = true;
  if (code.empty()) return std::string(oldText);
  auto fail = [&] {
    if (ok) *ok = false;
    return std::string(oldText);
  };
  if (code[0] < '0' || code[0] > '9') return fail();
  const std::size_t width = static_cast<std::size_t>(code[0] - '0');
  if (width == 0) return std::string(code.substr(1));

  std::size_t prefix = 0;
  std::size_t suffix = 0;
  if (code.size() < 1 + 2 * width || !ReadDigits(code, 1, width, prefix) ||
      !ReadDigits(code, 1 + width, width, suffix) || prefix > oldText.size() || suffix > oldText.size()) {
    return fail();
  }
  std::string result;
  const std::string_view middle = code.substr(1 + 2 * width);
  result.reserve(prefix + middle.size() + suffix);
  result += oldText.substr(0, prefix);
  result += middle;
  result += oldText.substr(oldText.size() - suffix);
  return result;
}

}  // namespace lantern::DeltaText
