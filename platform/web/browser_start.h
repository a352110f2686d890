// Starting the person's browser on a page of a program's loopback server,
// and finding the browser pages (web/) that the server serves.
#pragma once

#include <string>

namespace lantern {

// web/ as built beside the resources, or in the source tree; empty when it
// (its page `page`) is missing.
std::string WebFolder(const std::string& page = "shell.htm");
// A file: address for a local file, its path percent-encoded.
std::string FileAddress(const std::string& path);
// Starts the browser (the desktop's opener when `browser` is empty) on a
// private page, written to `pageFolder` (ending with "/"), that forwards to
// the address; false when the page cannot be written or no browser can be
// started. `openingPage` receives the page's path.
bool OpenBrowser(const std::string& address, const std::string& pageFolder, const std::string& browser,
                 std::string& openingPage);

}  // namespace lantern
