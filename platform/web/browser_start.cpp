#include "platform/web/browser_start.h"

#include <cctype>
#include <filesystem>
#include <string_view>

#include "platform/files.h"
#include "platform/resources.h"
#include "platform/shell.h"

namespace lantern {
namespace {

// The address as the value of an attribute in double quotes.
std::string Attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

// web/ as built beside the resources, or in the source tree.
std::string WebFolder(const std::string& page) {
  std::filesystem::path resources = ResourceFolder();
  for (const std::filesystem::path& candidate : {resources / "web", resources.parent_path() / "web"}) {
    std::error_code error;
    if (std::filesystem::exists(candidate / page, error)) return candidate.string();
  }
  return {};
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
  const std::string quoted = Attribute(address);
  const std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Lantern</title>\n"
                           "<meta http-equiv=\"refresh\" content=\"0; url=" + quoted + "\"></head>\n"
                           "<body><a href=\"" + quoted + "\">Lantern</a></body></html>\n";
  if (!TheFiles().WriteAtomic(openingPage, page)) return false;  // a new file, so 0600
  const std::string target = FileAddress(openingPage);
  StartError error = browser.empty() ? TheShell().OpenDocument(target)
                                             : TheShell().StartProgram(browser, {target});
  return error == StartError::None;
}

}  // namespace lantern
