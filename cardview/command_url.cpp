#include "cardview/command_url.h"

#include <array>
#include <cctype>

#include "platform/log.h"

namespace lantern {
namespace {

struct Prefix {
  std::string_view text;
  NavigationKind kind;
};

// No prefix is the start of another, so the earliest one in a text is the command.
constexpr std::array<Prefix, 10> kPrefixes = {{
    {kCardCommandPrefix, NavigationKind::CardCommand},
    {"CommandImageEditDlg", NavigationKind::ToolbarCommand},
    {"CommandColorWidthDlg", NavigationKind::ToolbarCommand},
    {"CommandMultiEditDlg", NavigationKind::ToolbarCommand},
    {"CommandEditTextDlg", NavigationKind::ToolbarCommand},
    {"CommandTriageBox", NavigationKind::TriageRequest},
    {"CommandTriageAssist", NavigationKind::TriageRequest},
    {"CommandOneDisk", NavigationKind::DiskPageCommand},
    {"CommandPractice", NavigationKind::PracticeCommand},
    {"CommandPatient", NavigationKind::PatientCommand},
}};

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(start[i])))
      return false;
  }
  return true;
}

// Browsers drop blanks and control characters around an address before they
// read its scheme; so does the sorting.
std::string_view TrimAddress(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// True when text begins with "scheme:" or with "//" (read with backslashes as
// slashes, as browsers read them): an address of its own rather than a path
// below the page that navigates.
bool NamesAnotherPlace(std::string_view text) {
  text = TrimAddress(text);
  if (text.size() >= 2 && (text[0] == '/' || text[0] == '\\') && (text[1] == '/' || text[1] == '\\')) return true;
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text.substr(1)) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// True when text begins with a local file's address: "file:///", "about:" (a
// page the browser made itself) or a drive letter ("C:\", "C:/"). Such a
// front is a path of this computer, not another site.
bool NamesLocalFile(std::string_view text) {
  text = TrimAddress(text);
  if (StartsWithNoCase(text, "file:///") || StartsWithNoCase(text, "about:")) return true;
  return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
         (text[2] == '/' || text[2] == '\\');
}

bool HoldsBlankOrControl(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return true;
  }
  return false;
}

CommandUrl NotACommand(std::string_view url, std::string_view ownAddress) {
  CommandUrl result;
  result.text = std::string(url);
  if (!ownAddress.empty() && url.starts_with(ownAddress)) return result;  // a page of the program's own
  if (url.find("dnserror.htm") != std::string_view::npos) {
    result.kind = NavigationKind::NameLookupError;
    return result;
  }

  std::string_view address = TrimAddress(url);
  if (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://")) {
    result.kind = HoldsBlankOrControl(address) ? NavigationKind::Refused : NavigationKind::WebAddress;
    result.text = std::string(address);
  } else if (NamesAnotherPlace(address)) {
    result.kind = NavigationKind::Refused;
  } else if (StartsWithNoCase(address, "www.")) {
    result.kind = HoldsBlankOrControl(address) ? NavigationKind::Refused : NavigationKind::WebAddress;
    result.text = "http://" + std::string(address);
  }
  return result;
}

}  // namespace

bool CommandUrl::IsCommand() const {
  switch (kind) {
    case NavigationKind::CardCommand:
    case NavigationKind::ToolbarCommand:
    case NavigationKind::TriageRequest:
    case NavigationKind::DiskPageCommand:
    case NavigationKind::PracticeCommand:
    case NavigationKind::PatientCommand:
      return true;
    default:
      return false;
  }
}

CommandUrl ClassifyNavigation(std::string_view url, std::string_view ownAddress) {
  if (url.size() > kMaxCommandLength) {
    CommandUrl refused;
    refused.kind = NavigationKind::Refused;
    return refused;
  }

  std::size_t at = std::string_view::npos;
  const Prefix* found = nullptr;
  for (const Prefix& prefix : kPrefixes) {
    std::size_t position = url.find(prefix.text);
    if (position < at) {
      at = position;
      found = &prefix;
    }
  }
  if (found == nullptr) return NotACommand(url, ownAddress);

  // Text in front of the prefix is the address of the page that navigated; when
  // it names another place than a local file, that place must be the program's.
  std::string_view front = url.substr(0, at);
  bool fromOwnPage = !NamesAnotherPlace(front) || NamesLocalFile(front) ||
                     (!ownAddress.empty() && url.starts_with(ownAddress));
  if (!fromOwnPage) return NotACommand(url, ownAddress);

  CommandUrl command;
  command.kind = found->kind;
  command.text = std::string(url.substr(at));
  command.prefixLength = found->text.size();
  if (command.kind == NavigationKind::CardCommand && command.Argument().starts_with(kUrgentMark)) {
    command.urgent = true;
    command.text.erase(command.prefixLength, kUrgentMark.size());
  }
  return command;
}

std::string LoggableNavigation(std::string_view url, std::string_view ownAddress) {
  if (!ownAddress.empty() && url.starts_with(ownAddress)) url.remove_prefix(ownAddress.size());
  return LogSafe(url);
}

}  // namespace lantern
