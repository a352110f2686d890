// KeyMaterial: the system's fixed keys and texts, shared by every installation.
//
// Protected files are scrambled under keys that every installation must agree
// on: the chapter keys with their 15-character markers, the installation key,
// the file-object store's index key, the settings and user-list keys, the
// emergency, triage, hand-over and insert keys, the practice check text, the
// pad string that lengthens short passwords and the digit string that seeds
// the block cipher. They are data, not code: one key-material file shipped
// with the program (resources/keys/lantern.keys, format in docs/formats.md)
// holds them all, and a setting (the option --keys or $LANTERN_KEYS) may name
// another file. Values are never logged or shown; error texts name entries
// and lines only.
//
// The program-wide material is loaded once at start (UseKeyMaterialFile) or,
// when nothing was loaded, from the default file on first use. It is used only
// from the user-interface thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lantern {

// Chapter key kinds: 0 to 5 are the named keys, each with its marker; 6 is the
// installation key, used for a chapter file whose marker names no key.
inline constexpr int kFileObjectKeyKind = 0;   // file-object stores (".tkf")
inline constexpr int kNewChapterKeyKind = 1;   // chapters made by the program
inline constexpr int kTemplateKeyKind = 5;     // the example template chapter
inline constexpr int kInstallationKeyKind = 6;
inline constexpr int kChapterKeyKinds = 7;
inline constexpr std::size_t kKeyMarkerLength = 15;

// Sizes that the readers of the material rely on.
inline constexpr std::size_t kPadLength = 178;
inline constexpr std::size_t kTableSourceLength = 7681;

class KeyMaterial {
 public:
  // Reads the text of a key-material file; false with `error` (which names the
  // line or entry, never a value) when an entry is missing, repeated, unknown
  // or of the wrong form.
  bool Parse(std::string_view text, std::string& error);

  // The value of an entry by name; empty when there is none.
  std::string_view Value(std::string_view name) const;

  std::string_view Pad() const { return Value("pad"); }
  std::string_view TableSource() const { return Value("table-source"); }

  // The chapter key of a key kind (0..6); empty for another kind.
  std::string_view ChapterKey(int kind) const;
  // The 15-character marker of a key kind (0..5); empty for kind 6 and others.
  std::string_view ChapterKeyMarker(int kind) const;
  // The key kind that a 15-character marker names, or kInstallationKeyKind.
  int KindFromMarker(std::string_view marker) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// The names of the system's keys (the entries that are passwords of the
// scrambler), in a fixed order: chapter keys, then the others.
const std::vector<std::string>& KeyNames();

// $LANTERN_KEYS when set, else ResourceFolder() + "/keys/lantern.keys".
std::string DefaultKeyMaterialPath();

// Loads the material from a file and makes it the program-wide material.
// False with `error` when the file cannot be read or is not valid.
bool UseKeyMaterialFile(const std::string& path, std::string& error);

// The program-wide material. When none was loaded, the default file is loaded
// now; when that fails the program cannot read or write any protected file,
// and std::runtime_error is thrown with the reason.
const KeyMaterial& Keys();

}  // namespace lantern
