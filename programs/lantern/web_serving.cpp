#include "web_serving.h"

#include <algorithm>

#include "document/string_helpers.h"
#include "platform/files.h"

namespace lantern {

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
