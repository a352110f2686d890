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
// The blanks of HTML: a vertical tab is none, so "<a x=\v onclick=...>" keeps
// its handler for the browser and must keep it for the cleaner too.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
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
    // A "<" or "</" that opened no tag, with a tag taken out after it, must
    // not open one with the text that follows ("<<img src=x>a href=...").
    const bool continues = done < source.size() && (IsLetter(source[done]) || source[done] == '/' ||
                                                    source[done] == '!' || source[done] == '?');
    const std::size_t size = result.size();
    const std::size_t orphan = size >= 1 && result[size - 1] == '<'                            ? size - 1
                               : size >= 2 && result[size - 2] == '<' && result[size - 1] == '/' ? size - 2
                                                                                                 : std::string::npos;
    if (continues && orphan != std::string::npos) result.replace(orphan, 1, "&lt;");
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
    // What follows must not join what stood before the attribute: a name or
    // "/" right after it must not run on from the value before ("href=java
    // title="x"script:..." is not to become one address), and a "=" after
    // blanks must not give the attribute before a value ("href title=x
    // =javascript:..."): a "/" between them keeps them apart.
    std::size_t next = done;
    while (next < tag.end && IsSpace(source[next])) ++next;
    if (next < tag.end && source[next] == '=') {
      out += " /";
    } else if (done < tag.end && !IsSpace(source[done]) && source[done] != '>') {
      out += ' ';
    }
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

// ---- Addresses as the browser reads them ----

// The named character references that stand for ASCII characters (every one
// of the browser's list that does); any other reference stands for a character
// outside ASCII, which can never be part of a scheme, and is left as written.
struct NamedReference {
  std::string_view name;
  std::string_view text;
};
constexpr NamedReference kAsciiReferences[] = {
    {"Tab", "\t"},        {"NewLine", "\n"},    {"excl", "!"},          {"quot", "\""},
    {"QUOT", "\""},       {"num", "#"},         {"dollar", "$"},        {"percnt", "%"},
    {"amp", "&"},         {"AMP", "&"},         {"apos", "'"},          {"lpar", "("},
    {"rpar", ")"},        {"ast", "*"},         {"midast", "*"},        {"plus", "+"},
    {"comma", ","},       {"period", "."},      {"sol", "/"},           {"colon", ":"},
    {"semi", ";"},        {"lt", "<"},          {"LT", "<"},            {"equals", "="},
    {"gt", ">"},          {"GT", ">"},          {"quest", "?"},         {"commat", "@"},
    {"lsqb", "["},        {"lbrack", "["},      {"bsol", "\\"},         {"rsqb", "]"},
    {"rbrack", "]"},      {"Hat", "^"},         {"lowbar", "_"},        {"UnderBar", "_"},
    {"grave", "`"},       {"DiacriticalGrave", "`"}, {"lcub", "{"},     {"lbrace", "{"},
    {"verbar", "|"},      {"vert", "|"},        {"VerticalLine", "|"},  {"rcub", "}"},
    {"rbrace", "}"},      {"fjlig", "fj"},
};

// Stands for any character outside ASCII in a decoded value.
constexpr char kOutsideAscii = '\x80';

// The value with every character reference decoded as the browser decodes it
// in an attribute: numeric ones in decimal or hex with or without ";", named
// ones by the longest name. A named reference is decoded here also where the
// browser would leave it as written (no ";" after a name that needs one):
// that can only turn more values into script addresses, never fewer.
std::string DecodeReferences(std::string_view value) {
  std::string plain;
  plain.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '&') {
      plain += value[i];
      continue;
    }
    const std::string_view rest = value.substr(i + 1);
    if (!rest.empty() && rest[0] == '#') {
      std::size_t j = 1;
      const bool hex = j < rest.size() && (rest[j] == 'x' || rest[j] == 'X');
      if (hex) ++j;
      const std::size_t digitsBegin = j;
      long code = 0;
      while (j < rest.size() && (hex ? std::isxdigit(static_cast<unsigned char>(rest[j]))
                                     : std::isdigit(static_cast<unsigned char>(rest[j])))) {
        if (code <= 0x10FFFF) code = code * (hex ? 16 : 10) + DigitValue(rest[j]);
        ++j;
      }
      if (j == digitsBegin) {
        plain += '&';
        continue;
      }
      if (j < rest.size() && rest[j] == ';') ++j;
      // NUL, numbers past Unicode and 0x80-0x9F (read as Windows-1252) all
      // give characters outside ASCII.
      plain += code > 0 && code < 0x80 ? static_cast<char>(code) : kOutsideAscii;
      i += j;
      continue;
    }
    const NamedReference* longest = nullptr;
    for (const NamedReference& reference : kAsciiReferences) {
      if (rest.starts_with(reference.name) && (!longest || reference.name.size() > longest->name.size())) {
        longest = &reference;
      }
    }
    if (!longest) {
      plain += '&';
      continue;
    }
    plain += longest->text;
    std::size_t length = longest->name.size();
    if (length < rest.size() && rest[length] == ';') ++length;
    i += length;
  }
  return plain;
}

// The decoded value without blanks and control characters, which the browser
// strips at the ends and (tabs and line breaks) inside an address. Taking
// them out everywhere joins more text into a scheme, never less.
std::string WithoutBlanks(std::string_view decoded) {
  std::string out;
  out.reserve(decoded.size());
  for (char c : decoded) {
    if (static_cast<unsigned char>(c) > ' ' && c != '\x7F') out += c;
  }
  return out;
}

// The scheme of an address ("" for a relative one), in lower case: letters,
// digits, "+", "-" and "." from a letter up to the first ":".
std::string SchemeOf(std::string_view address) {
  if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) return {};
  for (std::size_t i = 1; i < address.size(); ++i) {
    const char c = address[i];
    if (c == ':') return ToLower(address.substr(0, i));
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

// The program's own command addresses ("CommandThinket...", "CommandPatient...").
bool IsCommandAddress(std::string_view address) {
  constexpr std::string_view kCommand = "Command";
  return address.starts_with(kCommand) && address.size() > kCommand.size() &&
         std::isupper(static_cast<unsigned char>(address[kCommand.size()]));
}

// An address a card may hold: relative, http, https, mailto or a command.
bool IsAllowedAddress(std::string_view value) {
  const std::string address = WithoutBlanks(DecodeReferences(value));
  if (IsCommandAddress(address)) return true;
  const std::string scheme = SchemeOf(address);
  return scheme.empty() || scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Any value that holds a script address: attributes that are not addresses
// themselves never need one.
bool HoldsScriptAddress(std::string_view value) {
  const std::string plain = ToLower(WithoutBlanks(DecodeReferences(value)));
  return plain.find("javascript:") != std::string::npos || plain.find("vbscript:") != std::string::npos;
}

// Attributes whose value the browser takes as an address (or a list of
// them), matched on the name after any prefix ("xlink:href").
bool IsAddressAttribute(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "href",    "src",     "action",  "formaction", "background", "poster",   "data",     "lowsrc",
      "dynsrc",  "codebase", "cite",   "longdesc",   "usemap",     "profile",  "ping",     "srcset",
      "manifest", "classid", "archive", "icon",      "datasrc",    "base",     "itemtype", "itemid",
      "imagesrcset", "to",  "from",    "values",     "by",         "code"};
  const std::size_t colon = name.rfind(':');
  const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
  for (std::string_view known : kNames) {
    if (EqualsNoCase(local, known)) return true;
  }
  return false;
}

// A style that runs script in some browser: an expression, a behaviour or
// binding, or a script address (CSS escapes and comments undone first).
bool IsActiveStyle(std::string_view value) {
  const std::string decoded = DecodeReferences(value);
  std::string css;
  css.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const char c = decoded[i];
    if (c == '/' && i + 1 < decoded.size() && decoded[i + 1] == '*') {
      const std::size_t close = decoded.find("*/", i + 2);
      if (close == std::string::npos) break;
      i = close + 1;
      continue;
    }
    if (c != '\\' || i + 1 >= decoded.size()) {
      css += c;
      continue;
    }
    std::size_t j = i + 1;
    long code = 0;
    while (j < decoded.size() && j < i + 7 && std::isxdigit(static_cast<unsigned char>(decoded[j]))) {
      code = code * 16 + DigitValue(decoded[j]);
      ++j;
    }
    if (j > i + 1) {
      if (j < decoded.size() && IsSpace(decoded[j])) ++j;
      css += code > 0 && code < 0x80 ? static_cast<char>(code) : kOutsideAscii;
      i = j - 1;
    } else {
      css += decoded[j];
      i = j;
    }
  }
  const std::string plain = ToLower(WithoutBlanks(css));
  for (std::string_view active : {"expression(", "javascript:", "vbscript:", "behavior:", "-moz-binding"}) {
    if (plain.find(active) != std::string::npos) return true;
  }
  return false;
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

  // Tags that fetch by address (pictures, frames, sounds) and the attributes
  // that run script: event handlers, addresses other than relative, web,
  // mail and command ones, active styles, and script addresses anywhere else.
  RewriteTags(html, [&](const Tag& tag, std::string_view source, std::string& out) {
    for (const Attribute& attribute : tag.attributes) {
      if (IsSourceAttribute(attribute)) {
        removed = true;
        return tag.end;
      }
    }
    removed |= WithoutAttributes(tag, source, out, [](const Attribute& a) {
      if (IsEventAttribute(a.name)) return true;
      if (!a.hasValue) return false;
      if (IsAddressAttribute(a.name)) return !IsAllowedAddress(a.value);
      if (EqualsNoCase(a.name, "style")) return IsActiveStyle(a.value);
      return HoldsScriptAddress(a.value);
    });
    return tag.end;
  });
  // Paragraphs become line breaks: opening paragraph tags go, and closing ones
  // turn into "<BR>" when any opening tag went. A text without "P>" anywhere
  // is left as it is. This comes last: a paragraph tag that lost its
  // attributes above ("<p x=y>" to "<p>") is then taken as well, so that
  // cleaning a cleaned text changes nothing.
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
  return removed;
}

bool CleanGatheredHtml(std::string& html) {
  bool changed = false;
  if (ToLower(html).find("p") != std::string::npos) {
    RewriteTags(html, [&](const Tag& tag, std::string_view source, std::string& out) {
      if (EqualsNoCase(tag.name, "p")) {
        out += "<BR>";
        changed = true;
      } else {
        Keep(tag, source, out);
      }
      return tag.end;
    });
  }
  return CleanPastedHtml(html) || changed;
}

}  // namespace lantern
