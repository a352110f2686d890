#include "document/string_helpers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <limits>

#include "document/tagged_text.h"
#include "platform/ui.h"

namespace lantern {
namespace {

char LowerChar(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The line-break tag that stands for a blank in plain text: "BR" and a blank
// right after the TAB. A bare "BR>" is dropped like any other tag, as stored
// texts and the titles made from them have always read.
bool IsLineBreakTag(std::string_view tag) { return tag.substr(0, 3) == "BR "; }

}  // namespace

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerChar(c);
  return lower;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && EqualsNoCase(text.substr(text.size() - ending.size()), ending);
}

std::size_t ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return 0;
  std::size_t at = text.find(from);
  if (at == std::string::npos) return 0;
  // One pass into a new string: replacing in place would move the tail once
  // per occurrence.
  std::string result;
  result.reserve(text.size());
  std::size_t done = 0;
  std::size_t count = 0;
  while (at != std::string::npos) {
    result.append(text, done, at - done);
    result += to;
    done = at + from.size();
    ++count;
    at = text.find(from, done);
  }
  result.append(text, done, std::string::npos);
  text = std::move(result);
  return count;
}

std::int32_t ParseInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) value = kLimit;  // keep going to the end of the digits, clamped
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min<long long>(value, kLimit - 1));
}

std::string CommonPrefixRemainder(std::string_view first, std::string_view second) {
  const auto mismatch = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
  return std::string(second.substr(static_cast<std::size_t>(mismatch.second - second.begin())));
}

std::string CapitaliseWords(std::string_view text) {
  std::string result(text);
  for (std::size_t i = 0; i < result.size(); ++i) {
    const bool startsWord = i == 0 || result[i - 1] == ' ' || result[i - 1] == ',';
    if (startsWord && result[i] >= 'a' && result[i] <= 'z') result[i] = static_cast<char>(result[i] - 'a' + 'A');
  }
  return result;
}

std::size_t WordBreak(std::string_view text, std::size_t position) {
  if (position >= text.size()) return text.size();
  std::size_t length = position;
  while (length < text.size() && text[length] != ' ') ++length;
  return length;
}

bool IsSafeName(std::string_view name) { return name.find_first_of("<>:*?/\\|.") == std::string_view::npos; }

std::string_view MediaKind(std::string_view extension) {
  static constexpr std::array<std::string_view, 8> kVideo = {".mpg", ".mpeg", ".mp2", ".mpa",
                                                             ".avi", ".mov",  ".qt",  ".wmv"};
  static constexpr std::array<std::string_view, 5> kSound = {".wav", ".au", ".snd", ".aif", ".aiff"};
  for (std::string_view video : kVideo) {
    if (EqualsNoCase(extension, video)) return "video";
  }
  for (std::string_view sound : kSound) {
    if (EqualsNoCase(extension, sound)) return "sound";
  }
  return {};
}

bool IsPictureFile(std::string_view extension) {
  static constexpr std::array<std::string_view, 5> kPictures = {".jpg", ".png", ".gif", ".jpe", ".bmp"};
  return std::any_of(kPictures.begin(), kPictures.end(),
                     [&](std::string_view picture) { return EqualsNoCase(extension, picture); });
}

std::string PickColour(std::string_view initial) {
  const std::optional<std::string> chosen = TheUi().ChooseColour(initial);
  if (!chosen) return {};
  // Whatever form the chooser gives ("#rrggbb" or "rrggbb"), the system keeps "#RRGGBB".
  std::string_view digits = *chosen;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() != 6 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return {};
  }
  std::string colour = "#";
  for (char c : digits) colour += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return colour;
}

std::string PlainText(std::string_view storedHtml) {
  // Tags of stored HTML begin with a TAB. One pass: each span from a TAB to the
  // next ">" is dropped, except a line break written TAB "BR ", which becomes a
  // blank. A TAB with no ">" after it ends the removal and stays, as does the
  // rest of the text.
  std::string text;
  text.reserve(storedHtml.size());
  std::size_t done = 0;
  while (done < storedHtml.size()) {
    const std::size_t tab = storedHtml.find('\t', done);
    if (tab == std::string_view::npos) break;
    const std::size_t gt = storedHtml.find('>', tab);
    if (gt == std::string_view::npos) break;
    text.append(storedHtml.substr(done, tab - done));
    if (IsLineBreakTag(storedHtml.substr(tab + 1, gt - tab))) text += ' ';
    done = gt + 1;
  }
  text.append(storedHtml.substr(std::min(done, storedHtml.size())));

  ReplaceAll(text, "\r", "  ");
  ReplaceAll(text, "\n", "  ");
  UnescapeText(text);
  ReplaceAll(text, "&nbsp;", " ");
  ReplaceAll(text, "&nbsp", " ");
  return text;
}

}  // namespace lantern
