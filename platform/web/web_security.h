// The checks that keep the loopback server to its own page.
//
// Only the browser that the program opened may talk to it: a request must
// name the server's own address as its Host (so a web site that rebinds its
// name to 127.0.0.1 is refused), must carry the server's random token as the
// first part of its path, and a POST must come from the server's own origin.
// A file is served only when it lies inside one of the registered folders
// after every link has been resolved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lantern::web {

// "127.0.0.1:<port>", the only Host a request may name.
bool IsOwnHost(std::string_view host, int port);
// "http://127.0.0.1:<port>", the only Origin a POST may carry; a POST without
// an Origin is refused as well.
bool IsOwnOrigin(std::string_view origin, int port);

// A fresh random token of 128 bits as 32 lower-case hexadecimal digits.
// Empty when the system has no randomness to give.
std::string NewToken();

// Decodes %XX escapes; no value when an escape is broken or decodes to NUL.
std::optional<std::string> PercentDecode(std::string_view text);

// The regular file that relative names inside folder, with every link
// resolved, or no value when there is none or it lies outside the folder.
// relative uses "/" between names; "..", empty names and absolute paths are
// refused before the file system is asked.
std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& folder,
                                                   std::string_view relative);

// True when text holds one of the command prefixes that pages navigate to
// ("CommandThinket", "CommandEditTextDlg", "CommandPractice", ...).
bool IsCommandText(std::string_view text);

}  // namespace lantern::web
