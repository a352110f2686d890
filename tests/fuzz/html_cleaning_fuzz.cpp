// Fuzzes the cleaning of HTML: the cleaning of pasted HTML alone, the
// gatherer's cleaning (paragraphs to line breaks) and the whole making safe
// of a textbox's HTML for the card page. Cleaning what was cleaned changes
// nothing more, and what is left holds no event attribute and
// no attribute whose value is a script or data address once the browser has
// decoded it. The tags are read here by a scanner of this target's own (the
// browser's quoting rules) and values decoded by its own decoder, so the
// cleaner's reading is checked, not repeated.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "document/element_fragments.h"
#include "document/string_helpers.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The value as the browser reads an address from it, in lower case, without
// blanks and control characters; only the references a script scheme can be
// spelt with need decoding here (letters, ":", tab and line breaks).
std::string Address(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '&' && i + 1 < value.size() && value[i + 1] == '#') {
      std::size_t j = i + 2;
      const bool hex = j < value.size() && (value[j] == 'x' || value[j] == 'X');
      if (hex) ++j;
      long code = 0;
      const std::size_t digits = j;
      while (j < value.size() && (hex ? std::isxdigit(static_cast<unsigned char>(value[j]))
                                      : std::isdigit(static_cast<unsigned char>(value[j])))) {
        if (code < 0x110000) code = code * (hex ? 16 : 10) + (std::isdigit(static_cast<unsigned char>(value[j]))
                                                                   ? value[j] - '0'
                                                                   : (value[j] | 0x20) - 'a' + 10);
        ++j;
      }
      if (j > digits) {
        if (j < value.size() && value[j] == ';') ++j;
        i = j - 1;
        c = code > 0 && code < 0x80 ? static_cast<char>(code) : '?';
      }
    } else if (c == '&') {
      for (auto [name, ch] : {std::pair<std::string_view, char>{"colon", ':'}, {"Tab", '\t'}, {"NewLine", '\n'}}) {
        if (value.substr(i + 1, name.size()) == name) {
          i += name.size() + (value.substr(i + 1 + name.size(), 1) == ";" ? 1 : 0);
          c = ch;
          break;
        }
      }
    }
    if (static_cast<unsigned char>(c) <= ' ') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// An event attribute, a script address in any attribute, or a data address
// where a link or a source is named.
bool Forbidden(std::string_view name, std::string_view value) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.size() > 2 && lower.starts_with("on")) return true;
  const std::string address = Address(value);
  if (address.starts_with("javascript:") || address.starts_with("vbscript:")) return true;
  const bool link = lower == "href" || lower.ends_with(":href") || lower == "src" || lower == "action" ||
                    lower == "formaction";
  return link && address.starts_with("data:");
}

// Every attribute of every tag of the text, read as the browser reads them.
void CheckTags(std::string_view html) {
  for (std::size_t lt = html.find('<'); lt != std::string_view::npos; lt = html.find('<', lt + 1)) {
    std::size_t i = lt + 1;
    if (i < html.size() && html[i] == '/') ++i;
    if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i]))) continue;
    while (i < html.size() && !Blank(html[i]) && html[i] != '/' && html[i] != '>') ++i;
    while (i < html.size() && html[i] != '>') {
      if (Blank(html[i]) || html[i] == '/') {
        ++i;
        continue;
      }
      const std::size_t nameBegin = i++;
      while (i < html.size() && !Blank(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
      const std::string_view name = html.substr(nameBegin, i - nameBegin);
      std::size_t j = i;
      while (j < html.size() && Blank(html[j])) ++j;
      std::string_view value;
      if (j < html.size() && html[j] == '=') {
        ++j;
        while (j < html.size() && Blank(html[j])) ++j;
        if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
          const std::size_t close = html.find(html[j], j + 1);
          value = html.substr(j + 1, close == std::string_view::npos ? std::string_view::npos : close - j - 1);
          i = close == std::string_view::npos ? html.size() : close + 1;
        } else {
          const std::size_t begin = j;
          while (j < html.size() && !Blank(html[j]) && html[j] != '>') ++j;
          value = html.substr(begin, j - begin);
          i = j;
        }
      }
      if (Forbidden(name, value)) std::abort();
    }
    lt = i < html.size() ? i : html.size() - 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string html(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool gathered = data[0] % 3 == 2;
  if (gathered) {
    lantern::CleanGatheredHtml(html);
  } else if (data[0] % 2 == 0) {
    lantern::CleanPastedHtml(html);
  } else {
    html = lantern::PageSafeHtml(html);
  }
  CheckTags(html);
  std::string again = html;
  if (lantern::CleanPastedHtml(again) || again != html) std::abort();
  if (gathered && (lantern::CleanGatheredHtml(again) || again != html)) std::abort();
  return 0;
}
