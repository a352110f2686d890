// Conversion between the system's 8-bit Windows-1252 text and the UTF-8 that
// the browser's scripts and JSON messages use.
//
// The mapping is the browser's own for "windows-1252": the five bytes that
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the
// control characters of the same number, so every byte survives a round trip.
// A character that has no byte becomes "?", and so does broken UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace lantern::web {

std::string Utf8FromWindows1252(std::string_view text);
std::string Windows1252FromUtf8(std::string_view text);

}  // namespace lantern::web
