/*
 * Reads the program's keys and related values from a text of lines, each an entry name, a blank
 * and the value in hexadecimal, and hands them out by name or chapter kind. One table of rules
 * drives it: Parse checks each line against it and then that no entry is absent, and KeyNames
 * lists the keys from it. UseKeyMaterialFile puts a fully checked set in place for the whole
 * program, and Keys loads the default file on first use if none was set before.
 */
#include "crypto/key_material.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "platform/files.h"
#include "platform/resources.h"

namespace lantern {
namespace {

// What an entry must look like. Lengths are in bytes; 0 for maxLength means no bound.
struct EntryRule {
  std::string name;
  // Both bounds are inclusive; equal bounds demand an exact length.
  std::size_t minLength;
  std::size_t maxLength;
  bool isKey;
  enum class Bytes { Any, Printable, OctalDigits } bytes = Bytes::Any;
};

// Keys are passwords of the scrambler: at least 3 bytes (the encrypt stage's
// minimum) and at most 56 (the block cipher's maximum).
constexpr std::size_t kKeyMin = 3;
constexpr std::size_t kKeyMax = 56;

// Built once, on the first call, and not changed afterwards, so pointers to its rules stay valid.
// Its order is also the order of KeyNames and decides which missing entry is reported first.
const std::vector<EntryRule>& Rules() {
  static const std::vector<EntryRule> rules = [] {
    using Bytes = EntryRule::Bytes;
    std::vector<EntryRule> list;
    list.push_back({"pad", kPadLength, kPadLength, false});
    list.push_back({"table-source", kTableSourceLength, kTableSourceLength, false, Bytes::OctalDigits});
    for (int kind = 0; kind < kInstallationKeyKind; ++kind) {
      std::string name = "chapter-" + std::to_string(kind);
      list.push_back({name, kKeyMin, kKeyMax, true});
      list.push_back({name + "-marker", kKeyMarkerLength, kKeyMarkerLength, false, Bytes::Printable});
    }
    // The installation kind has a key but no marker: KindFromMarker falls back to it when no
    // marker matches.
    list.push_back({"chapter-installation", kKeyMin, kKeyMax, true});
    list.push_back({"store-index", kKeyMin, kKeyMax, true});
    list.push_back({"settings", kKeyMin, kKeyMax, true});
    list.push_back({"user-list", 24, 24, true});
    list.push_back({"emergency", 47, 47, true, Bytes::Printable});
    list.push_back({"triage", kKeyMin, kKeyMax, true});
    list.push_back({"hand-over", kKeyMin, kKeyMax, true});
    list.push_back({"insert", kKeyMin, kKeyMax, true});
    list.push_back({"practice-check", 221, 221, false});
    list.push_back({"old-page-separator", 4, 4, false});
    return list;
  }();
  return rules;
}

const EntryRule* FindRule(std::string_view name) {
  for (const auto& rule : Rules()) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits of either case make one byte: "0aFF" gives 0x0A, 0xFF. An odd length or any other
// character, a trailing blank included, fails. An empty text gives an empty value, which is left
// to HasForm to judge.
std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigit(hex[i]);
    int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

// Whether a text may be shown as the name of an unknown entry: short, of the
// letters of entry names, and with no run of three hexadecimal digits. Any
// other text may be (part of) a value that lost its blank, or bytes that a
// terminal would act on, and is not shown.
bool ShowableName(std::string_view name) {
  constexpr std::size_t kLongestShown = 32;
  if (name.empty() || name.size() > kLongestShown) return false;
  int hexRun = 0;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    // A character outside the hexadecimal digits ends the run: "chapter-1" never gets past 1 and
    // may be shown, while "face" reaches 3 at its "c" and may not.
    hexRun = HexDigit(c) >= 0 ? hexRun + 1 : 0;
    if (hexRun >= 3) return false;
  }
  return true;
}

bool HasForm(const EntryRule& rule, std::string_view value) {
  if (value.size() < rule.minLength || (rule.maxLength && value.size() > rule.maxLength)) return false;
  switch (rule.bytes) {
    case EntryRule::Bytes::Any:
      return true;
    case EntryRule::Bytes::Printable:
      // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
      // the upper bound.
      return std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    case EntryRule::Bytes::OctalDigits:
      return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '7'; });
  }
  return false;
}

// Holds nothing until UseKeyMaterialFile has succeeded once.
std::optional<KeyMaterial>& ProgramMaterial() {
  static std::optional<KeyMaterial> material;
  return material;
}

}  // namespace

bool KeyMaterial::Parse(std::string_view text, std::string& error) {
  // Earlier entries go first, so after a failure the object holds only the lines read so far and
  // must not be used. Error texts give line numbers and entry names, not values.
  values_.clear();
  int lineNumber = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the number matches what an editor shows.
    ++lineNumber;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed is taken whole, and the text is then used up, which ends the
    // loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    std::size_t blank = line.find(' ');
    std::string_view name = line.substr(0, blank);
    const EntryRule* rule = FindRule(name);
    std::string where = "key material line " + std::to_string(lineNumber);
    if (!rule) {
      error = where + (ShowableName(name) ? ": unknown entry '" + std::string(name) + "'" : ": unknown entry");
      return false;
    }
    if (values_.count(name)) {
      error = where + ": entry '" + std::string(name) + "' given twice";
      return false;
    }
    // Without a blank the whole line was taken as the name; a known name then fails here for want
    // of a value.
    std::optional<std::string> value =
        blank == std::string_view::npos ? std::nullopt : FromHex(line.substr(blank + 1));
    if (!value || !HasForm(*rule, *value)) {
      error = where + ": entry '" + std::string(name) + "' is not of the required form";
      return false;
    }
    values_.emplace(std::string(name), std::move(*value));
  }
  // Checked after the last line, so entries may stand in any order.
  for (const auto& rule : Rules()) {
    if (!values_.count(rule.name)) {
      error = "key material: entry '" + rule.name + "' is missing";
      return false;
    }
  }
  for (int kind = 0; kind < kInstallationKeyKind; ++kind) {
    // KindFromMarker returns the lowest kind that matches. If chapters 0 and 1 shared a marker,
    // kind 1 would come back as 0 and be reported here.
    if (KindFromMarker(ChapterKeyMarker(kind)) != kind) {
      error = "key material: the marker of 'chapter-" + std::to_string(kind) + "' is not unique";
      return false;
    }
  }
  return true;
}

// The result points into the stored entry, so it is valid only until this material is parsed again
// or replaced. An unknown name gives an empty text.
std::string_view KeyMaterial::Value(std::string_view name) const {
  auto found = values_.find(name);
  return found == values_.end() ? std::string_view() : std::string_view(found->second);
}

std::string_view KeyMaterial::ChapterKey(int kind) const {
  // Tested before the range, because this entry's name carries no number.
  if (kind == kInstallationKeyKind) return Value("chapter-installation");
  if (kind < 0 || kind > kInstallationKeyKind) return {};
  return Value("chapter-" + std::to_string(kind));
}

std::string_view KeyMaterial::ChapterKeyMarker(int kind) const {
  if (kind < 0 || kind >= kInstallationKeyKind) return {};
  return Value("chapter-" + std::to_string(kind) + "-marker");
}

int KeyMaterial::KindFromMarker(std::string_view marker) const {
  for (int kind = 0; kind < kInstallationKeyKind; ++kind) {
    // The length test keeps an empty marker from matching the empty text that ChapterKeyMarker
    // gives for an absent entry.
    if (marker.size() == kKeyMarkerLength && marker == ChapterKeyMarker(kind)) return kind;
  }
  return kInstallationKeyKind;
}

const std::vector<std::string>& KeyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const auto& rule : Rules()) {
      if (rule.isKey) list.push_back(rule.name);
    }
    return list;
  }();
  return names;
}

std::string DefaultKeyMaterialPath() {
  // A variable that is set but empty counts as not set.
  if (const char* fromEnvironment = std::getenv("LANTERN_KEYS"); fromEnvironment && *fromEnvironment) {
    return fromEnvironment;
  }
  return ResourceFolder() + "/keys/lantern.keys";
}

bool UseKeyMaterialFile(const std::string& path, std::string& error) {
  constexpr std::uint64_t kMaxKeyFile = 1 << 20;
  std::optional<std::string> text = TheFiles().ReadAll(path, kMaxKeyFile);
  if (!text) {
    // The read gives no reason for its failure, so the path is examined separately; if nothing is
    // found wrong with it, the size limit of 1 << 20 bytes is offered as the likely cause.
    const std::string problem = ReadProblem(path);
    error = "cannot read the key material file '" + path + "'" +
            (problem.empty() ? std::string(" (or it is larger than 1 MiB)") : ": " + problem);
    return false;
  }
  // Parsed into an object of its own, so a faulty file leaves the material in use as it was.
  KeyMaterial material;
  if (!material.Parse(*text, error)) {
    error = path + ": " + error;
    return false;
  }
  // Texts obtained earlier from Keys() point into the old material and must not be used after
  // this.
  ProgramMaterial() = std::move(material);
  return true;
}

const KeyMaterial& Keys() {
  auto& material = ProgramMaterial();
  if (!material) {
    std::string error;
    // After a failure the material is still empty, so the next call tries the file again.
    if (!UseKeyMaterialFile(DefaultKeyMaterialPath(), error)) throw std::runtime_error(error);
  }
  return *material;
}

}  // namespace lantern
