#include "web_serving.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "document/element_fragments.h"
#include "document/string_helpers.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "platform/shell.h"

namespace lantern {

// web/ as built beside the resources, or in the source tree.
std::string WebFolder() {
  std::filesystem::path resources = ResourceFolder();
  for (const std::filesystem::path& candidate : {resources / "web", resources.parent_path() / "web"}) {
    std::error_code error;
    if (std::filesystem::exists(candidate / "shell.htm", error)) return candidate.string();
  }
  return {};
}

// One line of the shell's state file: tabs and line ends would split it.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// The file as named or, when it is missing, the file below the home whose
// names differ from it only in case: pages name "HELP FILES/ImageNotFound.gif",
// which the home holds as "help files/ImageNotFound.gif".
std::string ExistingPath(const std::string& path, const std::string& home) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::exists(path, error) || !path.starts_with(home)) return path;
  fs::path found = home;
  for (const fs::path& part : fs::path(path.substr(home.size()))) {
    if (fs::exists(found / part, error)) {
      found /= part;
      continue;
    }
    std::optional<fs::path> match;
    for (const fs::directory_entry& entry : fs::directory_iterator(found, error)) {
      if (EqualsNoCase(entry.path().filename().string(), part.string())) {
        match = entry.path();
        break;
      }
    }
    if (!match) return path;
    found = *match;
  }
  return found.string();
}


// A file: address for a local file, its path percent-encoded.
std::string FileAddress(const std::string& path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string address = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
      address += static_cast<char>(c);
    } else {
      address += '%';
      address += kDigits[c >> 4];
      address += kDigits[c & 0xF];
    }
  }
  return address;
}

// The browser is started on a page in this copy's private folder that
// forwards to the address: the address carries the session's token, and a
// program's arguments can be read by every user of the computer. False when
// the page cannot be written or no browser can be started.
bool OpenBrowser(const std::string& address, const std::string& pageFolder, const std::string& browser,
                 std::string& openingPage) {
  openingPage = pageFolder + "open.htm";
  const std::string quoted = EscapeAttribute(address);
  const std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Lantern</title>\n"
                           "<meta http-equiv=\"refresh\" content=\"0; url=" + quoted + "\"></head>\n"
                           "<body><a href=\"" + quoted + "\">Lantern</a></body></html>\n";
  if (!TheFiles().WriteAtomic(openingPage, page)) return false;  // a new file, so 0600
  const std::string target = FileAddress(openingPage);
  StartError error = browser.empty() ? TheShell().OpenDocument(target)
                                             : TheShell().StartProgram(browser, {target});
  return error == StartError::None;
}

// Of the home, the browser gets only the help files; settings, user lists,
// progress, chapters and their stores stay unserved. The pages the program
// writes, and the shell's state, are in the copy's private folder.
bool ServedFromHome(const std::filesystem::path& relative) {
  return std::distance(relative.begin(), relative.end()) > 1 && EqualsNoCase(relative.begin()->string(), "help files");
}

// Of the copy's private folder, all but its lock and the page that starts the browser.
bool ServedFromPrivateFolder(const std::filesystem::path& relative) {
  const std::string first = relative.begin()->string();
  return !first.starts_with(".") && first != "open.htm";
}


}  // namespace lantern
