// Cleaning of pasted HTML and attribute removal (declared in string_helpers.h).
//
// Pasted HTML comes from the browser, which writes tag and attribute names in
// lower case, and from other programs, which may not; every name is matched
// without regard to case. A small tag scanner finds tags and their attributes
// with the browser's own quoting rules, so a quoted value that holds ">" or
// "<script>" is never mistaken for markup, and text between tags is never touched.
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/string_helpers.h"

namespace lantern {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
int DigitValue(char c) { return c <= '9' ? c - '0' : Lower(c) - 'a' + 10; }

struct Attribute {
  std::size_t begin = 0;  // the blanks before the name, so removing it leaves the tag tidy
  std::size_t end = 0;    // just past the value (or the name when there is none)
  std::string_view name;
  std::string_view value;
  bool hasValue = false;
};

struct Tag {
  std::size_t begin = 0;  // the "<"
  std::size_t end = 0;    // just past the ">" (the end of the text when it has none)
  std::string_view name;
  bool closing = false;
  std::vector<Attribute> attributes;
};

// The tag that begins at html[at] == '<', or nothing when the "<" does not open
// a tag (text such as "a < b", comments and declarations).
std::optional<Tag> ScanTag(std::string_view html, std::size_t at) {
  Tag tag;
  tag.begin = at;
  std::size_t i = at + 1;
  if (i < html.size() && html[i] == '/') {
    tag.closing = true;
    ++i;
  }
  if (i >= html.size() || !IsLetter(html[i])) return std::nullopt;
  const std::size_t nameBegin = i;
  while (i < html.size() && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>') ++i;
  tag.name = html.substr(nameBegin, i - nameBegin);

  while (true) {
    Attribute attribute;
    attribute.begin = i;
    while (i < html.size() && (IsSpace(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size()) {
      tag.end = html.size();
      return tag;
    }
    if (html[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    const std::size_t attributeName = i;
    ++i;  // a name is at least one character, even "="
    while (i < html.size() && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
    attribute.name = html.substr(attributeName, i - attributeName);
    attribute.end = i;

    std::size_t j = i;
    while (j < html.size() && IsSpace(html[j])) ++j;
    if (j < html.size() && html[j] == '=') {
      ++j;
      while (j < html.size() && IsSpace(html[j])) ++j;
      attribute.hasValue = true;
      if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
        const std::size_t close = html.find(html[j], j + 1);
        const std::size_t valueEnd = close == std::string_view::npos ? html.size() : close;
        attribute.value = html.substr(j + 1, valueEnd - j - 1);
        i = close == std::string_view::npos ? html.size() : close + 1;
      } else {
        const std::size_t valueBegin = j;
        while (j < html.size() && !IsSpace(html[j]) && html[j] != '>') ++j;
        attribute.value = html.substr(valueBegin, j - valueBegin);
        i = j;
      }
      attribute.end = i;
    }
    tag.attributes.push_back(attribute);
  }
}

// Walks the tags of the text; `onTag` appends what stands for each tag in the
// result and returns where the walk resumes. Text between tags is copied.
template <typename OnTag>
void RewriteTags(std::string& html, OnTag onTag) {
  const std::string source = std::move(html);
  std::string result;
  result.reserve(source.size());
  std::size_t done = 0;
  std::size_t lt = source.find('<');
  while (lt != std::string::npos) {
    const std::optional<Tag> tag = ScanTag(source, lt);
    if (!tag) {
      lt = source.find('<', lt + 1);
      continue;
    }
    result.append(source, done, lt - done);
    done = onTag(*tag, source, result);
    lt = done < source.size() ? source.find('<', done) : std::string::npos;
  }
  if (done < source.size()) result.append(source, done, std::string::npos);
  html = std::move(result);
}

void Keep(const Tag& tag, std::string_view source, std::string& out) {
  out.append(source.substr(tag.begin, tag.end - tag.begin));
}

// The tag without the attributes that `drop` picks; returns whether any was dropped.
template <typename Drop>
bool WithoutAttributes(const Tag& tag, std::string_view source, std::string& out, Drop drop) {
  bool dropped = false;
  std::size_t done = tag.begin;
  for (const Attribute& attribute : tag.attributes) {
    if (!drop(attribute)) continue;
    out.append(source.substr(done, attribute.begin - done));
    done = attribute.end;
    dropped = true;
  }
  out.append(source.substr(done, tag.end - done));
  return dropped;
}

// Case-insensitive search for a closing tag "</name" that ends the name
// (followed by a blank, "/" or ">"); the position of its "<".
std::size_t FindClosingTag(std::string_view html, std::string_view name, std::size_t from) {
  for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 1)) {
    const std::size_t after = at + 2 + name.size();
    if (after > html.size()) return std::string_view::npos;
    if (!EqualsNoCase(html.substr(at + 2, name.size()), name)) continue;
    if (after == html.size() || IsSpace(html[after]) || html[after] == '>' || html[after] == '/') return at;
  }
  return std::string_view::npos;
}

// An address that runs script. Browsers ignore blanks and control characters
// inside the scheme and decode character references, so both are undone first.
bool IsScriptAddress(std::string_view value) {
  std::string plain;
  plain.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '&' && i + 1 < value.size() && value[i + 1] == '#') {
      std::size_t j = i + 2;
      const bool hex = j < value.size() && (value[j] == 'x' || value[j] == 'X');
      if (hex) ++j;
      long code = 0;
      const std::size_t digitsBegin = j;
      while (j < value.size() && (hex ? std::isxdigit(static_cast<unsigned char>(value[j]))
                                      : std::isdigit(static_cast<unsigned char>(value[j])))) {
        if (code < 0x110000) code = code * (hex ? 16 : 10) + DigitValue(value[j]);
        ++j;
      }
      if (j > digitsBegin) {
        if (j < value.size() && value[j] == ';') ++j;
        i = j - 1;
        c = code > 0 && code < 128 ? static_cast<char>(code) : '?';
      }
    }
    if (static_cast<unsigned char>(c) <= ' ') continue;
    plain += Lower(c);
  }
  return plain.find("javascript:") != std::string::npos || plain.find("vbscript:") != std::string::npos;
}

bool IsEventAttribute(std::string_view name) {
  return name.size() > 2 && Lower(name[0]) == 'o' && Lower(name[1]) == 'n';
}

// Attributes that load a resource by address ("src", "lowsrc", "srcset"):
// a name holding "src" with its "=" less than 10 characters after it. The
// tag holding one goes.
bool IsSourceAttribute(const Attribute& attribute) {
  if (!attribute.hasValue) return false;
  const std::string name = ToLower(attribute.name);
  const std::size_t src = name.rfind("src");
  return src != std::string::npos && name.size() - src < 10;
}

}  // namespace

bool RemoveAttribute(std::string& html, std::string_view attribute) {
  if (attribute.empty()) return false;
  bool removed = false;
  RewriteTags(html, [&](const Tag& tag, std::string_view source, std::string& out) {
    removed |= WithoutAttributes(tag, source, out, [&](const Attribute& a) { return EqualsNoCase(a.name, attribute); });
    return tag.end;
  });
  return removed;
}

bool CleanPastedHtml(std::string& html) {
  bool removed = false;

  // Active elements go with everything between their opening and closing
  // tags; one without a closing tag loses its opening tag, and stray closing
  // tags go as well.
  static constexpr std::array<std::string_view, 7> kActiveElements = {"script", "v:image", "object", "iframe",
                                                                      "embed",  "form",    "applet"};
  // Once no closing tag of a name is left, none will be found further on:
  // remembering that keeps a run of unclosed opening tags linear.
  std::array<bool, kActiveElements.size()> noneLeft{};
  RewriteTags(html, [&](const Tag& tag, std::string_view source, std::string& out) -> std::size_t {
    for (std::size_t e = 0; e < kActiveElements.size(); ++e) {
      const std::string_view element = kActiveElements[e];
      if (!EqualsNoCase(tag.name, element)) continue;
      removed = true;
      if (tag.closing || noneLeft[e]) return tag.end;
      const std::size_t close = FindClosingTag(source, element, tag.end);
      if (close == std::string_view::npos) {
        noneLeft[e] = true;
        return tag.end;
      }
      const std::size_t gt = source.find('>', close);
      return gt == std::string_view::npos ? source.size() : gt + 1;
    }
    Keep(tag, source, out);
    return tag.end;
  });

  // Paragraphs become line breaks: opening paragraph tags go, and closing ones
  // turn into "<BR>" when any opening tag went. A text without "P>" anywhere
  // is left as it is.
  if (ToLower(html).find("p>") != std::string::npos) {
    bool paragraphs = false;
    RewriteTags(html, [&](const Tag& tag, std::string_view source, std::string& out) {
      if (!tag.closing && EqualsNoCase(tag.name, "p")) {
        paragraphs = true;
        return tag.end;
      }
      Keep(tag, source, out);
      return tag.end;
    });
    if (paragraphs) {
      removed = true;
      RewriteTags(html, [&](const Tag& tag, std::string_view source, std::string& out) {
        if (tag.closing && EqualsNoCase(tag.name, "p")) {
          out += "<BR>";
        } else {
          Keep(tag, source, out);
        }
        return tag.end;
      });
    }
  }

  // Tags that fetch by address (pictures, frames, sounds) and the attributes
  // that run script: event handlers and script addresses.
  RewriteTags(html, [&](const Tag& tag, std::string_view source, std::string& out) {
    for (const Attribute& attribute : tag.attributes) {
      if (IsSourceAttribute(attribute)) {
        removed = true;
        return tag.end;
      }
    }
    removed |= WithoutAttributes(tag, source, out, [](const Attribute& a) {
      return IsEventAttribute(a.name) || (a.hasValue && IsScriptAddress(a.value));
    });
    return tag.end;
  });
  return removed;
}

}  // namespace lantern
