// String helpers that several subsystems share: the plain text of stored HTML,
// cleaning pasted HTML, names, file kinds, and a few small text operations.
// All strings are 8-bit Windows-1252 text; nothing here knows about Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lantern {

// The plain text of a stored HTML text: tags removed (a line break tag becomes
// a blank), CR and LF each become two blanks, unescaped, "&nbsp;" and "&nbsp"
// become a blank. Used for titles, search and comparisons.
std::string PlainText(std::string_view storedHtml);

// Removes active content from pasted HTML (scripts, objects, embedded frames,
// forms, event attributes, script addresses, pictures by address, paragraph
// tags turned into line breaks). Returns whether anything was removed.
bool CleanPastedHtml(std::string& html);

// The gatherer's cleaning: CleanPastedHtml, except that every paragraph tag,
// opening or closing, becomes "<BR>", so that gathered paragraphs keep their
// breaks. Returns whether anything was removed or changed.
bool CleanGatheredHtml(std::string& html);

// Cuts every occurrence of one attribute with its value out of an HTML text
// (names compared without regard to case). Returns whether any was cut.
bool RemoveAttribute(std::string& html, std::string_view attribute);

// The part of `second` that follows the longest common prefix of both texts.
std::string CommonPrefixRemainder(std::string_view first, std::string_view second);

// Each lower-case a-z that starts the text or follows a blank or a comma, in upper case.
std::string CapitaliseWords(std::string_view text);

// The length of the first part when the text is split at `position`: extended
// until the rest begins with a blank or is empty.
std::size_t WordBreak(std::string_view text, std::size_t position);

// True when a name the user typed for a file or folder holds none of
// < > : * ? / \ | and no ".".
bool IsSafeName(std::string_view name);

// "video" or "sound" for a media file extension (with its dot, any case), else "".
std::string_view MediaKind(std::string_view extension);

// True for ".jpg", ".png", ".gif", ".jpe", ".bmp" in any case.
bool IsPictureFile(std::string_view extension);

// The colour chooser through the Ui: "#RRGGBB" in upper case, or "" on cancel.
std::string PickColour(std::string_view initial = "#000000");

// Small text operations used across the code.
std::string ToLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view ending);
// Replaces every occurrence of `from` by `to`; returns how many were replaced.
std::size_t ReplaceAll(std::string& text, std::string_view from, std::string_view to);
// Plain decimal conversion as the files use it: leading blanks skipped, an
// optional sign, digits up to the first other character; nothing gives 0.
// Values beyond 32 bits are clamped.
std::int32_t ParseInt(std::string_view text);

}  // namespace lantern
